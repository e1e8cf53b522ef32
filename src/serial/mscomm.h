#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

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
        comEvCTS = 3,
        comEvDSR = 4,
        comEvCD = 5, // carrier lost: the line or device went away; the port is closed
        comEventBreak = 1001,
        comEventFrame = 1004,
        comEventOverrun = 1006,
        comEventRxOver = 1008,
        comEventRxParity = 1009,
    };

    explicit MSComm(QObject* parent = nullptr);
    ~MSComm() override;

    // Port number, 1 = COM1, 1 to 255. Fails while the port is open or out of range.
    bool setCommPort(int port);
    int CommPort() const;

    // "rate,parity,data,stop", for example "19200,N,8,1". Fails on a malformed string and,
    // while open, when the device refuses it. Applied again at every open.
    bool setSettings(const QString& settings);
    QString Settings() const;

    // Opens or closes the device that the COM port map gives for CommPort. Opening fails,
    // leaving the port closed, when there is no device or it is missing or busy.
    bool setPortOpen(bool open);
    bool PortOpen() const;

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

    // Code of the event being handled.
    int CommEvent() const;

    // Device path the port is open on (or would open on now); empty when none.
    QString devicePath() const;

  signals:
    void OnComm();

  private:
    struct Private;
    Private* d;
};

} // namespace phcom
