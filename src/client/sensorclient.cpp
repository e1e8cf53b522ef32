#include "client/sensorclient.h"

#include "sensor/calibration.h"
#include "sensor/sensormap.h"
#include "serial/portmap.h"
#include "serial/termios2.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

#ifdef Q_OS_UNIX
#include <poll.h>
#endif

namespace phcom::client {

using Verdict = modbus::ReplyView::Verdict;

namespace {

QString msg(const char* text) {
    return QCoreApplication::translate("phcom-cli", text);
}

// Bytes as the frame module takes them.
std::span<const std::uint8_t> bytesOf(const QByteArray& b) {
    return {reinterpret_cast<const std::uint8_t*>(b.constData()), std::size_t(b.size())};
}

QByteArray frameOf(modbus::Request r) {
    modbus::seal(r);
    return QByteArray(reinterpret_cast<const char*>(r.data()), qsizetype(r.size()));
}

// The request a raw frame's reply is read against: its first eight bytes, zero-padded.
modbus::Request requestOf(const QByteArray& frame) {
    modbus::Request r{};
    std::copy_n(frame.constData(), std::min<qsizetype>(frame.size(), 8), r.begin());
    return r;
}

// Whether the line behind an open port has gone away (hang-up, unplugged adapter).
bool lineGone(const QSerialPort& port) {
#ifdef Q_OS_UNIX
    pollfd p{int(port.handle()), POLLIN, 0};
    return ::poll(&p, 1, 0) < 0 || (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
#else
    Q_UNUSED(port);
    return true;
#endif
}

// Sets `baud` on the open port and makes sure the device holds it: a rate QSerialPort
// does not know as standard (14400) is set through termios2 where it did not take.
bool applyBaud(QSerialPort& port, int baud) {
    const bool set = port.setBaudRate(baud);
#ifdef Q_OS_LINUX
    const int fd = int(port.handle());
    TerminalLine line;
    if (set && readTerminalLine(fd, line) && int(line.outputRate) == baud)
        return true;
    return setTerminalRate(fd, baud) && readTerminalLine(fd, line) && int(line.outputRate) == baud;
#else
    return set;
#endif
}

} // namespace

SensorClient::SensorClient(QObject* parent) : QObject(parent) {
    qRegisterMetaType<Result>();
    timeout_.setSingleShot(true);
    timeout_.setTimerType(Qt::PreciseTimer);
    silence_.setSingleShot(true);
    silence_.setTimerType(Qt::PreciseTimer);
    connect(&timeout_, &QTimer::timeout, this, &SensorClient::endTry);
    connect(&silence_, &QTimer::timeout, this, &SensorClient::endTry);
    connect(&port_, &QSerialPort::readyRead, this, &SensorClient::onReadyRead);
    connect(&port_, &QSerialPort::bytesWritten, this, &SensorClient::onBytesWritten);
    connect(&port_, &QSerialPort::errorOccurred, this, &SensorClient::onError);
}

SensorClient::~SensorClient() {
    port_.disconnect(this);
    close();
}

QString SensorClient::devicePathOf(const QString& port) {
    static const QRegularExpression com(QStringLiteral("^COM([0-9]{1,3})$"),
                                        QRegularExpression::CaseInsensitiveOption);
    const auto m = com.match(port);
    if (m.hasMatch())
        return PortMap::devicePath(m.captured(1).toInt());
    return port;
}

bool SensorClient::open(const QString& port, int baud) {
    close();
    const QString device = devicePathOf(port);
    if (device.isEmpty()) {
        error_ = msg("%1 stands for no device (see 'phcom-cli ports')").arg(port);
        return false;
    }
    // The device itself, not a link to it: QSerialPort's lock file is named after it, so a
    // window holding the same device through another name makes it busy here too.
    const QString real = QFileInfo(device).canonicalFilePath();
    port_.setPortName(real.isEmpty() ? device : real);
    if (!port_.open(QIODevice::ReadWrite)) {
        error_ = msg("cannot open %1: %2").arg(device, port_.errorString());
        return false;
    }
    if (!port_.setDataBits(QSerialPort::Data8) || !port_.setParity(QSerialPort::NoParity) ||
        !port_.setStopBits(QSerialPort::OneStop) ||
        !port_.setFlowControl(QSerialPort::NoFlowControl) || !applyBaud(port_, baud)) {
        error_ = msg("%1 does not take %2 baud 8N1").arg(device).arg(baud);
        port_.close();
        return false;
    }
    port_.clear(QSerialPort::AllDirections);
    device_ = device;
    baud_ = baud;
    error_.clear();
    return true;
}

void SensorClient::close() {
    cancel();
    if (port_.isOpen())
        port_.close();
    device_.clear();
}

bool SensorClient::isOpen() const {
    return port_.isOpen();
}

bool SensorClient::setBaud(int baud) {
    if (!port_.isOpen())
        return refuse(msg("the port is not open"));
    if (!applyBaud(port_, baud))
        return refuse(msg("%1 does not take %2 baud").arg(device_).arg(baud));
    baud_ = baud;
    return true;
}

bool SensorClient::refuse(const QString& why) {
    error_ = why;
    return false;
}

bool SensorClient::readMeasurement(int address, int start, int count) {
    if (!sensor::isBusAddress(address))
        return refuse(msg("address %1 is outside 1 to 247").arg(address));
    if (count < 1 || count > sensor::kMaxReadCount || start < 0 || start + count > 0x10000)
        return refuse(msg("a read takes 1 to 7 registers from 0 to 65535"));
    Result r;
    r.operation = Operation::ReadMeasurement;
    r.start = quint16(start);
    return this->start(r, frameOf(modbus::readRequest(quint8(address), sensor::kReadFunction,
                                                      quint16(start), quint16(count))));
}

bool SensorClient::readParameter(int address, int row) {
    if (!sensor::isBusAddress(address))
        return refuse(msg("address %1 is outside 1 to 247").arg(address));
    if (!calibration::isRow(row))
        return refuse(msg("no calibration row %1").arg(row));
    Result r;
    r.operation = Operation::ReadParameter;
    r.row = row;
    return start(r, frameOf(modbus::readRequest(quint8(address), sensor::kReadFunction,
                                                calibration::readRegister(row), 1)));
}

bool SensorClient::writeParameter(int address, int row, double value) {
    if (!sensor::isBusAddress(address))
        return refuse(msg("address %1 is outside 1 to 247").arg(address));
    if (!calibration::isRow(row))
        return refuse(msg("no calibration row %1").arg(row));
    const auto reg = calibration::registerValue(row, value);
    if (!reg)
        return refuse(msg("%1 does not fit the register of %2").arg(value).arg(parameterName(row)));
    Result r;
    r.operation = Operation::WriteParameter;
    r.row = row;
    return start(
        r, frameOf(modbus::writeRequest(quint8(address), calibration::writeRegister(row), *reg)));
}

bool SensorClient::readAddress() {
    Result r;
    r.operation = Operation::ReadAddress;
    return start(r, frameOf(modbus::addressQuery()));
}

bool SensorClient::changeAddress(int address, int newAddress) {
    if (!sensor::isBusAddress(address))
        return refuse(msg("address %1 is outside 1 to 247").arg(address));
    if (!sensor::isNewAddress(newAddress))
        return refuse(msg("a new address must be 1 to %1").arg(sensor::kMaxNewAddress));
    Result r;
    r.operation = Operation::ChangeAddress;
    return start(r, frameOf(modbus::writeRequest(quint8(address), sensor::kAddressRegister,
                                                 quint16(newAddress))));
}

bool SensorClient::sendRaw(const QByteArray& frame) {
    if (frame.size() < 2 || frame.size() > 256)
        return refuse(msg("a frame has 2 to 256 bytes"));
    return start(Result{}, frame);
}

bool SensorClient::start(Result r, const QByteArray& frame) {
    if (busy_)
        return refuse(msg("another request is still running"));
    if (!port_.isOpen())
        return refuse(msg("the port is not open"));
    r.sent = frame;
    r.request = requestOf(frame);
    const std::size_t replyBytes = modbus::expectedReplyLength(r.request);
    r.timeout =
        settings_.fixedTimeout.count() > 0
            ? settings_.fixedTimeout
            : modbus::replyTimeout(std::size_t(frame.size()), replyBytes, baud_, settings_.policy);
    result_ = std::move(r);
    busy_ = true;
    ++exchanges_;
    beginTry();
    return true;
}

void SensorClient::beginTry() {
    ++result_.tries;
    result_.received.clear();
    lastByteNs_.reset();
    silence_.stop();
    // Whatever came before this request (a late reply, noise) is not its answer.
    port_.clear(QSerialPort::Input);
    tryTimer_.start();
    written_.invalidate();
    if (port_.write(result_.sent) != result_.sent.size()) {
        result_.portError = true;
        result_.error = msg("cannot write to %1: %2").arg(device_, port_.errorString());
        finishLater();
        return;
    }
    port_.flush(); // hand the bytes to the driver now, not on the next turn of the loop
    if (port_.bytesToWrite() == 0)
        written_.start();
    emit traffic(true, result_.sent);
    timeout_.start(result_.timeout);
}

void SensorClient::onBytesWritten() {
    if (busy_ && !written_.isValid() && port_.bytesToWrite() == 0)
        written_.start();
}

void SensorClient::onReadyRead() {
    const QByteArray bytes = port_.readAll();
    if (bytes.isEmpty())
        return;
    emit traffic(false, bytes);
    if (!busy_ || !timeout_.isActive())
        return; // nobody asked: dropped, as the next request clears the line anyway
    result_.received += bytes;
    lastByteNs_ = tryTimer_.nsecsElapsed();
    const auto view = modbus::parseReply(bytesOf(result_.received), result_.request);
    if (!view.complete) {
        silence_.stop();
        return;
    }
    if (view.verdict == Verdict::Ok || view.verdict == Verdict::Exception) {
        endTry();
        return;
    }
    // A whole frame, but not the reply: noise before the real one may still be ending.
    silence_.start(std::chrono::duration_cast<std::chrono::milliseconds>(
                       modbus::frameSilence(baud_, std::chrono::milliseconds(5))) +
                   std::chrono::milliseconds(1));
}

std::chrono::microseconds SensorClient::since(const QElapsedTimer& t) const {
    return std::chrono::microseconds(t.nsecsElapsed() / 1000);
}

void SensorClient::endTry() {
    if (!busy_)
        return;
    timeout_.stop();
    silence_.stop();
    result_.view = modbus::parseReply(bytesOf(result_.received), result_.request);
    // From the last byte written (or, should the driver not have said so yet, from the
    // write) to the last byte received; the time waited when nothing came.
    const qint64 writtenNs =
        written_.isValid() ? tryTimer_.nsecsElapsed() - written_.nsecsElapsed() : 0;
    const qint64 endNs = lastByteNs_ ? *lastByteNs_ : tryTimer_.nsecsElapsed();
    result_.judgement =
        judge(result_.view, result_.request,
              std::chrono::microseconds(std::max<qint64>(0, endNs - writtenNs) / 1000));
    const bool answered =
        result_.view.verdict == Verdict::Ok || result_.view.verdict == Verdict::Exception;
    if (!answered && result_.tries <= settings_.retries) {
        beginTry();
        return;
    }
    finish();
}

void SensorClient::finish() {
    timeout_.stop();
    silence_.stop();
    busy_ = false;
    const Result r = std::move(result_);
    result_ = Result{};
    emit finished(r);
}

void SensorClient::finishLater() {
    timeout_.stop();
    silence_.stop();
    const quint64 exchange = exchanges_;
    QMetaObject::invokeMethod(
        this,
        [this, exchange] {
            if (busy_ && exchanges_ == exchange)
                finish();
        },
        Qt::QueuedConnection);
}

void SensorClient::cancel() {
    if (!busy_)
        return;
    result_.cancelled = true;
    finish();
}

void SensorClient::onError(QSerialPort::SerialPortError error) {
    if (error == QSerialPort::NoError || !port_.isOpen())
        return;
    // A read can fail harmlessly when the driver's queue was emptied between the event
    // loop seeing the line readable and the read: only a line that is gone counts.
    const bool lost =
        error == QSerialPort::ResourceError ||
        ((error == QSerialPort::ReadError || error == QSerialPort::WriteError) && lineGone(port_));
    if (lost)
        lose(msg("%1 went away: %2").arg(device_, port_.errorString()));
    else
        port_.clearError();
}

void SensorClient::lose(const QString& why) {
    error_ = why;
    port_.close();
    if (busy_) {
        result_.portError = true;
        result_.error = why;
        finishLater();
    }
}

std::optional<Result> runBlocking(SensorClient& client, const std::function<bool()>& start) {
    std::optional<Result> out;
    QEventLoop loop;
    const auto c = QObject::connect(&client, &SensorClient::finished, &loop, [&](const Result& r) {
        out = r;
        loop.quit();
    });
    const bool started = start();
    if (started && !out)
        loop.exec();
    QObject::disconnect(c);
    return started ? out : std::nullopt;
}

} // namespace phcom::client
