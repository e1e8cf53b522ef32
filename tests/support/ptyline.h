#pragma once

#include "operations/mscomm.h"
#include "rigs/portsdir.h"
#include "sim/pty.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <poll.h>
#include <unistd.h>

namespace phcom::test {

// A serial line for tests: a raw pseudo-terminal whose slave side is COMn in a temporary
// PHCOM_PORTS directory. The test plays the far side on the master fd.
class PtyLine {
  public:
    PtyLine() { pty_.open(); }

    sim::Pty& pty() { return pty_; }
    PortsDir& ports() { return ports_; }
    int master() const { return pty_.master; }
    // The device the tool opens: the slave side.
    QString device() const { return QString::fromStdString(pty_.slavePath); }

    // Makes COMn stand for this line.
    bool link(int port = 1) {
        port_ = port;
        return ports_.link(port, device());
    }

    // Links COMn and opens `comm` on it at the given settings.
    bool open(MSComm& comm, int port = 1, const QString& settings = QStringLiteral("19200,N,8,1")) {
        return link(port) && comm.setCommPort(port) && comm.setSettings(settings) &&
               comm.setPortOpen(true);
    }

    // A new pseudo-terminal in place of this one, standing for the COMn linked last: the
    // line plugged in again after it went away.
    bool reopen() { return pty_.open() && (port_ == 0 || link(port_)); }

    // Sends bytes towards the tool.
    bool send(const QByteArray& bytes) {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n =
                ::write(pty_.master, bytes.constData() + done, size_t(bytes.size() - done));
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    }

    // Reads what the tool wrote until `count` bytes have come or the time is up, without
    // turning the event loop; no byte beyond `count` is taken off the line.
    QByteArray receive(qsizetype count, int timeoutMs = 3000) {
        QByteArray out;
        QDeadlineTimer deadline(timeoutMs);
        while (out.size() < count && !deadline.hasExpired()) {
            pollfd p{pty_.master, POLLIN, 0};
            if (::poll(&p, 1, int(deadline.remainingTime())) <= 0)
                break;
            char buf[256];
            const ssize_t n = ::read(pty_.master, buf,
                                     size_t(std::min<qsizetype>(sizeof buf, count - out.size())));
            if (n <= 0)
                break;
            out.append(buf, n);
        }
        return out;
    }

    // True when the tool has written nothing within the time.
    bool silent(int timeoutMs = 100) {
        pollfd p{pty_.master, POLLIN, 0};
        return ::poll(&p, 1, timeoutMs) == 0;
    }

  private:
    sim::Pty pty_;
    PortsDir ports_;
    int port_ = 0;
};

} // namespace phcom::test
