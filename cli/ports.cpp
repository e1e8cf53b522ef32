// phcom-cli ports: COM1 to COM16, the device each stands for, and whether it may be opened.

#include "cli/commands.h"
#include "cli/context.h"
#include "transport/portmap.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#ifdef Q_OS_LINUX
#include <sys/stat.h>
#include <sys/sysmacros.h>
#endif

namespace phcom::cli {

namespace {

// /dev/serial/by-id names by the device they stand for.
QHash<QString, QString> usbNames() {
    QHash<QString, QString> names;
    const QDir dir(QStringLiteral("/dev/serial/by-id"));
    for (const QFileInfo& fi : dir.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot))
        names.insert(fi.canonicalFilePath(), fi.fileName());
    return names;
}

// Whether `device` is a serial device (a terminal): not a plain file, a folder, or another
// kind of device such as /dev/null. On Linux a character device of the tty class, or a
// pseudo-terminal's far side.
bool isSerialDevice(const QString& device) {
#ifdef Q_OS_LINUX
    struct stat st {};
    if (::stat(QFile::encodeName(device).constData(), &st) != 0 || !S_ISCHR(st.st_mode))
        return false;
    const QFileInfo subsystem(QStringLiteral("/sys/dev/char/%1:%2/subsystem")
                                  .arg(major(st.st_rdev))
                                  .arg(minor(st.st_rdev)));
    if (subsystem.exists())
        return QFileInfo(subsystem.symLinkTarget()).fileName() == QLatin1String("tty");
    constexpr unsigned kPtySlaveFirst = 136, kPtySlaveLast = 143; // Unix98 pty slaves
    return major(st.st_rdev) >= kPtySlaveFirst && major(st.st_rdev) <= kPtySlaveLast;
#else
    return QFileInfo::exists(device);
#endif
}

// Why this user may not open a port, and what to do about it.
QString accessHint(const PortMap::Access& a) {
    if (a.joinedNotActive)
        return tr("  no permission yet: log out and in again to use group %1").arg(a.group);
    if (a.group.isEmpty())
        return tr("  no permission to open it");
    return tr("  no permission: join group %1 (sudo usermod -aG %1 $USER, then log in "
              "again)")
        .arg(a.group);
}

} // namespace

int runPorts(Context& cx) {
    const auto usb = usbNames();
    for (int n = 1; n <= 16; ++n) {
        const QString device = PortMap::devicePath(n);
        const QString real = device.isEmpty() ? QString() : QFileInfo(device).canonicalFilePath();
        const bool there = PortMap::describe(n).present;
        const bool present = there && isSerialDevice(real.isEmpty() ? device : real);
        const QString name = usb.value(real);
        const PortMap::Access access =
            present ? PortMap::access(real.isEmpty() ? device : real) : PortMap::Access{};
        if (cx.o.json) {
            QJsonObject j{{"port", QStringLiteral("COM%1").arg(n)},
                          {"device", device},
                          {"present", present},
                          {"access", access.allowed}};
            if (there && !present)
                j.insert("serial", false);
            if (!access.allowed)
                j.insert("group", access.group);
            if (!real.isEmpty() && real != device)
                j.insert("target", real);
            if (!name.isEmpty())
                j.insert("usb", name);
            cx.emitJson(j);
            continue;
        }
        QString line = QStringLiteral("COM%1").arg(n).leftJustified(7) +
                       (device.isEmpty() ? QStringLiteral("-") : device);
        if (!real.isEmpty() && real != device)
            line += QStringLiteral(" -> ") + real;
        line += present ? tr("  present") : there ? tr("  not a serial device") : tr("  absent");
        if (!name.isEmpty())
            line += QStringLiteral("  ") + name;
        if (!access.allowed)
            line += accessHint(access);
        cx.out << line << Qt::endl;
    }
    if (const QString problem = portsFolderProblem(); !problem.isEmpty())
        return cx.fail(kUsage, problem);
    return kDone;
}

} // namespace phcom::cli
