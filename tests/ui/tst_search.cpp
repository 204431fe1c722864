// Search in the receive area of the real window, headless, with a
// pseudo-terminal as COM1: the find bar opened by Ctrl+F or the area's menu,
// matches marked as data comes in (a word cut between two writes included),
// in hex display, by regular expression, next and previous, and Escape
// closing the bar but not the window.
#include "PortWindow.h"
#include "ReceiveMenu.h"

#include "ControlIds.h"
#include "controls/FindBar.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextCursor>

#include <algorithm>

Q_DECLARE_METATYPE(QList<QByteArray>)

class TestSearch : public QObject {
    Q_OBJECT

    std::unique_ptr<PortWindow> m_w;

    QPlainTextEdit *Area() const { return m_w->Ctl<QPlainTextEdit>(IDC_RECEIVE_AREA); }
    CFindBar *Bar() const { return m_w->dlg().findChild<CFindBar *>(QStringLiteral("findBar")); }
    template <class T>
    T *BarPart(const char *name) const
    {
        return Bar() ? Bar()->findChild<T *>(QLatin1String(name)) : nullptr;
    }
    QString Count() const { return BarPart<QLabel>("findCount")->text(); }
    bool BarOpen() const { return Bar() && Bar()->isVisible(); }
    void SetHexDisplay(bool hex) { m_w->Ctl<QCheckBox>(IDC_HEX_DISPLAY)->setChecked(hex); }

    // The texts marked in the area, in order (the current match once).
    QStringList Marked() const
    {
        QStringList texts;
        QList<std::pair<int, int>> seen;
        for (const QTextEdit::ExtraSelection &mark : Area()->extraSelections()) {
            const std::pair<int, int> range(mark.cursor.selectionStart(), mark.cursor.selectionEnd());
            if (!seen.contains(range)) {
                seen << range;
                texts << mark.cursor.selectedText();
            }
        }
        return texts;
    }

    void Receive(const QByteArray &bytes, const QString &areaEnds)
    {
        QVERIFY(m_w->device(1).Write(bytes));
        QTRY_VERIFY(Area()->toPlainText().endsWith(areaEnds));
    }

    // Finds `pattern` from the bar's field.
    void Find(const QString &pattern, bool regex = false, bool matchCase = false)
    {
        BarPart<QCheckBox>("findRegex")->setChecked(regex);
        BarPart<QCheckBox>("findCase")->setChecked(matchCase);
        auto *field = BarPart<QLineEdit>("findText");
        field->selectAll();
        QTest::keyClicks(field, pattern);
    }

private slots:
    void init()
    {
        m_w = std::make_unique<PortWindow>();
        QVERIFY(m_w->Start());
    }
    void cleanup() { m_w.reset(); }

    // Ctrl+F or the menu: the bar under the area, its field focused; Escape
    // closes it and the window stays, as it was.
    void openAndEscape_data()
    {
        QTest::addColumn<bool>("byMenu");
        QTest::addColumn<bool>("escapeInArea");
        QTest::newRow("Ctrl+F, Escape in the field") << false << false;
        QTest::newRow("menu, Escape in the area") << true << true;
    }
    void openAndEscape()
    {
        QFETCH(bool, byMenu);
        QFETCH(bool, escapeInArea);
        const QRect area = Area()->geometry();
        QVERIFY(!Bar());
        if (byMenu) {
            QVERIFY(PickFromReceiveMenu(Area(), QStringLiteral("查找…")));
        } else {
            Area()->setFocus();
            QTest::keyClick(Area(), Qt::Key_F, Qt::ControlModifier);
        }
        QVERIFY(BarOpen());
        QTRY_VERIFY(BarPart<QLineEdit>("findText")->hasFocus());
        QVERIFY(Bar()->geometry().top() > Area()->geometry().bottom());
        QVERIFY(Bar()->geometry().bottom() <= area.bottom());
        QCOMPARE(Area()->geometry().top(), area.top());

        Find(QStringLiteral("x"));
        if (escapeInArea) {
            Area()->setFocus();
            QTest::keyClick(Area(), Qt::Key_Escape);
        } else {
            QTest::keyClick(BarPart<QLineEdit>("findText"), Qt::Key_Escape);
        }
        QVERIFY(!BarOpen());
        QVERIFY(m_w->dlg().isVisible());
        QCOMPARE(Area()->geometry(), area);
        QVERIFY(Area()->extraSelections().isEmpty());
        // Closed, the bar follows nothing.
        SetHexDisplay(false);
        Receive("x x x", QStringLiteral("x x x"));
        QVERIFY(Area()->extraSelections().isEmpty());
    }

    // The pattern is set while the area is empty; the data comes after, in
    // writes each shown before the next.
    void marksFollowData_data()
    {
        QTest::addColumn<bool>("hex");
        QTest::addColumn<QList<QByteArray>>("writes");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("regex");
        QTest::addColumn<bool>("matchCase");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QStringList>("marked");
        QTest::newRow("word cut between writes")
            << false << QList<QByteArray>{"say hel", "lo, then Hello"} << "hello" << false << false << "2 个匹配"
            << QStringList{"hello", "Hello"};
        QTest::newRow("case") << false << QList<QByteArray>{"say hel", "lo, then Hello"} << "hello" << false << true
                              << "1 个匹配" << QStringList{"hello"};
        QTest::newRow("hex display") << true << QList<QByteArray>{"AB", "CAB"} << "41 42" << false << false
                                     << "2 个匹配" << QStringList{"41 42", "41 42"};
        QTest::newRow("regular expression")
            << false << QList<QByteArray>{"t=12 t=3", "45 t=x"} << "t=\\d+" << true << false << "2 个匹配"
            << QStringList{"t=12", "t=345"};
        QTest::newRow("not an expression") << false << QList<QByteArray>{"a(b"} << "(b" << true << false
                                           << "表达式有误" << QStringList{};
        QTest::newRow("brackets as text") << false << QList<QByteArray>{"a(", "b"} << "(b" << false << false
                                          << "1 个匹配" << QStringList{"(b"};
    }
    void marksFollowData()
    {
        QFETCH(bool, hex);
        QFETCH(QList<QByteArray>, writes);
        QFETCH(QString, pattern);
        QFETCH(bool, regex);
        QFETCH(bool, matchCase);
        SetHexDisplay(hex);
        Area()->setFocus();
        QTest::keyClick(Area(), Qt::Key_F, Qt::ControlModifier);
        QVERIFY(BarOpen());
        Find(pattern, regex, matchCase);
        for (const QByteArray &bytes : writes)
            Receive(bytes, hex ? QString::fromLatin1(bytes.toHex(' ').toUpper() + ' ') : QString::fromLatin1(bytes));
        QFETCH(QString, count);
        QTRY_COMPARE(Count(), count);
        QTEST(Marked(), "marked");
    }

    // Enter and F3 go on, Shift+Enter and Shift+F3 back, round at the ends;
    // the match gone to is selected in the area.
    void nextAndPrevious()
    {
        SetHexDisplay(false);
        Receive("ab ab ab", QStringLiteral("ab ab ab"));
        Area()->setFocus();
        QTest::keyClick(Area(), Qt::Key_F, Qt::ControlModifier);
        Find(QStringLiteral("ab"));
        QTRY_COMPARE(Count(), QStringLiteral("3 个匹配"));
        QLineEdit *field = BarPart<QLineEdit>("findText");
        const auto selected = [this] {
            const QTextCursor caret = Area()->textCursor();
            return std::pair(caret.selectionStart(), caret.selectionEnd());
        };
        Area()->moveCursor(QTextCursor::Start);
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(selected(), std::pair(0, 2));
        QTest::keyClick(field, Qt::Key_F3);
        QCOMPARE(selected(), std::pair(3, 5));
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(selected(), std::pair(6, 8));
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(selected(), std::pair(0, 2));
        QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(selected(), std::pair(6, 8));
        QTest::keyClick(Area(), Qt::Key_F3, Qt::ShiftModifier);
        QCOMPARE(selected(), std::pair(3, 5));
        QVERIFY(BarOpen());
        QVERIFY(m_w->dlg().isVisible());
    }
};

QTEST_MAIN(TestSearch)
#include "tst_search.moc"
