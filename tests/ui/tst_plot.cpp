// The plot window driven with the real terminal window: opened from its
// menus and the command line, fed with every received line (paused display
// or not), closed while data flows, exported exactly.
#include "PortWindow.h"
#include "ReceiveMenu.h"

#include "plot/gui/PlotView.h"
#include "plot/gui/PlotWindow.h"
#include "platform/gui/SaveFileDialog.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

namespace {

enum class OpenBy { ReceiveMenu, SystemMenu, CommandLine };

} // namespace

Q_DECLARE_METATYPE(OpenBy)

class TestPlot : public QObject {
    Q_OBJECT

    std::optional<PortWindow> m_w;

    QPlainTextEdit *Area() const { return m_w->Ctl<QPlainTextEdit>(IDC_RECEIVE_AREA); }
    bool Start(StartOptions options = {})
    {
        m_w.emplace();
        m_w->startOptions = options;
        return m_w->Start();
    }
    plot::PlotWindow *Plot() const { return m_w->dlg().PlotWindow(); }
    // Lines from the device, waited for until the window has counted them.
    bool Receive(const QByteArray &bytes)
    {
        const std::int32_t expected = g_nReceived + std::int32_t(bytes.size());
        return m_w->device(1).Write(bytes) && QTest::qWaitFor([&] { return g_nReceived == expected; });
    }

private slots:
    void cleanup()
    {
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
        m_w.reset();
    }

    // Each way opens one window, named after the port, which a second
    // opening brings forward instead of doubling.
    void opens_data()
    {
        QTest::addColumn<OpenBy>("by");
        QTest::newRow("receive area's menu") << OpenBy::ReceiveMenu;
        QTest::newRow("window's menu") << OpenBy::SystemMenu;
        QTest::newRow("--plot") << OpenBy::CommandLine;
    }
    void opens()
    {
        QFETCH(OpenBy, by);
        StartOptions options;
        options.plot = by == OpenBy::CommandLine;
        QVERIFY(Start(options));
        QCOMPARE(Plot() != nullptr, by == OpenBy::CommandLine);
        if (by == OpenBy::ReceiveMenu) {
            QVERIFY(PickFromReceiveMenu(Area(), QStringLiteral("绘图…")));
        } else if (by == OpenBy::SystemMenu) {
            QMenu *menu = m_w->dlg().GetSystemMenu();
            QVERIFY(menu);
            const QList<QAction *> actions = menu->actions();
            const auto item = std::find_if(actions.begin(), actions.end(),
                                           [](QAction *action) { return action->text() == QStringLiteral("绘图…"); });
            QVERIFY(item != actions.end());
            (*item)->trigger();
        }
        QTRY_VERIFY(Plot() && Plot()->isVisible());
        QCOMPARE(Plot()->windowTitle(), QStringLiteral("Vorlan 绘图 – COM1"));
        plot::PlotWindow *first = Plot();
        m_w->dlg().OnPlot();
        QCOMPARE(Plot(), first);
        QVERIFY(m_w->boxes.empty());
    }

    // Every line becomes a sample in order, with lines cut anywhere and
    // the display paused or not; the receive area and counters are as
    // without the plot.
    void samplesInOrder_data()
    {
        QTest::addColumn<bool>("paused");
        QTest::newRow("shown") << false;
        QTest::newRow("display paused") << true;
    }
    void samplesInOrder()
    {
        QFETCH(bool, paused);
        QVERIFY(Start());
        m_w->Ctl<QCheckBox>(IDC_HEX_DISPLAY)->setChecked(false);
        if (paused)
            m_w->Ctl<QPushButton>(IDC_STOP_DISPLAY)->click();
        m_w->dlg().OnPlot();
        QByteArray stream;
        for (int i = 0; i < 500; ++i)
            stream += QByteArray::number(i) + ',' + QByteArray::number(-2.5 * i) + "\r\n";
        // Pieces of 7 bytes cut numbers and CR LF pairs alike.
        for (qsizetype at = 0; at < stream.size(); at += 7)
            QVERIFY(Receive(stream.mid(at, 7)));
        const plot::SampleStore &store = Plot()->Store();
        QCOMPARE(store.End(), std::uint64_t(500));
        QCOMPARE(store.ChannelCount(), 2);
        for (std::uint64_t i = 0; i < 500; ++i) {
            QCOMPARE(store.Value(0, i), double(i));
            QCOMPARE(store.Value(1, i), -2.5 * double(i));
        }
        QCOMPARE(Area()->toPlainText().isEmpty(), paused);
        QCOMPARE(g_nReceived, std::int32_t(stream.size()));
    }

    // Closed while lines stream in: the plotting stops, nothing else does.
    void closedWhileDataFlows()
    {
        QVERIFY(Start());
        m_w->dlg().OnPlot();
        QPointer<plot::PlotWindow> window = Plot();
        std::atomic<bool> stop{false};
        PtyDevice &device = m_w->device(1);
        std::atomic<int> written{0};
        std::thread writer([&] {
            for (int i = 0; !stop; ++i) {
                const QByteArray line = QByteArray::number(i) + '\n';
                if (!device.Write(line))
                    break;
                written += int(line.size());
            }
        });
        auto join = qScopeGuard([&] {
            stop = true;
            writer.join();
        });
        QTRY_VERIFY(window->Store().End() > 100);
        window->close();
        QTRY_VERIFY(!window);
        QVERIFY(!Plot());
        const std::int32_t before = g_nReceived;
        QTRY_VERIFY(g_nReceived > before + 1000);
        stop = true;
        join.dismiss();
        writer.join();
        QTRY_COMPARE(g_nReceived, std::int32_t(written.load()));
        QVERIFY(m_w->boxes.empty());
    }

    // A click on a legend entry hides its channel and another shows it.
    void legendHides()
    {
        QVERIFY(Start());
        m_w->dlg().OnPlot();
        QVERIFY(Receive("temp:1 hum:2\n"));
        plot::PlotView *view = Plot()->View();
        QTRY_VERIFY(view->isVisible());
        QTest::mouseClick(view, Qt::LeftButton, {}, view->LegendRect(1).center());
        QVERIFY(view->ChannelShown(0));
        QVERIFY(!view->ChannelShown(1));
        QTest::mouseClick(view, Qt::LeftButton, {}, view->LegendRect(1).center());
        QVERIFY(view->ChannelShown(1));
    }

    // The export holds exactly what was received; a file that cannot be
    // written is named with the system's reason, and nothing is left.
    void exports_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("box");
        QTest::newRow("written") << QStringLiteral("plot.csv") << QString();
        QTest::newRow("no such folder") << QStringLiteral("missing/plot.csv")
                                        << QStringLiteral("无法导出到文件 %1：没有那个文件或目录");
    }
    void exports()
    {
        QFETCH(QString, name);
        QFETCH(QString, box);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(name);
        QVERIFY(Start());
        m_w->dlg().OnPlot();
        QVERIFY(Receive("a:1.5 b:-2\nb:3e-3\nboot\n"));
        const platform::SaveFileHandler previous =
            platform::SetSaveFileHandler([&](const platform::SaveFileRequest &) { return path; });
        auto restore = qScopeGuard([&] { platform::SetSaveFileHandler(previous); });
        const auto buttons = Plot()->findChildren<QPushButton *>();
        const auto exportButton = std::find_if(buttons.begin(), buttons.end(), [](QPushButton *button) {
            return button->text() == QStringLiteral("导出 CSV…");
        });
        QVERIFY(exportButton != buttons.end());
        (*exportButton)->click();
        if (box.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray csv = file.readAll();
            QVERIFY2(csv.startsWith("time_ms,a,b\n"), csv.constData());
            const QList<QByteArray> rows = csv.trimmed().split('\n');
            QCOMPARE(rows.size(), 3);
            QVERIFY(rows[1].endsWith(",1.5,-2"));
            QVERIFY(rows[2].endsWith(",,0.003"));
            QVERIFY(m_w->boxes.empty());
        } else {
            QCOMPARE(m_w->boxes.size(), std::size_t(1));
            QCOMPARE(m_w->boxes.front().text, box.arg(path));
            QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                     QStringList());
        }
    }
};

QTEST_MAIN(TestPlot)
#include "tst_plot.moc"
