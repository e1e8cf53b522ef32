// COM port numbers to devices: the PHCOM_PORTS directory, and the order of the system's
// serial devices.

#include "tests/support/ptyline.h"
#include "transport/portmap.h"

#include <QFile>
#include <QTest>

using namespace phcom;

namespace {
// What the test puts in the ports directory under COM4 before it asks for the port.
enum class Entry { Link, Device, None, DanglingLink };
}
// Stands outside the unnamed namespace because the macro specialises a Qt template, which has to
// happen at global scope; addColumn and QFETCH carry the enum as a metatype.
Q_DECLARE_METATYPE(Entry)

class TstPortMap : public QObject {
    Q_OBJECT
  private slots:
    void portsDirectory_data();
    void portsDirectory();
    void portsDirectoryMissing();
    void sortDevices_data();
    void sortDevices();
    void systemDevicesNumberedInOrder();
};

void TstPortMap::portsDirectory_data() {
    QTest::addColumn<Entry>("entry");
    QTest::newRow("link to a device") << Entry::Link;
    QTest::newRow("the device itself") << Entry::Device;
    QTest::newRow("no entry") << Entry::None;
    QTest::newRow("link to a vanished device") << Entry::DanglingLink;
}

// Builds one kind of entry for COM4, then checks path, text and presence together. `device` and
// `text` start as the answer for a port with no entry, so each case overrides only what differs; a
// null `device` means no path is expected.
void TstPortMap::portsDirectory() {
    QFETCH(Entry, entry);
    test::PtyLine line;
    QVERIFY(line.pty().isOpen());
    test::PortsDir& ports = line.ports();
    const QString slave = line.device();
    const QString path = ports.entry(4);
    QString device;
    QString text = QStringLiteral("COM4");
    switch (entry) {
    case Entry::Link:
        QVERIFY(ports.link(4, slave));
        // The path expected is the entry in the ports directory, not the link's target; the target
        // shows only in the text, after the arrow.
        device = path;
        text = QStringLiteral("COM4 → ") + slave;
        break;
    // A plain file is enough here: the entry counts as present without being a serial device. As
    // it is no link, the text has a colon and its own path instead of an arrow.
    case Entry::Device: {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        device = path;
        text = QStringLiteral("COM4: ") + path;
        break;
    }
    case Entry::None:
        break;
    // The text still names the vanished target, while `device` stays null and the port counts as
    // absent.
    case Entry::DanglingLink:
        QVERIFY(ports.link(4, ports.path() + QStringLiteral("/gone")));
        text = QStringLiteral("COM4 → ") + ports.path() + QStringLiteral("/gone");
        break;
    }
    QCOMPARE(PortMap::devicePath(4), device);
    QCOMPARE(PortMap::describe(4).text, text);
    QCOMPARE(PortMap::describe(4).present, entry == Entry::Link || entry == Entry::Device);
    // Neighbours stay without a device, even though the system may have some.
    QCOMPARE(PortMap::devicePath(1), QString());
    QCOMPARE(PortMap::devicePath(5), QString());
    QCOMPARE(PortMap::devicePath(0), QString());
}

// The variable is set but names a directory that does not exist: COM1 must then have no device,
// even on a machine whose own serial devices would otherwise fill that number.
void TstPortMap::portsDirectoryMissing() {
    test::PortsDir ports;
    // Has to follow the construction of `ports`, whose path it extends.
    qputenv("PHCOM_PORTS", QFile::encodeName(ports.path() + QStringLiteral("/nowhere")));
    QCOMPARE(PortMap::devicePath(1), QString());
    QCOMPARE(PortMap::describe(1).text, QStringLiteral("COM1"));
    QVERIFY(!PortMap::describe(1).present);
}

void TstPortMap::sortDevices_data() {
    QTest::addColumn<QStringList>("devices");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("USB, then ACM, then S")
        << QStringList{"/dev/ttyS0", "/dev/ttyACM0", "/dev/ttyUSB0"}
        << QStringList{"/dev/ttyUSB0", "/dev/ttyACM0", "/dev/ttyS0"};
    // As text, ttyUSB10 would come before ttyUSB2; by number the order is 1, 2, 10 within each
    // family.
    QTest::newRow("by number, not by text")
        << QStringList{"/dev/ttyUSB10", "/dev/ttyUSB2", "/dev/ttyS10", "/dev/ttyS9", "/dev/ttyUSB1"}
        << QStringList{"/dev/ttyUSB1", "/dev/ttyUSB2", "/dev/ttyUSB10", "/dev/ttyS9",
                       "/dev/ttyS10"};
    // ttyXRUSB0 contains "USB" but does not start with ttyUSB, so it falls among the rest.
    QTest::newRow("the rest by name, last")
        << QStringList{"/dev/ttyXRUSB0", "/dev/ttyAMA0", "/dev/ttyS4", "/dev/rfcomm0",
                       "/dev/ttyACM3"}
        << QStringList{"/dev/ttyACM3", "/dev/ttyS4", "/dev/rfcomm0", "/dev/ttyAMA0",
                       "/dev/ttyXRUSB0"};
    QTest::newRow("names without a plain number are the rest")
        << QStringList{"/dev/ttyUSB", "/dev/ttyS1a", "/dev/ttyS2"}
        << QStringList{"/dev/ttyS2", "/dev/ttyS1a", "/dev/ttyUSB"};
    QTest::newRow("none") << QStringList{} << QStringList{};
}

void TstPortMap::sortDevices() {
    QFETCH(QStringList, devices);
    QFETCH(QStringList, expected);
    QCOMPARE(PortMap::sortDevices(devices), expected);
}

// With no ports directory set, COM numbers count through the sorted system list from 1: COM1 is
// index 0. On a machine without serial devices the loop is skipped and only the check past the end
// runs, for COM1.
void TstPortMap::systemDevicesNumberedInOrder() {
    test::PortsDir ports; // restores PHCOM_PORTS afterwards
    qunsetenv("PHCOM_PORTS");
    const QStringList devices = PortMap::systemDevices();
    // Sorting the list again must change nothing, which shows it was already in order.
    QCOMPARE(devices, PortMap::sortDevices(devices));
    for (int i = 0; i < devices.size(); ++i) {
        QCOMPARE(PortMap::devicePath(i + 1), devices.at(i));
        QCOMPARE(PortMap::describe(i + 1).text,
                 QStringLiteral("COM%1: %2").arg(i + 1).arg(devices.at(i)));
        QVERIFY(PortMap::describe(i + 1).present);
    }
    // The first number without a device: with two devices, COM3.
    const int past = int(devices.size()) + 1;
    QCOMPARE(PortMap::devicePath(past), QString());
    QCOMPARE(PortMap::describe(past).text, QStringLiteral("COM%1").arg(past));
    QVERIFY(!PortMap::describe(past).present);
}

QTEST_GUILESS_MAIN(TstPortMap)
#include "tst_portmap.moc"
