#include "cycle.h"

#include "controls.h"

#include <limits>

namespace phcom {

namespace {
QByteArray toBytes(const Frame& frame) {
    return QByteArray(reinterpret_cast<const char*>(frame.data()), qsizetype(frame.size()));
}
} // namespace

Cycle::Cycle(FormState& state, FormView& view, MSComm& comm, QObject* parent)
    : QObject(parent), st_(state), view_(view), comm_(comm) {
    connect(&comm_, &MSComm::OnComm, this, &Cycle::MSComm1_OnComm);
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
    comm_.Output(toBytes(frame));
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
        view_.bringToFront(Lamp::Green);
        comm_.Output(toBytes(frame));
    } else {
        view_.bringToFront(Lamp::Red);
    }
}

void Cycle::MSComm1_OnComm() {
    if (st_.RecCount < std::numeric_limits<qint32>::max())
        ++st_.RecCount;
    view_.setText(ctl::lblErrCounter, QString::number(st_.RecCount));
    if (comm_.CommEvent() != MSComm::comEvReceive)
        return;
    const QByteArray received = comm_.Input();
    comm_.setInBufferCount(0);
    handleReceived(received);
}

void Cycle::handleReceived(const QByteArray& received) {
    view_.setText(ctl::txtState, replyDump(received));
    const qint16 kind = st_.CmdKind;
    if (kind >= 0 && std::size_t(kind) < decoders_.size() && decoders_[std::size_t(kind)])
        decoders_[std::size_t(kind)](received);
    view_.bringToFront(Lamp::Green);
}

} // namespace phcom
