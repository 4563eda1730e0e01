// The machine's serial devices as a person sees them: one line a device,
// the stable /dev/serial/by-id name, the listing of --list-ports and the
// devices named in the message about a missing one; what a device text
// names, and when two texts name one device.

#include "devices/devices.h"
#include "devices/serialdevices.h"
#include "link/portlist.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using zz::devices::SerialDevice;

// Registered as a metatype so SerialDevice values can be used as QTest data columns.
Q_DECLARE_METATYPE(SerialDevice)

namespace {

// The fields in order are the stable device name, the system path, the description, the
// manufacturer, the serial number and the two USB ids, which describe prints as "0403:6001".
const SerialDevice kAdapter{
    QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10KX3QZ-if00-port0"),
    QStringLiteral("/dev/ttyUSB0"),
    QStringLiteral("FT232R USB UART"),
    QStringLiteral("FTDI"),
    QStringLiteral("A10KX3QZ"),
    0x0403,
    0x6001};
// An on-board port: its device and system path are equal, its text fields are empty and both id
// fields are -1, so describe prints the path alone.
const SerialDevice kBoard{
    QStringLiteral("/dev/ttyS4"), QStringLiteral("/dev/ttyS4"), {}, {}, {}, -1, -1};

} // namespace

class TestPorts : public QObject {
    Q_OBJECT
private slots:
    void describe_data();
    void describe();
    void presentDevices();
    void listing();
    void stableName();
    void parseDevice_data();
    void parseDevice();
    void sameDevice_data();
    void sameDevice();
};

// A line is the device name, then the system path in parentheses when it differs. After " - " come
// the description, the manufacturer, "S/N" with the serial number, and "USB" with both ids as four
// hex digits. The third row sets device to the system path, description to the manufacturer and
// clears the serial, so the parentheses, the repeated text and the S/N part all drop out.
void TestPorts::describe_data() {
    QTest::addColumn<SerialDevice>("device");
    QTest::addColumn<QString>("line");
    QTest::newRow("USB adapter")
        << kAdapter
        << "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10KX3QZ-if00-port0 (/dev/ttyUSB0) - "
           "FT232R USB UART, FTDI, S/N A10KX3QZ, USB 0403:6001";
    QTest::newRow("on-board port") << kBoard << "/dev/ttyS4";
    SerialDevice same = kAdapter;
    same.device = same.systemPath;
    same.description = same.manufacturer;
    same.serialNumber.clear();
    QTest::newRow("no stable name, description as manufacturer")
        << same << "/dev/ttyUSB0 - FTDI, USB 0403:6001";
}

void TestPorts::describe() {
    QFETCH(SerialDevice, device);
    QFETCH(QString, line);
    QCOMPARE(zz::devices::describe(device), line);
}

// With no devices the text is a single sentence. Otherwise it is a heading, then one line for each
// device in the given order, each led by a full-width space and ended by CRLF, then a closing
// hint.
void TestPorts::presentDevices() {
    QCOMPARE(zz::link::presentDevicesText({}),
             QStringLiteral("このコンピューターにはシリアルデバイスが見つかりません。"));
    QCOMPARE(
        zz::link::presentDevicesText({kBoard, kAdapter}),
        QStringLiteral("このコンピューターにあるシリアルデバイス：\r\n"
                       "　/dev/ttyS4\r\n"
                       "　/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10KX3QZ-if00-port0 "
                       "(/dev/ttyUSB0) - FT232R USB UART, FTDI, S/N A10KX3QZ, USB 0403:6001\r\n"
                       "オプションの「通信」で通信ポートに割り当ててください。"));
}

// portListing takes the found devices, the ports from settings and the ports from --port-device.
// Device lines come first, then ports 1 to 3, each naming its source. Port 2's --port-device entry
// wins over its settings entry, and port 3, named in neither, falls back to /dev/ttyS2.
void TestPorts::listing() {
    const QStringList lines = zz::devices::portListing(
        {kBoard}, {{1, QStringLiteral("/dev/ttyUSB0")}, {2, QStringLiteral("tcp://10.0.0.5:4001")}},
        {{2, QStringLiteral("rfc2217://127.0.0.1:7000")}});
    QCOMPARE(lines, (QStringList{"/dev/ttyS4", "port 1: /dev/ttyUSB0 (settings)",
                                 "port 2: rfc2217://127.0.0.1:7000 (--port-device)",
                                 "port 3: /dev/ttyS2 (default)"}));
    // With no devices found, the first line says so in place of a device list.
    QCOMPARE(zz::devices::portListing({}, {}, {}).first(),
             QStringLiteral("(no serial devices found)"));
}

// Builds a fake dev folder with two device files and a by-id folder holding one relative symlink
// to ttyUSB1. stableDeviceName returns the by-id entry that resolves to the device. It returns an
// empty string for a device no entry points at and for a path that does not exist.
void TestPorts::stableName() {
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("dev/by-id"));
    const QString tty = dir.filePath(QStringLiteral("dev/ttyUSB1"));
    const QString other = dir.filePath(QStringLiteral("dev/ttyUSB2"));
    for (const QString& path : {tty, other}) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    const QString byId = dir.filePath(QStringLiteral("dev/by-id"));
    QVERIFY(
        QFile::link(QStringLiteral("../ttyUSB1"), byId + QStringLiteral("/usb-Prolific-port0")));
    QCOMPARE(zz::devices::stableDeviceName(tty, byId),
             byId + QStringLiteral("/usb-Prolific-port0"));
    QCOMPARE(zz::devices::stableDeviceName(other, byId), QString());
    QCOMPARE(zz::devices::stableDeviceName(dir.filePath(QStringLiteral("dev/ttyNone")), byId),
             QString());
}

QTEST_GUILESS_MAIN(TestPorts)
// Every place that takes a device text reads it so: a number is a port
// number and never a path, a server's address must be whole.
void TestPorts::parseDevice_data() {
    using Kind = zz::devices::Device::Kind;
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("refusal"); // empty: a device
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("portNo");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("tcpPort");
    const QString address = QStringLiteral("アドレスの形式が正しくありません（例：rfc2217://"
                                           "192.168.0.10:4001、tcp://192.168.0.10:4001）。");
    // The kind column holds the enum as an int. Refused rows put 0 there, which parseDevice never
    // reads because it returns once no device is made.
    const int port = int(Kind::PortNumber);
    const int server = int(Kind::Server);
    const int local = int(Kind::Local);
    // Digits alone name a port from 1 to 3, after blanks and leading zeros are dropped. Any other
    // number is refused with the text quoted as typed, whether it is negative or too long for an
    // int, and is never taken as a path.
    QTest::newRow("port 1") << "1" << QString() << port << 1 << QString() << 0;
    QTest::newRow("port 01") << "01" << QString() << port << 1 << QString() << 0;
    QTest::newRow("port 3, blanks") << " 3 " << QString() << port << 3 << QString() << 0;
    QTest::newRow("port 4") << "4"
                            << "ポート番号は1～3です：4" << 0 << 0 << QString() << 0;
    QTest::newRow("port 0") << "0"
                            << "ポート番号は1～3です：0" << 0 << 0 << QString() << 0;
    QTest::newRow("negative") << "-2"
                              << "ポート番号は1～3です：-2" << 0 << 0 << QString() << 0;
    QTest::newRow("too long a number")
        << "40000000000"
        << "ポート番号は1～3です：40000000000" << 0 << 0 << QString() << 0;
    QTest::newRow("empty") << "  "
                           << "デバイスが空です。" << 0 << 0 << QString() << 0;
    // Text that is neither all digits nor a server address is a local device, so "./4" stays a
    // path though it ends in a digit.
    QTest::newRow("path") << "/dev/ttyUSB0" << QString() << local << 0 << QString() << 0;
    QTest::newRow("bare name") << "ttyS4" << QString() << local << 0 << QString() << 0;
    QTest::newRow("Windows name") << "COM4" << QString() << local << 0 << QString() << 0;
    QTest::newRow("digits in a path") << "./4" << QString() << local << 0 << QString() << 0;
    // Both schemes match in any case and give a Server, with the host in lower case and the TCP
    // port as a number. A missing host or port, or a port that is not a number, gets the address
    // message.
    QTest::newRow("rfc2217") << "rfc2217://Feeder.LOCAL:4001" << QString() << server << 0
                             << "feeder.local" << 4001;
    QTest::newRow("tcp, upper case")
        << "TCP://10.0.0.5:4002" << QString() << server << 0 << "10.0.0.5" << 4002;
    QTest::newRow("server without port")
        << "rfc2217://10.0.0.5" << address << 0 << 0 << QString() << 0;
    QTest::newRow("server without host") << "tcp://:4001" << address << 0 << 0 << QString() << 0;
    QTest::newRow("port not a number")
        << "tcp://10.0.0.5:telnet" << address << 0 << 0 << QString() << 0;
}

void TestPorts::parseDevice() {
    QFETCH(QString, text);
    QFETCH(QString, refusal);
    QFETCH(int, kind);
    QFETCH(int, portNo);
    QFETCH(QString, host);
    QFETCH(int, tcpPort);
    const zz::devices::Parsed parsed = zz::devices::parseDevice(text);
    QCOMPARE(parsed.refusal, refusal);
    // A device must exist exactly when the refusal is empty, and its stored text must be the input
    // with blanks trimmed.
    QCOMPARE(parsed.device.has_value(), refusal.isEmpty());
    if (!parsed.device)
        return;
    QCOMPARE(int(parsed.device->kind), kind);
    QCOMPARE(parsed.device->text, text.trimmed());
    QCOMPARE(parsed.device->portNo, portNo);
    QCOMPARE(parsed.device->host, host);
    QCOMPARE(parsed.device->tcpPort, tcpPort);
}

// Two texts name one device when they reach one line: a server's host and
// port whichever scheme reaches it, a port number and the device it is
// mapped to.
void TestPorts::sameDevice_data() {
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");
    QTest::newRow("both schemes") << "rfc2217://Feeder.local:4001"
                                  << "tcp://FEEDER.local:4001" << true;
    QTest::newRow("other server port") << "tcp://feeder.local:4001"
                                       << "rfc2217://feeder.local:4002" << false;
    QTest::newRow("other host") << "tcp://feeder1:4001"
                                << "tcp://feeder2:4001" << false;
    QTest::newRow("port number and its server") << "3"
                                                << "tcp://feeder.local:4001" << true;
    QTest::newRow("port number and its device") << "02"
                                                << "/dev/ttyUSB7" << true;
    QTest::newRow("port number and the default") << "1"
                                                 << "/dev/ttyS0" << true;
    QTest::newRow("two port numbers") << "1"
                                      << "2" << false;
    QTest::newRow("bare name and path") << "ttyS1"
                                        << "/dev//ttyS1" << true;
}

void TestPorts::sameDevice() {
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    const QMap<int, QString> stored{{2, QStringLiteral("/dev/ttyUSB7")},
                                    {3, QStringLiteral("rfc2217://feeder.local:4001")}};
    QCOMPARE(zz::devices::deviceIdentity(a, stored) == zz::devices::deviceIdentity(b, stored),
             same);
}

#include "tst_ports.moc"
