// Profiles in the window: a start with a profile shows its settings and puts
// them on the line; the status line's menu and the window's menu save the
// window's settings to the profile file, keeping the rest of it.
#include "ModalWatcher.h"
#include "PortWindow.h"

#include "app/ProfileStart.h"
#include "platform/PortSettings.h"
#include "platform/SystemError.h"
#include "platform/Termios2.h"
#include "profiles/ProfileFile.h"

#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QTemporaryDir>

#include <cerrno>
#include <termios.h>

namespace {

const QByteArray kBench = "; my bench\n"
                          "[default]\n"
                          "baud=57600\n"
                          "parity=E\n"
                          "hex-display=false\n"
                          "auto-clear=false\n"
                          "period=250\n"
                          "timestamps=true\n"
                          "line-end=lf\n"
                          "on-top=true\n"
                          "\n"
                          "; the fast one\n"
                          "[fast]\n"
                          "baud=115200 ; its own\n";

QByteArray Read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

} // namespace

class TestProfiles : public QObject {
    Q_OBJECT

    QTemporaryDir m_config;
    std::unique_ptr<PortWindow> w;

    QString Path() const { return profiles::ProfilePath(); }

    // A window started as `arguments` over the bench file start it.
    [[nodiscard]] bool Start(const QStringList &arguments)
    {
        QFile file(Path());
        if (!QDir().mkpath(QFileInfo(Path()).absolutePath()) || !file.open(QIODevice::WriteOnly)
            || file.write(kBench) != kBench.size())
            return false;
        file.close();
        const app::CommandLine command = app::ParseWithProfile(QStringList{"Vorlan"} + arguments, Path());
        if (!command.start || !command.err.isEmpty())
            return false;
        w = std::make_unique<PortWindow>();
        w->startOptions = command.options;
        return w->Start();
    }

    // Chooses an item of the status line's menu.
    [[nodiscard]] bool FromStatusMenu(const QString &item)
    {
        QMenu *menu = w->ContextMenu(IDC_STATUS);
        QAction *action = menu ? PortWindow::MenuItem(menu, item) : nullptr;
        if (!action || !action->isVisible())
            return false;
        menu->hide();
        action->trigger();
        return true;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
    }
    void cleanup() { w.reset(); }

    void startsWithProfile()
    {
        QVERIFY(Start({"--profile", "fast"}));
        // [fast]'s rate over [default]'s, the rest [default]'s.
        QCOMPARE(w->Ctl<QComboBox>(IDC_BAUD)->currentText(), QStringLiteral("115200"));
        QCOMPARE(w->Ctl<QComboBox>(IDC_PARITY)->currentText(), QStringLiteral("EVEN"));
        QCOMPARE(w->Status(), QStringLiteral("COM1状态：打开，115200,E,8,1"));
        QVERIFY(!w->Ctl<QCheckBox>(IDC_HEX_DISPLAY)->isChecked());
        QVERIFY(!w->Ctl<QCheckBox>(IDC_AUTO_CLEAR)->isChecked());
        QVERIFY(w->Ctl<QCheckBox>(IDC_HEX_SEND)->isChecked());
        QCOMPARE(w->Ctl<QLineEdit>(IDC_SEND_PERIOD)->text(), QStringLiteral("250"));
        QVERIFY(w->dlg().Timestamps());
        QVERIFY(w->dlg().windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        // On the line as shown.
        std::uint32_t baud = 0;
        QCOMPARE(platform::GetExactBaud(w->device(1).master(), &baud), 0);
        QCOMPARE(baud, 115200u);
        // A pseudo-terminal keeps no parity: what the engine set it with.
        termios computed{};
        QVERIFY(platform::SetParity(&computed, w->dlg().GetPort().GetPortDcb().Parity));
        QCOMPARE(computed.c_cflag & (PARENB | PARODD), tcflag_t(PARENB));
        QCOMPARE(w->boxes.size(), std::size_t(0));
    }

    // The window's settings go to [default]: its keys set in their lines,
    // the missing ones added after them, every other line as it was.
    void saveAsDefault()
    {
        QVERIFY(Start({"--profile", "fast"}));
        QVERIFY(w->Choose(IDC_BAUD, 7)); // 38400
        w->ClickCheckBox(IDC_HEX_SEND);
        QVERIFY(FromStatusMenu(QStringLiteral("保存设置为默认")));
        QCOMPARE(w->BoxTexts(), QStringList());
        const QByteArray port = w->device(1).slavePath().toLocal8Bit();
        QCOMPARE(Read(Path()), QByteArray("; my bench\n"
                                          "[default]\n"
                                          "baud=38400\n"
                                          "parity=E\n"
                                          "hex-display=false\n"
                                          "auto-clear=false\n"
                                          "period=250\n"
                                          "timestamps=true\n"
                                          "line-end=lf\n"
                                          "on-top=true\n"
                                          "port=" + port + "\n"
                                          "data-bits=8\n"
                                          "stop-bits=1\n"
                                          "flow=none\n"
                                          "hex-send=false\n"
                                          "lower-dtr=false\n"
                                          "lower-rts=false\n"
                                          "\n"
                                          "; the fast one\n"
                                          "[fast]\n"
                                          "baud=115200 ; its own\n"));
    }

    // The window's menu names the group, and a start with it is the window
    // as it was saved.
    void saveAsNamed()
    {
        QVERIFY(Start({}));
        QVERIFY(w->Choose(IDC_PARITY, 1)); // ODD
        QAction *saveAs = PortWindow::MenuItem(w->dlg().GetSystemMenu(), QStringLiteral("保存设置为配置…"));
        QVERIFY(saveAs);
        ModalWatcher watcher([](QDialog *dialog) { return qobject_cast<QInputDialog *>(dialog); },
                             [](QDialog *dialog) {
                                 static_cast<QInputDialog *>(dialog)->setTextValue(QStringLiteral("lab 2"));
                                 dialog->accept();
                             });
        saveAs->trigger();
        QVERIFY(watcher.Answered());
        QVERIFY(Read(Path()).startsWith(kBench + "\n[lab%202]\nport="));
        const app::CommandLine command = app::ParseWithProfile({"Vorlan", "--profile", "lab 2"}, Path());
        QVERIFY(command.start);
        QCOMPARE(command.err, QString());
        QCOMPARE(command.options.parity, std::optional<char>('O'));
        QCOMPARE(command.options.baud, std::optional<int>(57600));
        QCOMPARE(command.options.hexDisplay, std::optional<bool>(false));
        QCOMPARE(command.options.period, std::optional<int>(250));
    }

    // Where the file cannot be written a box names it and the reason, and
    // nothing is left behind.
    void saveFails()
    {
        QVERIFY(Start({}));
        QTemporaryDir blocked;
        QVERIFY(blocked.isValid());
        QFile notAFolder(blocked.filePath(QStringLiteral("vorlan")));
        QVERIFY(notAFolder.open(QIODevice::WriteOnly));
        notAFolder.close();
        qputenv("XDG_CONFIG_HOME", blocked.path().toLocal8Bit());
        const bool shown = FromStatusMenu(QStringLiteral("保存设置为默认"));
        qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
        QVERIFY(shown);
        QCOMPARE(w->BoxTexts(), QStringList{QStringLiteral("无法保存设置到 %1/vorlan/vorlan.conf：%2")
                                                .arg(blocked.path(), platform::ChineseSystemText(ENOTDIR))});
        QCOMPARE(QDir(blocked.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"vorlan"});
    }

    // In the window's menu the items are its own, not repeated in the
    // submenu of the status line's menu.
    void notRepeatedInSubmenu()
    {
        QVERIFY(Start({}));
        QMenu *system = w->dlg().GetSystemMenu();
        QMenu *modem = PortWindow::MenuItem(system, QStringLiteral("串口控制"))->menu();
        system->popup(QPoint(0, 0));
        QVERIFY(QTest::qWaitFor([system] { return system->isVisible(); }));
        modem->popup(QPoint(10, 10));
        QVERIFY(QTest::qWaitFor([modem] { return modem->isVisible(); }));
        QVERIFY(!PortWindow::MenuItem(modem, QStringLiteral("保存设置为默认"))->isVisible());
        modem->hide();
        system->hide();
        // From the status line, they are there again.
        QMenu *menu = w->ContextMenu(IDC_STATUS);
        QCOMPARE(menu, modem);
        QVERIFY(PortWindow::MenuItem(modem, QStringLiteral("保存设置为默认"))->isVisible());
        QVERIFY(PortWindow::MenuItem(modem, QStringLiteral("保存设置为配置…"))->isVisible());
        menu->hide();
    }
};

QTEST_MAIN(TestProfiles)
#include "tst_profiles.moc"
