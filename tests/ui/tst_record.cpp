// The receive area's own menu on the real window, headless, with a
// pseudo-terminal as COM1: time stamps on what the device sends, and
// recording every received byte to a file whatever the display does.
#include "FileSizeLimit.h"
#include "FolderAnswer.h"
#include "PortWindow.h"

#include "ControlIds.h"
#include "platform/SystemError.h"
#include "platform/gui/SaveFileDialog.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QFile>
#include <QGroupBox>
#include <QMenu>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <optional>

namespace {

const QString kTitle = QStringLiteral("接收到的数据");

QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Every byte value once, in an order of their own.
QByteArray AllValues(quint32 seed)
{
    QByteArray bytes(256, '\0');
    for (int i = 0; i < 256; ++i)
        bytes[i] = char(i);
    QRandomGenerator random(seed);
    std::shuffle(bytes.begin(), bytes.end(), random);
    return bytes;
}

enum class MenuBy { Mouse, MenuKey, ShiftF10 };

} // namespace

Q_DECLARE_METATYPE(MenuBy)

class TestRecord : public QObject {
    Q_OBJECT

    std::optional<PortWindow> m_w;
    QTemporaryDir m_dir;

    QPlainTextEdit *Area() const { return m_w->Ctl<QPlainTextEdit>(IDC_RECEIVE_AREA); }
    QString Title() const
    {
        for (QGroupBox *group : m_w->dlg().findChildren<QGroupBox *>()) {
            if (group->title().startsWith(kTitle))
                return group->title();
        }
        return {};
    }

    // Opens the receive area's menu the way a user does.
    QMenu *OpenMenu(MenuBy by = MenuBy::Mouse)
    {
        switch (by) {
        case MenuBy::Mouse: {
            QWidget *viewport = Area()->viewport();
            const QPoint at(10, 10);
            QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
            QApplication::sendEvent(viewport, &event);
            break;
        }
        case MenuBy::MenuKey:
            Area()->setFocus();
            QTest::keyClick(Area(), Qt::Key_Menu);
            break;
        case MenuBy::ShiftF10:
            Area()->setFocus();
            QTest::keyClick(Area(), Qt::Key_F10, Qt::ShiftModifier);
            break;
        }
        if (!QTest::qWaitFor([] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()); }))
            return nullptr;
        return qobject_cast<QMenu *>(QApplication::activePopupWidget());
    }
    // Picks the item of the receive area's menu with this text.
    bool PickFromMenu(const QString &text)
    {
        QMenu *menu = OpenMenu();
        if (!menu)
            return false;
        const QList<QAction *> actions = menu->actions();
        const auto found =
            std::find_if(actions.begin(), actions.end(), [&](QAction *action) { return action->text() == text; });
        if (found == actions.end())
            return false;
        menu->close();
        (*found)->trigger();
        return true;
    }
    // Bytes from the device, waited for until the window has counted them.
    bool Receive(const QByteArray &bytes)
    {
        const std::int32_t expected = g_nReceived + std::int32_t(bytes.size());
        return m_w->device(1).Write(bytes) && QTest::qWaitFor([&] { return g_nReceived == expected; });
    }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_w.emplace();
        QVERIFY(m_w->Start());
    }
    void cleanup()
    {
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
        m_w.reset();
    }

    // The area's edit items, then after a separator ours; from the mouse,
    // the Menu key or Shift+F10.
    void menuItems_data()
    {
        QTest::addColumn<MenuBy>("by");
        QTest::newRow("mouse") << MenuBy::Mouse;
        QTest::newRow("Menu key") << MenuBy::MenuKey;
        QTest::newRow("Shift+F10") << MenuBy::ShiftF10;
    }
    void menuItems()
    {
        QFETCH(MenuBy, by);
        QMenu *menu = OpenMenu(by);
        QVERIFY(menu);
        const QList<QAction *> actions = menu->actions();
        QVERIFY(actions.size() > 3);
        QVERIFY(menu->findChild<QAction *>(QStringLiteral("select-all")));
        QVERIFY(actions[actions.size() - 3]->isSeparator());
        QCOMPARE(actions[actions.size() - 2]->text(), QStringLiteral("显示时间戳"));
        QVERIFY(actions[actions.size() - 2]->isCheckable());
        QVERIFY(!actions[actions.size() - 2]->isChecked());
        QCOMPARE(actions.back()->text(), QStringLiteral("记录到文件…"));
        menu->close();

        // Ticked once on; while recording, the last item stops it.
        QVERIFY(PickFromMenu(QStringLiteral("显示时间戳")));
        QVERIFY(m_w->dlg().Timestamps());
        QVERIFY(m_w->dlg().StartRecording(m_dir.filePath(QStringLiteral("menu.log"))));
        menu = OpenMenu(by);
        QVERIFY(menu);
        QVERIFY(menu->actions()[menu->actions().size() - 2]->isChecked());
        QCOMPARE(menu->actions().back()->text(), QStringLiteral("停止记录"));
        menu->close();
        QVERIFY(PickFromMenu(QStringLiteral("停止记录")));
        QCOMPARE(m_w->dlg().RecordingPath(), QString());
        QVERIFY(PickFromMenu(QStringLiteral("显示时间戳")));
        QVERIFY(!m_w->dlg().Timestamps());
    }

    // Lines from the device each start with the time they were read; a save
    // writes what the area shows. Switched off, what comes after has none.
    void stampsFromDevice()
    {
        Ctl<QCheckBox>(IDC_HEX_DISPLAY)->setChecked(false);
        QVERIFY(PickFromMenu(QStringLiteral("显示时间戳")));
        const QTime before = QTime::currentTime();
        QVERIFY(Receive("ab\r\ncd\rx"));
        const QTime after = QTime::currentTime();
        static const QRegularExpression form(
            QStringLiteral("^\\[(\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d)\\] ab\\n\\[(\\S+)\\] cd\\n\\[(\\S+)\\] x$"));
        QTRY_VERIFY(form.match(Area()->toPlainText()).hasMatch());
        const QRegularExpressionMatch match = form.match(Area()->toPlainText());
        for (int i = 1; i <= 3; ++i) {
            const QTime stamp = QTime::fromString(match.captured(i), QStringLiteral("HH:mm:ss.zzz"));
            QVERIFY2(stamp >= before.addMSecs(-1) && stamp <= after.addMSecs(1), qPrintable(match.captured(i)));
        }

        FolderAnswer chooser;
        chooser.Answer(m_dir.path());
        m_w->Click(IDC_CHOOSE_SAVE_PATH);
        m_w->Click(IDC_SAVE_DATA);
        const QByteArray saved = ReadFile(m_dir.filePath(QStringLiteral("Recv00.txt")));
        const QByteArray body = saved.mid(saved.indexOf("\r\n") + 2);
        QCOMPARE(QString::fromLatin1(body).replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n'),
                 Area()->toPlainText());

        QVERIFY(PickFromMenu(QStringLiteral("显示时间戳")));
        QVERIFY(Receive("\nyz"));
        QTRY_VERIFY(Area()->toPlainText().endsWith(QStringLiteral("] x\nyz")));
    }

    // Every byte, raw and in order, whatever the display does meanwhile:
    // text, hex, paused, cleared, auto-cleared, stamped. A file that exists
    // is appended to. The receive group names the file.
    void recordsEveryByte()
    {
        const QString path = m_dir.filePath(QStringLiteral("session.log"));
        QVERIFY(WriteFile(path, "before\n"));
        QVERIFY(m_w->dlg().StartRecording(path));
        QCOMPARE(m_w->dlg().RecordingPath(), path);
        QCOMPARE(Title(), QStringLiteral("接收到的数据（记录到 session.log）"));
        QByteArray sent;
        const auto receive = [&](const QByteArray &bytes) {
            sent += bytes;
            return Receive(bytes);
        };

        Ctl<QCheckBox>(IDC_HEX_DISPLAY)->setChecked(false);
        QVERIFY(receive(AllValues(1)));
        Ctl<QCheckBox>(IDC_HEX_DISPLAY)->setChecked(true);
        QVERIFY(receive(AllValues(2)));
        m_w->Click(IDC_STOP_DISPLAY);
        QVERIFY(receive(AllValues(3)));
        m_w->Click(IDC_STOP_DISPLAY);
        m_w->Click(IDC_CLEAR_RECEIVE);
        Ctl<QCheckBox>(IDC_HEX_DISPLAY)->setChecked(false);
        QVERIFY(receive(QByteArray("line\r\n").repeated(40) + AllValues(4)));
        m_w->dlg().SetTimestamps(true);
        QVERIFY(receive(AllValues(5)));
        // Within a second of arrival, without a stop.
        QTRY_COMPARE_WITH_TIMEOUT(ReadFile(path), "before\n" + sent, 1000);

        m_w->dlg().StopRecording();
        QCOMPARE(Title(), kTitle);
        QVERIFY(Receive("after"));
        QCOMPARE(ReadFile(path), "before\n" + sent);
        QCOMPARE(m_w->boxes.size(), std::size_t(0));
    }

    // "记录到文件…" asks for the file in the save folder, proposing a name
    // with the date and time; Cancel records nothing.
    void recordToFileAsks()
    {
        FolderAnswer chooser;
        chooser.Answer(m_dir.path());
        m_w->Click(IDC_CHOOSE_SAVE_PATH);
        std::vector<platform::SaveFileRequest> requests;
        QString answer;
        const platform::SaveFileHandler previous = platform::SetSaveFileHandler([&](const platform::SaveFileRequest &request) {
            requests.push_back(request);
            return answer;
        });
        QVERIFY(PickFromMenu(QStringLiteral("记录到文件…")));
        QCOMPARE(requests.size(), std::size_t(1));
        QCOMPARE(requests[0].directory, m_dir.path());
        QVERIFY2(QRegularExpression(QStringLiteral("^Vorlan-\\d{8}-\\d{6}\\.log$")).match(requests[0].fileName).hasMatch(),
                 qPrintable(requests[0].fileName));
        const QDateTime named = QDateTime::fromString(requests[0].fileName.mid(7, 15), QStringLiteral("yyyyMMdd-HHmmss"));
        QVERIFY(qAbs(named.secsTo(QDateTime::currentDateTime())) < 60);
        QCOMPARE(m_w->dlg().RecordingPath(), QString());

        answer = m_dir.filePath(QStringLiteral("chosen.log"));
        QVERIFY(PickFromMenu(QStringLiteral("记录到文件…")));
        QCOMPARE(m_w->dlg().RecordingPath(), answer);
        QVERIFY(Receive("hello"));
        QTRY_COMPARE(ReadFile(answer), QByteArray("hello"));
        platform::SetSaveFileHandler(previous);
    }

    // A file that cannot be opened, and one whose writes fail (the disk full):
    // the box gives the system's reason, recording stops, what was written stays.
    void failures()
    {
        QVERIFY(!m_w->dlg().StartRecording(m_dir.filePath(QStringLiteral("missing/x.log"))));
        QCOMPARE(m_w->BoxTexts(), QStringList{QStringLiteral("打开记录文件 %1 失败：%2")
                                                  .arg(m_dir.filePath(QStringLiteral("missing/x.log")),
                                                       platform::ChineseSystemText(ENOENT))});
        QCOMPARE(Title(), kTitle);

        const QString path = m_dir.filePath(QStringLiteral("full.log"));
        QVERIFY(m_w->dlg().StartRecording(path));
        const QByteArray bytes = AllValues(6).repeated(4);
        {
            FileSizeLimit limit(300);
            QVERIFY(limit.IsSet());
            QVERIFY(Receive(bytes));
            QTRY_COMPARE(m_w->boxes.size(), std::size_t(2));
        }
        QCOMPARE(m_w->boxes.back().text,
                 QStringLiteral("写入记录文件 %1 失败：%2。记录已停止。").arg(path, platform::ChineseSystemText(EFBIG)));
        QCOMPARE(m_w->dlg().RecordingPath(), QString());
        QCOMPARE(Title(), kTitle);
        QCOMPARE(ReadFile(path), bytes.left(300));
        QVERIFY(Receive("more"));
        QCOMPARE(ReadFile(path), bytes.left(300));
        QCOMPARE(m_w->boxes.size(), std::size_t(2));
    }

private:
    template <class T = QWidget>
    T *Ctl(int id) const
    {
        return m_w->Ctl<T>(id);
    }
};

QTEST_MAIN(TestRecord)
#include "tst_record.moc"
