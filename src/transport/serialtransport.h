#pragma once

#include "transport/transport.h"

#include <QChar>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

class QSerialPort;
class QSocketNotifier;

namespace phcom {

// Line settings of a serial port: rate, parity, data bits, stop bits.
struct LineSettings {
    enum class StopBits { One, OneAndHalf, Two };
    qint32 rate = 9600;
    QChar parity = u'N'; // N, E, O, M or S
    int dataBits = 8;
    StopBits stopBits = StopBits::One;

    // "rate,parity,data,stop", as "19200,N,8,1".
    QString text() const;
    // Parses "rate,parity,data,stop": a positive decimal rate, parity N, E, O, M or S, 5 to 8
    // data bits, 1, 1.5 or 2 stop bits; blanks around a field and lower case are accepted.
    // Nothing for any other text.
    static std::optional<LineSettings> parse(const QString& text);
    // How long one character takes on the line, in ns: start, data, parity and stop bits.
    qint64 characterNs() const;
};

// A serial port as a transport: QSerialPort (public API only) sets the line up and keeps its
// lock file, and the bytes go through a descriptor of our own.
//
// Before QSerialPort touches the device, an exclusive advisory lock (flock) is taken on it, so
// that a device another program holds is reported busy without its settings being changed.
// That descriptor is also the one read and written: QSerialPort opens the device for writing
// only, so that its private read notifier, which wakes the event loop once for every byte of
// a reply coming at the pace of the line, never runs. Requests go to the driver with one
// write() (QSerialPort takes what the driver has no room for); what arrives is read when our
// own notifier fires, and it stays quiet while the rest of a reply is due (expect()).
// Opening applies the settings and reads the terminal back, so that settings a driver drops
// silently (a pseudo-terminal takes no parity) fail the open; a rate that QSerialPort does
// not set (14400 on Linux) is set through termios2. A line that hangs up or a device that goes
// away closes the port and is reported once with lost().
class SerialTransport : public Transport {
    Q_OBJECT
  public:
    // What the driver tells of the line: receive error counters since some point of its own,
    // and the modem lines. A pseudo-terminal keeps neither.
    struct LineCounts {
        bool hasErrors = false;
        quint32 frame = 0;
        quint32 parity = 0;
        quint32 overrun = 0;    // the UART's own receive register
        quint32 bufOverrun = 0; // the driver's receive buffer
        quint32 brk = 0;
        bool hasModem = false;
        bool cts = false;
        bool dsr = false;
        bool cd = false;
    };
    // Reads the line counts of the open device `fd`.
    using LineCounters = std::function<LineCounts(int fd)>;

    explicit SerialTransport(QObject* parent = nullptr);
    ~SerialTransport() override;

    // The device to open: a path (a link is followed to the device it names).
    void setDevice(const QString& path) {
        device_ = path;
        stableName_.clear();
    }
    QString device() const { return device_; }
    // Applied at the next open, and at once while open; false (settings unchanged) when the
    // open device refuses them.
    bool setSettings(const LineSettings& settings);
    const LineSettings& settings() const { return settings_; }
    // The device the port is open on, links resolved; empty while closed.
    QString openDevice() const { return openDevice_; }

    bool open() override;
    void close() override;
    bool isOpen() const override;
    const OpenError& lastOpenError() const override { return openError_; }
    bool write(const QByteArray& bytes) override;
    bool allWritten() const override;
    void discardInput() override;
    void expect(qsizetype bytes) override;
    // Drops unsent bytes.
    void discardOutput();
    int lineRate() const override { return settings_.rate; }
    QString target() const override { return device_; }

    // Where the line counts come from: on Linux by default the driver's error counters
    // (TIOCGICOUNT) and modem lines (TIOCMGET); elsewhere none. They are read when the port
    // opens, when bytes arrive and after a write, never by a timer; each counter that went up
    // and each line that changed since the last reading is reported once with lineEvent().
    void setLineCounters(LineCounters counters);

  private:
    // Reads what the driver holds and delivers it; notices a line that went away. `woken`:
    // the notifier said the line is readable (and not a quiet spell that ended).
    void readInput(bool woken);
    void deliver(const QByteArray& bytes);
    // Ends a quiet spell: the notifier listens again.
    void listen();
    int ioHandle() const;
    void onError(int error);
    void readLineCounts(bool first);
    void lineLost(const QString& reason);
    bool fail(OpenFailure reason, const QString& device, const QString& detail = {});
    bool lockDevice(const QString& device);
    void unlockDevice();

    QSerialPort* port_;
    QString device_;
    LineSettings settings_;
    QString openDevice_;
    // The adapter's name under /dev/serial/by-id, found at the first open: when the adapter
    // comes back on another node (ttyUSB1 in place of ttyUSB0), it is found by that name.
    QString stableName_;
    int lockFd_ = -1; // locked, and (on Unix) read and written
    QSocketNotifier* readable_ = nullptr;
    QTimer quiet_; // runs while the rest of a reply is due and the notifier is off
    int quietReadErrors_ = 0;
    OpenError openError_;
    LineCounters lineCounters_;
    LineCounts counts_;
};

} // namespace phcom
