#include "transport/tcptransport.h"

#include "modbus/crc16.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpSocket>
#include <QUrl>

#include <utility>

namespace phcom {

namespace {

QString msg(const char* text) {
    return QCoreApplication::translate("phcom-cli", text);
}

constexpr int kMbapHeader = 7;      // transaction, protocol, length (2 bytes each), unit id
constexpr int kMbapMaxLength = 254; // unit id and a PDU of at most 253 bytes
constexpr quint16 kDefaultMbapPort = 502;
// How far back a transaction id is taken for a late reply to a request of ours.
constexpr quint16 kLateTransactions = 16;

quint16 be16(const QByteArray& b, int at) {
    return quint16((quint8(b[at]) << 8) | quint8(b[at + 1]));
}

void appendBe16(QByteArray& b, quint16 v) {
    b.append(char(v >> 8));
    b.append(char(v & 0xFF));
}

} // namespace

NetworkTransport::NetworkTransport(const QString& host, quint16 port, QObject* parent)
    : Transport(parent), host_(host), port_(port) {}

NetworkTransport::~NetworkTransport() {
    dropSocket();
}

QString NetworkTransport::targetOf(const QString& scheme) const {
    const QString host = host_.contains(u':') ? u'[' + host_ + u']' : host_;
    return QStringLiteral("%1://%2:%3").arg(scheme, host).arg(port_);
}

// The socket goes without a word: nothing it still has queued reaches this transport.
void NetworkTransport::dropSocket() {
    if (!socket_)
        return;
    socket_->disconnect(this);
    socket_->abort();
    socket_->deleteLater();
    socket_ = nullptr;
}

bool NetworkTransport::open() {
    if (isOpen())
        return true;
    dropSocket();
    restart();
    auto* socket = new QTcpSocket(this);
    const quint64 connection = ++connection_;
    socket->connectToHost(host_, port_);
    if (!socket->waitForConnected(int(kConnectWait.count()))) {
        const auto error = socket->error();
        const OpenFailure reason = error == QAbstractSocket::ConnectionRefusedError ||
                                           error == QAbstractSocket::HostNotFoundError
                                       ? OpenFailure::NoDevice
                                       : OpenFailure::Other;
        const QString detail =
            error == QAbstractSocket::SocketTimeoutError
                ? msg("no connection within %1 s").arg(kConnectWait.count() / 1000)
                : socket->errorString();
        socket->abort();
        socket->deleteLater();
        openError_ = {reason, target(), detail};
        return false;
    }
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // Queued, so that nothing is emitted from inside open(), write() or close(); the number
    // of the connection tells a signal of a socket dropped since.
    connect(
        socket, &QTcpSocket::readyRead, this, [this, connection] { onReadyRead(connection); },
        Qt::QueuedConnection);
    connect(
        socket, &QTcpSocket::disconnected, this, [this, connection] { onGone(connection); },
        Qt::QueuedConnection);
    connect(
        socket, &QTcpSocket::errorOccurred, this, [this, connection] { onGone(connection); },
        Qt::QueuedConnection);
    connect(
        socket, &QTcpSocket::bytesWritten, this,
        [this, connection] {
            if (connection == connection_ && allWritten())
                emit written();
        },
        Qt::QueuedConnection);
    socket_ = socket;
    openError_ = {};
    return true;
}

void NetworkTransport::close() {
    ++connection_;
    dropSocket();
    restart();
}

bool NetworkTransport::isOpen() const {
    return socket_ && socket_->state() == QAbstractSocket::ConnectedState;
}

bool NetworkTransport::allWritten() const {
    return !socket_ || socket_->bytesToWrite() == 0;
}

void NetworkTransport::discardInput() {
    if (socket_)
        socket_->readAll();
}

bool NetworkTransport::send(const QByteArray& bytes) {
    if (!isOpen())
        return false;
    if (socket_->write(bytes) != bytes.size())
        return false;
    socket_->flush();
    emit wire(true, bytes);
    return true;
}

void NetworkTransport::onReadyRead(quint64 connection) {
    if (connection != connection_ || !socket_)
        return;
    const QByteArray bytes = socket_->readAll();
    if (!bytes.isEmpty())
        arrived(bytes);
}

void NetworkTransport::onGone(quint64 connection) {
    if (connection != connection_ || !socket_)
        return;
    // Whatever came before the end is still delivered.
    if (socket_->bytesAvailable() > 0)
        onReadyRead(connection);
    const QString reason = socket_->error() == QAbstractSocket::UnknownSocketError
                               ? msg("the connection was closed")
                               : socket_->errorString();
    close();
    emit lost(reason);
}

bool TcpRtuTransport::write(const QByteArray& bytes) {
    return send(bytes);
}

void TcpRtuTransport::arrived(const QByteArray& bytes) {
    emit wire(false, bytes);
    emit received(bytes);
}

bool MbapTransport::write(const QByteArray& bytes) {
    if (bytes.size() < 4)
        return false;
    const QByteArray pdu = bytes.sliced(1, bytes.size() - 3);
    QByteArray frame;
    frame.reserve(kMbapHeader + pdu.size());
    appendBe16(frame, ++transaction_);
    appendBe16(frame, 0);
    appendBe16(frame, quint16(pdu.size() + 1));
    frame.append(bytes[0]);
    frame.append(pdu);
    waiting_ = send(frame);
    return waiting_;
}

// Bytes are not thrown away here, as a frame half taken would leave the rest without its
// header: what comes until the next request is dropped by the frame, and a reply to an
// earlier request after it by its transaction id.
void MbapTransport::discardInput() {
    waiting_ = false;
}

void MbapTransport::restart() {
    pending_.clear();
    waiting_ = false;
}

void MbapTransport::drop(const QByteArray& bytes, const char* why) {
    ++dropped_;
    if (!waiting_)
        return;
    waiting_ = false;
    emit refused(bytes, QLatin1String(why));
}

void MbapTransport::arrived(const QByteArray& bytes) {
    pending_ += bytes;
    while (pending_.size() >= kMbapHeader) {
        const quint16 length = be16(pending_, 4);
        if (be16(pending_, 2) != 0 || length < 2 || length > kMbapMaxLength) {
            // Not Modbus TCP: no frame boundary can be trusted after it.
            const QByteArray gone = std::exchange(pending_, QByteArray());
            emit wire(false, gone);
            drop(gone, be16(gone, 2) != 0 ? "protocol" : "length");
            return;
        }
        const int size = 6 + length;
        if (pending_.size() < size)
            return;
        const QByteArray frame = pending_.first(size);
        pending_.remove(0, size);
        emit wire(false, frame);
        const quint16 transaction = be16(frame, 0);
        if (transaction != transaction_) {
            // A reply to a request just before, late: its own request is over.
            const bool late = quint16(transaction_ - transaction) <= kLateTransactions;
            if (late || !waiting_)
                ++dropped_;
            else
                drop(frame, "transaction");
            continue;
        }
        if (!waiting_) {
            ++dropped_;
            continue;
        }
        waiting_ = false;
        QByteArray rtu = frame.sliced(6); // unit id and PDU
        const quint16 crc = modbus::crc16(reinterpret_cast<const std::uint8_t*>(rtu.constData()),
                                          std::size_t(rtu.size()));
        rtu.append(char(crc & 0xFF));
        rtu.append(char(crc >> 8));
        emit received(rtu);
    }
}

bool isNetworkTarget(const QString& target) {
    return target.startsWith(QLatin1String("tcp://"), Qt::CaseInsensitive) ||
           target.startsWith(QLatin1String("mbap://"), Qt::CaseInsensitive);
}

std::unique_ptr<NetworkTransport> networkTransport(const QString& target, QString& error) {
    const QUrl url(target, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    const bool mbap = scheme == QLatin1String("mbap");
    const int port = url.port(mbap ? kDefaultMbapPort : -1);
    if (!url.isValid() || (!mbap && scheme != QLatin1String("tcp")) || url.host().isEmpty() ||
        port <= 0 || !(url.path().isEmpty() || url.path() == QLatin1String("/")) ||
        !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment()) {
        error =
            msg("'%1' is not a network target: tcp://HOST:PORT or mbap://HOST[:PORT]").arg(target);
        return nullptr;
    }
    if (mbap)
        return std::make_unique<MbapTransport>(url.host(), quint16(port));
    return std::make_unique<TcpRtuTransport>(url.host(), quint16(port));
}

} // namespace phcom
