#pragma once

#include "client/sensorclient.h"
#include "transport/serialtransport.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <chrono>
#include <memory>

namespace phcom {

// The window's serial communications control: one port, driven through properties and a
// single communication event, as the window's handlers expect of it. It is a view of the one
// link (client::SensorClient, over a serial transport), which it owns and lends to the
// window's dialogs: requests written with Output() go out as exchanges of the link, judged
// there; the bytes the link receives for them (or for nobody) fill the control's receive
// buffer, and the receive threshold, the receive event and what one event takes are the
// control's own rules over that buffer.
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

    using OpenFailure = Transport::OpenFailure;
    using OpenError = Transport::OpenError;
    using LineCounts = SerialTransport::LineCounts;
    using LineCounters = SerialTransport::LineCounters;

    // The receive buffer's size: bytes that come while it is full are lost, and
    // comEventRxOver says so, once until the buffer is emptied.
    static constexpr qsizetype kInBufferSize = 4096;

    explicit MSComm(QObject* parent = nullptr);
    ~MSComm() override;

    // The link underneath, for the window's dialogs and tools.
    client::SensorClient& link() { return link_; }
    // Works over a network gateway instead of the serial port: `target` is "tcp://HOST:PORT"
    // (RTU over TCP) or "mbap://HOST:PORT" (Modbus TCP), each try waiting `timeout`; an empty
    // target goes back to the serial port, whose port number and settings were kept. Fails
    // while open, and on a target that names no gateway (errorString() says why).
    bool setNetwork(const QString& target, std::chrono::milliseconds timeout);
    // The gateway in use ("" on the serial port), as the transport names it.
    QString network() const { return network_; }
    std::chrono::milliseconds networkTimeout() const { return networkTimeout_; }
    QString errorString() const { return error_; }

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
    // 0 discards every received byte not yet taken; while no exchange runs on the link, the
    // driver's queue too (while one runs, its bytes belong to its judgement as well).
    bool setInBufferCount(int count);
    bool setOutBufferCount(int count); // 0 discards unsent bytes
    // 0: no receive event; n >= 1: comEvReceive once at least n bytes are buffered.
    bool setRThreshold(int threshold);
    bool setSThreshold(int threshold);
    int RThreshold() const;
    int InBufferCount() const;

    // Writes the bytes in order as an exchange of the window on the link (`tag` marks it in
    // its result), cutting short the window's exchange still waiting. Fails when the port is
    // closed.
    bool Output(const QByteArray& bytes, int tag = 0);
    // The same, with the tag and what the bytes are meant as in `how` (its owner and its
    // handling while busy are the control's own).
    bool Output(const QByteArray& bytes, client::Send how);
    // Takes InputLen bytes (0: all) from the receive buffer.
    QByteArray Input();
    // The bytes in the receive buffer, left there.
    QByteArray Peek() const;

    // Code of the event being handled.
    int CommEvent() const;

    // Device path the port is open on (or would open on now); empty when none. Over a
    // network, the gateway.
    QString devicePath() const;

    // Where the serial line's counts come from (SerialTransport::setLineCounters).
    void setLineCounters(LineCounters counters);

  signals:
    void OnComm();
    // Bytes have come into the receive buffer, whatever RThreshold says. Emitted from the
    // event loop, before the receive event those bytes may raise.
    void bytesArrived();
    // The link went from the serial port to a network gateway, or back.
    void networkChanged();

  private:
    SerialTransport& line();
    const SerialTransport& line() const;
    void onTraffic(bool sent, const QByteArray& bytes);
    void schedule();
    void post(int event);
    void deliver();

    client::SensorClient link_;
    std::unique_ptr<Transport> parked_; // the serial line, while a gateway is in use
    QString network_;
    std::chrono::milliseconds networkTimeout_{0};
    QString error_;
    int commPort_ = 1;
    int inputLen_ = 0;
    int rThreshold_ = 0;
    int sThreshold_ = 0;
    int commEvent_ = 0;
    QByteArray rx_;              // received, not taken by Input() yet
    bool receiveRaised_ = false; // comEvReceive given for the bytes now buffered
    bool overflowed_ = false;    // comEventRxOver given since the buffer was last emptied
    bool deliveryPosted_ = false;
    QList<int> pending_; // events other than receive, waiting for the event loop
};

} // namespace phcom
