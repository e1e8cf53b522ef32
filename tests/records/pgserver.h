/*
 * Runs a throwaway database cluster by calling initdb and pg_ctl through one helper, run(), which
 * returns an empty string on success and the tool's name and output on failure. The order of calls
 * is missing(), init(), start(): the constructor finds the binaries, and init() settles the port
 * and the user that start(), url() and run() then rely on. run() also keeps running_, so stop()
 * does nothing when no server is up.
 */
#pragma once

// A PostgreSQL server of Debian's package for the team library's tests: its own data folder
// in a temporary folder, its own free port on 127.0.0.1, a superuser "phcom" with a password,
// stopped with the object. initdb refuses to run as root: as root, the server runs as nobody.

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <pwd.h>
#include <unistd.h>

namespace phcom::test {

class PgServer {
  public:
    static constexpr const char* kUser = "phcom";
    static constexpr const char* kPassword = "team-pw-4417";

    PgServer() {
        const QStringList versions = QDir(QStringLiteral("/usr/lib/postgresql"))
                                         .entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString& v : versions)
            if (QFile::exists(QStringLiteral("/usr/lib/postgresql/%1/bin/initdb").arg(v)))
                bin_ = QStringLiteral("/usr/lib/postgresql/%1/bin/").arg(v);
    }
    // The body runs before the members are destroyed, so the server is down before dir_ removes
    // its data folder.
    ~PgServer() { stop(); }

    // Where the server binaries are missing: the reason to skip.
    QString missing() const {
        return bin_.isEmpty() ? QStringLiteral("PostgreSQL server binaries (initdb, pg_ctl) not "
                                               "found: install Debian's package postgresql")
                              : QString();
    }

    // Makes the cluster; "" or what went wrong.
    QString init() {
        if (!dir_.isValid())
            return QStringLiteral("no temporary folder");
        // QTemporaryDir makes a folder only its owner can enter, so nobody must own it before
        // initdb runs under that user.
        if (geteuid() == 0) {
            const passwd* nobody = getpwnam("nobody");
            if (!nobody || chown(QFile::encodeName(dir_.path()).constData(), nobody->pw_uid,
                                 nobody->pw_gid) != 0)
                return QStringLiteral("cannot hand the data folder to nobody");
            asNobody_ = true;
            uid_ = nobody->pw_uid;
            gid_ = nobody->pw_gid;
        }
        QFile pw(dir_.filePath("pw"));
        if (!pw.open(QIODevice::WriteOnly))
            return QStringLiteral("cannot write the password file");
        pw.write(QByteArray(kPassword) + '\n');
        pw.close();
        if (asNobody_ && chown(QFile::encodeName(pw.fileName()).constData(), uid_, gid_) != 0)
            return QStringLiteral("cannot hand the password file to nobody");
        // Port 0 lets the system choose; the probe is closed again so that the server can bind the
        // number.
        QTcpServer probe; // a port nobody listens on now
        if (!probe.listen(QHostAddress::LocalHost, 0))
            return QStringLiteral("no free port");
        port_ = probe.serverPort();
        probe.close();
        return run("initdb", {"-D", dataDir(), "-U", kUser, "--auth=scram-sha-256",
                              "--pwfile=" + pw.fileName(), "-E", "UTF8", "--no-sync"});
    }

    QString start() {
        // -w waits until the server is ready, and -k puts its Unix socket in the temporary folder,
        // where its user may write.
        return run("pg_ctl",
                   {"-D", dataDir(), "-l", dir_.filePath("server.log"), "-w", "-o",
                    QStringLiteral("-p %1 -k %2 -c listen_addresses=127.0.0.1 -c fsync=off")
                        .arg(port_)
                        .arg(dir_.path()),
                    "start"});
    }
    QString stop() {
        if (!running_)
            return {};
        // Immediate mode skips the clean shutdown, as the data is thrown away.
        return run("pg_ctl", {"-D", dataDir(), "-m", "immediate", "-w", "stop"});
    }

    quint16 port() const { return port_; }
    // Carries no password: a client has to supply kPassword separately.
    QString url(const QString& database) const {
        return QStringLiteral("postgresql://%1@127.0.0.1:%2/%3?sslmode=disable")
            .arg(QLatin1String(kUser))
            .arg(port_)
            .arg(database);
    }

  private:
    QString dataDir() const { return dir_.filePath("data"); }

    QString run(const QString& tool, const QStringList& args) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        if (asNobody_) {
            const uid_t uid = uid_;
            const gid_t gid = gid_;
            // Runs in the child before the tool starts. The group goes first, because after
            // setuid() the process may no longer change it. Exit code 126 makes run() report a
            // failure.
            p.setChildProcessModifier([uid, gid] {
                if (setgid(gid) != 0 || setuid(uid) != 0)
                    _exit(126);
            });
        }
        p.setWorkingDirectory(dir_.path());
        p.start(bin_ + tool, args);
        if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit ||
            p.exitCode() != 0)
            return tool + QStringLiteral(" failed: ") + QString::fromLocal8Bit(p.readAll());
        // The verb must stay last in the argument lists of start() and stop(), since running_ is
        // read from it. A failed call has returned above and leaves running_ as it was.
        if (tool == QLatin1String("pg_ctl"))
            running_ = args.last() == QLatin1String("start");
        return {};
    }

    QString bin_;
    QTemporaryDir dir_;
    quint16 port_ = 0;
    bool asNobody_ = false;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    bool running_ = false;
};

} // namespace phcom::test
