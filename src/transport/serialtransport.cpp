#include "transport/serialtransport.h"

#include "platform/termios2.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSerialPort>
#include <QSocketNotifier>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstring>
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
#endif

namespace phcom {

QString LineSettings::text() const {
    const QString stop = stopBits == StopBits::One          ? QStringLiteral("1")
                         : stopBits == StopBits::OneAndHalf ? QStringLiteral("1.5")
                                                            : QStringLiteral("2");
    return QStringLiteral("%1,%2,%3,%4").arg(rate).arg(parity).arg(dataBits).arg(stop);
}

std::optional<LineSettings> LineSettings::parse(const QString& text) {
    const QStringList fields = text.split(u',');
    if (fields.size() != 4)
        return std::nullopt;
    LineSettings s;

    const QString rate = fields[0].trimmed();
    bool ok = !rate.isEmpty() &&
              std::all_of(rate.begin(), rate.end(), [](QChar c) { return c.isDigit(); });
    s.rate = ok ? rate.toInt(&ok) : 0;
    if (!ok || s.rate <= 0)
        return std::nullopt;

    const QString parity = fields[1].trimmed().toUpper();
    if (parity.size() != 1 || !QStringLiteral("NEOMS").contains(parity[0]))
        return std::nullopt;
    s.parity = parity[0];

    const QString data = fields[2].trimmed();
    if (data.size() != 1 || data[0] < u'5' || data[0] > u'8')
        return std::nullopt;
    s.dataBits = data[0].digitValue();

    const QString stop = fields[3].trimmed();
    if (stop == QLatin1String("1"))
        s.stopBits = LineSettings::StopBits::One;
    else if (stop == QLatin1String("1.5"))
        s.stopBits = LineSettings::StopBits::OneAndHalf;
    else if (stop == QLatin1String("2"))
        s.stopBits = LineSettings::StopBits::Two;
    else
        return std::nullopt;

    return s;
}

qint64 LineSettings::characterNs() const {
    const int bits = 1 + dataBits + (parity == u'N' ? 0 : 1) + (stopBits == StopBits::Two ? 2 : 1);
    return rate > 0 ? qint64(bits) * 1'000'000'000 / rate : 0;
}

namespace {

// How long write() lets the driver take bytes that did not fit at once.
constexpr int kWriteWaitMs = 100;

// Read errors in a row, without data and without a hang-up seen on the line, after which
// the line is taken as lost all the same (so that no error can keep the loop spinning).
constexpr int kMaxQuietReadErrors = 64;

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

QSerialPort::StopBits toQtStopBits(LineSettings::StopBits s) {
    switch (s) {
    case LineSettings::StopBits::OneAndHalf:
        return QSerialPort::OneAndHalfStop;
    case LineSettings::StopBits::Two:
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
    if (s.stopBits == LineSettings::StopBits::OneAndHalf)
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
    if (((cflag & CSTOPB) != 0) != (s.stopBits == LineSettings::StopBits::Two))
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

using OpenFailure = Transport::OpenFailure;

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
SerialTransport::LineCounts driverLineCounts(int fd) {
    SerialTransport::LineCounts c;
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

// Whether the line behind an open descriptor has gone away (hang-up, unplugged device).
bool lineGone(int fd) {
#ifdef Q_OS_UNIX
    pollfd p{fd, POLLIN, 0};
    int r;
    do {
        r = ::poll(&p, 1, 0);
    } while (r < 0 && errno == EINTR);
    return r < 0 || (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
#else
    Q_UNUSED(fd);
    return true;
#endif
}

// Why the line behind `fd` went away, as far as it can be told; `otherwise` when it cannot.
QString lossReason(const QString& device, int fd, const QString& otherwise) {
    return !QFileInfo::exists(device) ? QStringLiteral("device removed")
           : lineGone(fd)             ? QStringLiteral("line hung up")
                                      : otherwise;
}

} // namespace

SerialTransport::SerialTransport(QObject* parent)
    : Transport(parent), port_(new QSerialPort(this)), lineCounters_(driverLineCounts) {
    quiet_.setSingleShot(true);
    quiet_.setTimerType(Qt::PreciseTimer);
    connect(&quiet_, &QTimer::timeout, this, [this] {
        listen();
        readInput(false);
    });
#ifndef Q_OS_UNIX
    connect(port_, &QSerialPort::readyRead, this, [this] {
        if (const QByteArray read = port_->readAll(); !read.isEmpty())
            deliver(QByteArray(read.constData(), read.size()));
    });
#endif
    connect(port_, &QSerialPort::errorOccurred, this,
            [this](QSerialPort::SerialPortError error) { onError(int(error)); });
    connect(port_, &QSerialPort::bytesWritten, this, [this] {
        if (port_->bytesToWrite() == 0)
            emit written();
    });
}

SerialTransport::~SerialTransport() {
    port_->disconnect(this);
    close();
}

bool SerialTransport::fail(OpenFailure reason, const QString& device, const QString& detail) {
    openError_ = {reason, device, detail};
    return false;
}

// Sets the settings on the open device and makes sure it holds them: a rate QSerialPort did
// not set is set through termios2.
static bool holdSettings(QSerialPort* port, const LineSettings& s) {
    if (!applySettings(port, s))
        return false;
    if (deviceHolds(port, s))
        return true;
#ifdef Q_OS_LINUX
    const int fd = int(port->handle());
    TerminalLine t;
    if (readTerminalLine(fd, t) && qint64(t.outputRate) != s.rate && setTerminalRate(fd, s.rate))
        return deviceHolds(port, s);
#endif
    return false;
}

bool SerialTransport::setSettings(const LineSettings& settings) {
    if (isOpen() && !holdSettings(port_, settings)) {
        holdSettings(port_, settings_);
        return false;
    }
    settings_ = settings;
    return true;
}

// The link under /dev/serial/by-id that names `device` (its udev name, which follows the
// adapter whatever node it gets); empty when there is none.
static QString byIdName(const QString& device) {
#ifdef Q_OS_LINUX
    const QDir byId(QStringLiteral("/dev/serial/by-id"));
    for (const QFileInfo& link : byId.entryInfoList(QDir::System | QDir::Files))
        if (link.canonicalFilePath() == device)
            return link.absoluteFilePath();
#else
    Q_UNUSED(device);
#endif
    return {};
}

bool SerialTransport::open() {
    if (isOpen())
        return true;
    QString device = realDevice(device_);
    if (device.isEmpty() && !stableName_.isEmpty())
        device = realDevice(stableName_);
    if (device.isEmpty())
        return fail(OpenFailure::NoDevice, device_);
    if (!applySettings(port_, settings_))
        return fail(OpenFailure::SettingsRefused, device);
    if (!lockDevice(device))
        return false;
    port_->setPortName(device);
#ifdef Q_OS_UNIX
    // Reading is ours (the lock's descriptor): QSerialPort only sets the line up and takes
    // what a write leaves over.
    constexpr QIODevice::OpenMode mode = QIODevice::WriteOnly;
#else
    constexpr QIODevice::OpenMode mode = QIODevice::ReadWrite;
#endif
    if (!port_->open(mode)) {
        unlockDevice();
        // The device itself opened for the lock above, so a permission error here is
        // QSerialPort's lock file, held by another program (on Windows, a port in use).
        const QSerialPort::SerialPortError error = port_->error();
        const OpenFailure reason = error == QSerialPort::PermissionError ? OpenFailure::Busy
                                   : error == QSerialPort::DeviceNotFoundError
                                       ? OpenFailure::NoDevice
                                       : OpenFailure::Other;
        return fail(reason, device, port_->errorString());
    }
    // Qt 6.4 leaves data bits and parity out when it opens: set everything again on the open
    // device and read the terminal back, so that settings it refuses fail the open.
    if (!holdSettings(port_, settings_)) {
        port_->close();
        unlockDevice();
        return fail(OpenFailure::SettingsRefused, device);
    }
    // Bytes left in a pseudo-terminal's queue survive its opening: none of them is an answer.
    port_->clear(QSerialPort::AllDirections);
    openDevice_ = device;
    if (stableName_.isEmpty())
        stableName_ = byIdName(device);
    openError_ = {};
    quietReadErrors_ = 0;
#ifdef Q_OS_UNIX
    readable_ = new QSocketNotifier(lockFd_, QSocketNotifier::Read, this);
    connect(readable_, &QSocketNotifier::activated, this, [this] { readInput(true); });
#endif
    readLineCounts(true);
    return true;
}

void SerialTransport::close() {
    quiet_.stop();
    // Possibly from inside its own signal (a read that found the line gone).
    if (QSocketNotifier* n = std::exchange(readable_, nullptr)) {
        n->setEnabled(false);
        n->deleteLater();
    }
    if (port_->isOpen())
        port_->close();
    unlockDevice();
    openDevice_.clear();
}

bool SerialTransport::isOpen() const {
    return port_->isOpen();
}

int SerialTransport::ioHandle() const {
#ifdef Q_OS_UNIX
    return lockFd_;
#else
    return int(port_->handle());
#endif
}

bool SerialTransport::write(const QByteArray& bytes) {
    if (!isOpen())
        return false;
    listen();
    if (bytes.isEmpty())
        return true;
    qsizetype done = 0;
#ifdef Q_OS_UNIX
    // Straight to the driver, unless earlier bytes still wait in QSerialPort's buffer.
    while (port_->bytesToWrite() == 0 && done < bytes.size()) {
        const ssize_t n = ::write(lockFd_, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break; // the driver is full: QSerialPort takes the rest below
        const int error = n < 0 ? errno : EIO;
        if (lineGone(lockFd_) || error == EIO || error == ENXIO || error == ENODEV)
            lineLost(lossReason(device_, lockFd_, QString::fromLocal8Bit(std::strerror(error))));
        return false;
    }
#endif
    if (done < bytes.size()) {
        const QByteArray rest = bytes.mid(done);
        if (port_->write(rest) != rest.size())
            return false;
        // Hand the bytes to the driver now rather than on the next turn of the event loop.
        if (!port_->flush())
            return false;
        if (isOpen() && port_->bytesToWrite() > 0)
            port_->waitForBytesWritten(kWriteWaitMs);
    }
    readLineCounts(false);
    return isOpen();
}

bool SerialTransport::allWritten() const {
    return !isOpen() || port_->bytesToWrite() == 0;
}

void SerialTransport::discardInput() {
    if (!isOpen())
        return;
    listen();
#ifdef Q_OS_UNIX
    // Most of the time nothing waits: asking costs less than flushing.
    int waiting = 0;
    if (::ioctl(lockFd_, FIONREAD, &waiting) == 0 && waiting == 0)
        return;
    ::tcflush(lockFd_, TCIFLUSH);
#else
    port_->clear(QSerialPort::Input); // QSerialPort's buffer and the driver's
#endif
}

void SerialTransport::expect(qsizetype bytes) {
    if (!readable_ || bytes <= 0 || settings_.rate <= 0)
        return;
    // Until the last of them can have come, and not a moment less: reading early would
    // wake the loop once more for the remainder.
    const auto due = std::chrono::ceil<std::chrono::milliseconds>(
        std::chrono::nanoseconds(bytes * settings_.characterNs()));
    readable_->setEnabled(false);
    quiet_.start(due);
}

void SerialTransport::listen() {
    quiet_.stop();
    if (readable_ && !readable_->isEnabled())
        readable_->setEnabled(true);
}

void SerialTransport::discardOutput() {
    if (isOpen())
        port_->clear(QSerialPort::Output);
}

void SerialTransport::readInput(bool woken) {
#ifdef Q_OS_UNIX
    if (!isOpen())
        return;
    // A reply fits in one read; the buffer is sized to what came, so that a reply kept in a
    // log holds its own bytes and no more.
    char buf[512];
    QByteArray bytes;
    int error = 0;
    for (;;) {
        const ssize_t n = ::read(lockFd_, buf, sizeof buf);
        if (n > 0) {
            bytes.append(buf, n);
            if (size_t(n) < sizeof buf)
                break;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // A terminal read without VMIN gives 0 when nothing waits, and a hung-up one gives 0
        // for ever: the poll below tells them apart.
        error = n < 0 && errno != EAGAIN && errno != EWOULDBLOCK ? errno : 0;
        break;
    }
    if (!bytes.isEmpty()) {
        deliver(bytes);
        return;
    }
    // Readable with nothing to read: emptied meanwhile (tcflush), or the line went away. Only
    // a line that polls as hung up, or such wake-ups without end, count as lost.
    if (!lineGone(lockFd_) && (!woken || ++quietReadErrors_ < kMaxQuietReadErrors))
        return;
    lineLost(lossReason(device_, lockFd_,
                        error != 0 ? QString::fromLocal8Bit(std::strerror(error))
                                   : QStringLiteral("no data from a readable line")));
#else
    Q_UNUSED(woken);
#endif
}

void SerialTransport::deliver(const QByteArray& bytes) {
    quietReadErrors_ = 0;
    readLineCounts(false);
    emit received(bytes);
}

void SerialTransport::onError(int code) {
    const auto error = QSerialPort::SerialPortError(code);
    if (!isOpen())
        return;
    if (error != QSerialPort::ReadError && error != QSerialPort::ResourceError &&
        error != QSerialPort::WriteError)
        return;
    // A read can also fail harmlessly: when the driver's queue was emptied (tcflush) between
    // the event loop seeing the line readable and QSerialPort reading it, Qt reports a
    // ReadError although the line is fine. Only a line that polls as hung up is lost.
    if (error != QSerialPort::ResourceError && !lineGone(ioHandle()) &&
        ++quietReadErrors_ < kMaxQuietReadErrors) {
        port_->clearError();
        return;
    }
    // QSerialPort's own words can be those of an earlier harmless failure (a modem-line query
    // a pseudo-terminal refuses): say what happened where it can be told.
    lineLost(lossReason(device_, ioHandle(), port_->errorString()));
}

// The line went away: close at once, so that the port stops signalling and the next write
// finds it closed, and report it once through the event loop.
void SerialTransport::lineLost(const QString& reason) {
    close();
    QMetaObject::invokeMethod(
        this, [this, reason] { emit lost(reason); }, Qt::QueuedConnection);
}

void SerialTransport::setLineCounters(LineCounters counters) {
    lineCounters_ = std::move(counters);
    readLineCounts(true);
}

// Reads the line counts again and reports each kind that went up or line that changed since
// the last reading. The first reading after an open only sets the starting point.
void SerialTransport::readLineCounts(bool first) {
    if (!isOpen() || !lineCounters_)
        return;
    // A driver that kept neither counters nor lines when the port opened (a pseudo-terminal)
    // has nothing to tell later either.
    if (!first && !counts_.hasErrors && !counts_.hasModem)
        return;
    const LineCounts now = lineCounters_(ioHandle());
    const LineCounts before = std::exchange(counts_, now);
    if (first)
        return;
    QList<LineEvent> events;
    if (now.hasErrors && before.hasErrors) {
        const std::pair<quint32 LineCounts::*, LineEvent> errors[] = {
            {&LineCounts::brk, LineEvent::Break},
            {&LineCounts::frame, LineEvent::Frame},
            {&LineCounts::overrun, LineEvent::Overrun},
            {&LineCounts::bufOverrun, LineEvent::RxOver},
            {&LineCounts::parity, LineEvent::Parity},
        };
        for (const auto& [counter, event] : errors) {
            if (now.*counter != before.*counter)
                events.append(event);
        }
    }
    if (now.hasModem && before.hasModem) {
        const std::pair<bool LineCounts::*, LineEvent> lines[] = {
            {&LineCounts::cts, LineEvent::Cts},
            {&LineCounts::dsr, LineEvent::Dsr},
            {&LineCounts::cd, LineEvent::Cd},
        };
        for (const auto& [line, event] : lines) {
            if (now.*line != before.*line)
                events.append(event);
        }
    }
    for (const LineEvent e : events)
        QMetaObject::invokeMethod(
            this, [this, e] { emit lineEvent(e); }, Qt::QueuedConnection);
}

// Takes an exclusive advisory lock (flock) on the device before QSerialPort touches it, so
// that a program holding one makes the port busy without its line settings being changed.
// QSerialPort adds its own lock file, named after the (real) device path.
bool SerialTransport::lockDevice(const QString& device) {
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
    lockFd_ = fd;
#else
    Q_UNUSED(device);
#endif
    return true;
}

void SerialTransport::unlockDevice() {
#ifdef Q_OS_UNIX
    if (lockFd_ >= 0)
        ::close(lockFd_);
#endif
    lockFd_ = -1;
}

} // namespace phcom
