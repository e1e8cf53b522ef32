/*
 * Turns the traffic of one link into a buffered port with a single event. Received bytes pass
 * through onTraffic into rx_ and leave through Input(), while line changes, a lost line and
 * overflows are queued by post(). Both paths end in deliver(), which runs from the event loop and
 * sets commEvent_ just before emitting OnComm, so a handler has to read CommEvent() while it runs.
 * The receiveRaised_ flag holds back a second receive event until Input(), a reset, a new
 * threshold, or a closing or reopening clears it.
 */
#include "operations/mscomm.h"

#include "transport/portmap.h"
#include "transport/tcptransport.h"

#include <QFileInfo>
#include <QPointer>
#include <algorithm>
#include <utility>

namespace phcom {

namespace {

int eventOf(Transport::LineEvent e) {
    switch (e) {
    case Transport::LineEvent::Break:
        return MSComm::comEventBreak;
    case Transport::LineEvent::Frame:
        return MSComm::comEventFrame;
    case Transport::LineEvent::Overrun:
        return MSComm::comEventOverrun;
    case Transport::LineEvent::RxOver:
        return MSComm::comEventRxOver;
    case Transport::LineEvent::Parity:
        return MSComm::comEventRxParity;
    case Transport::LineEvent::Cts:
        return MSComm::comEvCTS;
    case Transport::LineEvent::Dsr:
        return MSComm::comEvDSR;
    case Transport::LineEvent::Cd:
        break;
    }
    return MSComm::comEvCD;
}

} // namespace

MSComm::MSComm(QObject* parent) : QObject(parent), link_(this) {
    // A device that went away is opened again, at the same settings, when it comes back.
    link_.setReconnect(true);
    connect(&link_, &client::SensorClient::traffic, this, &MSComm::onTraffic);
    connect(&link_, &client::SensorClient::lineEvent, this,
            [this](Transport::LineEvent e) { post(eventOf(e)); });
    // The line went away: the port is closed already; the control reports it once.
    connect(&link_, &client::SensorClient::lost, this, [this] {
        // Bytes from before the loss are dropped, so a device that comes back starts with an empty
        // buffer and can raise the receive event afresh.
        rx_.clear();
        receiveRaised_ = false;
        post(comEvCD);
    });
}

MSComm::~MSComm() {
    // link_ is declared first and so destroyed last, after rx_ and pending_. Without this, a
    // signal it emits while closing would reach handlers that use members already gone.
    link_.disconnect(this);
}

// The serial line: the link's, or parked while a gateway is in use.
SerialTransport& MSComm::line() {
    if (SerialTransport* serial = link_.serial())
        return *serial;
    // The cast holds because setNetwork fills parked_ only when it is empty, which is when the
    // link gives up its serial line; a later gateway never lands there.
    return static_cast<SerialTransport&>(*parked_);
}

const SerialTransport& MSComm::line() const {
    return const_cast<MSComm*>(this)->line();
}

bool MSComm::setNetwork(const QString& target, std::chrono::milliseconds timeout) {
    if (PortOpen())
        return false;
    if (target.isEmpty()) {
        // parked_ is empty when the serial line is already in use, and the link then keeps its
        // transport.
        if (parked_)
            link_.setTransport(std::move(parked_));
        link_.setSettings({});
        const bool changed = !network_.isEmpty();
        network_.clear();
        networkTimeout_ = {};
        if (changed)
            emit networkChanged();
        return true;
    }
    QString why;
    auto gateway = networkTransport(target, why);
    if (!gateway) {
        // Only the error text changes here: the transport, the target and the timeout in use stay
        // as they were.
        error_ = why;
        return false;
    }
    network_ = gateway->target();
    networkTimeout_ = timeout;
    auto old = link_.setTransport(std::move(gateway));
    // Going from one gateway to another leaves the parked serial line alone, and the old gateway
    // is destroyed on return.
    if (!parked_)
        parked_ = std::move(old);
    link_.setSettings({0, {}, timeout});
    emit networkChanged();
    return true;
}

void MSComm::onTraffic(bool sent, const QByteArray& bytes) {
    if (sent) {
        if (sThreshold_ > 0)
            post(comEvSend);
        return;
    }
    // Bytes for another front end's exchange on the link (the finder's) are not the window's.
    if (link_.busy() && link_.runningOwner() != this)
        return;
    // With 4090 bytes buffered and 10 arriving, room is 6: six are kept, four are lost and
    // comEventRxOver is posted. Further losses stay silent until Input() or setInBufferCount(0)
    // clears overflowed_.
    const qsizetype room = std::max<qsizetype>(0, kInBufferSize - rx_.size());
    rx_.append(bytes.constData(), std::min(room, bytes.size()));
    if (bytes.size() > room && !std::exchange(overflowed_, true))
        post(comEventRxOver);
    if (rThreshold_ > 0)
        schedule();
    emit bytesArrived();
}

bool MSComm::setCommPort(int port) {
    if (PortOpen() || port < 1 || port > 255)
        return false;
    commPort_ = port;
    return true;
}

int MSComm::CommPort() const {
    return commPort_;
}

bool MSComm::setSettings(const QString& settings) {
    const auto parsed = LineSettings::parse(settings);
    return parsed && line().setSettings(*parsed);
}

QString MSComm::Settings() const {
    return line().settings().text();
}

qint32 MSComm::baudRate() const {
    return line().settings().rate;
}

bool MSComm::setPortOpen(bool open) {
    if (!open) {
        link_.close();
        rx_.clear();
        receiveRaised_ = false;
        return true;
    }
    if (PortOpen())
        return false;
    // The path is looked up at each opening, so a changed port number takes effect here. A gateway
    // carries its own target and needs no device.
    if (network_.isEmpty())
        line().setDevice(PortMap::devicePath(commPort_));
    if (!link_.open())
        return false;
    rx_.clear();
    receiveRaised_ = false;
    return true;
}

bool MSComm::PortOpen() const {
    return link_.isOpen();
}

const MSComm::OpenError& MSComm::lastOpenError() const {
    return const_cast<client::SensorClient&>(link_).transport().lastOpenError();
}

bool MSComm::setInputMode(int mode) {
    // The mode is checked but not stored, since Input() returns the same bytes for both.
    return mode == 0 || mode == 1;
}

bool MSComm::setInputLen(int len) {
    if (len < 0)
        return false;
    inputLen_ = len;
    return true;
}

bool MSComm::setInBufferCount(int count) {
    if (count != 0)
        return false;
    receiveRaised_ = false;
    overflowed_ = false;
    rx_.clear();
    if (PortOpen() && !link_.busy())
        link_.transport().discardInput();
    return true;
}

bool MSComm::setOutBufferCount(int count) {
    if (count != 0)
        return false;
    // Over a gateway nothing is discarded, yet the call still succeeds.
    if (PortOpen() && network_.isEmpty())
        line().discardOutput();
    return true;
}

bool MSComm::setRThreshold(int threshold) {
    if (threshold < 0)
        return false;
    rThreshold_ = threshold;
    receiveRaised_ = false;
    if (threshold > 0)
        schedule(); // bytes already buffered may reach it: raise it from the loop
    return true;
}

bool MSComm::setSThreshold(int threshold) {
    if (threshold < 0)
        return false;
    sThreshold_ = threshold;
    return true;
}

int MSComm::RThreshold() const {
    return rThreshold_;
}

int MSComm::InBufferCount() const {
    return PortOpen() ? static_cast<int>(rx_.size()) : 0;
}

bool MSComm::Output(const QByteArray& bytes, int tag) {
    client::Send how;
    how.tag = tag;
    return Output(bytes, how);
}

bool MSComm::Output(const QByteArray& bytes, client::Send how) {
    if (!PortOpen())
        return false;
    // Returning before sendRaw means an empty write starts no exchange and cuts none short.
    if (bytes.isEmpty())
        return true;
    // onTraffic compares this owner with the running one to decide whose bytes arrive, so a value
    // set by the caller is overwritten.
    how.owner = this;
    how.whenBusy = client::WhenBusy::Cut;
    // The port may have closed during the write, which then counts as failed.
    return link_.sendRaw(bytes, how) && PortOpen();
}

QByteArray MSComm::Input() {
    if (!PortOpen())
        return {};
    QByteArray bytes;
    // With inputLen_ 8 and 20 bytes buffered, 8 are taken and 12 stay; with 5 buffered, all 5 are
    // taken.
    if (inputLen_ > 0 && inputLen_ < rx_.size()) {
        bytes = rx_.left(inputLen_);
        rx_.remove(0, inputLen_);
    } else {
        bytes = std::exchange(rx_, QByteArray());
    }
    overflowed_ = false;
    // What is left (or arrives next) may reach the threshold again.
    receiveRaised_ = false;
    if (rThreshold_ > 0)
        schedule();
    return bytes;
}

QByteArray MSComm::Peek() const {
    return PortOpen() ? rx_ : QByteArray();
}

int MSComm::CommEvent() const {
    return commEvent_;
}

QString MSComm::devicePath() const {
    if (!network_.isEmpty())
        return network_;
    if (PortOpen())
        return line().openDevice();
    const QString path = PortMap::devicePath(commPort_);
#ifdef Q_OS_WIN
    return path;
#else
    // canonicalFilePath() resolves symbolic links and gives an empty string for a file that does
    // not exist, so a missing device yields no path.
    return path.isEmpty() ? QString() : QFileInfo(path).canonicalFilePath();
#endif
}

void MSComm::setLineCounters(LineCounters counters) {
    line().setLineCounters(std::move(counters));
}

// Runs deliver() on the next turn of the event loop (once, however often asked).
void MSComm::schedule() {
    if (deliveryPosted_)
        return;
    deliveryPosted_ = true;
    QMetaObject::invokeMethod(
        this, [this] { deliver(); }, Qt::QueuedConnection);
}

void MSComm::post(int event) {
    pending_.append(event);
    schedule();
}

void MSComm::deliver() {
    // Cleared before any handler runs, so that a schedule() made from a handler, or from an event
    // loop nested in it, queues another delivery.
    deliveryPosted_ = false;
    // A handler may delete the control; after that no member may be touched.
    const QPointer<MSComm> alive(this);
    while (!pending_.isEmpty()) {
        // Each event is taken off the list before it is emitted, so a nested delivery cannot emit
        // it twice.
        commEvent_ = pending_.takeFirst();
        emit OnComm();
        if (!alive)
            return;
    }
    if (rThreshold_ > 0 && !receiveRaised_ && PortOpen() && rx_.size() >= rThreshold_) {
        // Set before the signal: a handler that calls Input() clears the flag, and setting it
        // afterwards would suppress the event for the bytes left over.
        receiveRaised_ = true;
        commEvent_ = comEvReceive;
        emit OnComm();
    }
}

} // namespace phcom
