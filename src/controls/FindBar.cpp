/*
 * Holds the search settings and turns keys and clicks into signals, on which the owner searches
 * and answers with ShowCount. A change to the text or to either box emits PatternChanged, after
 * which the owner reads Pattern, Regex and MatchCase. Keys come in two ways: the event filter sees
 * those typed in the text field before the field does, and keyPressEvent gets those the other
 * controls leave. Both pass them to TakeKey, so F3 and Escape act alike in either place.
 */
#include "FindBar.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

CFindBar::CFindBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("findBar"));
    setAutoFillBackground(true);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 1, 2, 1);
    layout->setSpacing(4);

    m_text = new QLineEdit(this);
    m_text->setObjectName(QStringLiteral("findText"));
    m_text->setPlaceholderText(QStringLiteral("查找"));
    m_text->setAccessibleName(QStringLiteral("查找内容"));
    m_text->setClearButtonEnabled(true);
    m_text->installEventFilter(this);
    layout->addWidget(m_text, 1);

    const auto button = [this, layout](const char *name, const QString &text, const QString &tip) {
        auto *b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setText(text);
        b->setToolTip(tip);
        b->setAccessibleName(tip);
        b->setAutoRaise(true);
        layout->addWidget(b);
        return b;
    };
    m_previous = button("findPrevious", QStringLiteral("▲"), QStringLiteral("上一个 (Shift+F3)"));
    m_next = button("findNext", QStringLiteral("▼"), QStringLiteral("下一个 (F3)"));

    m_case = new QCheckBox(QStringLiteral("区分大小写"), this);
    m_case->setObjectName(QStringLiteral("findCase"));
    layout->addWidget(m_case);
    m_regex = new QCheckBox(QStringLiteral("正则"), this);
    m_regex->setObjectName(QStringLiteral("findRegex"));
    m_regex->setToolTip(QStringLiteral("按正则表达式查找"));
    layout->addWidget(m_regex);

    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("findCount"));
    // Wide enough for large counts: the field does not jump as they change.
    m_count->setMinimumWidth(m_count->fontMetrics().horizontalAdvance(QStringLiteral("99999 个匹配")));
    layout->addWidget(m_count);
    // The helper appends to the layout as it is called, so this button is made after the count to
    // stand at the far end.
    m_close = button("findClose", QStringLiteral("×"), QStringLiteral("关闭查找 (Esc)"));

    connect(m_text, &QLineEdit::textChanged, this, &CFindBar::PatternChanged);
    connect(m_regex, &QCheckBox::toggled, this, &CFindBar::PatternChanged);
    connect(m_case, &QCheckBox::toggled, this, &CFindBar::PatternChanged);
    connect(m_next, &QToolButton::clicked, this, &CFindBar::FindNext);
    connect(m_previous, &QToolButton::clicked, this, &CFindBar::FindPrevious);
    connect(m_close, &QToolButton::clicked, this, &CFindBar::Close);
    // Hidden explicitly, so that showing the parent does not show the bar too; Open does that.
    hide();
}

QString CFindBar::Pattern() const
{
    return m_text->text();
}

bool CFindBar::Regex() const
{
    return m_regex->isChecked();
}

bool CFindBar::MatchCase() const
{
    return m_case->isChecked();
}

void CFindBar::ShowCount(int matches, bool valid)
{
    // The number is ignored when the expression is not valid, since there is nothing to count.
    m_count->setText(valid ? QStringLiteral("%1 个匹配").arg(matches) : QStringLiteral("表达式有误"));
}

void CFindBar::Open()
{
    show();
    raise();
    m_text->setFocus(Qt::ShortcutFocusReason);
    m_text->selectAll();
}

void CFindBar::Close()
{
    hide();
    emit Closed();
}

// Takes F3 with or without Shift and Escape without it; Enter is dealt with in eventFilter. A
// false return leaves the key to the caller to pass on.
bool CFindBar::TakeKey(int key, Qt::KeyboardModifiers modifiers)
{
    const bool shift = modifiers & Qt::ShiftModifier;
    // Shift is remembered above and the keypad flag does not matter, so both are cleared. Whatever
    // is left, such as Ctrl in Ctrl+F3, makes it another key that is not the bar's.
    modifiers &= ~(Qt::ShiftModifier | Qt::KeypadModifier);
    if (modifiers != Qt::NoModifier)
        return false;
    switch (key) {
    case Qt::Key_Escape:
        if (shift)
            return false;
        Close();
        return true;
    case Qt::Key_F3:
        emit shift ? FindPrevious() : FindNext();
        return true;
    default:
        return false;
    }
}

bool CFindBar::eventFilter(QObject *watched, QEvent *event)
{
    // Enter in the field finds; the window's dialog keys never see it.
    if (watched == m_text && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && (key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) == Qt::NoModifier) {
            // The condition picks which signal goes out: Shift+Enter searches backwards. Returning
            // true keeps the key from the field and from its parents.
            emit (key->modifiers() & Qt::ShiftModifier) ? FindPrevious() : FindNext();
            return true;
        }
        if (TakeKey(key->key(), key->modifiers()))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void CFindBar::keyPressEvent(QKeyEvent *event)
{
    // Keys the bar's buttons and boxes leave: Escape closes the bar, not the
    // window.
    if (TakeKey(event->key(), event->modifiers()))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}
