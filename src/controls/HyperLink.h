#pragma once
#include "DoubleClickPresses.h"

#include <QColor>
#include <QCursor>
#include <QFont>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

class QMouseEvent;
class QWidget;

// Turns a static text of a dialog into a link to a web page or a mail
// address: drawn in the link colour, in the hover colour while the pointer is
// over it and in the visited colour once opened; its own cursor and a tooltip
// with the target; a click opens the target. The object is attached to its
// label by the dialog's data exchange; until then the setters only store.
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
    // An invalid hover colour takes the system's highlight colour of now.
    void SetLinkColours(const QColor &normal, const QColor &visited, const QColor &hover = QColor());
    QColor GetNormalTextColour() const { return m_clrNormal; }
    QColor GetVisitedTextColour() const { return m_clrVisited; }
    QColor GetHoverTextColour() const { return m_clrHover; }
    void MarkVisited(bool visited = true);
    bool IsVisited() const { return m_bLinkVisited; }
    bool IsHovering() const { return m_bHover; }
    // Nothing restores the default hand cursor.
    void SetHandCursor(std::optional<QCursor> cursor);
    std::optional<QCursor> GetHandCursor() const { return m_hHandCursor; }
    void SetUnderlined(bool underlined);
    bool IsUnderlined() const { return m_bUnderlined; }
    void SetFitToText(bool fit);
    bool IsFitToText() const { return m_bFitToText; }

    // The colour the text is drawn in now: hover, else visited, else normal.
    QColor TextColour() const;

    // Opens the target with the desktop's handler, else with the program
    // that opens web pages (see FallbackCommand). Above 32 is success; 32
    // and below is the failure's code.
    static int OpenTarget(const QString &target);
    // The program that opens web pages, given its desktop entry's Exec line:
    // the line cut where its file or URL placeholder begins (%u, %U, %f, %F,
    // or the quote before it), split into arguments, the target appended as
    // one more argument. A line without a placeholder keeps all its arguments.
    static QStringList FallbackCommand(const QString &exec, const QString &target);
    // The text of the message for a failure's code.
    static QString OpenErrorText(int code);

protected:
    virtual void PreSubclassWindow();
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QColor m_clrNormal{0, 0, 238};
    QColor m_clrVisited{85, 26, 139};
    QColor m_clrHover;
    bool m_bHover = false;
    bool m_bLinkVisited = false;
    bool m_bUnderlined = true;
    bool m_bFitToText = true;
    QString m_strTarget;
    QFont m_fontLink;
    std::optional<QCursor> m_hHandCursor;
    QPointer<QLabel> m_control;
    // Double clicks: the second press of one opens nothing.
    CDoubleClickPresses m_presses;

    void OnLinkClicked();
    void OnMouseMove(const QPoint &point);
    void EndHover();
    void FitToText();
    void LoadHandCursor();
    void ApplyFont();
    void ApplyColour();
    static void ShowOpenError(int code);
};
