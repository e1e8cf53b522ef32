#pragma once

#include "platform/termios2.h"
#include "rigs/portsdir.h"
#include "sim/pty.h"
#include "sim/virtualsensor.h"

#include <QByteArray>
#include <QSocketNotifier>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace phcom::test {

// A sensor whose measurements stay fixed (pH 7.00), at `baud` and `address`.
inline sim::SensorOptions frozenSensor(int baud, int address) {
    sim::SensorOptions o;
    o.baud = baud;
    o.address = address;
    o.frozen = true;
    return o;
}

// The virtual sensor behind a line that minds the line rate, as a real one does: the tool
// opens COMn, a pseudo-terminal whose master side this gate serves. A request the tool
// writes at the sensor's rate goes through to the sensor, and its reply comes back; at any
// other rate the sensor hears noise and stays silent, or, with garble on, what comes back
// is line garbage (bytes a UART makes of a frame at the wrong rate). The tool's rate is
// read from the terminal itself, so it is the rate the tool really set.
//
// The gate runs on the event loop of the thread that made it; the sensor on its own.
class RateGate {
  public:
    explicit RateGate(sim::SensorOptions options, int port = 1) : sensor_(options) {
        ok_ = tool_.open() && sensor_.start() && ports_.link(port, toolPath());
        if (!ok_)
            return;
        sensorFd_ =
            ::open(sensor_.devicePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ok_ = sensorFd_ >= 0;
        fromTool_ = std::make_unique<QSocketNotifier>(tool_.master, QSocketNotifier::Read);
        fromSensor_ = std::make_unique<QSocketNotifier>(sensorFd_, QSocketNotifier::Read);
        QObject::connect(fromTool_.get(), &QSocketNotifier::activated, [this] { toolWrote(); });
        QObject::connect(fromSensor_.get(), &QSocketNotifier::activated,
                         [this] { pass(sensorFd_, tool_.master); });
    }
    ~RateGate() {
        fromTool_.reset();
        fromSensor_.reset();
        if (sensorFd_ >= 0)
            ::close(sensorFd_);
        sensor_.stop();
    }
    RateGate(const RateGate&) = delete;
    RateGate& operator=(const RateGate&) = delete;

    bool ok() const { return ok_; }
    sim::VirtualSensor& sensor() { return sensor_; }
    PortsDir& ports() { return ports_; }
    QString toolPath() const { return QString::fromStdString(tool_.slavePath); }
    void setGarble(bool on) { garble_ = on; }
    // The rate the tool's side of the line is set to now.
    int toolRate() const {
        TerminalLine line;
        return readTerminalLine(tool_.master, line) ? int(line.outputRate) : 0;
    }
    int wrongRateRequests() const { return wrongRate_; }

  private:
    void toolWrote() {
        if (toolRate() == sensor_.options().baud) {
            pass(tool_.master, sensorFd_);
            return;
        }
        char buf[256];
        if (::read(tool_.master, buf, sizeof buf) <= 0)
            return;
        ++wrongRate_;
        if (garble_) {
            static const char garbage[] = {'\x00', '\xF8', '\x80'};
            write(tool_.master, QByteArray(garbage, sizeof garbage));
        }
    }
    static void pass(int from, int to) {
        char buf[256];
        const ssize_t n = ::read(from, buf, sizeof buf);
        if (n > 0)
            write(to, QByteArray(buf, n));
    }
    static void write(int fd, const QByteArray& bytes) {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
            if (n <= 0)
                return;
            done += n;
        }
    }

    sim::Pty tool_;
    sim::VirtualSensor sensor_;
    PortsDir ports_;
    int sensorFd_ = -1;
    bool ok_ = false;
    bool garble_ = false;
    int wrongRate_ = 0;
    std::unique_ptr<QSocketNotifier> fromTool_;
    std::unique_ptr<QSocketNotifier> fromSensor_;
};

} // namespace phcom::test
