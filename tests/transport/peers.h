#pragma once

// Network peers that are not ours, on the loopback interface, for the tests of the network
// gateways: ser2net (a serial device server) passing a pseudo-terminal through a TCP port,
// and pymodbus's Modbus TCP server (tests/transport/modbus_tcp_server.py). Each runs as a
// process of its own on a free port and is stopped with the object.

#include "sim/gateway.h"
#include "tests/support/farend.h"

#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace phcom::test {

// A TCP port on the loopback interface that nobody listens on now.
inline quint16 freePort() {
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

class PeerProcess {
  public:
    PeerProcess() = default;
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;
    virtual ~PeerProcess() {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.terminate();
        if (!process_.waitForFinished(5000))
            process_.kill();
        process_.waitForFinished(5000);
    }
    quint16 port() const { return port_; }
    // Why the peer is not there: empty once it is.
    QString problem() const { return problem_; }
    QProcess& process() { return process_; }

  protected:
    QProcess process_;
    quint16 port_ = 0;
    QString problem_;
};

// ser2net serving `device` (a pseudo-terminal's slave side) at 19200 8N1 on a free TCP port:
// RTU over TCP.
class Ser2net : public PeerProcess {
  public:
    // Debian installs it in /usr/sbin, which a user's PATH may leave out.
    static QString program() {
        const QString path = QStandardPaths::findExecutable(QStringLiteral("ser2net"));
        return !path.isEmpty() ? path
                               : QStandardPaths::findExecutable(QStringLiteral("ser2net"),
                                                                {QStringLiteral("/usr/sbin")});
    }

    explicit Ser2net(const QString& device) {
        port_ = freePort();
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(program(),
                       {"-n", "-u", "-P", dir_.filePath("ser2net.pid"), "-Y", "connection: &gw",
                        "-Y", QStringLiteral("  accepter: tcp,127.0.0.1,%1").arg(port_), "-Y",
                        QStringLiteral("  connector: serialdev,%1,19200n81,local").arg(device)});
        // Up once it takes a connection (ser2net opens the device only then).
        const bool up = process_.waitForStarted() && QTest::qWaitFor([this] {
                            if (process_.state() != QProcess::Running)
                                return true;
                            QTcpSocket s;
                            s.connectToHost(QHostAddress::LocalHost, port_);
                            return s.waitForConnected(200);
                        });
        if (!up || process_.state() != QProcess::Running)
            problem_ = QStringLiteral("ser2net did not start: ") +
                       QString::fromLocal8Bit(process_.readAll());
    }
    QString target() const { return QStringLiteral("tcp://127.0.0.1:%1").arg(port_); }

  private:
    QTemporaryDir dir_;
};

// pymodbus's Modbus TCP server: holding registers 0 to 6 as the far end's sensor (pH 7.00,
// 123 mV, AD 1234, ...), writes at 0x0A04 to 0x0A06 landing in 4 to 6; every unit id.
class Pymodbus : public PeerProcess {
  public:
    static constexpr const char* kPython = "/usr/bin/python3";
    // Whether Debian's Python has pymodbus.
    static bool installed() {
        QProcess p;
        p.start(QString::fromLatin1(kPython), {"-c", "import pymodbus"});
        return p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit &&
               p.exitCode() == 0;
    }

    Pymodbus() {
        process_.start(QString::fromLatin1(kPython),
                       {QStringLiteral(PHCOM_TESTS_TRANSPORT_DIR "/modbus_tcp_server.py"), "0"});
        QByteArray out;
        const bool said = QTest::qWaitFor(
            [&] {
                out += process_.readAllStandardOutput();
                return out.contains('\n') || process_.state() == QProcess::NotRunning;
            },
            20000);
        if (said && out.startsWith("port: "))
            port_ = quint16(out.mid(6).trimmed().toUInt());
        if (port_ == 0)
            problem_ = QStringLiteral("the Modbus TCP server did not start: ") +
                       QString::fromLocal8Bit(out + process_.readAllStandardError());
    }
    QString target() const { return QStringLiteral("mbap://127.0.0.1:%1").arg(port_); }
};

// A peer of one kind, started for a test: "tcp", ser2net in front of a far end (the virtual
// sensor at address 1, test::FarEnd) for RTU over TCP; "mbap", pymodbus for Modbus TCP;
// "sim-tcp" and "sim-mbap", the virtual sensor's own gateway (phcom-sim --listen) in front
// of the far end, in either mode.
struct Gateway {
    std::unique_ptr<FarEnd> far;
    std::unique_ptr<PeerProcess> peer;
    std::unique_ptr<sim::Gateway> ours;
    QString target;
    QString missing; // the package that is not installed here: the test skips
    QString error;   // our own gateway's, when it did not start
    QString problem() const { return peer ? peer->problem() : error; }
};

inline Gateway startGateway(const QString& kind) {
    Gateway g;
    if (kind.startsWith(QLatin1String("sim-"))) {
        g.far = std::make_unique<FarEnd>();
        g.far->serve();
        g.ours = std::make_unique<sim::Gateway>(kind == QLatin1String("sim-mbap")
                                                    ? sim::GatewayMode::ModbusTcp
                                                    : sim::GatewayMode::RtuOverTcp);
        if (g.ours->start("127.0.0.1", 0, g.far->device().toStdString()))
            g.target = QString::fromStdString(g.ours->url());
        else
            g.error = QString::fromStdString(g.ours->lastError());
    } else if (kind == QLatin1String("tcp")) {
        if (Ser2net::program().isEmpty()) {
            g.missing = QStringLiteral("ser2net is not installed (tools/setup-debian.sh test)");
            return g;
        }
        g.far = std::make_unique<FarEnd>();
        g.far->serve();
        auto s = std::make_unique<Ser2net>(g.far->device());
        g.target = s->target();
        g.peer = std::move(s);
    } else {
        if (!Pymodbus::installed()) {
            g.missing =
                QStringLiteral("python3-pymodbus is not installed (tools/setup-debian.sh test)");
            return g;
        }
        auto s = std::make_unique<Pymodbus>();
        g.target = s->target();
        g.peer = std::move(s);
    }
    return g;
}

} // namespace phcom::test

// Starts the gateway `kind` names as `g` in a test function; skips when its package is not
// installed, fails when it does not come up.
#define START_GATEWAY(g, kind)                                                                     \
    auto g = phcom::test::startGateway(kind);                                                      \
    if (!g.missing.isEmpty())                                                                      \
        QSKIP(qPrintable(g.missing));                                                              \
    QVERIFY2(g.problem().isEmpty(), qPrintable(g.problem()))
