#include "operations/cycle.h"

#include "form/causes.h"
#include "form/controls.h"
#include "modbus/rtureply.h"
#include "modbus/wiretime.h"
#include "operations/statustext.h"
#include "sensor/calibration.h"
#include "sensor/sensormap.h"

#include <QCoreApplication>
#include <limits>

namespace phcom {

namespace {
QByteArray toBytes(const Frame& frame) {
    return QByteArray(reinterpret_cast<const char*>(frame.data()), qsizetype(frame.size()));
}

bool lineError(int event) {
    return event == MSComm::comEventBreak || event == MSComm::comEventFrame ||
           event == MSComm::comEventOverrun || event == MSComm::comEventRxOver ||
           event == MSComm::comEventRxParity;
}

// Framing errors in a row, with no valid reply between them, after which the status line
// says that the line rate probably does not match the sensor's.
constexpr int kFramingRunHint = 3;

} // namespace

Cycle::Cycle(FormState& state, FormView& view, MSComm& comm, session::Session& session,
             QObject* parent)
    : QObject(parent), st_(state), view_(view), comm_(comm), session_(session) {
    connect(&comm_, &MSComm::OnComm, this, &Cycle::MSComm1_OnComm);
    connect(&comm_.link(), &client::SensorClient::linkChanged, this, &Cycle::onLinkChanged);
    resultHold_.setSingleShot(true);
    resultHold_.setInterval(kResultHoldMs);
    connect(&resultHold_, &QTimer::timeout, this, [this] {
        if (heldState_)
            view_.setStatus(std::exchange(heldState_, nullptr), heldTone_);
    });
    // A judgement is shown after the receive events of the bytes that completed it (they are
    // queued already): the window dumps a reply before the status line judges it.
    connect(&session_, &session::Session::judged, this, [this](const session::Event& e) {
        if (e.result.owner != &comm_)
            return;
        QMetaObject::invokeMethod(
            this, [this, e, exchange = begun_] { onJudged(e, exchange == begun_); },
            Qt::QueuedConnection);
    });
}

void Cycle::setDecoder(qint16 kind, Decoder decoder) {
    if (kind >= 0 && std::size_t(kind) < decoders_.size())
        decoders_[std::size_t(kind)] = std::move(decoder);
}

// The arming steps. Each may fail (the port is closed, say); a failing one is passed over.
void Cycle::arm() {
    comm_.setInBufferCount(0);
    comm_.setInputLen(0);
    comm_.setInputMode(1);
    comm_.setRThreshold(0);
}

void Cycle::echo(const Frame& frame) {
    st_.CmdText = echoLine(frame);
    view_.setText(ctl::txtCommand, st_.CmdText);
}

bool Cycle::sendCheckFirst(qint16 kind, const std::function<Frame()>& build) {
    if (!comm_.PortOpen()) {
        // Polling goes on while a box is open; a poll that finds the port closed does not put
        // a second box over it.
        if (!view_.messageBoxOpen())
            view_.messageBox(msg::portClosed());
        view_.bringToFront(Lamp::Red);
        st_.CommOK = false;
        return false;
    }
    view_.bringToFront(Lamp::Yellow);
    arm();
    Frame frame = build();
    sealFrame(frame, st_);
    st_.RecLen = qint16(2 * frame[5] + 5);
    comm_.setRThreshold(st_.RecLen);
    st_.CmdKind = kind;
    if (comm_.Output(toBytes(frame), sendOf(kind, frame)))
        begin(frame);
    echo(frame);
    return true;
}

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
        view_.bringToFront(Lamp::Yellow);
        if (comm_.Output(toBytes(frame), sendOf(kind, frame)))
            begin(frame);
    } else {
        view_.bringToFront(Lamp::Red);
    }
}

client::Send Cycle::sendOf(qint16 kind, const Frame& frame) const {
    client::Send how;
    how.tag = kind;
    how.poll = pollNext_;
    switch (kind) {
    case Measurement:
        how.as = client::Operation::ReadMeasurement;
        break;
    case ParamRead:
        how.as = client::Operation::ReadParameter;
        how.row = st_.ParamIndex;
        break;
    case ParamWrite:
        how.as = client::Operation::WriteParameter;
        how.row = modbus::firstWord(frame) - calibration::writeRegister(0);
        break;
    case Address:
        how.as = frame[0] == sensor::kAddressQueryTarget ? client::Operation::ReadAddress
                                                         : client::Operation::ChangeAddress;
        break;
    default:
        break;
    }
    return how;
}

void Cycle::MSComm1_OnComm() {
    const PacedView::Batch batch(pace_, awaiting_ && pollPending_);
    if (st_.RecCount < std::numeric_limits<qint32>::max())
        ++st_.RecCount;
    view_.setText(ctl::lblErrCounter, QString::number(st_.RecCount));
    const int event = comm_.CommEvent();
    if (lineError(event)) {
        ++stats_.lineErrors;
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
    const QByteArray received = comm_.Input();
    comm_.setInBufferCount(0);
    handleReceived(received);
}

void Cycle::handleReceived(const QByteArray& received) {
    // A reply that reaches the threshold more than once (noise before it) is dumped whole.
    const QString before = awaiting_ && taken_ ? view_.text(ctl::txtState) : QString();
    view_.setText(ctl::txtState, before + replyDump(received));
    const qint16 kind = st_.CmdKind;
    if (kind >= 0 && std::size_t(kind) < decoders_.size() && decoders_[std::size_t(kind)])
        decoders_[std::size_t(kind)](received);

    if (awaiting_)
        taken_ = true;
    else if (!received.isEmpty())
        log(TrafficEntry::Kind::Stray, received);
}

bool Cycle::validReply(const QByteArray& received) const {
    if (begun_ == 0)
        return false;
    const modbus::ReplyView v = modbus::parseReply(
        {reinterpret_cast<const std::uint8_t*>(received.constData()), std::size_t(received.size())},
        request_);
    return v.verdict == modbus::ReplyView::Verdict::Ok && v.noise == 0 && v.extra == 0;
}

std::chrono::milliseconds Cycle::replyTimeout() const {
    return modbus::replyTimeout(request_.size(), modbus::expectedReplyLength(request_), baud());
}

int Cycle::baud() const {
    const int rate = comm_.baudRate();
    return rate > 0 ? rate : 9600;
}

void Cycle::begin(const Frame& frame) {
    request_ = frame;
    pollPending_ = pollNext_;
    ++begun_;
    awaiting_ = true;
    taken_ = false;
    ++stats_.requests;
    log(TrafficEntry::Kind::Request, toBytes(frame));
}

void Cycle::onJudged(session::Event e, bool latest) {
    const client::Result& r = e.result;
    const bool poll = latest && pollPending_;
    e.result.poll = poll;
    const PacedView::Batch batch(pace_, poll);
    if (latest)
        awaiting_ = false;
    if (r.cancelled) {
        if (pace_ && poll)
            pace_->settle();
        return;
    }
    // Bytes of the reply below the threshold never raise a receive event: an exception reply
    // (whole at five bytes), or the rest of a reply after the event took its first part
    // (noise before it, bytes after it). They are taken now, as the reply handler takes a
    // reply, so that the dump shows every byte that came.
    if (latest && comm_.InBufferCount() > 0 && comm_.InBufferCount() < comm_.RThreshold() &&
        (taken_ || (r.view.exception && r.view.crcOk))) {
        if (st_.RecCount < std::numeric_limits<qint32>::max())
            ++st_.RecCount;
        view_.setText(ctl::lblErrCounter, QString::number(st_.RecCount));
        const QByteArray rest = comm_.Input();
        comm_.setInBufferCount(0);
        view_.setText(ctl::txtState,
                      (taken_ ? view_.text(ctl::txtState) : QString()) + replyDump(rest));
    }

    const Judgement& j = r.judgement;
    stats_.count(j);
    if (j.ok())
        framingRun_ = 0;
    const bool rateHint = framingRun_ >= kFramingRunHint;
    const auto status = [j, rateHint] {
        QString text = statusText(j);
        if (rateHint)
            text += QCoreApplication::translate("Status",
                                                "；连续出现帧错误：波特率可能与传感器的不一致");
        return text;
    };
    const QString text = status();
    const Tone tone = j.ok() ? Tone::Good : Tone::Bad;
    log(j.outcome == Outcome::NoReply ? TrafficEntry::Kind::NoReply : TrafficEntry::Kind::Reply,
        r.received, text, j.outcome == Outcome::NoReply ? -1 : double(j.elapsed.count()) / 1000.0,
        j.outcome);
    if (poll)
        showState(status, tone);
    else if (!r.cut)
        showResult(status, tone);
    // One meaning for the lamp: green for the reply asked for, red for anything else.
    if (!r.cut)
        view_.bringToFront(j.ok() ? Lamp::Green : Lamp::Red);
    showStats(false);
    emit judged(e);
    if (pace_ && poll)
        pace_->settle(); // the poll's changes, from its tick to its verdict, are one state
}

void Cycle::showResult(const FormView::StatusText& text, Tone tone) {
    view_.setStatus(text, tone);
    resultHold_.start();
}

void Cycle::report(const FormView::StatusText& text, Tone tone) {
    log(TrafficEntry::Kind::Event, {}, text());
    showResult(text, tone);
}

void Cycle::showState(const FormView::StatusText& text, Tone tone) {
    // While the sensor is not answering or the device is gone, the link's own words (with the
    // count) say more than each poll's verdict.
    const client::LinkState link = comm_.link().linkStatus().state;
    if (link == client::LinkState::NotAnswering || link == client::LinkState::Gone)
        return;
    showUnlessHeld(text, tone);
}

void Cycle::showUnlessHeld(const FormView::StatusText& text, Tone tone) {
    if (resultHold_.isActive()) {
        heldState_ = text;
        heldTone_ = tone;
        return;
    }
    heldState_ = nullptr;
    view_.setStatus(text, tone);
}

void Cycle::onLinkChanged(const client::LinkStatus& s) {
    using client::LinkState;
    const LinkState before = std::exchange(lastState_, s.state);
    FormView::StatusText text;
    Tone tone = Tone::Bad;
    switch (s.state) {
    case LinkState::NotAnswering:
        text = [n = s.missedInRow] {
            return QCoreApplication::translate("Status", "传感器无应答（连续 %1 次）").arg(n);
        };
        break;
    case LinkState::Gone:
        text = [device = s.target, cause = s.cause] {
            return QCoreApplication::translate("Status", "串口设备已断开：%1（%2）")
                .arg(device, msg::cause(cause));
        };
        break;
    case LinkState::Open:
        if (before != LinkState::Gone) {
            log(TrafficEntry::Kind::Event, {},
                QCoreApplication::translate("Status", "串口已打开：%1，%2 波特")
                    .arg(s.target)
                    .arg(baud()));
            return;
        }
        tone = Tone::Good;
        text = [device = s.target] {
            return QCoreApplication::translate("Status", "串口设备已恢复，已重新打开：%1")
                .arg(device);
        };
        break;
    case LinkState::Answering:
        if (before == LinkState::NotAnswering)
            log(TrafficEntry::Kind::Event, {},
                QCoreApplication::translate("Status", "传感器恢复应答"));
        return;
    case LinkState::Closed:
        if (before != LinkState::Closed)
            log(TrafficEntry::Kind::Event, {}, QCoreApplication::translate("Status", "串口已关闭"));
        return;
    }
    if (s.state == LinkState::Gone)
        view_.bringToFront(Lamp::Red);
    if (s.state == before) { // one more miss in a row
        showUnlessHeld(text, tone);
        return;
    }
    // News of the link is shown at once, over a result held in the status line.
    log(TrafficEntry::Kind::Event, {}, text());
    resultHold_.stop();
    heldState_ = nullptr;
    view_.setStatus(text, tone);
}

void Cycle::log(TrafficEntry::Kind kind, const QByteArray& bytes, const QString& verdict, double ms,
                Outcome outcome) {
    TrafficEntry entry{QDateTime::currentDateTimeUtc(), kind, bytes, verdict, ms, outcome};
    traffic_.add(entry);
    emit trafficAdded(entry);
}

void Cycle::resetStats() {
    stats_ = LinkStats();
    framingRun_ = 0;
    showStats();
}

void Cycle::showStats(bool now) {
    if (!now && statsShown_.isValid() && statsShown_.elapsed() < 500)
        return;
    statsShown_.start();
    const QString summary = statsSummary(stats_);
    for (const QString* counter : {&ctl::lblErrCounter, &ctl::lblCounter}) {
        const ctl::Control* c = ctl::find(*counter);
        const QString base = c && c->toolTip ? QString::fromUtf8(c->toolTip) : QString();
        view_.setToolTip(*counter, base + QLatin1Char('\n') + summary);
    }
}

} // namespace phcom
