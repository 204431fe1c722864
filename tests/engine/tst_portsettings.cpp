// The settings text and the termios it becomes, and the order in which
// serial devices become COM1, COM2, ...; no device needed.
#include "platform/DeviceInfo.h"
#include "platform/PortNames.h"
#include "platform/PortSettings.h"
#include "platform/Termios2.h"

#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

class tst_PortSettings : public QObject {
    Q_OBJECT

private slots:
    void buildValid_data();
    void buildValid();
    void buildInvalid_data();
    void buildInvalid();
    void termiosFields_data();
    void termiosFields();
    void baudKept_data();
    void baudKept();
    void deviceOrder();
    void deviceDescription();
};

void tst_PortSettings::buildValid_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<uint>("baud");
    QTest::addColumn<char>("parity");
    QTest::addColumn<int>("data");
    QTest::addColumn<int>("stop");
    QTest::newRow("defaults") << "baud=9600 parity=N data=8 stop=1" << 9600u << 'N' << 8 << 1;
    QTest::newRow("43000, no Bxxx") << "baud=43000 parity=E data=7 stop=2" << 43000u << 'E' << 7 << 2;
    QTest::newRow("56000, odd, 5 bits") << "baud=56000 parity=O data=5 stop=1" << 56000u << 'O' << 5 << 1;
    QTest::newRow("lower case, other order") << "stop=2 DATA=6 parity=e baud=300" << 300u << 'E' << 6 << 2;
}

void tst_PortSettings::buildValid()
{
    QFETCH(QString, text);
    platform::Dcb dcb;
    dcb.EvtChar = 'q';
    dcb.fRtsControl = platform::RTS_CONTROL_ENABLE;
    QCOMPARE(platform::BuildCommDcb(text.toStdString(), &dcb), 0);
    QTEST(dcb.BaudRate, "baud");
    QTEST(dcb.Parity, "parity");
    QTEST(dcb.ByteSize, "data");
    QTEST(dcb.StopBits, "stop");
    // Fields the text does not name are left alone.
    QCOMPARE(dcb.EvtChar, 'q');
    QCOMPARE(dcb.fRtsControl, platform::RTS_CONTROL_ENABLE);
}

void tst_PortSettings::buildInvalid_data()
{
    QTest::addColumn<QString>("text");
    // Data bits 3 and 4 are what the two empty items of the data-bits list give.
    QTest::newRow("data=4") << "baud=9600 parity=N data=4 stop=1";
    QTest::newRow("data=3") << "baud=9600 parity=N data=3 stop=1";
    QTest::newRow("data=9") << "baud=9600 parity=N data=9 stop=1";
    QTest::newRow("parity=X") << "baud=9600 parity=X data=8 stop=1";
    QTest::newRow("stop=3") << "baud=9600 parity=N data=8 stop=3";
    QTest::newRow("stop=1.5") << "baud=9600 parity=N data=8 stop=1.5";
    QTest::newRow("baud=0") << "baud=0 parity=N data=8 stop=1";
    QTest::newRow("baud=-1") << "baud=-1 parity=N data=8 stop=1";
    QTest::newRow("unknown key") << "baud=9600 flow=x";
    QTest::newRow("no value") << "baud parity=N";
}

void tst_PortSettings::buildInvalid()
{
    QFETCH(QString, text);
    platform::Dcb dcb;
    dcb.BaudRate = 1200;
    dcb.ByteSize = 7;
    QCOMPARE(platform::BuildCommDcb(text.toStdString(), &dcb), EINVAL);
    // A failed parse changes nothing, not even the fields parsed before the error.
    QCOMPARE(dcb.BaudRate, 1200u);
    QCOMPARE(dcb.ByteSize, 7);
}

void tst_PortSettings::termiosFields_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<uint>("cflag"); // PARENB, PARODD, CSIZE and CSTOPB as the line must get them
    QTest::addColumn<bool>("inpck");
    QTest::newRow("N81") << "baud=9600 parity=N data=8 stop=1" << uint(CS8) << false;
    QTest::newRow("E72") << "baud=9600 parity=E data=7 stop=2" << uint(PARENB | CS7 | CSTOPB) << true;
    QTest::newRow("O51") << "baud=9600 parity=O data=5 stop=1" << uint(PARENB | PARODD | CS5) << true;
    QTest::newRow("N62") << "baud=9600 parity=N data=6 stop=2" << uint(CS6 | CSTOPB) << false;
    QTest::newRow("O71") << "baud=9600 parity=O data=7 stop=1" << uint(PARENB | PARODD | CS7) << true;
}

// The termios that applying a settings text sets, against fixed flags: a
// pseudo-terminal reports CS8 without parity whatever it is given.
void tst_PortSettings::termiosFields()
{
    QFETCH(QString, text);
    QFETCH(uint, cflag);
    QFETCH(bool, inpck);
    platform::Dcb dcb;
    // Start from a cooked, echoing line with flow control: all of it must go.
    dcb.tio.c_lflag = ECHO | ICANON | ISIG | IEXTEN;
    dcb.tio.c_iflag = ICRNL | IXON | IXOFF;
    dcb.tio.c_oflag = OPOST | ONLCR;
    dcb.tio.c_cflag = CRTSCTS | CS7 | PARENB | PARODD | CSTOPB;
    QCOMPARE(platform::BuildCommDcb(text.toStdString(), &dcb), 0);
    termios tio{};
    QVERIFY(platform::ComputeTermios(dcb, &tio));

    QCOMPARE(uint(tio.c_cflag & (PARENB | PARODD | CSIZE | CSTOPB)), cflag);
    QCOMPARE(bool(tio.c_iflag & INPCK), inpck);
    QCOMPARE(tio.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), tcflag_t(0));
    QCOMPARE(tio.c_iflag & (ICRNL | IXON | IXOFF), tcflag_t(0));
    QCOMPARE(tio.c_oflag & OPOST, tcflag_t(0));
    QCOMPARE(tio.c_cflag & (CLOCAL | CREAD), tcflag_t(CLOCAL | CREAD));
    QCOMPARE(tio.c_cflag & CRTSCTS, tcflag_t(0));
    QCOMPARE(int(tio.c_cc[VMIN]), 1);

    // A value the line cannot take computes nothing.
    dcb.ByteSize = 4;
    termios untouched{};
    QVERIFY(!platform::ComputeTermios(dcb, &untouched));
    QCOMPARE(untouched.c_cflag, tcflag_t(0));
}

// COMn follows a stable order: USB adapters by id, then ttyACM/ttyUSB not
// seen yet (ttyUSB2 before ttyUSB10), then on-board UARTs with hardware;
// kernel consoles never, by whatever road.
// The rate a driver reports after setting one: the one asked for, or near
// enough for the line to work; or what a driver falls back to when its
// clock cannot make the rate.
void tst_PortSettings::baudKept_data()
{
    QTest::addColumn<uint>("asked");
    QTest::addColumn<uint>("got");
    QTest::addColumn<bool>("kept");
    QTest::newRow("exact") << 921600u << 921600u << true;
    QTest::newRow("nearest divisor, 0.2 %") << 921600u << 923077u << true;
    QTest::newRow("3 % below") << 1000000u << 970000u << true;
    QTest::newRow("3 % above") << 1000000u << 1030000u << true;
    QTest::newRow("4 % below") << 2500000u << 2400000u << false;
    QTest::newRow("fell back to 9600") << 4000000u << 9600u << false;
    QTest::newRow("fell back to the old rate") << 3500000u << 115200u << false;
    QTest::newRow("highest") << 4000000u << 4000000u << true;
}

void tst_PortSettings::baudKept()
{
    QFETCH(uint, asked);
    QFETCH(uint, got);
    QTEST(platform::BaudKept(asked, got), "kept");
}

void tst_PortSettings::deviceOrder()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const fs::path dev = fs::path(tmp.path().toStdString()) / "dev";
    const fs::path sys = fs::path(tmp.path().toStdString()) / "sys";
    fs::create_directories(dev / "serial" / "by-id");
    for (const char *name : {"ttyUSB0", "ttyUSB2", "ttyUSB10", "ttyUSB5", "ttyACM0", "ttyS0", "ttyS1", "ttyS2", "ttyS3", "ttyAMA0"})
        std::ofstream(dev / name).put('\n');
    fs::create_symlink("../../ttyUSB10", dev / "serial" / "by-id" / "usb-A");
    fs::create_symlink("../../ttyACM0", dev / "serial" / "by-id" / "usb-B");
    fs::create_symlink("../../ttyUSB5", dev / "serial" / "by-id" / "usb-C");
    const auto uart = [&](const char *name, const char *type) {
        fs::create_directories(sys / name / "device" / "driver");
        if (type)
            std::ofstream(sys / name / "type") << type << '\n';
    };
    uart("ttyS0", "4");  // a real 16550A
    uart("ttyS1", "0");  // a placeholder the driver registered
    fs::create_directories(sys / "ttyS2"); // no driver at all
    uart("ttyAMA0", nullptr);
    uart("ttyS3", "4");
    // Booted with console=ttyS3 and a console on a USB adapter.
    const fs::path consoles = fs::path(tmp.path().toStdString()) / "consoles";
    std::ofstream(consoles) << "tty0                 -WU (EC p  )    4:1\n"
                               "ttyS3                -W- (E  p a)    4:67\n"
                               "ttyUSB5              -W- (E  p a)  188:5\n";

    std::vector<std::string> names;
    for (const auto &path : platform::ListSerialDevices(dev, sys, consoles))
        names.push_back(path.filename().string());
    const std::vector<std::string> expected{"ttyUSB10", "ttyACM0", "ttyUSB0", "ttyUSB2", "ttyS0", "ttyAMA0"};
    QCOMPARE(names, expected);
}

// What a device path stands for: a USB adapter with its maker, product and
// serial number (from the USB device above the tty in sysfs) and its by-id
// name; an on-board UART with none; a missing path as absent.
void tst_PortSettings::deviceDescription()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const fs::path root = fs::path(tmp.path().toStdString());
    const fs::path dev = root / "dev", sys = root / "sys";
    fs::create_directories(dev / "serial" / "by-id");
    std::ofstream(dev / "ttyUSB0").put('\n');
    std::ofstream(dev / "ttyS0").put('\n');
    fs::create_symlink("../../ttyUSB0", dev / "serial" / "by-id" / "usb-Maker_Adapter_A1-if00-port0");
    // sysfs: the tty's device is an interface below the USB device.
    const fs::path usb = sys / "devices" / "usb1" / "1-1";
    fs::create_directories(usb / "1-1:1.0" / "ttyUSB0");
    std::ofstream(usb / "idVendor") << "0403\n";
    std::ofstream(usb / "manufacturer") << "Maker\n";
    std::ofstream(usb / "product") << "USB Serial Adapter\n";
    std::ofstream(usb / "serial") << "A1\n";
    fs::create_directories(sys / "class" / "tty" / "ttyUSB0");
    fs::create_directory_symlink(usb / "1-1:1.0", sys / "class" / "tty" / "ttyUSB0" / "device");
    fs::create_directories(sys / "devices" / "platform" / "serial8250" / "tty" / "ttyS0");
    fs::create_directories(sys / "class" / "tty" / "ttyS0");
    fs::create_directory_symlink(sys / "devices" / "platform" / "serial8250", sys / "class" / "tty" / "ttyS0" / "device");

    const auto usbInfo = platform::DescribeDevice((dev / "serial" / "by-id" / "usb-Maker_Adapter_A1-if00-port0").string(),
                                                  sys / "class" / "tty", dev / "serial" / "by-id");
    QVERIFY(usbInfo.present);
    QCOMPARE(usbInfo.realPath, fs::canonical(dev / "ttyUSB0").string());
    QCOMPARE(usbInfo.byId, (dev / "serial" / "by-id" / "usb-Maker_Adapter_A1-if00-port0").string());
    QCOMPARE(usbInfo.manufacturer, std::string("Maker"));
    QCOMPARE(usbInfo.product, std::string("USB Serial Adapter"));
    QCOMPARE(usbInfo.serial, std::string("A1"));

    const auto uart = platform::DescribeDevice((dev / "ttyS0").string(), sys / "class" / "tty", dev / "serial" / "by-id");
    QVERIFY(uart.present);
    QVERIFY(uart.byId.empty() && uart.manufacturer.empty() && uart.product.empty());

    QVERIFY(!platform::DescribeDevice((dev / "ttyUSB9").string(), sys / "class" / "tty").present);
    QVERIFY(!platform::DescribeDevice("").present);
}

QTEST_GUILESS_MAIN(tst_PortSettings)
#include "tst_portsettings.moc"
