// A box waits for the user, never for the port: while any box the window
// can raise is up, what the device sends is read, counted and shown.
#include "FileSizeLimit.h"
#include "PortWindow.h"

#include "ControlIds.h"

#include <QTemporaryDir>
#include <QTest>

#include <optional>
#include <utility>

namespace {

// What raises the box of a row.
enum class Trigger {
    NothingToSend,    // 手动发送 with the send area empty
    AutoSendOnClose,  // 关闭串口 while periodic sending is ticked
    NoFileToSend,     // 发送文件 with no file chosen
    SettingRefused,   // a data-bits item the line cannot take
    RecordNotOpened,  // recording to a folder that does not exist
    RecordRefused,    // the record file refuses writes (full)
    SaveFails,        // 保存 into a folder that cannot be made
    FieldTooLong,     // 保存 with a save folder over the length limit
};

} // namespace

Q_DECLARE_METATYPE(Trigger)

class TestBoxes : public QObject {
    Q_OBJECT

    std::optional<PortWindow> m_w;
    QTemporaryDir m_dir;

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_w.emplace();
        QVERIFY(m_w->Start());
        m_w->Ctl<QCheckBox>(IDC_HEX_DISPLAY)->setChecked(false);
    }
    void cleanup() { m_w.reset(); }

    void portReadWhileBoxIsUp_data()
    {
        QTest::addColumn<Trigger>("trigger");
        QTest::addColumn<QString>("box");
        QTest::newRow("typed send, nothing to send") << Trigger::NothingToSend
                                                     << QStringLiteral("请在待发送数据区输入要发送的字符！");
        QTest::newRow("close while sending periodically") << Trigger::AutoSendOnClose
                                                          << QStringLiteral("请先关掉自动发送");
        QTest::newRow("file send, no file") << Trigger::NoFileToSend
                                            << QStringLiteral("您没有选择要发送的文件或文件打开失败!");
        QTest::newRow("line setting refused")
            << Trigger::SettingRefused
            << QStringLiteral("WARNING:  BuildCommDCB() Failed with the following error: \nInvalid argument\nPort: 1\n");
        QTest::newRow("record file not opened") << Trigger::RecordNotOpened << QStringLiteral("打开记录文件 ");
        QTest::newRow("record file refuses writes") << Trigger::RecordRefused << QStringLiteral("写入记录文件 ");
        QTest::newRow("save fails") << Trigger::SaveFails << QStringLiteral("创建记录文件失败！");
        QTest::newRow("field too long") << Trigger::FieldTooLong << QStringLiteral("请输入不超过 200 个字符。");
    }

    // Inside the box (as its own event loop runs) the device sends: the
    // bytes are counted and shown before the box is answered.
    void portReadWhileBoxIsUp()
    {
        QFETCH(Trigger, trigger);
        QFETCH(QString, box);
        PtyDevice &device = m_w->device(1);
        bool inBox = false;
        bool counted = false;
        QString shown;
        m_w->onBox = [&] {
            if (std::exchange(inBox, true))
                return;
            const std::int32_t before = g_nReceived;
            counted = device.Write("while up") && QTest::qWaitFor([&] { return g_nReceived == before + 8; }, 5000);
            m_w->dlg().FlushReceiveDisplay();
            shown = m_w->Ctl<QPlainTextEdit>(IDC_RECEIVE_AREA)->toPlainText();
        };
        std::optional<FileSizeLimit> full;
        switch (trigger) {
        case Trigger::NothingToSend:
            m_w->Click(IDC_MANUAL_SEND);
            break;
        case Trigger::AutoSendOnClose:
            m_w->Type(IDC_SEND_AREA, QStringLiteral("41"));
            m_w->TypePeriod(QStringLiteral("60000"));
            m_w->ClickCheckBox(IDC_AUTO_SEND);
            QVERIFY(m_w->Ctl<QCheckBox>(IDC_AUTO_SEND)->isChecked());
            m_w->Click(IDC_OPEN_CLOSE);
            break;
        case Trigger::NoFileToSend:
            m_w->Click(IDC_SEND_FILE);
            break;
        case Trigger::SettingRefused:
            QVERIFY(m_w->Choose(IDC_DATA_BITS, 3));
            break;
        case Trigger::RecordNotOpened:
            QVERIFY(!m_w->dlg().StartRecording(m_dir.filePath(QStringLiteral("missing/x.log"))));
            break;
        case Trigger::RecordRefused:
            QVERIFY(m_w->dlg().StartRecording(m_dir.filePath(QStringLiteral("full.log"))));
            full.emplace(4);
            QVERIFY(full->IsSet());
            QVERIFY(device.Write("too long for the file"));
            break;
        case Trigger::SaveFails:
            m_w->Ctl<QLineEdit>(IDC_SAVE_PATH)->setText(QStringLiteral("/dev/null/x"));
            m_w->Click(IDC_SAVE_DATA);
            break;
        case Trigger::FieldTooLong:
            // Within the field's 200 characters, beyond its 200 bytes.
            m_w->Ctl<QLineEdit>(IDC_SAVE_PATH)->setText(m_dir.filePath(QString(70, QChar(0x6570))));
            m_w->Click(IDC_SAVE_DATA);
            break;
        }
        QTRY_VERIFY(inBox);
        QVERIFY2(m_w->boxes.front().text.startsWith(box), qPrintable(m_w->boxes.front().text));
        QVERIFY(counted);
        QVERIFY2(shown.endsWith(QStringLiteral("while up")), qPrintable(shown));
    }
};

QTEST_MAIN(TestBoxes)
#include "tst_boxes.moc"
