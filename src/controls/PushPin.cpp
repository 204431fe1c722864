#include "PushPin.h"

#include "res/Resources.h"

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QStyleHints>

namespace {

// The two greys of the pictures become the palette's 3-D colours, so the pin
// matches the buttons around it: grey 128 the shadow side (Qt's Dark role, as
// Qt's Shadow role is the darker outer shadow), grey 192 the button face.
QPixmap LoadMapped(int id)
{
    const QPalette palette = QApplication::palette();
    QImage image = res::Bitmap(id).toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb shadow = palette.color(QPalette::Dark).rgb();
    const QRgb face = palette.color(QPalette::Button).rgb();
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (line[x] == qRgb(128, 128, 128))
                line[x] = shadow;
            else if (line[x] == qRgb(192, 192, 192))
                line[x] = face;
        }
    }
    return QPixmap::fromImage(image);
}

} // namespace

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
    // Pinned or not is the button's checked state too, which screen readers
    // tell as they do a check box's; the picture alone says nothing to them.
    m_control->setCheckable(true);
    CheckButton();
    SizeToBitmap();
}

void CPushPin::SetPinState(bool pinned)
{
    m_bPinDown = pinned;
    CheckButton();
    Invalidate();
}

void CPushPin::TogglePin()
{
    m_bPinDown = !m_bPinDown;
    CheckButton();
    Invalidate();
}

void CPushPin::SetEdge(bool withEdge)
{
    if (withEdge == m_bWithEdge)
        return;
    m_bWithEdge = withEdge;
    RefreshPinImages();
}

void CPushPin::RefreshPinImages()
{
    LoadPinImages();
    if (!m_control)
        return;
    SizeToBitmap();
    if (QWidget *parent = m_control->parentWidget())
        parent->update(m_rectMaxArea);
    Invalidate();
}

void CPushPin::LoadPinImages()
{
    m_bmpPinned = LoadMapped(res::IDB_PIN_PUSHED);
    m_bmpUnpinned = LoadMapped(res::IDB_PIN_UNPUSHED);
    Q_ASSERT(!m_bmpPinned.isNull() && !m_bmpUnpinned.isNull());
}

void CPushPin::SizeToBitmap()
{
    Q_ASSERT(!m_bmpPinned.isNull());
    const QSize picture = m_bmpPinned.size();
    // Remember the largest area covered, so a smaller picture later can
    // have the parent repaint what the larger one left behind.
    const QSize covered = picture.expandedTo(m_rectMaxArea.size());
    m_rectMaxArea = QRect(m_control->pos(), covered);
    m_control->resize(picture);
}

void CPushPin::Invalidate()
{
    if (m_control)
        m_control->update();
}

void CPushPin::CheckButton()
{
    // A click has checked or unchecked the button already; anything else
    // that changes the state brings the button along.
    if (m_control)
        m_control->setChecked(m_bPinDown);
}

bool CPushPin::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_control)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Paint: {
        // Owner drawn: the picture of the state is all there is, whatever
        // the focus or the pressed state.
        QPainter painter(m_control);
        const QPixmap picture = CurrentPicture();
        painter.drawPixmap(QPoint(0, 0), picture, QRect(QPoint(0, 0), m_control->size()));
        return true;
    }
    case QEvent::MouseButtonPress:
        // The second click of a double click is a double click, which the
        // window does not handle: a double click toggles once.
        if (static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton)
            return false;
        m_bSwallowing = m_presses.IsSecondPress(*static_cast<QMouseEvent *>(event));
        return m_bSwallowing;
    case QEvent::MouseButtonDblClick:
        return true;
    case QEvent::MouseButtonRelease:
        if (m_bSwallowing) {
            m_bSwallowing = false;
            return true;
        }
        return false;
    default:
        return QObject::eventFilter(watched, event);
    }
}
