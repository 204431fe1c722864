#pragma once
#include "DoubleClickPresses.h"

#include <QAbstractButton>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QRect>

class QMouseEvent;
class QWidget;

// The owner-drawn push-pin button: shows a pin from the side while the window
// is not pinned and a pin pushed in while it is. Attached to its button by
// the dialog's data exchange; it paints the button itself, the same whether
// the button is pressed or has the focus. The click reaches the dialog as the
// button's ordinary click.
class CPushPin : public QObject {
    Q_OBJECT
public:
    CPushPin();
    ~CPushPin() override;

    // Takes over the button (once); false if it is not a button.
    bool SubclassWindow(QWidget *control);
    QAbstractButton *GetSafeHwnd() const { return m_control; }

    void SetPinState(bool pinned);
    void TogglePin();
    bool IsPinned() const { return m_bPinDown; }
    // Changing the edge reloads the pictures (they do not depend on it).
    void SetEdge(bool withEdge);
    // Reloads the pictures in the palette's colours of now and resizes to them.
    void RefreshPinImages();

    // The picture of the current state, as drawn.
    QPixmap CurrentPicture() const { return m_bPinDown ? m_bmpPinned : m_bmpUnpinned; }

protected:
    virtual void PreSubclassWindow();
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_bPinDown = false;
    bool m_bWithEdge = true;
    QPixmap m_bmpPinned;
    QPixmap m_bmpUnpinned;
    QRect m_rectMaxArea; // largest area the button has covered, in its parent
    QPointer<QAbstractButton> m_control;
    // Double clicks: the second press of one is not a click.
    CDoubleClickPresses m_presses;
    bool m_bSwallowing = false;

    void LoadPinImages();
    void SizeToBitmap();
    void Invalidate();
    // The button's checked state follows m_bPinDown, for screen readers.
    void CheckButton();
};
