// Search in the receive area: the find bar under it (Ctrl+F, or "查找…" in its
// menu), every match marked, next and previous. While the bar is open the
// marks follow what comes in, a few times a second and only over the new
// text; with it closed the area is as it always was. What the area is still
// to take at the end of the current frame is searched once it has.
#include "VorlanDlg.h"

#include "TextSearch.h"
#include "controls/FindBar.h"

#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

namespace {

// How often, at most, the marks follow the area while data streams in.
constexpr int kFollowMs = 100;
// Matches marked at most; all are counted. Marking more would slow painting
// and say nothing more.
constexpr std::size_t kMaxMarks = 5000;

QTextCharFormat MatchFormat(bool current)
{
    QTextCharFormat format;
    format.setBackground(current ? QColor(0xFF, 0x96, 0x32) : QColor(0xFF, 0xEB, 0x3B));
    format.setForeground(Qt::black);
    return format;
}

} // namespace

// The search's working state: a child of the window, made when first opened.
class CSearchArea : public QObject {
public:
    using QObject::QObject;
    CFindBar *bar = nullptr;
    CTextSearch search;
    QTimer *follow = nullptr;        // running: the area changed since the marks were made
    QMetaObject::Connection changes; // the area's changes, while the bar is open
    QRect areaRect;                  // the area's place with the bar closed
    qsizetype searched = 0;          // the area's length when last searched
    bool whole = true;               // changed other than at its end: search it all again
    qsizetype current = -1;          // where the match last gone to begins
    QList<QTextEdit::ExtraSelection> marks;
};

void CVorlanDlg::AddFindItem(QMenu *menu)
{
    connect(menu->addAction(QStringLiteral("查找…")), &QAction::triggered, this, [this] { OnFind(); });
}

bool CVorlanDlg::SearchKey(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !m_editReceive || watched != m_editReceive)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->matches(QKeySequence::Find)) {
        OnFind();
        return true;
    }
    // Escape and F3 in the area serve the open bar.
    return m_search && m_search->bar->isVisible() && m_search->bar->TakeKey(key->key(), key->modifiers());
}

void CVorlanDlg::OnFind()
{
    if (!m_search) {
        m_search = new CSearchArea(this);
        m_search->bar = new CFindBar(this);
        m_search->follow = new QTimer(m_search);
        m_search->follow->setSingleShot(true);
        m_search->follow->setInterval(kFollowMs);
        connect(m_search->follow, &QTimer::timeout, this, [this] { RefreshSearch(); });
        connect(m_search->bar, &CFindBar::PatternChanged, this, [this] {
            m_search->search.SetPattern(m_search->bar->Pattern(), m_search->bar->Regex(), m_search->bar->MatchCase());
            m_search->whole = true;
            RefreshSearch();
        });
        connect(m_search->bar, &CFindBar::FindNext, this, [this] { OnFindNext(false); });
        connect(m_search->bar, &CFindBar::FindPrevious, this, [this] { OnFindNext(true); });
        connect(m_search->bar, &CFindBar::Closed, this, [this] { OnFindBarClosed(); });
        m_search->search.SetPattern(QString(), false, false);
    }
    CFindBar *bar = m_search->bar;
    if (!bar->isVisible()) {
        // The bar takes the bottom of the area's place.
        m_search->areaRect = m_editReceive->geometry();
        const QRect area = m_search->areaRect;
        const int height = bar->sizeHint().height();
        m_editReceive->setGeometry(area.adjusted(0, 0, 0, -height));
        bar->setGeometry(area.x(), area.bottom() + 1 - height, area.width(), height);
        m_search->changes = connect(m_editReceive->document(), &QTextDocument::contentsChange, this,
                                    [this](int position, int removed, int) {
                                        if (removed != 0 || position < m_search->searched)
                                            m_search->whole = true;
                                        if (!m_search->follow->isActive())
                                            m_search->follow->start();
                                    });
        m_search->whole = true;
        RefreshSearch();
    }
    bar->Open();
}

void CVorlanDlg::OnFindBarClosed()
{
    disconnect(m_search->changes);
    m_search->follow->stop();
    m_search->marks.clear();
    m_search->current = -1;
    m_editReceive->setExtraSelections({});
    m_editReceive->setGeometry(m_search->areaRect);
    m_editReceive->setFocus(Qt::OtherFocusReason);
}

void CVorlanDlg::RefreshSearch()
{
    if (!m_search || !m_search->bar->isVisible())
        return;
    m_search->follow->stop();
    CTextSearch &search = m_search->search;
    const QString text = m_editReceive->toPlainText();
    if (m_search->whole || text.size() < m_search->searched) {
        search.Reset(text);
        m_search->current = -1;
    } else {
        search.Append(text, m_search->searched);
    }
    m_search->searched = text.size();
    m_search->whole = false;

    // The marks of the matches that stayed are kept as they are.
    const std::vector<CTextSearch::Match> &matches = search.Matches();
    QList<QTextEdit::ExtraSelection> &marks = m_search->marks;
    marks.resize(qsizetype(std::min<std::size_t>(std::size_t(marks.size()), search.Unchanged())));
    const QTextCharFormat format = MatchFormat(false);
    for (std::size_t i = std::size_t(marks.size()); i < std::min(matches.size(), kMaxMarks); ++i) {
        QTextCursor cursor(m_editReceive->document());
        cursor.setPosition(int(matches[i].start));
        cursor.setPosition(int(matches[i].End()), QTextCursor::KeepAnchor);
        marks.append({cursor, format});
    }
    ShowSearchMarks();
    m_search->bar->ShowCount(int(matches.size()), search.Valid());
}

void CVorlanDlg::ShowSearchMarks()
{
    QList<QTextEdit::ExtraSelection> shown = m_search->marks;
    const std::vector<CTextSearch::Match> &matches = m_search->search.Matches();
    const auto at = std::lower_bound(matches.begin(), matches.end(), m_search->current,
                                     [](const CTextSearch::Match &m, qsizetype p) { return m.start < p; });
    if (m_search->current >= 0 && at != matches.end() && at->start == m_search->current) {
        QTextCursor cursor(m_editReceive->document());
        cursor.setPosition(int(at->start));
        cursor.setPosition(int(at->End()), QTextCursor::KeepAnchor);
        shown.append({cursor, MatchFormat(true)});
    }
    m_editReceive->setExtraSelections(shown);
}

void CVorlanDlg::OnFindNext(bool backwards)
{
    if (!m_search || !m_search->bar->isVisible()) {
        OnFind();
        return;
    }
    if (m_search->whole || m_search->follow->isActive())
        RefreshSearch();
    const CTextSearch &search = m_search->search;
    // On from the match gone to last, else from the caret.
    const QTextCursor caret = m_editReceive->textCursor();
    const qsizetype from = m_search->current >= 0 ? m_search->current
                                                  : (backwards ? caret.selectionStart() : caret.selectionStart() - 1);
    const int index = backwards ? search.Previous(from) : search.Next(from);
    if (index < 0)
        return;
    const CTextSearch::Match match = search.Matches()[std::size_t(index)];
    m_search->current = match.start;
    QTextCursor cursor(m_editReceive->document());
    cursor.setPosition(int(match.start));
    cursor.setPosition(int(match.End()), QTextCursor::KeepAnchor);
    m_editReceive->setTextCursor(cursor);
    m_editReceive->ensureCursorVisible();
    ShowSearchMarks();
}
