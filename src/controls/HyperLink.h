#pragma once
#include <QCursor>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

// Turns a static text of a dialog into a link to a web page or a mail
// address. The object is attached to its label by the dialog's data
// exchange; until then the setters only store.
class CHyperLink : public QObject {
    Q_OBJECT
public:
    CHyperLink();
    ~CHyperLink() override;

    // Takes over the label (once); false if it is not a label.
    bool SubclassWindow(QWidget *control);
    QLabel *GetSafeHwnd() const { return m_control; }

    void SetTarget(const QString &target);
    QString GetTarget() const { return m_strTarget; }
    void SetUnderlined(bool underlined);
    bool IsUnderlined() const { return m_bUnderlined; }
    void SetHandCursor(const QCursor &cursor);

protected:
    virtual void PreSubclassWindow();

private:
    bool m_bUnderlined = true;
    QString m_strTarget;
    QCursor m_hHandCursor;
    bool m_bHasCursor = false;
    QPointer<QLabel> m_control;

    void ApplyFont();
};
