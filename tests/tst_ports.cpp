// The machine's serial devices as a person sees them: one line a device,
// the stable /dev/serial/by-id name, the listing of --list-ports and the
// devices named in the message about a missing one.

#include "link/portlist.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using zz::link::SerialDevice;

Q_DECLARE_METATYPE(SerialDevice)

namespace {

const SerialDevice kAdapter{
    QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10KX3QZ-if00-port0"),
    QStringLiteral("/dev/ttyUSB0"),
    QStringLiteral("FT232R USB UART"),
    QStringLiteral("FTDI"),
    QStringLiteral("A10KX3QZ"),
    0x0403,
    0x6001};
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
};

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
    QCOMPARE(zz::link::describe(device), line);
}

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

void TestPorts::listing() {
    const QStringList lines = zz::link::portListing(
        {kBoard}, {{1, QStringLiteral("/dev/ttyUSB0")}, {2, QStringLiteral("tcp://10.0.0.5:4001")}},
        {{2, QStringLiteral("rfc2217://127.0.0.1:7000")}});
    QCOMPARE(lines, (QStringList{"/dev/ttyS4", "port 1: /dev/ttyUSB0 (settings)",
                                 "port 2: rfc2217://127.0.0.1:7000 (--port-device)",
                                 "port 3: /dev/ttyS2 (default)"}));
    QCOMPARE(zz::link::portListing({}, {}, {}).first(),
             QStringLiteral("(no serial devices found)"));
}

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
    QCOMPARE(zz::link::stableDeviceName(tty, byId), byId + QStringLiteral("/usb-Prolific-port0"));
    QCOMPARE(zz::link::stableDeviceName(other, byId), QString());
    QCOMPARE(zz::link::stableDeviceName(dir.filePath(QStringLiteral("dev/ttyNone")), byId),
             QString());
}

QTEST_GUILESS_MAIN(TestPorts)
#include "tst_ports.moc"
