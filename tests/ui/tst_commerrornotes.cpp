// The Chinese line beneath the engine's boxes: what failed, with the value
// at fault where there is one, and what to do.
#include "CommErrorNotes.h"

#include <QTest>

#include <cerrno>

// Compares whole Chinese notes with the text built for failed engine calls, modem lines, Break and
// flow control. A table feeds engineCalls a function name, an errno value and line settings, which
// go straight to EngineErrorNote; the menu notes are called directly. No port or window is needed,
// since everything a note depends on is passed in. The declaration lets LineSettings be stored in
// a QVariant, as a test data column requires.
Q_DECLARE_METATYPE(LineSettings)

class tst_CommErrorNotes : public QObject {
    Q_OBJECT

private slots:
    void engineCalls_data()
    {
        QTest::addColumn<QString>("function");
        QTest::addColumn<int>("error");
        QTest::addColumn<LineSettings>("settings");
        QTest::addColumn<QString>("note");
        const LineSettings defaults;
        // The BuildCommDCB rows all carry EINVAL, so the error cannot tell them apart: the note
        // has to find the bad field in the settings. Each row therefore spoils one field only,
        // here 3 data bits where 8, 7 or 6 are offered.
        QTest::newRow("data bits 3 (the fourth item)")
            << "BuildCommDCB()" << EINVAL << LineSettings{9600, 'N', 3, 1} << "数据位 3 不被支持，请选择 8、7 或 6";
        QTest::newRow("data bits 4 (the fifth item)")
            << "BuildCommDCB()" << EINVAL << LineSettings{9600, 'N', 4, 1} << "数据位 4 不被支持，请选择 8、7 或 6";
        QTest::newRow("parity") << "BuildCommDCB()" << EINVAL << LineSettings{9600, 'X', 8, 1}
                                << "校验位 X 不被支持，请选择 NONE、ODD 或 EVEN";
        QTest::newRow("stop bits") << "BuildCommDCB()" << EINVAL << LineSettings{9600, 'N', 8, 3}
                                   << "停止位 3 不被支持，请选择 1 或 2";
        // No single field is to blame here, so the note quotes the whole setting in the order
        // rate, parity, data bits, stop bits: 250000,E,8,1.
        QTest::newRow("rate refused by the device")
            << "SetCommState()" << EINVAL << LineSettings{250000, 'E', 8, 1}
            << "设备不接受设置 250000,E,8,1（无效的参数）。请换一个波特率或其他设置后再试。";
        QTest::newRow("port server without the com port option")
            << "SetCommState()" << ENOTSUP << LineSettings{9600, 'N', 8, 1, true}
            << "端口服务器不接受设置 9600,N,8,1（不支持的操作）。请确认服务器支持 RFC 2217 的串口选项，"
               "或改用 tcp:// 地址（线路设置只在本地）。";
        QTest::newRow("read") << "ReadFile()" << EIO << defaults
                              << "从串口读取数据失败（输入/输出错误），部分数据可能已经丢失。请检查设备和连接；"
                                 "如果反复出现，请关闭串口后重新打开。";
        QTest::newRow("write") << "WriteFile()" << EIO << defaults
                               << "向串口发送数据失败（输入/输出错误），数据可能没有全部发出。请检查设备和连接，然后重新发送。";
        QTest::newRow("state not read") << "GetCommState()" << EIO << defaults
                                        << "读取串口的当前设置失败（输入/输出错误）。请点击“关闭串口”，再点击“打开串口”；"
                                           "如果仍然失败，请重新插拔设备。";
    }
    void engineCalls()
    {
        QFETCH(QString, function);
        QFETCH(int, error);
        QFETCH(LineSettings, settings);
        QFETCH(QString, note);
        QCOMPARE(EngineErrorNote(function.toStdString(), error, settings), note);
    }

    void modemMenu()
    {
        // The false argument selects the wording for lowering the line.
        QCOMPARE(ModemLineNote(QStringLiteral("DTR"), false, EIO),
                 QStringLiteral("无法降低 DTR（输入/输出错误）。此设备或其驱动可能不支持控制 DTR。"));
        QCOMPARE(BreakNote(EINVAL), QStringLiteral("无法发送 Break（无效的参数）。此设备或其驱动可能不支持 Break。"));
        // The refused mode comes first, then the one still in force.
        QCOMPARE(FlowControlNote(QStringLiteral("RTS/CTS"), QStringLiteral("无"), EINVAL),
                 QStringLiteral("设备不接受流控“RTS/CTS”（无效的参数），流控仍为“无”。"));
    }
};

// No application object is created, so the note functions must work without one.
QTEST_APPLESS_MAIN(tst_CommErrorNotes)
#include "tst_commerrornotes.moc"
