// Which device each COMn is, and why a port would not open: the tooltips of
// the port list and the status line, and the reason beneath a failure box.
#include "PortWindow.h"

#include "ControlIds.h"
#include "HolderProcess.h"

#include <QHelpEvent>
#include <QTemporaryDir>
#include <QTest>

#include <grp.h>
#include <sys/stat.h>

#include <memory>

namespace {

// The process acts as an unprivileged user (nobody) while this lives; it
// can switch back, as it keeps root as its saved user.
class Unprivileged {
public:
    Unprivileged()
    {
        m_egid = ::getegid();
        m_groups = ::getgroups(int(sizeof m_groupList / sizeof *m_groupList), m_groupList);
        m_ok = ::geteuid() == 0 && m_groups >= 0 && ::setgroups(0, nullptr) == 0 && ::setegid(65534) == 0
               && ::seteuid(65534) == 0;
    }
    ~Unprivileged()
    {
        (void)!::seteuid(0);
        (void)!::setegid(m_egid);
        if (m_groups >= 0)
            (void)!::setgroups(std::size_t(m_groups), m_groupList);
    }
    bool IsActive() const { return m_ok; }

private:
    gid_t m_egid = 0;
    gid_t m_groupList[64] = {};
    int m_groups = -1;
    bool m_ok = false;
};

} // namespace

class tst_Devices : public QObject {
    Q_OBJECT

    std::unique_ptr<PortWindow> w;

    QString ItemTip(int index) const
    {
        return w->Ctl<QComboBox>(IDC_PORT)->itemData(index, Qt::ToolTipRole).toString();
    }
    void ReopenList()
    {
        auto *combo = w->Ctl<QComboBox>(IDC_PORT);
        combo->hidePopup();
        combo->showPopup();
        QVERIFY(QTest::qWaitFor([combo] { return combo->view()->isVisible(); }));
    }

private slots:
    void init() { w = std::make_unique<PortWindow>(); }
    void cleanup() { w.reset(); }

    // Each item tells the device behind it, afresh each time the list
    // opens: a device mapped after the start shows.
    void listTooltips()
    {
        QVERIFY(w->Start(false));
        ReopenList();
        QCOMPARE(ItemTip(0), QStringLiteral("没有设备"));
        QCOMPARE(ItemTip(1), w->device(2).slavePath());

        PtyDevice later(1);
        QTemporaryDir dir;
        const QString link = dir.filePath(QStringLiteral("ttyLater"));
        QVERIFY(QFile::link(later.slavePath(), link));
        qputenv("VORLAN_COM1", link.toLocal8Bit());
        ReopenList();
        QCOMPARE(ItemTip(0), link + u'\n' + later.slavePath());
        w->Ctl<QComboBox>(IDC_PORT)->hidePopup();
    }

    // The status line names the device of the port open now, and nothing
    // once it is closed.
    void statusTooltip()
    {
        QVERIFY(w->Start());
        auto *status = w->Ctl<QLabel>(IDC_STATUS);
        QCOMPARE(ToolTipOf(status), w->device(1).slavePath());
        w->Click(IDC_OPEN_CLOSE);
        // The monitor thread lets the port go as it ends.
        QTRY_COMPARE(ToolTipOf(status), QString());
    }

    void openFailureReason_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("absent") << "absent";
        QTest::newRow("held by another program") << "held";
        QTest::newRow("a plain file") << "file";
        QTest::newRow("a folder") << "folder";
        QTest::newRow("no permission, the group may open it") << "permission group";
        QTest::newRow("no permission, the group may not read it") << "permission write-only group";
        QTest::newRow("no permission, root's only") << "permission root";
    }

    // Reopening with 1005 fails: the box says why, in a line beneath.
    void openFailureReason()
    {
        QFETCH(QString, how);
        QVERIFY(w->Start());
        w->Click(IDC_OPEN_CLOSE);
        QTemporaryDir dir;
        const QString slave = w->device(1).slavePath();
        QString path = slave;
        QString reason;
        std::unique_ptr<HolderProcess> holder;
        std::unique_ptr<Unprivileged> nobody;
        if (how == "absent") {
            path = dir.filePath(QStringLiteral("ttyGone"));
            reason = QStringLiteral("找不到设备 %1。请检查设备是否已插好。").arg(path);
        } else if (how == "held") {
            holder = std::make_unique<HolderProcess>(slave);
            QVERIFY(holder->IsHolding());
            reason = QStringLiteral("%1 正被另一个程序使用：%2（进程号 %3）。请先关闭该程序。")
                         .arg(slave, QCoreApplication::applicationName().left(15))
                         .arg(holder->pid());
        } else if (how == "file" || how == "folder") {
            path = how == "file" ? dir.filePath(QStringLiteral("plain")) : dir.path();
            if (how == "file") {
                QFile file(path);
                QVERIFY(file.open(QIODevice::WriteOnly));
            }
            reason = QStringLiteral("%1 不是串口设备。请检查环境变量 VORLAN_COM1。").arg(path);
        } else {
            // Joining the owning group is advice only where that group may
            // read and write the device; else a udev rule is the way.
            const QByteArray file = slave.toLocal8Bit();
            const group *tty = ::getgrnam("tty");
            QVERIFY(tty);
            const bool rootOnly = how == "permission root";
            QCOMPARE(::chown(file.constData(), 0, rootOnly ? 0 : tty->gr_gid), 0);
            QCOMPARE(::chmod(file.constData(), rootOnly ? 0600 : how == "permission group" ? 0660 : 0620), 0);
            const QString rule = QStringLiteral("SUBSYSTEM==\"tty\", KERNEL==\"%1\", GROUP=\"dialout\", MODE=\"0660\"")
                                     .arg(slave.mid(5));
            const QString udev = QStringLiteral("没有权限打开 %1：%2，加入哪个组都没有用。请用一条 udev 规则把它交给 dialout 组，例如在 "
                                                "/etc/udev/rules.d/99-serial.rules 中写入：\n%3\n然后运行 sudo udevadm control "
                                                "--reload-rules && sudo udevadm trigger，重新插入设备；您须在 dialout 组中（sudo "
                                                "usermod -aG dialout $USER，然后重新登录）。");
            if (how == "permission group")
                reason = QStringLiteral("没有权限打开 %1（它属于 tty 组）。请运行 sudo usermod -aG tty $USER 加入该组，然后重新登录。")
                             .arg(slave);
            else if (rootOnly)
                reason = udev.arg(slave, QStringLiteral("只有 root 能读写它"), rule);
            else
                reason = udev.arg(slave, QStringLiteral("它属于 tty 组，但该组不能读写它"), rule);
            nobody = std::make_unique<Unprivileged>();
            if (!nobody->IsActive())
                QSKIP("cannot act as an unprivileged user here");
        }
        qputenv("VORLAN_COM1", path.toLocal8Bit());

        w->Click(IDC_OPEN_CLOSE);
        nobody.reset();
        QCOMPARE(w->boxes.size(), std::size_t(1));
        QCOMPARE(w->boxes.back().text, QStringLiteral("没有此串口或被占用"));
        QCOMPARE(w->boxes.back().informativeText, reason);
        QCOMPARE(w->Picture(), QStringLiteral("closed"));
    }
};

QTEST_MAIN(tst_Devices)
#include "tst_devices.moc"
