#pragma once

// Debian's mosquitto broker on a free loopback port, for the tests of publishing, and
// mosquitto_sub reading back what arrives. The broker keeps its sessions on disk, so that a
// subscriber's queued messages outlive a stop and start.

#include "tests/transport/peers.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <optional>
#include <pwd.h>
#include <unistd.h>

namespace phcom::test {

class Broker : public PeerProcess {
  public:
    static QString program() {
        return QStandardPaths::findExecutable(QStringLiteral("mosquitto"),
                                              {QStringLiteral("/usr/sbin")});
    }
    // Why the tests cannot run here; empty when they can.
    static QString missing() {
        if (program().isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("mosquitto_sub")).isEmpty())
            return QStringLiteral(
                "mosquitto and mosquitto-clients are not installed (tools/setup-debian.sh test)");
        return {};
    }

    // The files of a TLS listener.
    struct Tls {
        QString cert;
        QString key;
    };

    // A broker open to all, or only to `user` with `password`; with `tls`, on TLS only.
    explicit Broker(const QString& user = {}, const QString& password = {},
                    const std::optional<Tls>& tls = {}) {
        port_ = freePort();
        // As root, mosquitto would become the user mosquitto, who cannot read this folder.
        const passwd* self = ::getpwuid(::getuid());
        QString conf = QStringLiteral("listener %1 127.0.0.1\n"
                                      "persistence true\n"
                                      "persistence_location %2/\n"
                                      "user %3\n")
                           .arg(port_)
                           .arg(dir_.path(), QString::fromLocal8Bit(self ? self->pw_name : "root"));
        if (tls)
            conf += QStringLiteral("certfile %1\nkeyfile %2\n").arg(tls->cert, tls->key);
        tls_ = tls.has_value();
        if (user.isEmpty()) {
            conf += QStringLiteral("allow_anonymous true\n");
        } else {
            const QString file = dir_.filePath(QStringLiteral("passwords"));
            QProcess passwd;
            passwd.start(QStringLiteral("mosquitto_passwd"), {"-b", "-c", file, user, password});
            passwd.waitForFinished(10000);
            conf += QStringLiteral("allow_anonymous false\npassword_file %1\n").arg(file);
        }
        QFile f(dir_.filePath(QStringLiteral("mosquitto.conf")));
        if (f.open(QIODevice::WriteOnly))
            f.write(conf.toUtf8());
        f.close();
        start();
    }
    QString url() const {
        return QStringLiteral("%1://127.0.0.1:%2").arg(tls_ ? "mqtts" : "mqtt").arg(port_);
    }

    // Starts it (again, on the same port); false, with problem() set, when it does not come up.
    bool start() {
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(program(), {"-c", dir_.filePath(QStringLiteral("mosquitto.conf"))});
        const bool up = process_.waitForStarted() && QTest::qWaitFor([this] {
                            if (process_.state() != QProcess::Running)
                                return true;
                            QTcpSocket s;
                            s.connectToHost(QHostAddress::LocalHost, port_);
                            return s.waitForConnected(200);
                        });
        problem_ = up && process_.state() == QProcess::Running
                       ? QString()
                       : QStringLiteral("mosquitto did not start: ") +
                             QString::fromLocal8Bit(process_.readAll());
        return problem_.isEmpty();
    }
    // Stops it as a service stop does (SIGTERM: sessions saved).
    void stop() {
        process_.terminate();
        process_.waitForFinished(10000);
    }

  private:
    QTemporaryDir dir_;
    bool tls_ = false;
};

// A certificate authority and the certificates it signs, made with the openssl command in a
// folder of their own: for a broker's TLS listener and the CA file a client trusts.
class TestCa {
  public:
    // Makes the CA's key and certificate (ca.pem); ok() tells whether it worked.
    TestCa() {
        ok_ = openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                       "-nodes", "-keyout", path("ca.key"), "-out", path("ca.pem"), "-days", "2",
                       "-subj", "/CN=phcom test CA"});
    }
    bool ok() const { return ok_; }
    QString caFile() const { return path("ca.pem"); }
    // A server certificate for `altName` ("IP:127.0.0.1", "DNS:broker.example"), signed by
    // this CA: its certificate and key files.
    std::optional<Broker::Tls> server(const QString& altName) {
        const QString name = QString(altName).replace(QRegularExpression("\\W"), "_");
        const Broker::Tls t{path(name + ".pem"), path(name + ".key")};
        QFile ext(path(name + ".ext"));
        if (!ext.open(QIODevice::WriteOnly))
            return std::nullopt;
        ext.write(("subjectAltName=" + altName + "\n").toUtf8());
        ext.close();
        if (!openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                      "-keyout", t.key, "-out", path(name + ".csr"), "-subj", "/CN=" + name}) ||
            !openssl({"x509", "-req", "-in", path(name + ".csr"), "-CA", caFile(), "-CAkey",
                      path("ca.key"), "-CAcreateserial", "-out", t.cert, "-days", "2", "-extfile",
                      ext.fileName()}))
            return std::nullopt;
        return t;
    }

  private:
    QString path(const QString& name) const { return dir_.filePath(name); }
    static bool openssl(const QStringList& args) {
        QProcess p;
        p.start(QStringLiteral("openssl"), args);
        return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit &&
               p.exitCode() == 0;
    }
    QTemporaryDir dir_;
    bool ok_ = false;
};

// One message as mosquitto_sub -d saw it: its topic, payload, and whether it came flagged as
// a duplicate (a QoS 1 message sent again) or as retained.
struct Arrival {
    QString topic;
    QByteArray payload;
    bool dup = false;
    bool retained = false;
};

// mosquitto_sub on `topics` with QoS 1 and a session the broker keeps (client id `id`):
// nothing published while it is away, or while the broker restarts, is lost to it.
class Subscriber {
  public:
    Subscriber(const Broker& broker, const QStringList& topics,
               const QString& id = QStringLiteral("phcom-test-sub")) {
        QStringList args{"-h", "127.0.0.1", "-p", QString::number(broker.port()),
                         "-q", "1",         "-c", "-i",
                         id,   "-d",        "-v"};
        for (const QString& t : topics)
            args << "-t" << t;
        // Its output line by line, not when a pipe's buffer is full.
        process_.start(QStringLiteral("stdbuf"), QStringList{"-oL", "mosquitto_sub"} + args);
        subscribed_ = QTest::qWaitFor([this] { return (read(), acked_); }, 10000);
    }
    ~Subscriber() {
        process_.terminate();
        process_.waitForFinished(5000);
    }
    bool subscribed() const { return subscribed_; }

    // What arrived so far, in order.
    const QList<Arrival>& arrivals() {
        read();
        return arrivals_;
    }
    QList<Arrival> on(const QString& topic) {
        QList<Arrival> out;
        for (const Arrival& a : arrivals())
            if (a.topic == topic)
                out << a;
        return out;
    }
    // Waits until `n` messages arrived on `topic`.
    bool waitFor(const QString& topic, qsizetype n, int timeoutMs = 20000) {
        return QTest::qWaitFor([&] { return on(topic).size() >= n; }, timeoutMs);
    }

  private:
    // -d prints "Client ID received PUBLISH (d0, q1, r0, m3, 'topic', ... (N bytes))" before
    // the "topic payload" line of each message.
    void read() {
        buffer_ += process_.readAllStandardOutput();
        static const QRegularExpression publish(
            QStringLiteral(R"(received PUBLISH \(d(\d), q\d, r(\d), m\d+, '([^']*)')"));
        qsizetype end = 0;
        while ((end = buffer_.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(buffer_.left(end));
            buffer_.remove(0, end + 1);
            if (line.contains(QLatin1String("received SUBACK")))
                acked_ = true;
            if (const auto m = publish.match(line); m.hasMatch()) {
                pending_ = Arrival{m.captured(3), {}, m.captured(1) == u'1', m.captured(2) == u'1'};
                continue;
            }
            if (pending_ && line.startsWith(pending_->topic + QLatin1Char(' '))) {
                pending_->payload = line.mid(pending_->topic.size() + 1).toUtf8();
                arrivals_ << *pending_;
                pending_.reset();
            }
        }
    }

    QProcess process_;
    QByteArray buffer_;
    bool acked_ = false;
    bool subscribed_ = false;
    std::optional<Arrival> pending_;
    QList<Arrival> arrivals_;
};

} // namespace phcom::test

// Skips a test function where the broker is not installed.
#define REQUIRE_BROKER()                                                                           \
    if (const QString why = phcom::test::Broker::missing(); !why.isEmpty())                        \
    QSKIP(qPrintable(why))
