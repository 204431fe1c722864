// The hyperlink control: colours by state, hover with the mouse held and let
// go, fitting to its text, its cursor and tooltip, the click opening the
// target through the desktop or the web browser's desktop entry, and the
// failure message. The window's two links are set up with their addresses.
#include "BoxRecorder.h"
#include "MouseEvents.h"
#include "PortWindow.h"

#include "ControlIds.h"
#include "VorlanDlg.h"
#include "VorlanDlgTemplate.h"
#include "controls/HyperLink.h"
#include "platform/gui/Shell.h"
#include "res/Resources.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

namespace {

constexpr int kOpened = platform::SHELL_OK;

bool WriteFile(const QString &path, const QByteArray &bytes, bool executable = false)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    if (executable)
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    return true;
}

// Points the XDG folders at a temporary tree for the life of the object.
class XdgFolders {
public:
    XdgFolders()
    {
        for (const char *name : kNames)
            m_saved.push_back(qgetenv(name));
        qputenv("XDG_CONFIG_HOME", (m_root.path() + "/config").toLocal8Bit());
        qputenv("XDG_CONFIG_DIRS", (m_root.path() + "/etc").toLocal8Bit());
        qputenv("XDG_DATA_HOME", (m_root.path() + "/data").toLocal8Bit());
        qputenv("XDG_DATA_DIRS", (m_root.path() + "/share").toLocal8Bit());
        qunsetenv("XDG_CURRENT_DESKTOP");
        for (const char *dir : {"/config", "/etc", "/data/applications", "/share/applications"})
            QDir().mkpath(m_root.path() + dir);
    }
    ~XdgFolders()
    {
        for (std::size_t i = 0; i < std::size(kNames); ++i) {
            if (m_saved[i].isNull())
                qunsetenv(kNames[i]);
            else
                qputenv(kNames[i], m_saved[i]);
        }
    }
    QString path() const { return m_root.path(); }

    // A desktop entry for the web browser, named the default for HTML pages.
    bool InstallBrowser(const QString &exec)
    {
        return WriteFile(path() + "/data/applications/test-browser.desktop",
                         "[Desktop Entry]\nType=Application\nName=Browser\nExec=" + exec.toUtf8() + "\n")
            && WriteFile(path() + "/config/mimeapps.list",
                         "[Default Applications]\ntext/html=missing.desktop;test-browser.desktop;\n");
    }

private:
    static constexpr const char *kNames[] = {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_DATA_DIRS",
                                             "XDG_CURRENT_DESKTOP"};
    QTemporaryDir m_root;
    std::vector<QByteArray> m_saved;
};

// Replaces the desktop's URL handler: records, and opens or refuses.
class UrlOpenerStub {
public:
    explicit UrlOpenerStub(bool opens)
    {
        m_previous = platform::SetUrlOpener([this, opens](const QUrl &url) {
            urls << url;
            return opens;
        });
    }
    ~UrlOpenerStub() { platform::SetUrlOpener(m_previous); }
    QList<QUrl> urls;

private:
    platform::UrlOpener m_previous;
};

} // namespace

class TestHyperLink : public QObject {
    Q_OBJECT

    std::unique_ptr<BoxRecorder> m_boxes;
    // A lone label in a window, for the control by itself.
    std::unique_ptr<QWidget> m_host;
    QLabel *m_label = nullptr;
    // The terminal window, for the two links it holds; its boxes are its own.
    std::unique_ptr<PortWindow> m_w;

    [[nodiscard]] bool Host(const QString &text, QRect geometry = QRect(20, 20, 200, 30),
                            Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop)
    {
        m_host = std::make_unique<QWidget>();
        m_host->resize(300, 100);
        m_label = new QLabel(text, m_host.get());
        m_label->setGeometry(geometry);
        m_label->setAlignment(align);
        m_host->show();
        return QTest::qWaitForWindowExposed(m_host.get());
    }

    [[nodiscard]] bool StartWindow()
    {
        m_w = std::make_unique<PortWindow>();
        return m_w->Start();
    }

    QColor Drawn() const { return m_label->palette().color(QPalette::WindowText); }

    // Moves the pointer onto `widget` at `pos`, coming from a corner of its
    // window (a move to where the pointer already is would not count).
    static void PointAt(QWidget *widget, QPoint pos)
    {
        QWidget *window = widget->window();
        QTest::mouseMove(window, QPoint(window->width() - 1, window->height() - 1));
        QTest::mouseMove(widget, pos);
    }

private slots:
    void init() { m_boxes = std::make_unique<BoxRecorder>(); }
    void cleanup()
    {
        m_w.reset();
        m_host.reset();
        m_boxes.reset();
    }

    // Link colour, visited colour, and while the pointer is over it the
    // system's highlight whatever the visited state.
    void colours_data()
    {
        QTest::addColumn<bool>("visited");
        QTest::addColumn<bool>("hover");
        QTest::addColumn<QColor>("colour");
        const QColor highlight = QApplication::palette().color(QPalette::Active, QPalette::Highlight);
        QTest::newRow("normal") << false << false << QColor(0, 0, 238);
        QTest::newRow("visited") << true << false << QColor(85, 26, 139);
        QTest::newRow("hover") << false << true << highlight;
        QTest::newRow("hover, visited") << true << true << highlight;
    }
    void colours()
    {
        QFETCH(bool, visited);
        QFETCH(bool, hover);
        QFETCH(QColor, colour);
        QVERIFY(Host(QStringLiteral("http://a.example")));
        CHyperLink link;
        QVERIFY(link.SubclassWindow(m_label));
        link.MarkVisited(visited);
        if (hover)
            PointAt(m_label, QPoint(2, 2));
        QTRY_COMPARE(link.IsHovering(), hover);
        QCOMPARE(link.TextColour(), colour);
        QCOMPARE(Drawn(), colour);
    }

    // The first move over the link holds the mouse; a move outside lets go
    // and the link colour comes back.
    void hoverHoldsMouse()
    {
        QVERIFY(Host(QStringLiteral("http://a.example")));
        CHyperLink link;
        QVERIFY(link.SubclassWindow(m_label));
        PointAt(m_label, QPoint(2, 2));
        QTRY_VERIFY(link.IsHovering());
        QCOMPARE(QWidget::mouseGrabber(), m_label);
        QTest::mouseMove(m_label, QPoint(3, 3));
        QVERIFY(link.IsHovering());
        QTest::mouseMove(m_host.get(), QPoint(280, 80));
        QTRY_VERIFY(!link.IsHovering());
        QCOMPARE(QWidget::mouseGrabber(), nullptr);
        QCOMPARE(Drawn(), QColor(0, 0, 238));
    }

    void setLinkColours()
    {
        QVERIFY(Host(QStringLiteral("x")));
        CHyperLink link;
        QVERIFY(link.SubclassWindow(m_label));
        link.SetLinkColours(Qt::red, Qt::green, Qt::blue);
        QCOMPARE(link.GetHoverTextColour(), QColor(Qt::blue));
        QCOMPARE(Drawn(), QColor(Qt::red));
        // No hover colour given: the system's highlight of this moment, kept
        // when the system's colours change later.
        const QPalette old = QApplication::palette();
        QPalette changed = old;
        changed.setColor(QPalette::Highlight, QColor(1, 2, 3));
        QApplication::setPalette(changed);
        link.SetLinkColours(Qt::red, Qt::green);
        QApplication::setPalette(old);
        QCOMPARE(link.GetHoverTextColour(), QColor(1, 2, 3));
        link.MarkVisited();
        QCOMPARE(Drawn(), QColor(Qt::green));
    }

    // Fitted to its text: a vertically centred label keeps its vertical
    // centre, otherwise its top; left, centred and right labels keep their
    // left edge, centre and right edge.
    void fitToText_data()
    {
        QTest::addColumn<int>("align");
        QTest::newRow("left, top") << int(Qt::AlignLeft | Qt::AlignTop);
        QTest::newRow("left, centred vertically") << int(Qt::AlignLeft | Qt::AlignVCenter);
        QTest::newRow("centred") << int(Qt::AlignHCenter | Qt::AlignTop);
        QTest::newRow("right") << int(Qt::AlignRight | Qt::AlignTop);
    }
    void fitToText()
    {
        QFETCH(int, align);
        const QRect before(20, 20, 200, 31);
        QVERIFY(Host(QStringLiteral("http://a.example"), before, Qt::Alignment(align)));
        CHyperLink link;
        QVERIFY(link.SubclassWindow(m_label));
        const QFontMetrics metrics(m_label->font());
        const QSize text(metrics.horizontalAdvance(m_label->text()), metrics.height());
        const QRect after = m_label->geometry();
        QCOMPARE(after.width(), text.width() + (before.width() - text.width()) % 2 * bool(align & Qt::AlignHCenter));
        if (align & Qt::AlignVCenter)
            QCOMPARE(after.top() - before.top(), (before.height() - text.height()) / 2);
        else
            QCOMPARE(after.top(), before.top());
        if (!(align & Qt::AlignVCenter))
            QCOMPARE(after.height(), text.height());
        if (align & Qt::AlignHCenter)
            QCOMPARE(after.left() - before.left(), (before.width() - text.width()) / 2);
        else if (align & Qt::AlignRight)
            QCOMPARE(after.right(), before.right());
        else
            QCOMPARE(after.left(), before.left());
    }

    // Target from the text, text from the target; the tooltip follows the
    // target; no cursor given is the pointing hand.
    void targetTooltipCursor()
    {
        QVERIFY(Host(QString()));
        CHyperLink link;
        link.SetTarget(QStringLiteral("mailto:a@b.example"));
        QVERIFY(link.SubclassWindow(m_label));
        QCOMPARE(m_label->text(), QStringLiteral("mailto:a@b.example"));
        QCOMPARE(m_label->toolTip(), QStringLiteral("mailto:a@b.example"));
        QCOMPARE(m_label->cursor().shape(), Qt::PointingHandCursor);
        QVERIFY(m_label->font().underline());
        link.SetTarget(QStringLiteral("http://c.example"));
        QCOMPARE(m_label->toolTip(), QStringLiteral("http://c.example"));
        link.SetHandCursor(res::Cursor(res::IDC_CURSOR_HAND));
        QCOMPARE(m_label->cursor().shape(), Qt::BitmapCursor);
        link.SetHandCursor(std::nullopt);
        QCOMPARE(m_label->cursor().shape(), Qt::PointingHandCursor);
        link.SetUnderlined(false);
        QVERIFY(!m_label->font().underline());
    }

    // The window's two links: the web address shown and opened, the hidden
    // mail link, both without underline, each with its own cursor.
    void windowLinks_data()
    {
        QTest::addColumn<ControlId>("id");
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("cursor");
        QTest::newRow("web") << IDC_WEB_LINK << kWebAddress.toString() << int(res::IDC_CURSOR_HAND);
        QTest::newRow("mail") << IDC_MAIL_LINK << QStringLiteral("mailto:") + kSalesMail.toString()
                              << int(res::IDC_CURSOR_PEN);
    }
    void windowLinks()
    {
        QFETCH(ControlId, id);
        QFETCH(QString, target);
        QFETCH(int, cursor);
        QVERIFY(StartWindow());
        auto *label = m_w->Ctl<QLabel>(id);
        QVERIFY(label);
        QCOMPARE(label->toolTip(), target);
        QVERIFY(!label->font().underline());
        QCOMPARE(label->palette().color(QPalette::WindowText), QColor(0, 0, 238));
        const QCursor expected = res::Cursor(cursor);
        QCOMPARE(label->cursor().pixmap().toImage(), expected.pixmap().toImage());
        QCOMPARE(label->cursor().hotSpot(), expected.hotSpot());
        QVERIFY(kWebAddress.endsWith(u".example") && kSalesMail.endsWith(u".example"));
    }

    // A click the desktop opens: the target handed over; the link keeps the
    // hover colour while the pointer stays on it, without holding the mouse
    // from the browser, and shows the visited colour once the pointer has
    // left it.
    void clickOpens()
    {
        UrlOpenerStub opener(true);
        QVERIFY(StartWindow());
        auto *label = m_w->Ctl<QLabel>(IDC_WEB_LINK);
        const QColor highlight = QApplication::palette().color(QPalette::Active, QPalette::Highlight);
        PointAt(label, QPoint(2, 2));
        QTRY_COMPARE(label->palette().color(QPalette::WindowText), highlight);
        QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(2, 2));
        QCOMPARE(opener.urls, QList<QUrl>{QUrl(kWebAddress.toString())});
        QCOMPARE(m_w->boxes.size(), std::size_t(0));
        QCOMPARE(label->palette().color(QPalette::WindowText), highlight);
        QCOMPARE(QWidget::mouseGrabber(), nullptr);
        QTest::mouseMove(label, QPoint(3, 3));
        QCOMPARE(label->palette().color(QPalette::WindowText), highlight);
        QTest::mouseMove(&m_w->dlg(), QPoint(m_w->dlg().width() - 2, m_w->dlg().height() - 2));
        QTRY_COMPARE(label->palette().color(QPalette::WindowText), QColor(85, 26, 139));
    }

    // A double click opens the target once: the events as the window system
    // delivers them (press, release, press, double click, release).
    void doubleClickOpensOnce()
    {
        UrlOpenerStub opener(true);
        QVERIFY(Host(QStringLiteral("http://a.example")));
        CHyperLink link;
        QVERIFY(link.SubclassWindow(m_label));
        const QPoint at(2, 2);
        const ulong t = 100000;
        SendDoubleClick(m_label, at, t);
        QCOMPARE(opener.urls.size(), 1);
        SendLeftButton(m_label, QEvent::MouseButtonPress, at, t + 5000);
        QCOMPARE(opener.urls.size(), 2);
        QVERIFY(link.IsVisited());
    }

    // The desktop refuses: the browser's desktop entry starts with the target
    // as one more argument, which counts as success.
    void fallbackStartsBrowser()
    {
        XdgFolders xdg;
        const QString script = xdg.path() + "/browser.sh";
        const QString out = xdg.path() + "/args.txt";
        QVERIFY(WriteFile(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + out.toUtf8() + ".tmp\"\nmv \"" + out.toUtf8()
                                      + ".tmp\" \"" + out.toUtf8() + "\"\n",
                          true));
        QVERIFY(xdg.InstallBrowser("\"" + script + "\" --new-window %u"));
        UrlOpenerStub opener(false);
        QCOMPARE(CHyperLink::OpenTarget(QStringLiteral("mailto:a b@c.example")), kOpened);
        QTRY_VERIFY(QFileInfo::exists(out));
        QFile args(out);
        QVERIFY(args.open(QIODevice::ReadOnly));
        QCOMPARE(args.readAll(), QByteArray("--new-window\nmailto:a b@c.example\n"));
        QCOMPARE(opener.urls.size(), 1);
    }

    // Both fail: the beep, the message with the code's text, not visited.
    void failureMessage_data()
    {
        QTest::addColumn<QString>("exec");
        QTest::addColumn<QString>("text");
        QTest::newRow("no browser") << QString() << QStringLiteral("There is no application associated\nwith the given filename extension.");
        QTest::newRow("browser missing") << QStringLiteral("/nonexistent-vorlan/browser %u")
                                         << QStringLiteral("The specified path was not found.");
        QTest::newRow("browser not in PATH") << QStringLiteral("no-such-browser-vorlan %U")
                                             << QStringLiteral("The specified file was not found.");
    }
    void failureMessage()
    {
        QFETCH(QString, exec);
        QFETCH(QString, text);
        XdgFolders xdg;
        if (!exec.isEmpty())
            QVERIFY(xdg.InstallBrowser(exec));
        UrlOpenerStub opener(false);
        QVERIFY(StartWindow());
        auto *label = m_w->Ctl<QLabel>(IDC_WEB_LINK);
        QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(2, 2));
        QCOMPARE(m_w->boxes.size(), std::size_t(1));
        const PortWindow::Box box = m_w->boxes.front();
        QCOMPARE(box.text, QStringLiteral("Unable to open hyperlink:\n\n") + text);
        QCOMPARE(box.style, platform::MB_OK | platform::MB_ICONEXCLAMATION);
        QCOMPARE(label->palette().color(QPalette::WindowText), QColor(0, 0, 238));
        QCOMPARE(QWidget::mouseGrabber(), nullptr);
    }

    void errorTexts_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << "The operating system is out\nof memory or resources.";
        QTest::newRow("2") << 2 << "The specified file was not found.";
        QTest::newRow("3") << 3 << "The specified path was not found.";
        QTest::newRow("4") << 4 << "Unknown Error (4) occurred.";
        QTest::newRow("5") << 5 << "The operating system denied\naccess to the specified file.";
        QTest::newRow("8") << 8 << "There was not enough memory to complete the operation.";
        QTest::newRow("11") << 11 << "The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image).";
        QTest::newRow("26") << 26 << "A sharing violation occurred. ";
        QTest::newRow("27") << 27 << "The filename association is\nincomplete or invalid.";
        QTest::newRow("28") << 28 << "The DDE transaction could not\nbe completed because the request timed out.";
        QTest::newRow("29") << 29 << "The DDE transaction failed.";
        QTest::newRow("30") << 30
                            << "The DDE transaction could not\nbe completed because other DDE transactions\nwere being processed.";
        QTest::newRow("31") << 31 << "There is no application associated\nwith the given filename extension.";
        QTest::newRow("32") << 32 << "The specified dynamic-link library was not found.";
        QTest::newRow("25") << 25 << "Unknown Error (25) occurred.";
        QTest::newRow("-1") << -1 << "Unknown Error (-1) occurred.";
    }
    void errorTexts()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        QCOMPARE(CHyperLink::OpenErrorText(code), text);
    }

    // The browser's Exec line cut at its placeholder, the target appended as
    // one argument; a line without one keeps everything.
    void fallbackCommand_data()
    {
        QTest::addColumn<QString>("exec");
        QTest::addColumn<QStringList>("argv");
        const QString t = QStringLiteral("http://x.example/a b");
        QTest::newRow("%u") << "firefox %u" << QStringList{"firefox", t};
        QTest::newRow("%U, arguments before") << "/usr/bin/browser --new-window %U" << QStringList{"/usr/bin/browser", "--new-window", t};
        QTest::newRow("%f") << "viewer %f" << QStringList{"viewer", t};
        QTest::newRow("%F") << "viewer %F" << QStringList{"viewer", t};
        QTest::newRow("no placeholder") << "/opt/web/browser -private" << QStringList{"/opt/web/browser", "-private", t};
        QTest::newRow("cut: arguments after go") << "browser %u --flag" << QStringList{"browser", t};
        QTest::newRow("quoted placeholder") << "browser \"%u\"" << QStringList{"browser", t};
        QTest::newRow("quoted program") << "\"/opt/My Browser/run\" %u" << QStringList{"/opt/My Browser/run", t};
        QTest::newRow("escapes in quotes") << "sh \"a\\\"b\" %u" << QStringList{"sh", "a\"b", t};
        QTest::newRow("other field codes") << "browser %i --name %c %u" << QStringList{"browser", "--name", t};
        QTest::newRow("percent sign") << "browser --zoom=100%% %u" << QStringList{"browser", "--zoom=100%", t};
        QTest::newRow("empty") << "" << QStringList{t};
    }
    void fallbackCommand()
    {
        QFETCH(QString, exec);
        QFETCH(QStringList, argv);
        QCOMPARE(CHyperLink::FallbackCommand(exec, QStringLiteral("http://x.example/a b")), argv);
    }
};

QTEST_MAIN(TestHyperLink)
#include "tst_hyperlink.moc"
