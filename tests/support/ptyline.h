#pragma once

#include "mscomm.h"
#include "portsdir.h"
#include "pty.h"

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

    // Makes COMn stand for this line.
    bool link(int port = 1) { return ports_.link(port, QString::fromStdString(pty_.slavePath)); }

    // Links COMn and opens `comm` on it at the given settings.
    bool open(MSComm& comm, int port = 1, const QString& settings = QStringLiteral("19200,N,8,1")) {
        return link(port) && comm.setCommPort(port) && comm.setSettings(settings) &&
               comm.setPortOpen(true);
    }

    // Sends bytes towards the tool.
    bool send(const QByteArray& bytes) {
        return ::write(pty_.master, bytes.constData(), size_t(bytes.size())) == bytes.size();
    }

    // Reads what the tool wrote until `count` bytes have come or the time is up.
    QByteArray receive(int count, int timeoutMs = 3000) {
        QByteArray out;
        QDeadlineTimer deadline(timeoutMs);
        while (out.size() < count && !deadline.hasExpired()) {
            pollfd p{pty_.master, POLLIN, 0};
            if (::poll(&p, 1, int(deadline.remainingTime())) <= 0)
                break;
            char buf[256];
            const ssize_t n = ::read(pty_.master, buf, sizeof buf);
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
};

} // namespace phcom::test
