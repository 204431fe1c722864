#include "PushPin.h"

#include "res/Resources.h"

#include <QAbstractButton>
#include <QEvent>
#include <QPainter>

CPushPin::CPushPin()
{
    LoadPinImages();
}

CPushPin::~CPushPin() = default;

bool CPushPin::SubclassWindow(QWidget *control)
{
    auto *button = qobject_cast<QAbstractButton *>(control);
    if (!button || m_control)
        return false;
    m_control = button;
    PreSubclassWindow();
    return true;
}

void CPushPin::PreSubclassWindow()
{
    m_control->installEventFilter(this);
    SizeToBitmap();
}

void CPushPin::LoadPinImages()
{
    m_bmpPinned = res::Bitmap(res::IDB_PIN_PUSHED);
    m_bmpUnpinned = res::Bitmap(res::IDB_PIN_UNPUSHED);
    Q_ASSERT(!m_bmpPinned.isNull() && !m_bmpUnpinned.isNull());
}

void CPushPin::SizeToBitmap()
{
    m_control->resize(m_bmpPinned.size());
}

bool CPushPin::eventFilter(QObject *watched, QEvent *event)
{
    // Owner drawn: the picture of the state is all there is, whatever the
    // focus or the pressed state.
    if (watched == m_control && event->type() == QEvent::Paint) {
        QPainter painter(m_control);
        painter.drawPixmap(0, 0, m_bPinDown ? m_bmpPinned : m_bmpUnpinned);
        return true;
    }
    return QObject::eventFilter(watched, event);
}
