#include "client/sensorclient.h"

#include "sensor/calibration.h"
#include "sensor/sensormap.h"
#include "transport/portmap.h"
#include "transport/serialtransport.h"
#include "transport/tcptransport.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QRegularExpression>
#include <algorithm>
#include <utility>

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

// On a medium without a line rate (a network) a reply's wire time says nothing of how long
// to wait for it.
constexpr std::chrono::milliseconds kNoRateTimeout{1000};
// What one reply may bring on such a medium: the longest RTU frame many times over.
constexpr std::size_t kNoRateMaxReply = 4096;
// The longest RTU frame: what a request whose reply length is not told may get back.
constexpr std::size_t kMaxFrame = 256;
// The least silence after a frame that is not the reply, before it is judged: noise before
// the real reply may still be ending.
constexpr std::chrono::milliseconds kNoiseSilence{5};

} // namespace

SensorClient::SensorClient(QObject* parent)
    : QObject(parent), transport_(std::make_unique<SerialTransport>()) {
    qRegisterMetaType<Result>();
    timeout_.setSingleShot(true);
    timeout_.setTimerType(Qt::PreciseTimer);
    connect(&timeout_, &QTimer::timeout, this, &SensorClient::endTry);
    connect(&silence_, &platform::PreciseTimer::timeout, this, &SensorClient::endTry);
    qRegisterMetaType<LinkStatus>();
    lookFor_.setInterval(kReconnectPollMs);
    connect(&lookFor_, &QTimer::timeout, this, &SensorClient::lookForDevice);
    connectTransport();
}

SensorClient::~SensorClient() {
    transport_->disconnect(this);
    queue_.clear();
    cancel();
}

void SensorClient::connectTransport() {
    transport_->setParent(this);
    connect(transport_.get(), &Transport::received, this, &SensorClient::onReceived);
    connect(transport_.get(), &Transport::refused, this, &SensorClient::onRefused);
    connect(transport_.get(), &Transport::written, this, &SensorClient::onWritten);
    connect(transport_.get(), &Transport::lost, this, &SensorClient::onLost);
    connect(transport_.get(), &Transport::lineEvent, this, &SensorClient::lineEvent);
}

std::unique_ptr<Transport> SensorClient::setTransport(std::unique_ptr<Transport> transport) {
    close();
    transport_->disconnect(this);
    auto old = std::exchange(transport_, std::move(transport));
    connectTransport();
    return old;
}

SerialTransport* SensorClient::serial() {
    return qobject_cast<SerialTransport*>(transport_.get());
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
    if (isNetworkTarget(port)) {
        QString why;
        auto gateway = networkTransport(port, why);
        if (!gateway)
            return refuse(why);
        setTransport(std::move(gateway));
        return open();
    }
    const QString device = devicePathOf(port);
    if (device.isEmpty())
        return refuse(msg("%1 stands for no device (see 'phcom-cli ports')").arg(port));
    if (!serial())
        setTransport(std::make_unique<SerialTransport>());
    LineSettings line;
    line.rate = baud;
    serial()->setDevice(device);
    serial()->setSettings(line);
    if (!open()) {
        if (serial()->lastOpenError().reason == Transport::OpenFailure::SettingsRefused)
            error_ = msg("%1 does not take %2 baud 8N1").arg(device).arg(baud);
        return false;
    }
    return true;
}

bool SensorClient::open() {
    if (transport_->isOpen())
        return true;
    if (!transport_->open()) {
        const Transport::OpenError& e = transport_->lastOpenError();
        const QString why = !e.detail.isEmpty()                            ? e.detail
                            : e.reason == Transport::OpenFailure::NoDevice ? msg("no such device")
                                                                           : msg("refused");
        return refuse(msg("cannot open %1: %2").arg(transport_->target(), why));
    }
    device_ = transport_->target();
    error_.clear();
    lookFor_.stop();
    setState(LinkState::Open);
    return true;
}

void SensorClient::close() {
    queue_.clear();
    cancel();
    lookFor_.stop();
    transport_->close();
    device_.clear();
    setState(LinkState::Closed);
}

void SensorClient::setReconnect(bool on) {
    reconnect_ = on;
    if (!on)
        lookFor_.stop();
    else if (status_.state == LinkState::Gone)
        lookFor_.start();
}

void SensorClient::setState(LinkState state, const QString& cause) {
    const bool missed = state == LinkState::NotAnswering;
    if (state == status_.state && !missed && cause == status_.cause)
        return;
    status_.state = state;
    status_.cause = cause;
    if (state != LinkState::Gone && state != LinkState::Closed)
        status_.target = transport_->target();
    if (state != LinkState::NotAnswering)
        status_.missedInRow = 0;
    emit linkChanged(status_);
}

// While gone: the device is back when the transport opens again, at the settings it had.
void SensorClient::lookForDevice() {
    if (status_.state != LinkState::Gone || transport_->isOpen()) {
        lookFor_.stop();
        return;
    }
    if (!transport_->open())
        return;
    lookFor_.stop();
    device_ = transport_->target();
    error_.clear();
    setState(LinkState::Open);
    emit reopened();
}

bool SensorClient::isOpen() const {
    return transport_->isOpen();
}

bool SensorClient::setBaud(int baud) {
    SerialTransport* line = serial();
    if (!line)
        return refuse(msg("%1 has no line rate").arg(transport_->target()));
    LineSettings s = line->settings();
    s.rate = baud;
    if (!line->setSettings(s))
        return refuse(msg("%1 does not take %2 baud").arg(device_).arg(baud));
    return true;
}

int SensorClient::baud() const {
    return transport_->lineRate();
}

bool SensorClient::refuse(const QString& why) {
    error_ = why;
    return false;
}

bool SensorClient::readMeasurement(int address, int start, int count, const Send& how) {
    if (!sensor::isBusAddress(address))
        return refuse(msg("address %1 is outside 1 to 247").arg(address));
    if (count < 1 || count > sensor::kMaxReadCount || start < 0 || start + count > 0x10000)
        return refuse(msg("a read takes 1 to 7 registers from 0 to 65535"));
    Result r;
    r.operation = Operation::ReadMeasurement;
    r.start = quint16(start);
    return this->start(r,
                       frameOf(modbus::readRequest(quint8(address), sensor::kReadFunction,
                                                   quint16(start), quint16(count))),
                       how);
}

bool SensorClient::readParameter(int address, int row, const Send& how) {
    if (!sensor::isBusAddress(address))
        return refuse(msg("address %1 is outside 1 to 247").arg(address));
    if (!calibration::isRow(row))
        return refuse(msg("no calibration row %1").arg(row));
    Result r;
    r.operation = Operation::ReadParameter;
    r.row = row;
    return start(r,
                 frameOf(modbus::readRequest(quint8(address), sensor::kReadFunction,
                                             calibration::readRegister(row), 1)),
                 how);
}

bool SensorClient::writeParameter(int address, int row, double value, const Send& how) {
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
        r, frameOf(modbus::writeRequest(quint8(address), calibration::writeRegister(row), *reg)),
        how);
}

bool SensorClient::readAddress(const Send& how) {
    Result r;
    r.operation = Operation::ReadAddress;
    return start(r, frameOf(modbus::addressQuery()), how);
}

bool SensorClient::changeAddress(int address, int newAddress, const Send& how) {
    if (!sensor::isBusAddress(address))
        return refuse(msg("address %1 is outside 1 to 247").arg(address));
    if (!sensor::isNewAddress(newAddress))
        return refuse(msg("a new address must be 1 to %1").arg(sensor::kMaxNewAddress));
    Result r;
    r.operation = Operation::ChangeAddress;
    return start(r,
                 frameOf(modbus::writeRequest(quint8(address), sensor::kAddressRegister,
                                              quint16(newAddress))),
                 how);
}

bool SensorClient::sendRaw(const QByteArray& frame, const Send& how) {
    if (frame.size() < 2 || frame.size() > 256)
        return refuse(msg("a frame has 2 to 256 bytes"));
    Result r;
    r.operation = how.as;
    r.row = how.row;
    if (how.as == Operation::ReadMeasurement)
        r.start = modbus::firstWord(requestOf(frame));
    return start(r, frame, how);
}

bool SensorClient::start(Result r, const QByteArray& frame, const Send& how) {
    if (!transport_->isOpen())
        return refuse(msg("the port is not open"));
    r.sent = frame;
    r.request = requestOf(frame);
    r.owner = how.owner;
    r.tag = how.tag;
    r.probe = how.probe;
    r.poll = how.poll;
    if (busy_ || !queue_.empty()) {
        const bool sameOwner = busy_ && result_.owner == how.owner;
        if (how.whenBusy == WhenBusy::Refuse)
            return refuse(msg("another request is still running"));
        if (how.whenBusy == WhenBusy::Cut && sameOwner && queue_.empty()) {
            // Judged with what came so far; its result goes out before this request's bytes.
            result_.cut = true;
            judgeTry();
            finish();
        } else {
            queue_.push_back({std::move(r), frame});
            return true;
        }
    }
    begin({std::move(r), frame});
    return true;
}

void SensorClient::begin(Queued q) {
    const int rate = transport_->lineRate();
    const std::size_t told = modbus::expectedReplyLength(q.result.request);
    const std::size_t replyBytes = told > 0 ? told : kMaxFrame;
    q.result.timeout = settings_.fixedTimeout.count() > 0 ? settings_.fixedTimeout
                       : rate > 0 ? modbus::replyTimeout(std::size_t(q.frame.size()), replyBytes,
                                                         rate, settings_.policy)
                                  : kNoRateTimeout;
    // A line brings no more than its rate allows in the wait (a flood of garbage included).
    const auto wait = q.result.timeout + settings_.lateWatch;
    maxReplyBytes_ = rate > 0 ? replyBytes + std::size_t(wait / modbus::characterTime(rate)) + 1
                              : kNoRateMaxReply;
    q.result.sent = q.frame;
    result_ = std::move(q.result);
    busy_ = true;
    ++exchanges_;
    beginTry();
}

void SensorClient::startQueued() {
    if (queuePosted_ || queue_.empty())
        return;
    queuePosted_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            queuePosted_ = false;
            if (busy_ || queue_.empty())
                return;
            Queued q = std::move(queue_.front());
            queue_.pop_front();
            if (!transport_->isOpen()) {
                result_ = std::move(q.result);
                busy_ = true;
                ++exchanges_;
                result_.portError = true;
                result_.error = msg("the port is not open");
                finish();
                return;
            }
            begin(std::move(q));
        },
        Qt::QueuedConnection);
}

void SensorClient::beginTry() {
    ++result_.tries;
    result_.received.clear();
    result_.dropped = 0;
    lastByteNs_.reset();
    refused_.clear();
    silence_.stop();
    // From the write on: a reply may come in while the request is still being handed over.
    listening_ = true;
    // Whatever came before this request (a late reply, noise) is not its answer.
    transport_->discardInput();
    tryTimer_.start();
    written_.invalidate();
    if (!transport_->write(result_.sent)) {
        result_.portError = true;
        result_.error = msg("cannot write to %1").arg(transport_->target());
        finishLater();
        return;
    }
    if (transport_->allWritten())
        written_.start();
    emit traffic(true, result_.sent);
    timeout_.start(result_.timeout);
}

void SensorClient::onWritten() {
    if (busy_ && !written_.isValid())
        written_.start();
}

void SensorClient::onReceived(const QByteArray& bytes) {
    emit traffic(false, bytes);
    if (!busy_ || !listening_)
        return; // nobody asked: the next request clears the line anyway
    const qint64 now = tryTimer_.nsecsElapsed();
    QByteArray& into = lateWatch_ ? result_.late : result_.received;
    if (lateWatch_ && into.isEmpty())
        result_.lateAt = std::chrono::microseconds(std::max<qint64>(0, now - writtenAtNs()) / 1000);
    const qsizetype before = into.size();
    keep(into, bytes);
    if (into.size() == before)
        return; // the line brought more than it can carry: nothing new to read
    if (!lateWatch_)
        lastByteNs_ = now;
    const auto view = modbus::parseReply(bytesOf(into), result_.request);
    if (!view.complete) {
        silence_.stop();
        expectRest(view.missing);
        return;
    }
    // A whole frame: judged once the line has fallen silent. Bytes that come before belong to
    // it (a reply too long), or are the real reply after noise that looked like a frame.
    const bool whole = view.verdict == Verdict::Ok || view.verdict == Verdict::Exception;
    // Every sensor on the line answers the address query: after a whole answer, a second one
    // may still be on its way (behind a gateway, or late on a loaded machine).
    if (whole && result_.request[0] == sensor::kAddressQueryTarget)
        silence_.start(std::max<std::chrono::microseconds>(frameEnd(true), kEveryoneAnswers));
    else
        silence_.start(frameEnd(whole));
}

void SensorClient::onRefused(const QByteArray& bytes, const QString& why) {
    emit traffic(false, bytes);
    if (!busy_ || !listening_ || lateWatch_)
        return;
    result_.received.clear();
    keep(result_.received, bytes);
    lastByteNs_ = tryTimer_.nsecsElapsed();
    refused_ = why;
    listening_ = false;
    silence_.start({}); // judged as a whole reply is: from the event loop
}

void SensorClient::expectRest(std::size_t missing) {
    const int rate = transport_->lineRate();
    if (rate <= 0 || missing == 0 || !timeout_.isActive())
        return;
    // No longer than the try waits: what comes before its end is its own.
    const auto left = std::chrono::milliseconds(timeout_.remainingTime() - 1);
    const auto fits = std::max<qint64>(0, left / modbus::characterTime(rate));
    transport_->expect(qsizetype(std::min<qint64>(qint64(missing), fits)));
}

void SensorClient::keep(QByteArray& into, const QByteArray& bytes) {
    const qsizetype room = std::max<qsizetype>(0, qsizetype(maxReplyBytes_) - into.size());
    const qsizetype n = std::min(room, bytes.size());
    into.append(bytes.constData(), n);
    result_.dropped += std::size_t(bytes.size() - n);
}

std::chrono::microseconds SensorClient::frameEnd(bool usable) const {
    const int rate = transport_->lineRate();
    return modbus::frameSilence(rate > 0 ? rate : 19200,
                                usable ? std::chrono::milliseconds(0) : kNoiseSilence);
}

qint64 SensorClient::writtenAtNs() const {
    return written_.isValid() ? tryTimer_.nsecsElapsed() - written_.nsecsElapsed() : 0;
}

void SensorClient::judgeTry() {
    timeout_.stop();
    silence_.stop();
    listening_ = false;
    // A reply the medium refused is read as none: its bytes are another framing's.
    result_.view = modbus::parseReply(refused_.isEmpty() ? bytesOf(result_.received)
                                                         : std::span<const std::uint8_t>(),
                                      result_.request);
    // From the last byte written (or, should the driver not have said so yet, from the
    // write) to the last byte received; the time waited when nothing came.
    const qint64 writtenNs = writtenAtNs();
    const qint64 endNs = lastByteNs_ ? *lastByteNs_ : tryTimer_.nsecsElapsed();
    result_.judgement =
        judge(result_.view, result_.request,
              std::chrono::microseconds(std::max<qint64>(0, endNs - writtenNs) / 1000));
    if (!refused_.isEmpty()) {
        result_.judgement.outcome = Outcome::Dropped;
        result_.judgement.dropped = refused_;
        result_.judgement.received = std::size_t(result_.received.size());
    }
}

void SensorClient::endTry() {
    if (!busy_)
        return;
    if (lateWatch_) { // the late reply is whole, or the watch is over
        finish();
        return;
    }
    judgeTry();
    const bool answered =
        result_.view.verdict == Verdict::Ok || result_.view.verdict == Verdict::Exception;
    if (!answered && result_.tries <= settings_.retries) {
        beginTry();
        return;
    }
    if (!answered && watchForLateReply())
        return;
    finish();
}

bool SensorClient::watchForLateReply() {
    if (settings_.lateWatch.count() <= 0 || result_.probe || !result_.received.isEmpty())
        return false;
    lateWatch_ = true;
    listening_ = true;
    timeout_.start(settings_.lateWatch);
    return true;
}

void SensorClient::finish() {
    timeout_.stop();
    silence_.stop();
    listening_ = false;
    lateWatch_ = false;
    busy_ = false;
    Result r = std::move(result_);
    result_ = Result{};
    r.time = QDateTime::currentDateTimeUtc();
    if (!r.cancelled && !r.cut && !r.portError && !r.probe) {
        const bool answered = r.view.verdict == Verdict::Ok || r.view.verdict == Verdict::Exception;
        if (answered) {
            status_.missedInRow = 0;
            setState(LinkState::Answering);
        } else if (++status_.missedInRow >= kNotAnsweringAfter)
            setState(LinkState::NotAnswering);
    }
    emit finished(r);
    startQueued();
}

void SensorClient::finishLater() {
    timeout_.stop();
    silence_.stop();
    listening_ = false;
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
    queue_.clear();
    if (!busy_)
        return;
    result_.cancelled = true;
    finish();
}

void SensorClient::cancelOwner(const void* owner) {
    std::erase_if(queue_, [owner](const Queued& q) { return q.result.owner == owner; });
    if (busy_ && result_.owner == owner) {
        result_.cancelled = true;
        finish();
    }
}

void SensorClient::onLost(const QString& reason) {
    error_ = msg("%1 went away: %2").arg(device_, reason);
    device_.clear();
    if (busy_) {
        result_.portError = true;
        result_.error = error_;
        finishLater();
    }
    // Told after what is already on its way: a reply judged just before the line went has its
    // judgement queued to the window, which would otherwise show it after the loss, looking
    // alive.
    QMetaObject::invokeMethod(
        this,
        [this, reason] {
            if (transport_->isOpen())
                return; // reopened meanwhile
            setState(LinkState::Gone, reason);
            if (reconnect_)
                lookFor_.start();
            emit lost(reason);
        },
        Qt::QueuedConnection);
}

std::optional<Result> runBlocking(SensorClient& client, const std::function<bool()>& start) {
    std::optional<Result> out;
    const auto c = QObject::connect(&client, &SensorClient::finished, &client,
                                    [&out](const Result& r) { out = r; });
    const bool started = start();
    // Turns of the loop until the result is in, rather than a loop of its own: quitting one
    // would wake the loop once more for every exchange.
    while (started && !out)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QObject::disconnect(c);
    return started ? out : std::nullopt;
}

} // namespace phcom::client
