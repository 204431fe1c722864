// The receive area's own menu on the real window, headless, with a
// pseudo-terminal as COM1: time stamps on what the device sends, and
// recording every received byte to a file whatever the display does.
#include "FileBytes.h"
#include "FileSizeLimit.h"
#include "FolderAnswer.h"
#include "NamedPipe.h"
#include "PortWindow.h"
#include "ReceiveMenu.h"

#include "ControlIds.h"
#include "platform/AppendFile.h"
#include "platform/FileNames.h"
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
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <optional>
#include <utility>

namespace {

const QString kTitle = QStringLiteral("接收到的数据");

// The names in a folder, as the system has them.
QList<QByteArray> Entries(const QByteArray &folder)
{
    QList<QByteArray> names;
    if (DIR *dir = ::opendir(folder.constData())) {
        while (const dirent *entry = ::readdir(dir)) {
            if (qstrcmp(entry->d_name, ".") != 0 && qstrcmp(entry->d_name, "..") != 0)
                names << QByteArray(entry->d_name);
        }
        ::closedir(dir);
    }
    return names;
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

} // namespace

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

    QMenu *OpenMenu(MenuBy by = MenuBy::Mouse) { return OpenReceiveMenu(Area(), by); }
    bool PickFromMenu(const QString &text) { return PickFromReceiveMenu(Area(), text); }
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
        QVERIFY(menu->findChild<QAction *>(QStringLiteral("select-all")));
        const auto stamps = std::find_if(actions.begin(), actions.end(),
                                         [](QAction *action) { return action->text() == QStringLiteral("显示时间戳"); });
        QVERIFY(stamps != actions.end() && stamps != actions.begin() && stamps + 1 != actions.end());
        QVERIFY(stamps[-1]->isSeparator());
        QVERIFY(stamps[0]->isCheckable());
        QVERIFY(!stamps[0]->isChecked());
        QCOMPARE(stamps[1]->text(), QStringLiteral("记录到文件…"));
        menu->close();

        // Ticked once on; while recording, the last item stops it.
        QVERIFY(PickFromMenu(QStringLiteral("显示时间戳")));
        QVERIFY(m_w->dlg().Timestamps());
        QVERIFY(m_w->dlg().StartRecording(m_dir.filePath(QStringLiteral("menu.log"))));
        menu = OpenMenu(by);
        QVERIFY(menu);
        const QList<QAction *> recording = menu->actions();
        const auto ticked = std::find_if(recording.begin(), recording.end(),
                                         [](QAction *action) { return action->text() == QStringLiteral("显示时间戳"); });
        QVERIFY(ticked != recording.end() && ticked + 1 != recording.end());
        QVERIFY(ticked[0]->isChecked());
        QCOMPARE(ticked[1]->text(), QStringLiteral("停止记录"));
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

    // On a file system that fills up while the device goes on sending, the
    // box says so; while it is up every byte is still read and counted, and
    // the device's side of the line never waits.
    void portReadWhileFailureIsShown()
    {
        const QString path = m_dir.filePath(QStringLiteral("small.log"));
        QVERIFY(m_w->dlg().StartRecording(path));
        const QByteArray data = QByteArray("0123456789abcdef").repeated(200 * 1024 / 16);
        const int master = m_w->device(1).master();
        qsizetype written = 0;
        // Whatever the line takes now, then: has everything been counted?
        const auto feed = [&] {
            ssize_t n;
            while (written < data.size()
                   && (n = ::write(master, data.constData() + written, std::size_t(data.size() - written))) > 0)
                written += n;
            return written == data.size() && g_nReceived == data.size();
        };
        bool inBox = false;
        bool allWhileUp = false;
        QString countWhileUp;
        m_w->onBox = [&] {
            if (std::exchange(inBox, true))
                return;
            allWhileUp = QTest::qWaitFor(feed, 10000);
            countWhileUp = Ctl<QLabel>(IDC_RECEIVE_COUNT)->text();
        };
        FileSizeLimit limit(64 * 1024);
        QVERIFY(limit.IsSet());
        QVERIFY(QTest::qWaitFor([&] { return feed() || inBox; }, 10000));
        QVERIFY(inBox);
        QVERIFY(allWhileUp);
        QCOMPARE(countWhileUp, QStringLiteral("接收计数：:204800"));
        QCOMPARE(m_w->BoxTexts(), QStringList{QStringLiteral("写入记录文件 %1 失败：%2。记录已停止。")
                                                  .arg(path, platform::ChineseSystemText(EFBIG))});
        QCOMPARE(ReadFile(path), data.left(64 * 1024));
    }

    void pipeWithoutReader_data()
    {
        QTest::addColumn<bool>("atStart");
        QTest::newRow("记录到文件…") << false;
        QTest::newRow("--log") << true;
    }

    // A named pipe nobody reads yet: the window never waits for a reader.
    // The box says why nothing is recorded; from the command line it comes
    // once the window is up and the port open.
    void pipeWithoutReader()
    {
        QFETCH(bool, atStart);
        NamedPipe pipe(m_dir.filePath(QStringLiteral("fifo")));
        QVERIFY(pipe.IsMade());
        Watchdog watchdog(DrainPipe(pipe.path()));
        if (atStart) {
            m_w.reset();
            m_w.emplace();
            m_w->startOptions.log = pipe.path();
            QVERIFY(m_w->Start());
        } else {
            QVERIFY(!m_w->dlg().StartRecording(pipe.path()));
        }
        watchdog.Alive();
        QVERIFY(!watchdog.Rescued());
        QCOMPARE(m_w->Picture(), QStringLiteral("open"));
        QTRY_COMPARE(m_w->BoxTexts(),
                     QStringList{QStringLiteral("打开记录文件 %1 失败：这是一个命名管道，还没有程序在读取它。"
                                                "请先启动读取它的程序，再开始记录。")
                                     .arg(pipe.path())});
        QCOMPARE(m_w->dlg().RecordingPath(), QString());
        QCOMPARE(Title(), kTitle);
        QVERIFY(Receive("still read"));
    }

    // A reader that stops reading: the window goes on, and once the pipe is
    // a whole bound behind, recording stops with a box saying why. Every
    // byte is read and counted all the while.
    void pipeReaderTooSlow()
    {
        NamedPipe pipe(m_dir.filePath(QStringLiteral("fifo")));
        QVERIFY(pipe.IsMade());
        QVERIFY(pipe.OpenReader());
        QVERIFY(m_w->dlg().StartRecording(pipe.path()));
        m_w->Click(IDC_STOP_DISPLAY); // counted and recorded, not shown
        Watchdog watchdog(DrainPipe(pipe.path()));
        const QByteArray data = QByteArray("slow reader\r\n").repeated(int(platform::AppendFile::kMaxWaiting * 3 / 2 / 13));
        const int master = m_w->device(1).master();
        qsizetype written = 0;
        QVERIFY(QTest::qWaitFor(
            [&] {
                watchdog.Alive();
                ssize_t n;
                while (written < data.size()
                       && (n = ::write(master, data.constData() + written, std::size_t(data.size() - written))) > 0)
                    written += n;
                return written == data.size() && g_nReceived == data.size() && !m_w->boxes.empty();
            },
            20000));
        QVERIFY(!watchdog.Rescued());
        QCOMPARE(m_w->BoxTexts(), QStringList{QStringLiteral("写入记录文件 %1 失败：读取它的程序跟不上，已有 1 MiB "
                                                             "数据等待写入。记录已停止。")
                                                  .arg(pipe.path())});
        QCOMPARE(m_w->dlg().RecordingPath(), QString());
        // What the reader gets is the stream's start, as it came.
        const QByteArray got = pipe.ReadNow();
        QVERIFY(!got.isEmpty());
        QVERIFY(data.startsWith(got));
    }

    // The reader goes away: the write fails with EPIPE instead of a signal
    // ending the program, and recording stops with a box.
    void pipeReaderLeaves()
    {
        NamedPipe pipe(m_dir.filePath(QStringLiteral("fifo")));
        QVERIFY(pipe.IsMade());
        QVERIFY(pipe.OpenReader());
        QVERIFY(m_w->dlg().StartRecording(pipe.path()));
        QVERIFY(Receive("first"));
        QByteArray got;
        QTRY_COMPARE((got += pipe.ReadNow()), QByteArray("first"));
        pipe.CloseReader();
        QVERIFY(Receive("second"));
        QTRY_COMPARE(m_w->BoxTexts(), QStringList{QStringLiteral("写入记录文件 %1 失败：读取它的程序已经退出（%2）。"
                                                                 "记录已停止。")
                                                      .arg(pipe.path(), platform::ChineseSystemText(EPIPE))});
        QCOMPARE(m_w->dlg().RecordingPath(), QString());
        QVERIFY(Receive("third"));
        QCOMPARE(m_w->boxes.size(), std::size_t(1));
    }

    void nameBytesKept_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("shown");
        QTest::newRow("two 0xFF") << QByteArray("log-\xff\xff") << QStringLiteral("log-\\xFF\\xFF");
        QTest::newRow("Latin-1") << QByteArray("caf\xe9.log") << QStringLiteral("caf\\xE9.log");
        QTest::newRow("cut short") << QByteArray("a\xe4\xb8") << QStringLiteral("a\\xE4\\xB8");
        QTest::newRow("overlong") << QByteArray("\xc0\xaf.log") << QStringLiteral("\\xC0\\xAF.log");
        QTest::newRow("surrogate") << QByteArray("s\xed\xa0\x80") << QStringLiteral("s\\xED\\xA0\\x80");
        QTest::newRow("UTF-8") << QStringLiteral("记录 ü.log").toUtf8() << QStringLiteral("记录 ü.log");
    }

    // A record file's name is bytes: the file made is the one named, byte
    // for byte, whatever they are; the window shows every byte of it.
    void nameBytesKept()
    {
        QFETCH(QByteArray, name);
        QFETCH(QString, shown);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QByteArray path = QFile::encodeName(folder.path()) + '/' + name;
        // QTemporaryDir removes by Qt's names, which are not these.
        const auto remove = qScopeGuard([&] { ::unlink(path.constData()); });
        QVERIFY(m_w->dlg().StartRecording(platform::DecodeName(path)));
        QCOMPARE(Title(), QStringLiteral("接收到的数据（记录到 %1）").arg(shown));
        QCOMPARE(platform::EncodeName(m_w->dlg().RecordingPath()), path);
        QVERIFY(Receive("kept"));
        QTRY_COMPARE(ReadFileBytes(path), QByteArray("kept"));
        m_w->dlg().StopRecording();
        QCOMPARE(Entries(QFile::encodeName(folder.path())), QList<QByteArray>{name});
        QVERIFY(m_w->boxes.empty());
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
