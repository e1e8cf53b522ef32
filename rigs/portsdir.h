#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

namespace phcom::test {

// A temporary PHCOM_PORTS directory: link(n, device) makes COMn stand for the device.
// The variable is restored when the object goes away.
class PortsDir {
  public:
    PortsDir() : old_(qgetenv("PHCOM_PORTS")), hadOld_(qEnvironmentVariableIsSet("PHCOM_PORTS")) {
        qputenv("PHCOM_PORTS", dir_.path().toLocal8Bit());
    }
    ~PortsDir() {
        if (hadOld_)
            qputenv("PHCOM_PORTS", old_);
        else
            qunsetenv("PHCOM_PORTS");
    }
    PortsDir(const PortsDir&) = delete;
    PortsDir& operator=(const PortsDir&) = delete;

    bool link(int port, const QString& device) {
        unlink(port);
        return QFile::link(device, entry(port));
    }
    void unlink(int port) { QFile::remove(entry(port)); }
    QString entry(int port) const { return dir_.filePath(QStringLiteral("COM%1").arg(port)); }
    QString path() const { return dir_.path(); }

  private:
    QTemporaryDir dir_;
    QByteArray old_;
    bool hadOld_;
};

} // namespace phcom::test
