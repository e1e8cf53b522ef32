/*
 * Turns port numbers counted from 1 into devices, describes them for display and finds out why one
 * may not be opened. On Windows the number is part of the port's name; elsewhere it picks an entry
 * COMn in the PHCOM_PORTS directory or, when that is unset or empty, a position in the sorted list
 * of system devices. That order therefore decides which device a number means, and a number can
 * move to another device when one is plugged in or removed. The access check takes a device path
 * and stands apart from the numbering.
 */
#include "transport/portmap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>

#include <algorithm>
#include <tuple>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#endif

namespace phcom::PortMap {

namespace {

QString portName(int port) {
    return QStringLiteral("COM%1").arg(port);
}

#ifndef Q_OS_WIN
// The PHCOM_PORTS directory, or an empty string when the system's devices are used.
QString portsDirectory() {
    return qEnvironmentVariable("PHCOM_PORTS");
}
#endif

// Sort key of a device: its family (ttyUSB, ttyACM, ttyS, other), its number within the
// family, then its name.
struct DeviceKey {
    int family = 3;
    qulonglong number = 0;
    QString name;
    QString path;

    // Names that are not a known prefix followed by digits alone keep family 3 and sort last.
    // "ttyUSB10" becomes family 0, number 10, and so follows "ttyUSB2", which plain text order
    // would put after it; "ttySAC0" matches "ttyS" but leaves "AC0", so it stays in family 3.
    explicit DeviceKey(const QString& devicePath)
        : name(QFileInfo(devicePath).fileName()), path(devicePath) {
        static const QString families[] = {QStringLiteral("ttyUSB"), QStringLiteral("ttyACM"),
                                           QStringLiteral("ttyS")};
        for (int i = 0; i < 3; ++i) {
            if (!name.startsWith(families[i]))
                continue;
            const QString digits = name.mid(families[i].size());
            // The digits are checked first because toULongLong would also take a sign or spaces;
            // its own ok then rejects a number too large for the type.
            bool ok = !digits.isEmpty() && std::all_of(digits.begin(), digits.end(),
                                                       [](QChar c) { return c.isDigit(); });
            const qulonglong n = ok ? digits.toULongLong(&ok) : 0;
            if (ok) {
                family = i;
                number = n;
            }
            break;
        }
    }

    bool operator<(const DeviceKey& other) const {
        return std::tie(family, number, name, path) <
               std::tie(other.family, other.number, other.name, other.path);
    }
};

} // namespace

QStringList sortDevices(QStringList devices) {
    std::sort(devices.begin(), devices.end(),
              [](const QString& a, const QString& b) { return DeviceKey(a) < DeviceKey(b); });
    return devices;
}

QStringList systemDevices() {
    QStringList devices;
    const auto ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : ports)
        devices.append(info.systemLocation());
    // A device listed twice would take up two port numbers and push the later ones along.
    devices.removeDuplicates();
    return sortDevices(devices);
}

QString devicePath(int port) {
    if (port < 1)
        return {};
#ifdef Q_OS_WIN
    return portName(port);
#else
    // Once the directory is set, the system's list is not consulted, even when the entry is
    // missing.
    const QString dir = portsDirectory();
    if (!dir.isEmpty()) {
        const QString entry = QDir(dir).filePath(portName(port));
        // exists() follows a link, so a link to a vanished device counts as no device.
        return QFileInfo::exists(entry) ? entry : QString();
    }
    const QStringList devices = systemDevices();
    // With ttyUSB0, ttyUSB1 and ttyS0 present, port 3 is ttyS0 and port 4 gives an empty string.
    return port <= devices.size() ? devices.at(port - 1) : QString();
#endif
}

Description describe(int port) {
    const QString name = portName(port);
    if (port < 1)
        return {name, false};
#ifdef Q_OS_WIN
    const auto ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : ports) {
        if (info.portName().compare(name, Qt::CaseInsensitive) == 0)
            return {info.description().isEmpty() ? name
                                                 : name + QStringLiteral(": ") + info.description(),
                    true};
    }
    return {name, false};
#else
    const QString dir = portsDirectory();
    if (!dir.isEmpty()) {
        const QFileInfo entry(QDir(dir).filePath(name));
        // Links are tested before existence, so that a link whose device has vanished still shows
        // its target, with the flag false.
        if (entry.isSymLink()) {
            const QString shown = name + QStringLiteral(" → ") + entry.symLinkTarget();
            return {shown, entry.exists()};
        }
        if (entry.exists())
            return {name + QStringLiteral(": ") + entry.filePath(), true};
        return {name, false};
    }
    const QString device = devicePath(port);
    if (device.isEmpty())
        return {name, false};
    return {name + QStringLiteral(": ") + device, true};
#endif
}

Access access(const QString& device) {
    Access a;
#ifdef Q_OS_LINUX
    const QByteArray path = QFile::encodeName(device);
    // Only a refusal for lack of rights goes further; a missing device, for example, returns the
    // default result. errno is read straight after the failed call, before another can change it.
    if (::access(path.constData(), R_OK | W_OK) == 0 || (errno != EACCES && errno != EPERM))
        return a;
    a.allowed = false;
    struct stat st {};
    if (::stat(path.constData(), &st) != 0)
        return a;
    // Joining the owning group helps only where the group may read and write the device.
    const bool groupMayUse = (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
    if (const group* g = ::getgrgid(st.st_gid); g && groupMayUse)
        a.group = QString::fromLocal8Bit(g->gr_name);
    if (a.group.isEmpty())
        return a;
    // In the group by the user database, but not in this process's groups: joined lately.
    const passwd* pw = ::getpwuid(::getuid());
    if (!pw)
        return a;
    int count = 64;
    std::vector<gid_t> listed(count);
    // A negative result means the user has more groups than fit, and count then holds the number
    // needed: with 70 groups the list grows from 64 to 70 and is filled again.
    if (::getgrouplist(pw->pw_name, pw->pw_gid, listed.data(), &count) < 0) {
        listed.resize(count);
        ::getgrouplist(pw->pw_name, pw->pw_gid, listed.data(), &count);
    }
    // Cuts off the unused entries, whose zeros would otherwise pass for membership of group 0.
    listed.resize(count);
    // Asked with size 0, getgroups only returns the count; a failure, -1, is taken as no groups.
    std::vector<gid_t> active(std::max(::getgroups(0, nullptr), 0));
    active.resize(std::max(::getgroups(int(active.size()), active.data()), 0));
    const auto has = [&](const std::vector<gid_t>& v) {
        return std::find(v.begin(), v.end(), st.st_gid) != v.end();
    };
    // The effective group is compared separately because getgroups need not include it.
    a.joinedNotActive = has(listed) && !has(active) && ::getegid() != st.st_gid;
#else
    Q_UNUSED(device);
#endif
    return a;
}

} // namespace phcom::PortMap
