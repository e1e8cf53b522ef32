/*
 * Sends one request frame at a time through the serial control and closes each with one judgement.
 * Both send orders hand a written frame to begin(), which records it and starts the reply timer.
 * Bytes then come by the receive event at the threshold, or by the arrival watch below it, and
 * finish() ends the exchange on a reply, a timeout or a newer request. awaiting_, request_ and
 * collected_ carry the open exchange between these calls. Decoders are chosen by CmdKind and run
 * before the judgement, whatever it will be.
 */
#include "link/cycle.h"

#include "form/controls.h"
#include "modbus/rtureply.h"
#include "modbus/wiretime.h"

#include <QCoreApplication>
#include <limits>

namespace phcom {

namespace {
QByteArray toBytes(const Frame& frame) {
    return QByteArray(reinterpret_cast<const char*>(frame.data()), qsizetype(frame.size()));
}

// Copies nothing: the span is good only while `bytes` lives unchanged.
std::span<const std::uint8_t> span(const QByteArray& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())};
}

bool lineError(int event) {
    return event == MSComm::comEventBreak || event == MSComm::comEventFrame ||
           event == MSComm::comEventOverrun || event == MSComm::comEventRxOver ||
           event == MSComm::comEventRxParity;
}

// Framing errors in a row, with no valid reply between them, after which the status line
// says that the line rate probably does not match the sensor's.
constexpr int kFramingRunHint = 3;

// The length of an exception reply: where a pending request's bytes are first looked at.
constexpr int kExceptionReplyLength = 5;
} // namespace

Cycle::Cycle(FormState& state, FormView& view, MSComm& comm, QObject* parent)
    : QObject(parent), st_(state), view_(view), comm_(comm) {
    connect(&comm_, &MSComm::OnComm, this, &Cycle::MSComm1_OnComm);
    connect(&comm_, &MSComm::bytesArrived, this, &Cycle::onBytesArrived);
    replyTimer_.setSingleShot(true);
    // A coarse timer may be off by some 5 percent, which would blur the wait computed from the
    // baud rate.
    replyTimer_.setTimerType(Qt::PreciseTimer);
    connect(&replyTimer_, &QTimer::timeout, this, &Cycle::onTimeout);
}

void Cycle::setDecoder(qint16 kind, Decoder decoder) {
    // A kind outside the table is ignored. The sign is tested first because a negative kind cast
    // to size_t would become a huge index.
    if (kind >= 0 && std::size_t(kind) < decoders_.size())
        decoders_[std::size_t(kind)] = std::move(decoder);
}

// The arming steps. Each may fail (the port is closed, say); a failing one is passed over.
void Cycle::arm() {
    // Drops what an earlier exchange left in the buffer, so that it cannot be taken for the start
    // of the new reply.
    comm_.setInBufferCount(0);
    comm_.setInputLen(0);
    comm_.setInputMode(1);
    // No receive event until the sender sets the threshold of its own request.
    comm_.setRThreshold(0);
}

void Cycle::echo(const Frame& frame) {
    st_.CmdText = echoLine(frame);
    view_.setText(ctl::txtCommand, st_.CmdText);
}

// True means that the port was open, not that the frame went out: when Output() fails no exchange
// is begun, yet the echo line still shows the frame.
bool Cycle::sendCheckFirst(qint16 kind, const std::function<Frame()>& build) {
    if (!comm_.PortOpen()) {
        view_.messageBox(msg::portClosed());
        view_.bringToFront(Lamp::Red);
        st_.CommOK = false;
        return false;
    }
    view_.bringToFront(Lamp::Yellow);
    arm();
    Frame frame = build();
    sealFrame(frame, st_);
    // A read reply is address, function, byte count, two bytes per register and two of CRC. Ten
    // registers in byte 5 give 2 x 10 + 5 = 25.
    st_.RecLen = qint16(2 * frame[5] + 5);
    comm_.setRThreshold(st_.RecLen);
    st_.CmdKind = kind;
    if (comm_.Output(toBytes(frame)))
        begin(kind, frame);
    echo(frame);
    return true;
}

// CmdKind, the texts and the threshold change even when the port turns out to be closed; only the
// exchange is then not begun.
void Cycle::sendLast(qint16 kind, Frame frame, int threshold, bool setRecLen) {
    st_.CmdKind = kind;
    st_.CmdText.clear();
    view_.setText(ctl::txtState, QString());
    arm();
    sealFrame(frame, st_);
    if (setRecLen)
        st_.RecLen = qint16(threshold);
    st_.CmdText = echoLine(frame);
    comm_.setRThreshold(threshold);
    view_.setText(ctl::txtCommand, st_.CmdText);
    if (comm_.PortOpen()) {
        view_.bringToFront(Lamp::Green);
        if (comm_.Output(toBytes(frame)))
            begin(kind, frame);
    } else {
        view_.bringToFront(Lamp::Red);
    }
}

void Cycle::MSComm1_OnComm() {
    // Counts every communication event, line errors included, and stops at the maximum instead of
    // overflowing.
    if (st_.RecCount < std::numeric_limits<qint32>::max())
        ++st_.RecCount;
    view_.setText(ctl::lblErrCounter, QString::number(st_.RecCount));
    const int event = comm_.CommEvent();
    if (lineError(event)) {
        ++stats_.lineErrors;
        // Equality makes the hint appear once in a run: the third framing error sets it, the
        // fourth does not set it again. A valid reply or resetStats() starts the run anew.
        if (event == MSComm::comEventFrame && ++framingRun_ == kFramingRunHint)
            view_.setStatus(
                [] {
                    return QCoreApplication::translate(
                        "Status", "连续出现帧错误：波特率可能与传感器的不一致");
                },
                Tone::Bad);
    }
    if (event != MSComm::comEvReceive)
        return;
    // The bytes must be taken before the count is cleared, or the reply would be lost.
    const QByteArray received = comm_.Input();
    comm_.setInBufferCount(0);
    handleReceived(received);
}

// The decoder gets the bytes of this one event, not collected_, and gets them before they are
// judged, so it cannot count on a whole or valid reply.
void Cycle::handleReceived(const QByteArray& received) {
    view_.setText(ctl::txtState, replyDump(received));
    const qint16 kind = st_.CmdKind;
    // An empty slot is passed over, since calling an empty std::function throws.
    if (kind >= 0 && std::size_t(kind) < decoders_.size() && decoders_[std::size_t(kind)])
        decoders_[std::size_t(kind)](received);
    view_.bringToFront(Lamp::Green);

    // Bytes with no open exchange, such as a reply after its timeout, are shown and decoded but
    // logged as stray and not judged.
    if (!awaiting_) {
        if (!received.isEmpty())
            log(TrafficEntry::Kind::Stray, received);
        return;
    }
    collected_ += received;
    const modbus::ReplyView reply = modbus::parseReply(span(collected_), request_);
    // The buffer has just been emptied, so the watch counts the missing bytes alone: six of eight
    // taken leaves a watch of 2.
    if (reply.complete)
        finish(collected_, End::Reply);
    else
        comm_.setArrivalWatch(int(reply.missing)); // the rest of it, after the buffer
}

// Bytes below the threshold. An exception reply is whole at five bytes, which never reach
// the threshold of a read: it is taken at once, as the reply handler takes a reply. The rest
// of a reply whose first part a receive event took (an 8-byte echo after a threshold of 6)
// completes the judgement, and stays in the buffer as it always has.
void Cycle::onBytesArrived() {
    if (!awaiting_)
        return;
    // Peek() leaves the bytes in place, so they still count towards the threshold.
    const QByteArray buffered = comm_.Peek();
    if (buffered.size() >= comm_.RThreshold())
        return; // the receive event takes it
    const QByteArray all = collected_ + buffered;
    const modbus::ReplyView reply = modbus::parseReply(span(all), request_);
    if (!reply.complete) {
        // Here the watch includes what is already buffered: 5 bytes there and 20 missing give 25.
        comm_.setArrivalWatch(int(buffered.size() + qsizetype(reply.missing)));
        return;
    }
    if (!collected_.isEmpty()) {
        finish(all, End::Reply);
        return;
    }
    // Other whole replies below the threshold stay in the buffer, and the exchange stays open
    // until more bytes or the timeout settle it.
    if (!reply.exception || !reply.crcOk || reply.extra > 0)
        return;
    // From here the steps of a receive event are repeated by hand, except that no decoder is
    // called.
    if (st_.RecCount < std::numeric_limits<qint32>::max())
        ++st_.RecCount;
    view_.setText(ctl::lblErrCounter, QString::number(st_.RecCount));
    const QByteArray received = comm_.Input();
    comm_.setInBufferCount(0);
    view_.setText(ctl::txtState, replyDump(received));
    collected_ += received;
    finish(collected_, End::Reply);
}

void Cycle::onTimeout() {
    if (!awaiting_)
        return;
    // Judges the part already taken together with what lies in the buffer below the threshold, so
    // a partial reply is not reported as silence.
    finish(collected_ + comm_.Peek(), End::Timeout);
}

std::chrono::milliseconds Cycle::replyTimeout() const {
    return modbus::replyTimeout(request_.size(), modbus::expectedReplyLength(request_), baud());
}

int Cycle::baud() const {
    const int rate = comm_.baudRate();
    // Falls back to 9600 so that the timeout is never computed from a zero or negative rate.
    return rate > 0 ? rate : 9600;
}

void Cycle::begin(qint16 kind, const Frame& frame) {
    // Must come before the fields below are overwritten, because finish() judges the old exchange
    // from request_, pendingKind_ and sent_.
    if (awaiting_) // a new request cuts the one still waiting
        finish(collected_, End::Cut);
    sent_.start();
    request_ = frame;
    pendingKind_ = kind;
    collected_.clear();
    awaiting_ = true;
    comm_.setArrivalWatch(kExceptionReplyLength);
    ++stats_.requests;
    // replyTimeout() reads request_, so the frame must be stored by now.
    replyTimer_.start(replyTimeout());
    log(TrafficEntry::Kind::Request, toBytes(frame));
}

// `bytes` is taken by value because callers pass collected_, which is cleared below while `bytes`
// is still needed for the log.
void Cycle::finish(QByteArray bytes, End end) {
    // Closed before anything is reported, so that a request sent from a judged() slot does not cut
    // this exchange a second time.
    awaiting_ = false;
    comm_.setArrivalWatch(0);
    replyTimer_.stop();
    const auto elapsed = std::chrono::microseconds(sent_.nsecsElapsed() / 1000);
    Exchange e;
    e.kind = pendingKind_;
    e.request = request_;
    e.reply = bytes;
    e.judgement = judge(modbus::parseReply(span(bytes), request_), request_, elapsed);
    e.time = QDateTime::currentDateTimeUtc();
    collected_.clear();

    const Judgement& j = e.judgement;
    stats_.count(j);
    if (j.ok())
        framingRun_ = 0;
    // The status set below replaces the framing hint shown earlier, so the hint is appended for as
    // long as the run lasts.
    const bool rateHint = framingRun_ >= kFramingRunHint;
    const auto status = [j, rateHint] {
        QString text = statusText(j);
        if (rateHint)
            text += QCoreApplication::translate("Status",
                                                "；连续出现帧错误：波特率可能与传感器的不一致");
        return text;
    };
    const QString text = status();
    view_.setStatus(status, j.ok() ? Tone::Good : Tone::Bad);
    // Other faults, a bad CRC for one, leave the lamp as the receive handler set it.
    if (end == End::Timeout || j.outcome == Outcome::Exception)
        view_.bringToFront(Lamp::Red);
    // The outcome decides the entry, not `end`: a timeout with a few bytes is logged as a reply. A
    // time of -1 stands for no response time.
    log(j.outcome == Outcome::NoReply ? TrafficEntry::Kind::NoReply : TrafficEntry::Kind::Reply,
        bytes, text, j.outcome == Outcome::NoReply ? -1 : double(elapsed.count()) / 1000.0);
    showStats(false);
    emit judged(e);
}

void Cycle::log(TrafficEntry::Kind kind, const QByteArray& bytes, const QString& verdict,
                double ms) {
    TrafficEntry entry{QDateTime::currentDateTimeUtc(), kind, bytes, verdict, ms};
    traffic_.add(entry);
    emit trafficAdded(entry);
}

void Cycle::resetStats() {
    stats_ = LinkStats();
    framingRun_ = 0;
    showStats();
}

void Cycle::showStats(bool now) {
    // At most one refresh in 500 ms unless `now` is set. A skipped one is not made up for later;
    // the next call shows the current totals.
    if (!now && statsShown_.isValid() && statsShown_.elapsed() < 500)
        return;
    statsShown_.start();
    const QString summary = stats_.summary();
    for (const QString* counter : {&ctl::lblErrCounter, &ctl::lblCounter}) {
        const ctl::Control* c = ctl::find(*counter);
        // Starts from the control's fixed tip, not the one on screen, or the summaries would pile
        // up.
        const QString base = c && c->toolTip ? QString::fromUtf8(c->toolTip) : QString();
        view_.setToolTip(*counter, base + QLatin1Char('\n') + summary);
    }
}

} // namespace phcom
