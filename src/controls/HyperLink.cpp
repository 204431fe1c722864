/*
 * Makes an existing QLabel act as a link, by watching its events through a filter rather than by
 * deriving from it. SubclassWindow attaches the label once; setters called earlier only store
 * their values, and PreSubclassWindow applies them. Moves over the label start a hover that
 * captures the mouse, and EndHover gives it back. A left press opens the target, with the default
 * HTML handler as second choice, and the outcome decides between the visited colour and an error
 * box. m_bHover and m_bLinkVisited together determine the colour.
 */
#include "HyperLink.h"

#include "platform/gui/AppMessageBox.h"
#include "platform/gui/Shell.h"
#include "platform/gui/Window.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPalette>
#include <QStyleHints>

namespace {

QColor SystemHighlight()
{
    return QApplication::palette().color(QPalette::Active, QPalette::Highlight);
}

} // namespace

CHyperLink::CHyperLink() : m_clrHover(SystemHighlight())
{
}

CHyperLink::~CHyperLink()
{
    // Gives the mouse back if the object goes away during a hover; otherwise the label would keep
    // the capture.
    EndHover();
}

bool CHyperLink::SubclassWindow(QWidget *control)
{
    auto *label = qobject_cast<QLabel *>(control);
    // Refuses null, a widget that is not a label, and a second label once one is attached.
    if (!label || m_control)
        return false;
    m_control = label;
    PreSubclassWindow();
    return true;
}

void CHyperLink::PreSubclassWindow()
{
    // Clicks and moves of the pointer come here.
    m_control->installEventFilter(this);
    // Without tracking, moves would arrive only while a button is held, and the hover would not
    // start.
    m_control->setMouseTracking(true);
    // Text and target stand in for each other when one is empty. This comes before FitToText,
    // which measures the label's text, and the font has to be set before it for the same reason.
    if (m_strTarget.isEmpty())
        m_strTarget = m_control->text();
    if (m_control->text().isEmpty())
        m_control->setText(m_strTarget);
    Q_ASSERT(!m_strTarget.isEmpty());
    m_fontLink = m_control->font();
    ApplyFont();
    FitToText();
    LoadHandCursor();
    m_control->setCursor(*m_hHandCursor);
    m_control->setToolTip(m_strTarget);
    ApplyColour();
}

void CHyperLink::SetTarget(const QString &target)
{
    m_strTarget = target;
    if (m_control) {
        FitToText();
        m_control->setToolTip(target);
    }
}

void CHyperLink::SetLinkColours(const QColor &normal, const QColor &visited, const QColor &hover)
{
    m_clrNormal = normal;
    m_clrVisited = visited;
    // An invalid hover colour means the desktop's highlight colour, as at the start.
    m_clrHover = hover.isValid() ? hover : SystemHighlight();
    if (m_control)
        ApplyColour();
}

void CHyperLink::MarkVisited(bool visited)
{
    m_bLinkVisited = visited;
    if (m_control)
        ApplyColour();
}

void CHyperLink::SetHandCursor(std::optional<QCursor> cursor)
{
    // An empty value brings back the pointing hand, so the cursor can be dereferenced below.
    m_hHandCursor = std::move(cursor);
    if (!m_hHandCursor)
        LoadHandCursor();
    if (m_control)
        m_control->setCursor(*m_hHandCursor);
}

void CHyperLink::SetUnderlined(bool underlined)
{
    m_bUnderlined = underlined;
    if (m_control)
        ApplyFont();
}

void CHyperLink::SetFitToText(bool fit)
{
    m_bFitToText = fit;
    if (m_control)
        FitToText();
}

QColor CHyperLink::TextColour() const
{
    // Hover wins over visited, so a link just clicked shows its visited colour only after the
    // pointer leaves.
    if (m_bHover)
        return m_clrHover;
    return m_bLinkVisited ? m_clrVisited : m_clrNormal;
}

void CHyperLink::ApplyFont()
{
    m_fontLink.setUnderline(m_bUnderlined);
    m_control->setFont(m_fontLink);
}

void CHyperLink::ApplyColour()
{
    // The label draws no background of its own: the dialog shows through.
    QPalette palette = m_control->palette();
    palette.setColor(QPalette::WindowText, TextColour());
    m_control->setPalette(palette);
    m_control->repaint();
}

// Shrinks or widens the label to its text, holding the edge or middle that its alignment names, so
// the text stays where it was. The clickable area then matches the text.
void CHyperLink::FitToText()
{
    if (!m_control || !m_bFitToText)
        return;
    QRect r = m_control->geometry();
    const QFontMetrics metrics(m_fontLink);
    const QString text = m_control->text();
    const int cx = metrics.horizontalAdvance(text);
    const int cy = metrics.height();
    const Qt::Alignment align = m_control->alignment();
    if (align & Qt::AlignVCenter) {
        const int d = (r.height() - cy) / 2;
        r.setTop(r.top() + d);
        r.setBottom(r.bottom() - d);
    } else {
        r.setHeight(cy);
    }
    if (align & Qt::AlignHCenter) {
        // With a width of 100 and a text of 60, d is 20 and comes off both sides.
        const int d = (r.width() - cx) / 2;
        r.setLeft(r.left() + d);
        r.setRight(r.right() - d);
    } else if (align & Qt::AlignRight) {
        // QRect's right() is the last column inside. With right 99 and a text of 40 the left
        // becomes 60, which gives a width of exactly 40.
        r.setLeft(r.right() + 1 - cx);
    } else {
        r.setWidth(cx);
    }
    m_control->setGeometry(r);
}

void CHyperLink::LoadHandCursor()
{
    // A cursor chosen through SetHandCursor before attaching is kept.
    if (!m_hHandCursor)
        m_hHandCursor = QCursor(Qt::PointingHandCursor);
}

void CHyperLink::OnMouseMove(const QPoint &point)
{
    if (m_bHover) {
        // While captured the label also gets moves beyond its edges, so the position has to be
        // tested here.
        if (!m_control->rect().contains(point))
            EndHover();
        return;
    }
    m_bHover = true;
    ApplyColour();
    // Captured, the label also sees the move that takes the pointer out.
    m_control->grabMouse();
}

void CHyperLink::EndHover()
{
    if (!m_bHover)
        return;
    // Cleared before ApplyColour, since TextColour reads it.
    m_bHover = false;
    if (m_control) {
        m_control->releaseMouse();
        ApplyColour();
    }
}

void CHyperLink::OnLinkClicked()
{
    const int code = OpenTarget(m_strTarget);
    // Codes above 32 mean success, as with ShellExecute. A failure also clears an earlier visited
    // mark.
    m_bLinkVisited = code > 32;
    if (!m_bLinkVisited) {
        // The box must not find the mouse held here; the next move over the
        // link brings the hover back.
        EndHover();
        platform::Beep();
        ShowOpenError(code);
        ApplyColour();
        return;
    }
    // The pointer is still over the link, which keeps the hover colour until
    // it leaves. The browser that opens must not find the mouse held here:
    // without the capture, the pointer leaving is the label's Leave.
    if (m_bHover && m_control)
        m_control->releaseMouse();
    MarkVisited(true);
}

// If the desktop cannot open the target, starts the default handler for HTML with it. With no
// handler the first error code is returned; otherwise the result of starting the program replaces
// it.
int CHyperLink::OpenTarget(const QString &target)
{
    const int code = platform::ShellOpen(target);
    if (code > 32)
        return code;
    const std::optional<QString> exec = platform::DefaultHandlerCommand(QStringLiteral("text/html"));
    if (!exec)
        return code;
    return platform::StartProgram(FallbackCommand(*exec, target));
}

QStringList CHyperLink::FallbackCommand(const QString &exec, const QString &target)
{
    // The first placeholder for the file or URL; "%%" is a percent sign.
    qsizetype cut = exec.size();
    for (qsizetype i = 0; i + 1 < exec.size(); ++i) {
        if (exec.at(i) != QLatin1Char('%'))
            continue;
        const QChar code = exec.at(i + 1);
        if (code == QLatin1Char('%')) {
            // Skips both characters, so that in "%%u" the "u" is not taken for a placeholder.
            ++i;
            continue;
        }
        if (QStringLiteral("uUfF").contains(code)) {
            // An opening quote right before the placeholder is cut off with it, or it would stay
            // unpaired. `browser --new "%u"` becomes `browser --new `, giving "browser", "--new"
            // and the target. What follows the placeholder is dropped; with none the whole line is
            // kept.
            cut = i > 0 && exec.at(i - 1) == QLatin1Char('"') ? i - 1 : i;
            break;
        }
    }
    QStringList argv;
    for (QString arg : platform::SplitExecLine(exec.left(cut))) {
        // Other field codes (%i, %c, %k and the old ones) stand for nothing here.
        if (arg.size() == 2 && arg.at(0) == QLatin1Char('%') && arg.at(1).isLetter())
            continue;
        // Done after the test above: a lone "%%" has no letter second, so it is kept and becomes
        // "%".
        arg.replace(QStringLiteral("%%"), QStringLiteral("%"));
        argv << arg;
    }
    // Added after splitting, so a target with spaces remains one argument.
    argv << target;
    return argv;
}

// Expects the codes OpenTarget returns for a failure, 32 or less; those without a text of their
// own are shown by number.
QString CHyperLink::OpenErrorText(int code)
{
    switch (code) {
    case 0:
        return QStringLiteral("The operating system is out\nof memory or resources.");
    case 2:
        return QStringLiteral("The specified file was not found.");
    case 3:
        return QStringLiteral("The specified path was not found.");
    case 5:
        return QStringLiteral("The operating system denied\naccess to the specified file.");
    case 8:
        return QStringLiteral("There was not enough memory to complete the operation.");
    case 11:
        return QStringLiteral("The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image).");
    case 26:
        return QStringLiteral("A sharing violation occurred. ");
    case 27:
        return QStringLiteral("The filename association is\nincomplete or invalid.");
    case 28:
        return QStringLiteral("The DDE transaction could not\nbe completed because the request timed out.");
    case 29:
        return QStringLiteral("The DDE transaction failed.");
    case 30:
        return QStringLiteral("The DDE transaction could not\nbe completed because other DDE transactions\nwere being processed.");
    case 31:
        return QStringLiteral("There is no application associated\nwith the given filename extension.");
    case 32:
        return QStringLiteral("The specified dynamic-link library was not found.");
    default:
        return QString::asprintf("Unknown Error (%d) occurred.", code);
    }
}

void CHyperLink::ShowOpenError(int code)
{
    platform::AfxMessageBox(QStringLiteral("Unable to open hyperlink:\n\n") + OpenErrorText(code),
                            platform::MB_ICONEXCLAMATION);
}

bool CHyperLink::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_control)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseMove:
        OnMouseMove(static_cast<QMouseEvent *>(event)->position().toPoint());
        break;
    case QEvent::MouseButtonPress: {
        // A static text reports its click when the button goes down; the
        // second press of a double click is a double click, not reported.
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton && m_control->rect().contains(mouse->position().toPoint())) {
            if (!m_presses.IsSecondPress(*mouse))
                OnLinkClicked();
            // Both presses of a double click are consumed, though only the first opens the link.
            return true;
        }
        // A press outside while captured: the pointer has left.
        if (!m_control->rect().contains(mouse->position().toPoint()))
            EndHover();
        break;
    }
    // A label hidden during a hover must give the mouse back as well. Leave is what ends the hover
    // after a successful click, when the capture is already gone.
    case QEvent::Hide:
    case QEvent::Leave:
        EndHover();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
