#pragma once

// Peers of phcom-cli's tests on loopback: a mute one scripted here, and the virtual sensor's
// own gateway with a bus of several sensors behind it (phcom-sim, PHCOM_SIM_EXE).

#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace phcom::test {

// A peer on loopback that takes connections and never says a word (a broker that never
// answers the MQTT handshake, a gateway that never answers a request), or, given `flood`,
// answers every request with that many bytes of garbage.
class MutePeer : public QObject {
  public:
    explicit MutePeer(qsizetype flood = 0) : flood_(flood) {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection())
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    s->readAll();
                    if (flood_ > 0)
                        s->write(QByteArray(flood_, '\x5a'));
                });
        });
    }
    quint16 port() const { return server_.serverPort(); }
    QString url(const char* scheme) const {
        return QStringLiteral("%1://127.0.0.1:%2").arg(QLatin1String(scheme)).arg(port());
    }

  private:
    QTcpServer server_;
    qsizetype flood_;
};

// A port on loopback where a connection is never made: its listening queue is full, so the
// system drops each new attempt and the one connecting waits out its own timeout.
class BlackHole {
  public:
    BlackHole() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), size) != 0 ||
            ::listen(fd_, 0) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size) != 0)
            return;
        port_ = ntohs(a.sin_port);
        // Connections nobody accepts, until the queue takes no more.
        for (int i = 0; i < 4; ++i) {
            auto* s = new QTcpSocket(&owner_);
            s->connectToHost(QHostAddress::LocalHost, port_);
        }
        QTest::qWait(300);
    }
    ~BlackHole() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    QString url(const char* scheme) const {
        return QStringLiteral("%1://127.0.0.1:%2").arg(QLatin1String(scheme)).arg(port_);
    }

  private:
    int fd_ = -1;
    quint16 port_ = 0;
    QObject owner_;
};

// phcom-sim with the sensors at `addresses` on one line, served on a free port as a gateway
// in `mode` (rtu, mbap); url() is empty when it did not come up.
class SimBus {
  public:
    SimBus(const QString& addresses, const QString& mode, const QStringList& more = {}) {
        sim_.start(QStringLiteral(PHCOM_SIM_EXE),
                   QStringList{"--address", addresses, "--frozen", "--listen", "0", "--listen-mode",
                               mode} +
                       more);
        [[maybe_unused]] const bool up = QTest::qWaitFor([&] {
            while (sim_.canReadLine()) {
                const QString line = QString::fromUtf8(sim_.readLine()).trimmed();
                if (line.startsWith(QLatin1String("listen: ")))
                    url_ = line.mid(8);
            }
            return !url_.isEmpty() || sim_.state() == QProcess::NotRunning;
        });
    }
    ~SimBus() {
        sim_.terminate();
        sim_.waitForFinished();
    }
    QString url() const { return url_; }

  private:
    QProcess sim_;
    QString url_;
};

} // namespace phcom::test
