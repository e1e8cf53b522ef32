#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>

class QSerialPort;

namespace phcom {

// The serial communications control: one serial port, driven through properties and a
// single communication event, on top of QSerialPort.
//
// Every setter returns false when it fails and leaves the control as it was, so a caller
// can pass over a failing step. The communication event OnComm is only ever emitted from
// the event loop, never from inside a setter, Output() or Input().
class MSComm : public QObject {
    Q_OBJECT
  public:
    // Values of CommEvent().
    enum Event {
        comEvSend = 1,
        comEvReceive = 2, // at least RThreshold bytes are buffered
        comEvCTS = 3,     // the clear-to-send line changed
        comEvDSR = 4,     // the data-set-ready line changed
        // The carrier-detect line changed; also raised, with the port closed, when the line or
        // device went away.
        comEvCD = 5,
        comEventBreak = 1001,
        comEventFrame = 1004,
        comEventOverrun = 1006,
        comEventRxOver = 1008,
        comEventRxParity = 1009,
    };

    // Why the last open failed.
    enum class OpenFailure {
        None,             // the last open succeeded, or none was tried
        NoDevice,         // no device stands for the port number, or it is missing
        Busy,             // another program holds it (its lock, or the device itself)
        PermissionDenied, // this user may not open the device
        SettingsRefused,  // the device does not take the line settings
        Other,
    };
    struct OpenError {
        OpenFailure reason = OpenFailure::None;
        QString device; // the device path tried; empty when the port number maps to none
        QString detail; // the system's own words, when it gave any
    };

    // What the driver tells of the line: counters of receive errors since some point of its
    // own, and the state of the modem lines. A pseudo-terminal keeps neither; some adapters
    // keep the lines but not the counters.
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

    explicit MSComm(QObject* parent = nullptr);
    ~MSComm() override;

    // Port number, 1 = COM1, 1 to 255. Fails while the port is open or out of range.
    bool setCommPort(int port);
    int CommPort() const;

    // "rate,parity,data,stop", for example "19200,N,8,1". Fails on a malformed string and,
    // while open, when the device refuses it. Applied again at every open.
    bool setSettings(const QString& settings);
    QString Settings() const;
    // The line rate of the settings in use, without formatting them.
    qint32 baudRate() const;

    // Opens or closes the device that the COM port map gives for CommPort. Opening fails,
    // leaving the port closed, when there is no device or it is missing or busy;
    // lastOpenError() then says why.
    bool setPortOpen(bool open);
    bool PortOpen() const;
    const OpenError& lastOpenError() const;

    bool setInputMode(int mode); // 0 text, 1 binary; Input() returns bytes either way
    bool setInputLen(int len);   // 0: Input() takes every buffered byte
    // 0 discards every received byte not yet taken, in our buffer and in the driver.
    bool setInBufferCount(int count);
    bool setOutBufferCount(int count); // 0 discards unsent bytes
    // 0: no receive event; n >= 1: comEvReceive once at least n bytes are buffered.
    bool setRThreshold(int threshold);
    bool setSThreshold(int threshold);
    int RThreshold() const;
    int InBufferCount() const;

    // Writes the bytes in order. Fails when the port is closed or the write fails.
    bool Output(const QByteArray& bytes);
    // Takes InputLen bytes (0: all) from the receive buffer.
    QByteArray Input();
    // The bytes in the receive buffer, left there.
    QByteArray Peek() const;

    // How many buffered bytes a listener to bytesArrived wants to look at, at the latest
    // (0: no such wish). While a reply is still coming in at the pace of the line, the control
    // does not wake for every byte: it looks again when the line can have delivered enough
    // bytes for RThreshold or for this count, whichever is less. Bytes held in the driver
    // meanwhile are counted by InBufferCount, Peek and Input all the same.
    void setArrivalWatch(int count);

    // Code of the event being handled.
    int CommEvent() const;

    // Device path the port is open on (or would open on now); empty when none.
    QString devicePath() const;

    // Where the line counts come from: on Linux by default the driver's error counters
    // (TIOCGICOUNT) and modem lines (TIOCMGET); elsewhere none. They are read when the port
    // opens, when bytes arrive and after a write, never by a timer; each kind of error whose
    // counter went up since the last reading raises its event once (comEventFrame,
    // comEventRxParity, comEventOverrun, comEventRxOver, comEventBreak), and each modem line
    // that changed raises comEvCTS, comEvDSR or comEvCD, through the event loop. A carrier
    // change leaves the port open.
    void setLineCounters(LineCounters counters);

  signals:
    void OnComm();
    // Bytes have come into the receive buffer, whatever RThreshold says. Emitted from the
    // event loop, like OnComm, and before the receive event those bytes may raise. While a
    // reply comes in at the pace of the line, bytes are taken in a few at a time (see
    // setArrivalWatch), not one by one.
    void bytesArrived();

  private:
    struct Private;
    Private* d;
};

} // namespace phcom
