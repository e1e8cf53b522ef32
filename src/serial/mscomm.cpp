#include "serial/mscomm.h"

#include "serial/portmap.h"
#include "serial/termios2.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPointer>
#include <QSerialPort>
#include <QSocketNotifier>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <limits>
#include <utility>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <linux/serial.h>
#include <sys/timerfd.h>
#endif

namespace phcom {

namespace {

// How long Output() lets the driver take bytes that did not fit at once.
constexpr int kWriteWaitMs = 100;

// Past the time the awaited bytes take on the line, how much longer a quiet port waits before
// it looks at the line again.
constexpr qint64 kQuietMarginNs = 250'000;

// Read errors in a row, without data and without a hang-up seen on the line, after which
// the line is taken as lost all the same (so that no error can keep the loop spinning).
constexpr int kMaxQuietReadErrors = 64;

enum class StopBits { One, OneAndHalf, Two };

// A parsed settings string: "rate,parity,data,stop".
struct LineSettings {
    qint32 rate = 9600;
    QChar parity = u'N';
    int dataBits = 8;
    StopBits stopBits = StopBits::One;

    QString text() const {
        const QString stop = stopBits == StopBits::One          ? QStringLiteral("1")
                             : stopBits == StopBits::OneAndHalf ? QStringLiteral("1.5")
                                                                : QStringLiteral("2");
        return QStringLiteral("%1,%2,%3,%4").arg(rate).arg(parity).arg(dataBits).arg(stop);
    }
};

// Parses "rate,parity,data,stop": a positive decimal rate, parity N, E, O, M or S, 5 to 8
// data bits, 1, 1.5 or 2 stop bits. Blanks around a field and lower case are accepted.
bool parseSettings(const QString& text, LineSettings* out) {
    const QStringList fields = text.split(u',');
    if (fields.size() != 4)
        return false;
    LineSettings s;

    const QString rate = fields[0].trimmed();
    bool ok = !rate.isEmpty() &&
              std::all_of(rate.begin(), rate.end(), [](QChar c) { return c.isDigit(); });
    s.rate = ok ? rate.toInt(&ok) : 0;
    if (!ok || s.rate <= 0)
        return false;

    const QString parity = fields[1].trimmed().toUpper();
    if (parity.size() != 1 || !QStringLiteral("NEOMS").contains(parity[0]))
        return false;
    s.parity = parity[0];

    const QString data = fields[2].trimmed();
    if (data.size() != 1 || data[0] < u'5' || data[0] > u'8')
        return false;
    s.dataBits = data[0].digitValue();

    const QString stop = fields[3].trimmed();
    if (stop == QLatin1String("1"))
        s.stopBits = StopBits::One;
    else if (stop == QLatin1String("1.5"))
        s.stopBits = StopBits::OneAndHalf;
    else if (stop == QLatin1String("2"))
        s.stopBits = StopBits::Two;
    else
        return false;

    *out = s;
    return true;
}

QSerialPort::Parity toQtParity(QChar p) {
    switch (p.unicode()) {
    case u'E':
        return QSerialPort::EvenParity;
    case u'O':
        return QSerialPort::OddParity;
    case u'M':
        return QSerialPort::MarkParity;
    case u'S':
        return QSerialPort::SpaceParity;
    default:
        return QSerialPort::NoParity;
    }
}

QSerialPort::StopBits toQtStopBits(StopBits s) {
    switch (s) {
    case StopBits::OneAndHalf:
        return QSerialPort::OneAndHalfStop;
    case StopBits::Two:
        return QSerialPort::TwoStop;
    default:
        return QSerialPort::OneStop;
    }
}

// Hands the settings to the port: only stored while it is closed, applied to the device at
// once while it is open. False when the device refuses them (a pseudo-terminal, for one,
// takes no parity and only 8 data bits).
bool applySettings(QSerialPort* port, const LineSettings& s) {
#ifndef Q_OS_WIN
    // termios has no 1.5 stop bits; QSerialPort would silently use 1.
    if (s.stopBits == StopBits::OneAndHalf)
        return false;
#endif
    return port->setBaudRate(s.rate) &&
           port->setDataBits(static_cast<QSerialPort::DataBits>(s.dataBits)) &&
           port->setParity(toQtParity(s.parity)) && port->setStopBits(toQtStopBits(s.stopBits)) &&
           port->setFlowControl(QSerialPort::NoFlowControl);
}

// Whether the open device really holds the settings. QSerialPort checks only part of what
// a driver may silently drop (a pseudo-terminal drops parity and data bits; a USB adapter
// may drop mark or space parity or 5 data bits), so the terminal is read back here.
bool deviceHolds(QSerialPort* port, const LineSettings& s) {
#ifdef Q_OS_UNIX
    tcflag_t cflag = 0;
#ifdef Q_OS_LINUX
    TerminalLine t;
    if (!readTerminalLine(port->handle(), t))
        return false;
    cflag = t.cflag;
    // Drivers may report the nearest rate they can make; a UART copes with 2 %.
    if (qAbs(qint64(t.outputRate) - s.rate) * 50 > s.rate)
        return false;
#else
    termios t{};
    if (::tcgetattr(port->handle(), &t) != 0)
        return false;
    cflag = t.c_cflag;
#endif
    static constexpr tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    if ((cflag & CSIZE) != sizes[s.dataBits - 5])
        return false;
    if (((cflag & CSTOPB) != 0) != (s.stopBits == StopBits::Two))
        return false;
    tcflag_t parityMask = PARENB | PARODD;
    tcflag_t parity = 0;
    switch (s.parity.unicode()) {
    case u'E':
        parity = PARENB;
        break;
    case u'O':
        parity = PARENB | PARODD;
        break;
#ifdef CMSPAR
    case u'M':
        parity = PARENB | PARODD | CMSPAR;
        break;
    case u'S':
        parity = PARENB | CMSPAR;
        break;
#endif
    default:
        parityMask = PARENB; // without parity the other parity bits do not matter
        break;
    }
#ifdef CMSPAR
    if (parityMask != PARENB)
        parityMask |= CMSPAR;
#endif
    return (cflag & parityMask) == parity;
#else
    Q_UNUSED(port);
    Q_UNUSED(s);
    return true;
#endif
}

// The device a port path stands for, with links resolved, or empty when it is missing.
QString realDevice(const QString& path) {
    if (path.isEmpty())
        return {};
#ifdef Q_OS_WIN
    return path;
#else
    return QFileInfo(path).canonicalFilePath();
#endif
}

using OpenFailure = MSComm::OpenFailure;

#ifdef Q_OS_UNIX
// What an errno from opening or locking a device means to the operator.
OpenFailure failureOf(int error) {
    switch (error) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
    case ENOTDIR:
        return OpenFailure::NoDevice;
    case EACCES:
    case EPERM:
    case EROFS:
        return OpenFailure::PermissionDenied;
    case EBUSY:
    case EWOULDBLOCK:
        return OpenFailure::Busy;
    default:
        return OpenFailure::Other;
    }
}
#endif

// The driver's line counts: TIOCGICOUNT for the receive errors, TIOCMGET for the modem lines.
MSComm::LineCounts driverLineCounts(int fd) {
    MSComm::LineCounts c;
#ifdef Q_OS_LINUX
    serial_icounter_struct icount;
    std::memset(&icount, 0, sizeof icount);
    if (::ioctl(fd, TIOCGICOUNT, &icount) == 0) {
        c.hasErrors = true;
        c.frame = quint32(icount.frame);
        c.parity = quint32(icount.parity);
        c.overrun = quint32(icount.overrun);
        c.bufOverrun = quint32(icount.buf_overrun);
        c.brk = quint32(icount.brk);
    }
    int lines = 0;
    if (::ioctl(fd, TIOCMGET, &lines) == 0) {
        c.hasModem = true;
        c.cts = (lines & TIOCM_CTS) != 0;
        c.dsr = (lines & TIOCM_DSR) != 0;
        c.cd = (lines & TIOCM_CD) != 0;
    }
#else
    Q_UNUSED(fd);
#endif
    return c;
}

} // namespace

struct MSComm::Private {
    MSComm* q;
    QSerialPort* port;

    int commPort = 1;
    LineSettings settings;
    int inputMode = 0;
    int inputLen = 0;
    int rThreshold = 0;
    int sThreshold = 0;
    int commEvent = 0;

    QString openDevice; // real device the port is open on
    int lockFd = -1;    // holds the advisory lock on the device while open
    int quietReadErrors = 0;
    OpenError openError;

    LineCounters lineCounters = driverLineCounts;
    LineCounts counts; // the last reading, since the port opened

    // The receive buffer: what QSerialPort read and what was taken from the driver directly,
    // oldest first, not taken by Input() yet.
    QByteArray rx;
    bool receiveRaised = false; // comEvReceive given for the bytes now buffered
    bool deliveryPosted = false;
    bool arrivalOwed = false; // bytes taken in outside the event loop: bytesArrived to come
    QList<int> pending;       // events other than receive, waiting for the event loop
    int watch = 0;            // setArrivalWatch

    // A reply coming in at the pace of the line wakes the event loop once per byte (the
    // kernel wakes a poller for every byte, whatever VMIN says). So once bytes have begun to
    // come and more are awaited, the port stops listening (QSerialPort's read notifier off)
    // and a timer looks again when the line can have delivered them; bytes that came
    // meanwhile are read from the driver then, or earlier when asked for.
    QPointer<QSocketNotifier> readNotifier; // QSerialPort's own, found at each open
    int quietTimer = -1;                    // timerfd, CLOCK_MONOTONIC
    QSocketNotifier* quietWake = nullptr;
    bool quiet = false;
    qint64 lastArrivalNs = 0;
    // The last quiet look found nothing new: the line hands bytes over in bursts (a USB
    // adapter), so after a burst the next one, not a timer, says when more has come.
    bool bursty = false;

    explicit Private(MSComm* owner) : q(owner), port(new QSerialPort(owner)) {
#ifdef Q_OS_LINUX
        quietTimer = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
        if (quietTimer >= 0) {
            quietWake = new QSocketNotifier(quietTimer, QSocketNotifier::Read, owner);
            quietWake->setEnabled(false);
            QObject::connect(quietWake, &QSocketNotifier::activated, owner,
                             [this] { lookAgain(); });
        }
#endif
    }
    ~Private() {
        delete quietWake;
#ifdef Q_OS_UNIX
        if (quietTimer >= 0)
            ::close(quietTimer);
#endif
    }
    Private(const Private&) = delete;
    Private& operator=(const Private&) = delete;

    static qint64 nowNs() {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
    }

    // How long one character takes on the line: start bit, data bits, parity, stop bits.
    qint64 characterNs() const {
        const int bits = 1 + settings.dataBits + (settings.parity == u'N' ? 0 : 1) +
                         (settings.stopBits == StopBits::Two ? 2 : 1);
        return settings.rate > 0 ? qint64(bits) * 1'000'000'000 / settings.rate : 0;
    }

    // Bytes still to come before anybody needs to look: for the receive event or for the
    // arrival watch, whichever is less; at most 0 when the event is due; int max when
    // nobody waits.
    int stillNeeded() const {
        int need = std::numeric_limits<int>::max();
        const int buffered = int(rx.size());
        if (rThreshold > 0 && !receiveRaised)
            need = rThreshold - buffered;
        if (watch > buffered)
            need = std::min(need, watch - buffered);
        return need;
    }

    // `count` bytes have come in (read by QSerialPort, or taken from the driver): the line
    // counts, the receive event when due, and how to wait for the rest.
    void arrived(qsizetype count) {
        quietReadErrors = 0;
        lastArrivalNs = nowNs();
        readLineCounts(false);
        if (rThreshold > 0)
            schedule();
        waitForRest(count);
    }

    // Quiet while two or more bytes are still awaited (the line cannot bring them sooner
    // than their character times), listening otherwise, and after a burst on a bursty line.
    void waitForRest(qsizetype lastCount = 1) {
        const int need = stillNeeded();
        const qint64 charNs = characterNs();
        if (need < 2 || need == std::numeric_limits<int>::max() || !quietWake || charNs <= 0 ||
            !port->isOpen() || (bursty && lastCount > 1)) {
            listen();
            return;
        }
        // A margin, so as not to look just before the last byte lands: the far end's
        // scheduling and the driver's, at most half a character.
        const qint64 due = lastArrivalNs + need * charNs + std::min(charNs / 2, kQuietMarginNs);
#ifdef Q_OS_LINUX
        itimerspec at{};
        at.it_value.tv_sec = time_t(due / 1'000'000'000);
        at.it_value.tv_nsec = long(due % 1'000'000'000);
        if (::timerfd_settime(quietTimer, TFD_TIMER_ABSTIME, &at, nullptr) != 0) {
            listen();
            return;
        }
#endif
        quiet = true;
        quietWake->setEnabled(true);
        if (readNotifier)
            readNotifier->setEnabled(false);
    }

    void listen() {
        if (!quiet)
            return;
        quiet = false;
        quietWake->setEnabled(false);
#ifdef Q_OS_LINUX
        const itimerspec off{};
        ::timerfd_settime(quietTimer, 0, &off, nullptr);
#endif
        if (readNotifier && port->isOpen())
            readNotifier->setEnabled(true);
    }

    // The quiet timer: take in what the line brought; wait on while it keeps coming.
    void lookAgain() {
#ifdef Q_OS_LINUX
        quint64 expirations = 0;
        [[maybe_unused]] const ssize_t n = ::read(quietTimer, &expirations, sizeof expirations);
#endif
        if (!quiet)
            return;
        const qsizetype count = readDriver();
        bursty = count == 0;
        if (count == 0) {
            listen(); // the line went silent: the next byte wakes the loop
            return;
        }
        arrived(count);
        emit q->bytesArrived();
    }

    // Appends to the receive buffer what the driver holds; returns how many bytes that was.
    qsizetype readDriver() {
#ifdef Q_OS_UNIX
        if (!port->isOpen())
            return 0;
        const int fd = int(port->handle());
        int queued = 0;
        if (::ioctl(fd, FIONREAD, &queued) != 0 || queued <= 0)
            return 0;
        const qsizetype at = rx.size();
        rx.resize(at + queued);
        ssize_t n;
        do {
            n = ::read(fd, rx.data() + at, std::size_t(queued));
        } while (n < 0 && errno == EINTR);
        rx.resize(at + std::max<qsizetype>(n, 0));
        return std::max<qsizetype>(n, 0);
#else
        return 0;
#endif
    }

    // What the driver holds back while the port is quiet belongs to the receive buffer as
    // much as what was read: counted, peeked and taken alike, and announced from the loop.
    void takeHeldBack() {
        const qsizetype count = quiet ? readDriver() : 0;
        if (count == 0)
            return;
        arrivalOwed = true;
        schedule();
        arrived(count);
    }

    // Runs deliver() on the next turn of the event loop (once, however often asked).
    void schedule() {
        if (deliveryPosted)
            return;
        deliveryPosted = true;
        QMetaObject::invokeMethod(
            q, [this] { deliver(); }, Qt::QueuedConnection);
    }

    void post(int event) {
        pending.append(event);
        schedule();
    }

    void deliver() {
        deliveryPosted = false;
        const QPointer<MSComm> alive(q);
        while (!pending.isEmpty()) {
            commEvent = pending.takeFirst();
            emit q->OnComm();
            if (!alive)
                return;
        }
        if (std::exchange(arrivalOwed, false)) {
            emit q->bytesArrived();
            if (!alive)
                return;
        }
        if (rThreshold > 0 && !receiveRaised && port->isOpen() && rx.size() >= rThreshold) {
            receiveRaised = true;
            commEvent = comEvReceive;
            emit q->OnComm();
        }
    }

    // Whether the line behind the open port has gone away (hang-up, unplugged device).
    bool lineGone() const {
#ifdef Q_OS_UNIX
        pollfd p{port->handle(), POLLIN, 0};
        int r;
        do {
            r = ::poll(&p, 1, 0);
        } while (r < 0 && errno == EINTR);
        return r < 0 || (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
#else
        return true;
#endif
    }

    void onError(QSerialPort::SerialPortError error) {
        if (!port->isOpen())
            return;
        if (error != QSerialPort::ReadError && error != QSerialPort::ResourceError &&
            error != QSerialPort::WriteError)
            return;
        // A read can also fail harmlessly: when the driver's queue was emptied (tcflush)
        // between the event loop seeing the line readable and QSerialPort reading it, Qt
        // reports a ReadError although the line is fine. Only a line that polls as hung up
        // is lost.
        if (!lineGone() && ++quietReadErrors < kMaxQuietReadErrors)
            return;
        lineLost();
    }

    // Reads the line counts again and raises an event for each kind that went up or line
    // that changed since the last reading. The first reading after an open only sets the
    // starting point.
    void readLineCounts(bool first) {
        if (!port->isOpen() || !lineCounters)
            return;
        // A driver that kept neither counters nor lines when the port opened (a
        // pseudo-terminal) has nothing to tell later either.
        if (!first && !counts.hasErrors && !counts.hasModem)
            return;
        const LineCounts now = lineCounters(int(port->handle()));
        const LineCounts before = counts;
        counts = now;
        if (first)
            return;
        if (now.hasErrors && before.hasErrors) {
            const std::pair<quint32 LineCounts::*, int> errors[] = {
                {&LineCounts::brk, comEventBreak},       {&LineCounts::frame, comEventFrame},
                {&LineCounts::overrun, comEventOverrun}, {&LineCounts::bufOverrun, comEventRxOver},
                {&LineCounts::parity, comEventRxParity},
            };
            for (const auto& [counter, event] : errors) {
                if (now.*counter != before.*counter)
                    post(event);
            }
        }
        if (now.hasModem && before.hasModem) {
            const std::pair<bool LineCounts::*, int> lines[] = {
                {&LineCounts::cts, comEvCTS},
                {&LineCounts::dsr, comEvDSR},
                {&LineCounts::cd, comEvCD},
            };
            for (const auto& [line, event] : lines) {
                if (now.*line != before.*line)
                    post(event);
            }
        }
    }

    // The line went away: close at once, so that the port stops signalling and the next
    // request finds it closed, and report it once through the event loop.
    void lineLost() {
        closePort();
        post(comEvCD);
    }

    bool fail(OpenFailure reason, const QString& device, const QString& detail = {}) {
        openError = {reason, device, detail};
        return false;
    }

    bool openPort() {
        const QString path = PortMap::devicePath(commPort);
        const QString device = realDevice(path);
        if (device.isEmpty())
            return fail(OpenFailure::NoDevice, path);
        if (!applySettings(port, settings))
            return fail(OpenFailure::SettingsRefused, device);
        if (!lockDevice(device))
            return false;
        port->setPortName(device);
        if (!port->open(QIODevice::ReadWrite)) {
            unlockDevice();
            // The device itself opened for the lock above, so a permission error here is
            // QSerialPort's lock file, held by another program (on Windows, a port in use).
            const QSerialPort::SerialPortError error = port->error();
            const OpenFailure reason = error == QSerialPort::PermissionError ? OpenFailure::Busy
                                       : error == QSerialPort::DeviceNotFoundError
                                           ? OpenFailure::NoDevice
                                           : OpenFailure::Other;
            return fail(reason, device, port->errorString());
        }
        // Qt 6.4 leaves data bits and parity out when it opens: set everything again on the
        // open device and read the terminal back, so that settings it refuses fail the open.
        if (!applySettings(port, settings) || !deviceHolds(port, settings)) {
            port->close();
            unlockDevice();
            return fail(OpenFailure::SettingsRefused, device);
        }
        openDevice = device;
        openError = {};
        rx.clear();
        receiveRaised = false;
        quietReadErrors = 0;
        readNotifier = nullptr;
        for (QSocketNotifier* n : port->findChildren<QSocketNotifier*>()) {
            if (n->type() == QSocketNotifier::Read && n->socket() == port->handle())
                readNotifier = n;
        }
        readLineCounts(true);
        return true;
    }

    void closePort() {
        listen();
        readNotifier = nullptr;
        if (port->isOpen())
            port->close();
        unlockDevice();
        openDevice.clear();
        rx.clear();
        arrivalOwed = false;
        receiveRaised = false;
    }

    // Takes an exclusive advisory lock (flock) on the device before QSerialPort touches it,
    // so that a program holding one makes the port busy without its line settings being
    // changed. QSerialPort adds its own lock file, named after the (real) device path.
    bool lockDevice(const QString& device) {
#ifdef Q_OS_UNIX
        const QByteArray path = QFile::encodeName(device);
        const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        int error = fd < 0 ? errno : 0;
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            error = errno;
            ::close(fd);
        }
        if (error != 0)
            return fail(failureOf(error), device, QString::fromLocal8Bit(std::strerror(error)));
        lockFd = fd;
#else
        Q_UNUSED(device);
#endif
        return true;
    }

    void unlockDevice() {
#ifdef Q_OS_UNIX
        if (lockFd >= 0)
            ::close(lockFd);
#endif
        lockFd = -1;
    }
};

MSComm::MSComm(QObject* parent) : QObject(parent), d(new Private(this)) {
    connect(d->port, &QSerialPort::readyRead, this, [this] {
        // A copy of its own: what QSerialPort hands over is the 32 kB block it read into,
        // which every reply kept in a log would otherwise hold on to.
        const QByteArray read = d->port->readAll();
        const QByteArray bytes(read.constData(), read.size());
        d->rx += bytes;
        d->arrived(bytes.size());
        emit bytesArrived();
    });
    connect(d->port, &QSerialPort::errorOccurred, this,
            [this](QSerialPort::SerialPortError error) { d->onError(error); });
    connect(d->port, &QSerialPort::bytesWritten, this, [this] {
        if (d->sThreshold > 0 && d->port->bytesToWrite() < d->sThreshold)
            d->post(comEvSend);
    });
}

MSComm::~MSComm() {
    d->port->disconnect(this);
    d->closePort();
    delete d;
}

bool MSComm::setCommPort(int port) {
    if (PortOpen() || port < 1 || port > 255)
        return false;
    d->commPort = port;
    return true;
}

int MSComm::CommPort() const {
    return d->commPort;
}

bool MSComm::setSettings(const QString& settings) {
    LineSettings parsed;
    if (!parseSettings(settings, &parsed))
        return false;
    if (PortOpen() && !(applySettings(d->port, parsed) && deviceHolds(d->port, parsed))) {
        applySettings(d->port, d->settings);
        return false;
    }
    d->settings = parsed;
    return true;
}

QString MSComm::Settings() const {
    return d->settings.text();
}

qint32 MSComm::baudRate() const {
    return d->settings.rate;
}

bool MSComm::setPortOpen(bool open) {
    if (!open) {
        d->closePort();
        return true;
    }
    if (PortOpen())
        return false;
    return d->openPort();
}

bool MSComm::PortOpen() const {
    return d->port->isOpen();
}

const MSComm::OpenError& MSComm::lastOpenError() const {
    return d->openError;
}

bool MSComm::setInputMode(int mode) {
    if (mode != 0 && mode != 1)
        return false;
    d->inputMode = mode;
    return true;
}

bool MSComm::setInputLen(int len) {
    if (len < 0)
        return false;
    d->inputLen = len;
    return true;
}

bool MSComm::setInBufferCount(int count) {
    if (count != 0)
        return false;
    d->receiveRaised = false;
    d->rx.clear();
    d->listen();
    // QSerialPort's buffer and the driver's queue (tcflush) alike.
    return !PortOpen() || d->port->clear(QSerialPort::Input);
}

bool MSComm::setOutBufferCount(int count) {
    if (count != 0)
        return false;
    return !PortOpen() || d->port->clear(QSerialPort::Output);
}

bool MSComm::setRThreshold(int threshold) {
    if (threshold < 0)
        return false;
    d->rThreshold = threshold;
    d->receiveRaised = false;
    if (threshold > 0)
        d->schedule(); // bytes already buffered may reach it: raise it from the loop
    if (d->quiet)
        d->waitForRest();
    return true;
}

bool MSComm::setSThreshold(int threshold) {
    if (threshold < 0)
        return false;
    d->sThreshold = threshold;
    return true;
}

int MSComm::RThreshold() const {
    return d->rThreshold;
}

int MSComm::InBufferCount() const {
    d->takeHeldBack();
    return PortOpen() ? static_cast<int>(d->rx.size()) : 0;
}

bool MSComm::Output(const QByteArray& bytes) {
    if (!PortOpen())
        return false;
    if (bytes.isEmpty())
        return true;
    if (d->port->write(bytes) != bytes.size())
        return false;
    // Hand the bytes to the driver now rather than on the next turn of the event loop.
    if (!d->port->flush())
        return false;
    if (PortOpen() && d->port->bytesToWrite() > 0)
        d->port->waitForBytesWritten(kWriteWaitMs);
    d->readLineCounts(false);
    return PortOpen();
}

QByteArray MSComm::Input() {
    if (!PortOpen())
        return {};
    d->takeHeldBack();
    QByteArray bytes;
    if (d->inputLen > 0 && d->inputLen < d->rx.size()) {
        bytes = d->rx.left(d->inputLen);
        d->rx.remove(0, d->inputLen);
    } else {
        bytes = std::exchange(d->rx, QByteArray());
    }
    // What is left (or arrives next) may reach the threshold again.
    d->receiveRaised = false;
    if (d->rThreshold > 0)
        d->schedule();
    return bytes;
}

QByteArray MSComm::Peek() const {
    d->takeHeldBack();
    return PortOpen() ? d->rx : QByteArray();
}

void MSComm::setArrivalWatch(int count) {
    d->watch = std::max(0, count);
    if (d->quiet)
        d->waitForRest();
}

int MSComm::CommEvent() const {
    return d->commEvent;
}

QString MSComm::devicePath() const {
    return PortOpen() ? d->openDevice : realDevice(PortMap::devicePath(d->commPort));
}

void MSComm::setLineCounters(LineCounters counters) {
    d->lineCounters = std::move(counters);
    d->readLineCounts(true);
}

} // namespace phcom
