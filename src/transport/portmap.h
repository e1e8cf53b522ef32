#pragma once

#include <QString>
#include <QStringList>

namespace phcom {

// How COM port numbers map to devices.
//
// On Windows, port n is the system's COMn. Elsewhere, when PHCOM_PORTS names a directory,
// port n is its entry COMn (a device or a link to one), and without such an entry port n
// does not exist. Without PHCOM_PORTS, port n is the n-th serial device the system reports,
// ordered ttyUSB*, ttyACM*, ttyS* by number, then the rest by name.
namespace PortMap {

// Device for port n, or an empty string when there is none.
QString devicePath(int port);

// What port n stands for now: its name with the device or link target ("COM4: /dev/ttyUSB0",
// "COM4 → /tmp/ports/sensor", or just "COM4" when nothing is known), and whether that device
// is present.
struct Description {
    QString text;
    bool present = false;
};
Description describe(int port);

// Whether this user may open `device` for reading and writing. Where not, `group` names the
// group that owns the device and may use it (on Debian "dialout" for serial ports), which the
// user can join; it is empty where joining the group would not help;
// `joinedNotActive` says that the user is in that group already but this login session is not
// (the group counts from the next login). A device that is not there counts as allowed.
struct Access {
    bool allowed = true;
    QString group;
    bool joinedNotActive = false;
};
Access access(const QString& device);

// The system's serial devices in the order above (used when PHCOM_PORTS is not set).
QStringList systemDevices();

// Puts device paths in that order: ttyUSB*, ttyACM*, ttyS* by their number, then every other
// device by name.
QStringList sortDevices(QStringList devices);

} // namespace PortMap

} // namespace phcom
