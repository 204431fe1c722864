// Saving in the terminal window: the folder chooser, the saved file's bytes,
// the names in turn, the folders made, the notice and its end, and what a
// save does when it cannot write.
#include "FileSizeLimit.h"
#include "FolderAnswer.h"
#include "ModalWatcher.h"
#include "PortWindow.h"

#include "ControlIds.h"
#include "dialog/MessageMap.h"
#include "SaveFile.h"
#include "Timers.h"
#include "VorlanDlg.h"
#include "platform/gui/AppMessageBox.h"
#include "platform/SystemError.h"
#include "platform/gui/CodePage.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <memory>
#include <optional>

namespace {

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

class TestSave : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    QByteArray m_oldHome;
    std::unique_ptr<PortWindow> m_w;
    std::unique_ptr<FolderAnswer> m_chooser;

    [[nodiscard]] bool StartWindow() { return m_w->Start(); }

    void ChooseFolder(const std::optional<QString> &folder)
    {
        m_chooser->Answer(folder);
        QTest::mouseClick(m_w->Ctl(IDC_CHOOSE_SAVE_PATH), Qt::LeftButton);
    }

    // What the receive area shows, as if received.
    void Receive(const QString &text) { m_w->Ctl<QPlainTextEdit>(IDC_RECEIVE_AREA)->insertPlainText(text); }

    // Saves and checks the file written: a date line of the moment of the
    // save, in the code page, then exactly `data`.
    void SaveAndCheck(const QString &folder, const QString &name, const QByteArray &data)
    {
        const QDateTime before = QDateTime::currentDateTime();
        QTest::mouseClick(m_w->Ctl(IDC_SAVE_DATA), Qt::LeftButton);
        const QDateTime after = QDateTime::currentDateTime();
        const QByteArray saved = ReadAll(folder + QLatin1Char('/') + name);
        bool headed = false;
        for (QDateTime t = before.addMSecs(-before.time().msec()); t <= after && !headed; t = t.addSecs(1)) {
            const QByteArray line = save::DateLine(t, platform::CodePageName());
            headed = saved.startsWith(line) && saved.mid(line.size()) == data;
        }
        QVERIFY2(headed, saved.toHex(' ').constData());
        QCOMPARE(m_w->Ctl<QLineEdit>(IDC_SAVE_PATH)->text(), QStringLiteral("保存 %1 成功").arg(name));
    }

private slots:
    void initTestCase()
    {
        // The default folder lies in the home folder: a temporary one.
        m_oldHome = qgetenv("HOME");
        qputenv("HOME", m_home.path().toLocal8Bit());
    }
    void cleanupTestCase() { qputenv("HOME", m_oldHome); }

    void init()
    {
        g_szBrowsePath.clear();
        m_w = std::make_unique<PortWindow>();
        m_chooser = std::make_unique<FolderAnswer>();
    }

    void cleanup()
    {
        m_w.reset();
        m_chooser.reset();
        QDir(m_home.path()).removeRecursively();
        QDir().mkpath(m_home.path());
    }

    // The default folder $HOME/SerialData is made by the first save.
    void defaultFolder()
    {
        QVERIFY(StartWindow());
        const QString folder = m_home.path() + QStringLiteral("/SerialData");
        QCOMPARE(m_w->Ctl<QLineEdit>(IDC_SAVE_PATH)->text(), folder);
        QVERIFY(!QFileInfo::exists(folder));
        Receive(QStringLiteral("OK"));
        SaveAndCheck(folder, QStringLiteral("Recv00.txt"), "OK");
        QCOMPARE(m_w->boxes.size(), std::size_t(0));
    }

    // Text and line breaks as the receive area holds them, in the code page;
    // an empty area saves the date line alone.
    void savedBytes_data()
    {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QString() << QByteArray();
        QTest::newRow("text") << QStringLiteral("AT+GMR") << QByteArray("AT+GMR");
        QTest::newRow("lines") << QStringLiteral("OK\nREADY\n") << QByteArray("OK\r\nREADY\r\n");
        QTest::newRow("hex pairs") << QStringLiteral("41 42 0D ") << QByteArray("41 42 0D ");
        QTest::newRow("Chinese") << QStringLiteral("温度25℃") << platform::ToAnsi(QStringLiteral("温度25℃"));
    }
    void savedBytes()
    {
        QFETCH(QString, shown);
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        QVERIFY(StartWindow());
        ChooseFolder(dir.path());
        Receive(shown);
        SaveAndCheck(dir.path(), QStringLiteral("Recv00.txt"), bytes);
    }

    // Recv00, then Recv01; a deleted Recv01 is taken again; earlier files
    // stay as they were.
    void namesInTurn()
    {
        QTemporaryDir dir;
        QVERIFY(StartWindow());
        ChooseFolder(dir.path());
        Receive(QStringLiteral("one"));
        SaveAndCheck(dir.path(), QStringLiteral("Recv00.txt"), "one");
        Receive(QStringLiteral(" two"));
        SaveAndCheck(dir.path(), QStringLiteral("Recv01.txt"), "one two");
        SaveAndCheck(dir.path(), QStringLiteral("Recv02.txt"), "one two");
        QVERIFY(QFile::remove(dir.path() + QStringLiteral("/Recv01.txt")));
        SaveAndCheck(dir.path(), QStringLiteral("Recv01.txt"), "one two");
        QVERIFY(ReadAll(dir.path() + QStringLiteral("/Recv00.txt")).endsWith("\r\none"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 3);
        QCOMPARE(m_w->boxes.size(), std::size_t(0));
    }

    void nestedFolderMade()
    {
        QTemporaryDir dir;
        const QString nested = dir.path() + QStringLiteral("/A/B/数据");
        QVERIFY(StartWindow());
        ChooseFolder(nested);
        QCOMPARE(m_w->Ctl<QLineEdit>(IDC_SAVE_PATH)->text(), nested);
        SaveAndCheck(nested, QStringLiteral("Recv00.txt"), "");
    }

    // All of Recv00.txt to Recv99.txt there: a message, nothing written or
    // replaced, no notice.
    void allNamesTaken()
    {
        QTemporaryDir dir;
        for (int n = 0; n < save::kMaxFiles; ++n) {
            QFile file(dir.path() + QLatin1Char('/') + save::RecvFileName(n));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray::number(n));
        }
        QVERIFY(StartWindow());
        ChooseFolder(dir.path());
        Receive(QStringLiteral("new"));
        QTest::mouseClick(m_w->Ctl(IDC_SAVE_DATA), Qt::LeftButton);
        QCOMPARE(m_w->boxes.size(), std::size_t(1));
        const PortWindow::Box box = m_w->boxes.front();
        QCOMPARE(box.text, QStringLiteral("保存失败：Recv00.txt 到 Recv99.txt 都已存在，请选择其他文件夹"));
        QCOMPARE(box.style, platform::MB_OK | platform::MB_ICONEXCLAMATION);
        for (int n = 0; n < save::kMaxFiles; ++n)
            QCOMPARE(ReadAll(dir.path() + QLatin1Char('/') + save::RecvFileName(n)), QByteArray::number(n));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), save::kMaxFiles);
        QCOMPARE(m_w->Ctl<QLineEdit>(IDC_SAVE_PATH)->text(), dir.path());
    }

    // A folder that cannot be made (a file is in the way): the file cannot be
    // created, and nothing is written anywhere else.
    void createFails()
    {
        QTemporaryDir dir;
        QFile blocker(dir.path() + QStringLiteral("/file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString folder = blocker.fileName() + QStringLiteral("/sub");
        QVERIFY(StartWindow());
        ChooseFolder(folder);
        const QString cwd = QDir::currentPath();
        const QStringList before = QDir(cwd).entryList();
        QTest::mouseClick(m_w->Ctl(IDC_SAVE_DATA), Qt::LeftButton);
        QCOMPARE(m_w->boxes.size(), std::size_t(1));
        QCOMPARE(m_w->boxes.front().text, QStringLiteral("创建记录文件失败！"));
        QCOMPARE(m_w->Ctl<QLineEdit>(IDC_SAVE_PATH)->text(), folder);
        QCOMPARE(QDir::currentPath(), cwd);
        QCOMPARE(QDir(cwd).entryList(), before);
    }

    // A save that cannot be written whole (the file size limit stands in
    // for a full disk) gives the system's reason and leaves no file; the
    // received text is still in the window, and no notice shows.
    void writeFailsWithReason()
    {
        QTemporaryDir dir;
        QVERIFY(StartWindow());
        ChooseFolder(dir.path());
        Receive(QStringLiteral("41 42 43 "));
        {
            FileSizeLimit small(8);
            QVERIFY(small.IsSet());
            QTest::mouseClick(m_w->Ctl(IDC_SAVE_DATA), Qt::LeftButton);
        }
        QCOMPARE(m_w->BoxTexts(), QStringList{QStringLiteral("写入记录文件 Recv00.txt 失败：%1")
                                                  .arg(platform::ChineseSystemText(EFBIG))});
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
        QCOMPARE(m_w->Ctl<QPlainTextEdit>(IDC_RECEIVE_AREA)->toPlainText(), QStringLiteral("41 42 43 "));
        QCOMPARE(m_w->Ctl<QLineEdit>(IDC_SAVE_PATH)->text(), dir.path());
    }

    // The notice shows for five seconds (timer 2); meanwhile an exchange
    // from the controls keeps the folder, so a second save goes to the same
    // folder and the folder shows again afterwards.
    void noticeIsNoFolder()
    {
        QTemporaryDir dir;
        QVERIFY(StartWindow());
        ChooseFolder(dir.path());
        SaveAndCheck(dir.path(), QStringLiteral("Recv00.txt"), "");
        QVERIFY(m_w->dlg().UpdateData(true));
        QCOMPARE(m_w->Ctl<QLineEdit>(IDC_SAVE_PATH)->text(), QStringLiteral("保存 Recv00.txt 成功"));
        SaveAndCheck(dir.path(), QStringLiteral("Recv01.txt"), "");
        QTRY_COMPARE_WITH_TIMEOUT(m_w->Ctl<QLineEdit>(IDC_SAVE_PATH)->text(), dir.path(), 10000);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList({"Recv00.txt", "Recv01.txt"}));
        QVERIFY(!QFileInfo::exists(QStringLiteral("保存 Recv00.txt 成功")));
        QCOMPARE(m_w->boxes.size(), std::size_t(0));
    }

    // Clearing the receive area, by its button or by auto-clear, writes the
    // folder into field 1027 at once, over the notice.
    void clearShowsFolder_data()
    {
        QTest::addColumn<bool>("autoClear");
        QTest::newRow("清空接收") << false;
        QTest::newRow("auto-clear") << true;
    }
    void clearShowsFolder()
    {
        QFETCH(bool, autoClear);
        QTemporaryDir dir;
        QVERIFY(StartWindow());
        ChooseFolder(dir.path());
        SaveAndCheck(dir.path(), QStringLiteral("Recv00.txt"), "");
        // The notice would stay: only the clear can end it.
        m_w->dlg().KillTimer(2);
        if (autoClear)
            QVERIFY(m_w->device(1).Write(QByteArray(2000, 'A')));
        else
            QTest::mouseClick(m_w->Ctl(IDC_CLEAR_RECEIVE), Qt::LeftButton);
        QTRY_COMPARE(m_w->Ctl<QLineEdit>(IDC_SAVE_PATH)->text(), dir.path());
        if (autoClear) {
            QTRY_COMPARE(g_nReceived, 2000);
            QVERIFY(m_w->dlg().ReceivedText().size() < 2000 * 3);
        }
        QCOMPARE(m_w->boxes.size(), std::size_t(0));
    }

    // Choosing a folder while the notice shows ends the notice.
    void chooseDuringNotice()
    {
        QTemporaryDir first;
        QTemporaryDir second;
        QVERIFY(StartWindow());
        ChooseFolder(first.path());
        SaveAndCheck(first.path(), QStringLiteral("Recv00.txt"), "");
        ChooseFolder(second.path());
        QCOMPARE(m_w->Ctl<QLineEdit>(IDC_SAVE_PATH)->text(), second.path());
        m_w->dlg().SendMessage(WM_TIMER, TIMER_SAVE_NOTICE);
        QCOMPARE(m_w->Ctl<QLineEdit>(IDC_SAVE_PATH)->text(), second.path());
    }

    // The chooser's title; Cancel before any choice changes nothing, Cancel
    // after one takes that choice again.
    void chooserCancel()
    {
        QTemporaryDir dir;
        QVERIFY(StartWindow());
        const QString start = m_w->Ctl<QLineEdit>(IDC_SAVE_PATH)->text();
        ChooseFolder(std::nullopt);
        QCOMPARE(m_w->Ctl<QLineEdit>(IDC_SAVE_PATH)->text(), start);
        ChooseFolder(dir.path());
        QCOMPARE(m_w->Ctl<QLineEdit>(IDC_SAVE_PATH)->text(), dir.path());
        ChooseFolder(std::nullopt);
        QCOMPARE(m_w->Ctl<QLineEdit>(IDC_SAVE_PATH)->text(), dir.path());
        QCOMPARE(m_chooser->requests().size(), std::size_t(3));
        for (const platform::FolderRequest &request : m_chooser->requests()) {
            QCOMPARE(request.title, QStringLiteral("请选择要保存接收数据的文件夹"));
            QCOMPARE(request.owner, &m_w->dlg());
        }
        // It opens where the current folder is, once that exists.
        QCOMPARE(m_chooser->requests().back().startFolder, dir.path());
    }

    // The real chooser: a folder dialog with the title, owned by the window;
    // Cancel returns nothing.
    void realChooser()
    {
        QVERIFY(StartWindow());
        m_chooser.reset();
        QString title;
        bool directories = false;
        ModalWatcher watcher(&m_w->dlg(), [&](QDialog *dialog) {
            title = dialog->windowTitle();
            if (auto *files = qobject_cast<QFileDialog *>(dialog))
                directories = files->fileMode() == QFileDialog::Directory;
            dialog->reject();
        });
        const QString start = m_w->Ctl<QLineEdit>(IDC_SAVE_PATH)->text();
        QTest::mouseClick(m_w->Ctl(IDC_CHOOSE_SAVE_PATH), Qt::LeftButton);
        QVERIFY(watcher.Answered());
        QCOMPARE(title, QStringLiteral("请选择要保存接收数据的文件夹"));
        QVERIFY(directories);
        QCOMPARE(m_w->Ctl<QLineEdit>(IDC_SAVE_PATH)->text(), start);
    }
};

QTEST_MAIN(TestSave)
#include "tst_save.moc"
