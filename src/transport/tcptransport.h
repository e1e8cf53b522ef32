#pragma once

#include "transport/transport.h"

#include <QByteArray>
#include <QString>
#include <chrono>
#include <memory>

class QTcpSocket;

namespace phcom {

// A TCP connection to a Modbus gateway (a serial device server, a Modbus TCP device), as a
// transport: what the two kinds below share.
//
// open() connects and waits for the connection, blocking, for at most kConnectWait (so a
// link that reconnects by itself may block that long on each try while the host does not
// answer); a refused connection or an unknown host fail as NoDevice, anything else as Other,
// with the system's words. A socket the peer closes, or one that fails while open, is closed
// and reported once with lost(). The medium has no line rate: lineRate() is 0.
class NetworkTransport : public Transport {
    Q_OBJECT
  public:
    static constexpr std::chrono::milliseconds kConnectWait{3000};

    NetworkTransport(const QString& host, quint16 port, QObject* parent = nullptr);
    ~NetworkTransport() override;

    bool open() override;
    void close() override;
    bool isOpen() const override;
    const OpenError& lastOpenError() const override { return openError_; }
    bool allWritten() const override;
    void discardInput() override;
    int lineRate() const override { return 0; }

    QString host() const { return host_; }
    quint16 port() const { return port_; }

  signals:
    // The bytes as they go over the socket and come from it, for a trace: for Modbus TCP
    // with the 7-byte header, one frame a signal.
    void wire(bool sent, const QByteArray& bytes);

  protected:
    // "scheme://host:port", the host in brackets when it is an IPv6 address.
    QString targetOf(const QString& scheme) const;
    // Writes `bytes` on the socket and hands them to the system at once.
    bool send(const QByteArray& bytes);
    // Bytes have come from the socket.
    virtual void arrived(const QByteArray& bytes) = 0;
    // The connection is new, or gone: whatever was half received goes.
    virtual void restart() {}

  private:
    void onReadyRead(quint64 connection);
    void onGone(quint64 connection);
    void dropSocket();

    QString host_;
    quint16 port_;
    QTcpSocket* socket_ = nullptr;
    quint64 connection_ = 0; // one more for each socket, to tell a stale signal
    OpenError openError_;
};

// RTU frames as they are through a TCP socket ("RTU over TCP"), as serial device servers pass
// them: bytes go out and come in unchanged. target() is "tcp://host:port".
class TcpRtuTransport : public NetworkTransport {
    Q_OBJECT
  public:
    using NetworkTransport::NetworkTransport;
    bool write(const QByteArray& bytes) override;
    QString target() const override { return targetOf(QStringLiteral("tcp")); }

  protected:
    void arrived(const QByteArray& bytes) override;
};

// Modbus TCP. write() takes an RTU frame, leaves its CRC off and sends its PDU behind an MBAP
// header: a transaction id one up for each request, protocol 0, the length, and the RTU
// address as the unit id. A frame shorter than address, function and CRC is refused. What
// comes back is cut into frames by the header's length; a frame that answers the last request
// (its transaction id) is delivered once, as an RTU frame (unit id, PDU and a CRC made here),
// so that it is judged as a reply off a serial line. A late reply to one of the requests just
// before (transaction ids up to 16 back) is dropped and counted, and so is everything that
// comes between requests (discardInput()). While a reply is awaited, what cannot be a reply to
// anything asked is refused at once (refused(), with the bytes as they came): a frame of
// another transaction ("transaction"), a header of another protocol ("protocol") or with a
// length outside 2 to 254 ("length"); after a bad header, what has come so far goes, as no
// frame boundary can be trusted after it. target() is "mbap://host:port".
class MbapTransport : public NetworkTransport {
    Q_OBJECT
  public:
    using NetworkTransport::NetworkTransport;
    bool write(const QByteArray& bytes) override;
    void discardInput() override;
    QString target() const override { return targetOf(QStringLiteral("mbap")); }

    // Frames received that answered no request waiting (another transaction id, or none
    // waiting), and headers that were not Modbus TCP's.
    quint64 droppedReplies() const { return dropped_; }

  protected:
    void arrived(const QByteArray& bytes) override;
    void restart() override;

  private:
    QByteArray pending_; // received, not yet a whole frame
    // Drops `bytes` as no reply, or refuses them as the reply awaited (refused()).
    void drop(const QByteArray& bytes, const char* why);

    quint16 transaction_ = 0;
    bool waiting_ = false; // a request went out and its reply has not come
    quint64 dropped_ = 0;
};

// Whether `target` names a network gateway: it starts with "tcp://" or "mbap://" (any case).
bool isNetworkTarget(const QString& target);
// The transport `target` names: "tcp://HOST:PORT" RTU over TCP, "mbap://HOST[:PORT]" Modbus
// TCP (port 502 by default); HOST a name or an address, IPv6 in brackets. Nothing, with
// `error` saying why, for a target that is not one of these.
std::unique_ptr<NetworkTransport> networkTransport(const QString& target, QString& error);

} // namespace phcom
