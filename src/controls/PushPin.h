#pragma once
#include <QAbstractButton>
#include <QObject>
#include <QPixmap>
#include <QPointer>

class QWidget;

// The owner-drawn push-pin button: shows a pin from the side while the window
// is not pinned and a pin pushed in while it is. Attached to its button by
// the dialog's data exchange; it paints the button itself.
class CPushPin : public QObject {
    Q_OBJECT
public:
    CPushPin();
    ~CPushPin() override;

    // Takes over the button (once); false if it is not a button.
    bool SubclassWindow(QWidget *control);
    QAbstractButton *GetSafeHwnd() const { return m_control; }

    bool IsPinned() const { return m_bPinDown; }

protected:
    virtual void PreSubclassWindow();
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_bPinDown = false;
    QPixmap m_bmpPinned;
    QPixmap m_bmpUnpinned;
    QPointer<QAbstractButton> m_control;

    void LoadPinImages();
    void SizeToBitmap();
};
