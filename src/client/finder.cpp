#include "client/finder.h"

#include "modbus/crc16.h"
#include "modbus/wiretime.h"
#include "sensor/sensormap.h"
#include "transport/tcptransport.h"

#include <QCoreApplication>
#include <algorithm>
#include <utility>

namespace phcom::client {

namespace {
// The first readings: pH, mV and AD.
constexpr int kFirstReadings = 3;
// An answer to the address query: [address, 25, 01, address, CRC CRC].
constexpr qsizetype kAnswerLength = 6;

bool isAnswer(const std::uint8_t* p) {
    return p[1] == 0x25 && p[2] == 1 && p[0] == p[3] &&
           modbus::crcOk({p, std::size_t(kAnswerLength)});
}

// The address in a whole answer to the address query at the start of `bytes` (followed by
// more: a reply judged long), if there is one.
std::optional<int> firstAnswer(const QByteArray& bytes) {
    if (bytes.size() <= kAnswerLength)
        return std::nullopt;
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    return isAnswer(p) && sensor::isBusAddress(p[0]) ? std::optional<int>(p[0]) : std::nullopt;
}
} // namespace

Finder::Finder(SensorClient* link, QObject* parent)
    : QObject(parent), own_(link ? nullptr : std::make_unique<SensorClient>()),
      client_(link ? *link : *own_) {
    qRegisterMetaType<Progress>();
    qRegisterMetaType<Found>();
    qRegisterMetaType<Activity>();
    connect(&client_, &SensorClient::finished, this, [this](const Result& r) {
        if (r.owner == this)
            onResult(r);
    });
    pause_.setSingleShot(true);
    connect(&pause_, &QTimer::timeout, this, [this] {
        if (queryAnswer_ && !afterQuery_.isEmpty())
            checkSeveral(queryRate_, *queryAnswer_, afterQuery_);
        queryAnswer_.reset();
        const auto then = std::exchange(afterPause_, nullptr);
        if (then && running_)
            then();
    });
    connect(&client_, &SensorClient::traffic, this, [this](bool sent, const QByteArray& bytes) {
        if (!sent && pause_.isActive())
            afterQuery_ += bytes;
    });
}

Finder::~Finder() {
    cancel();
}

QList<int> Finder::ratesOf(const Options& o) {
    if (!o.rates.isEmpty())
        return o.rates;
    QList<int> rates(kRates.begin(), kRates.end());
    if (o.allRates)
        rates.append(QList<int>(kMoreRates.begin(), kMoreRates.end()));
    return rates;
}

bool Finder::start(const Options& options) {
    if (running_)
        cancel();
    options_ = options;
    rates_ = ratesOf(options);
    plan_.clear();
    at_ = 0;
    sweepAdded_ = false;
    pause_.stop();
    afterQuery_.clear();
    queryAnswer_.reset();
    queryRate_ = 0;
    pending_.reset();
    found_.clear();
    activity_.clear();
    error_.clear();
    const bool sweep = options.sweep && options.first <= options.last &&
                       sensor::isBusAddress(options.first) && sensor::isBusAddress(options.last);
    if (rates_.isEmpty() || (!options.addressQuery && !sweep)) {
        error_ = QCoreApplication::translate("phcom-cli", "nothing to search: no rate or address");
        return false;
    }
    options_.sweep = sweep;
    lines_ = options.lines.isEmpty() ? QList<LineSettings>{LineSettings{}} : options.lines;
    lentLine_.reset();
    if (own_) {
        if (!client_.open(options.port, rates_.first())) {
            error_ = client_.errorString();
            return false;
        }
    } else {
        // A link lent by its owner: searched on as it is open, and given back at its rate and
        // settings when the search ends.
        if (!client_.isOpen()) {
            error_ = QCoreApplication::translate("phcom-cli", "the port is not open");
            return false;
        }
        lentBaud_ = client_.baud();
        lentSettings_ = client_.settings();
        if (client_.serial())
            lentLine_ = client_.serial()->settings();
    }
    // A link without a line rate (a network gateway) has no rate to try: one pass, at its pace.
    if (client_.baud() == 0) {
        rates_ = {0};
        lines_ = {LineSettings{}};
    }
    if (options.addressQuery)
        for (int line = 0; line < lines_.size(); ++line)
            for (int rate : rates_)
                plan_.push_back({rate, 0, line});
    running_ = true;
    clock_.start();
    QMetaObject::invokeMethod(this, &Finder::next, Qt::QueuedConnection);
    return true;
}

void Finder::cancel() {
    if (!running_)
        return;
    client_.cancelOwner(this);
    end(true);
}

bool Finder::alreadyFound(int rate, int address) const {
    for (const Found& f : found_)
        if (f.rate == rate && f.address == address)
            return true;
    return false;
}

void Finder::next() {
    if (!running_)
        return;
    while (true) {
        if (at_ >= plan_.size()) {
            if (sweepAdded_ || !options_.sweep || (!found_.isEmpty() && !options_.findAll)) {
                end(false);
                return;
            }
            addSweep();
            if (options_.addressQuery) {
                pauseThen(kAfterQuery, [this] { next(); });
                return;
            }
            continue;
        }
        if (plan_[at_].address != 0 && alreadyFound(plan_[at_].rate, plan_[at_].address)) {
            ++at_;
            continue;
        }
        break;
    }
    const Try t = plan_[at_++];
    if (!setLine(t)) {
        end(false);
        return;
    }
    const int tries = int(rates_.size() * lines_.size());
    const int queries = options_.addressQuery ? tries : 0;
    const int sweepTries = sweepAdded_ ? sweepTries_ : tries;
    const int reads = options_.sweep ? sweepTries * (options_.last - options_.first + 1) : 0;
    emit progress(
        {t.rate, t.address, int(at_), queries + reads, clock_.elapsed(), int(found_.size())});
    // The query is tried twice, as it is one try a rate; the reads once each.
    const std::chrono::milliseconds wait = options_.fixedTimeout.count() > 0 ? options_.fixedTimeout
                                           : t.rate == 0                     ? kNetworkWait
                                                         : options_.fixedTimeout;
    client_.setSettings({t.address == 0 ? 1 : 0, options_.policy, wait});
    const SensorClient::Send how{this, 0, SensorClient::WhenBusy::Queue, true};
    if (!(t.address == 0 ? client_.readAddress(how)
                         : client_.readMeasurement(t.address, 0, kFirstReadings, how))) {
        error_ = client_.errorString();
        end(false);
    }
}

bool Finder::setLine(const Try& t) {
    SerialTransport* serial = client_.serial();
    if (!serial) {
        if (client_.baud() != t.rate && !client_.setBaud(t.rate)) {
            error_ = client_.errorString();
            return false;
        }
        return true;
    }
    LineSettings line = lines_[t.line];
    line.rate = t.rate;
    const LineSettings& now = serial->settings();
    if (now.rate == line.rate && now.parity == line.parity && now.dataBits == line.dataBits &&
        now.stopBits == line.stopBits)
        return true;
    if (!serial->setSettings(line)) {
        error_ = QCoreApplication::translate("phcom-cli", "%1 does not take %2")
                     .arg(client_.devicePath(), line.text());
        return false;
    }
    return true;
}

void Finder::onResult(const Result& r) {
    if (!running_ || r.cancelled)
        return;
    if (r.portError) {
        error_ = r.error;
        end(false);
        return;
    }
    const Try t = plan_[at_ - 1];
    if (pending_) {
        // The first readings of a sensor the query found.
        pending_->readings = readingsOf(r);
        const Found f = *pending_;
        pending_.reset();
        report(f);
        return;
    }
    const bool exception = r.view.verdict == modbus::ReplyView::Verdict::Exception;
    std::optional<int> address;
    QString word = r.word();
    if (r.usable())
        address = t.address == 0 ? reportedAddress(r) : std::optional<int>(t.address);
    else if (exception)
        address = int(r.view.address);
    else if (t.address == 0 && (address = firstAnswer(r.received)))
        word = QStringLiteral("ok"); // more answers came after it: several devices, see below
    if (address && sensor::isBusAddress(*address)) {
        Found f{t.rate, lineOf(t), *address, t.address == 0, word, readingsOf(r), clock_.elapsed()};
        if (f.byQuery) {
            // More answers to the query follow the first one on a line with several sensors:
            // heard out before the first readings are asked for.
            queryRate_ = t.rate;
            queryAnswer_ = f.address;
            afterQuery_ = r.received.mid(kAnswerLength);
            pending_ = f;
            const auto listen =
                t.rate > 0
                    ? std::max(kListenMin, std::chrono::duration_cast<std::chrono::milliseconds>(
                                               modbus::wireTime(24, t.rate)))
                    : kListenMin;
            pauseThen(listen, [this, f] {
                client_.setSettings({1, options_.policy, client_.settings().fixedTimeout});
                if (!client_.readMeasurement(f.address, 0, kFirstReadings,
                                             {this, 0, SensorClient::WhenBusy::Queue, true})) {
                    pending_.reset();
                    report(f);
                }
            });
            return;
        }
        report(f);
        return;
    }
    if (!r.received.isEmpty()) {
        const LineSettings line = lineOf(t);
        const bool firstAtRate =
            std::none_of(activity_.begin(), activity_.end(), [&](const Activity& a) {
                return a.rate == t.rate && a.line.text() == line.text();
            });
        activity_.append({t.rate, line, t.address, r.received, r.word()});
        if (firstAtRate)
            emit somethingThere(activity_.last());
    }
    if (t.address != 0 && r.received.isEmpty() && standIn(t))
        return;
    next();
}

// A slave built on libmodbus takes the frame that follows a request to another station for
// that station's reply, and stays deaf while it waits for it (its response timeout, 500 ms
// by default): after a read that nobody answered, the next station's request would be taken
// for it. So a frame goes out in the silent station's place, a read reply of the length of a
// read request (for those who frame requests by length; addressed to the silent station, so
// every other device lets it pass), and the next read follows once the line has been
// silent after it. Not on Modbus TCP, which has no such line.
bool Finder::standIn(const Try& t) {
    if (qobject_cast<MbapTransport*>(&client_.transport()))
        return false;
    std::vector<std::uint8_t> frame{std::uint8_t(t.address), 0x03, 0x03, 0x00, 0x00, 0x00};
    modbus::appendCrc(frame);
    if (!client_.transport().write(
            QByteArray(reinterpret_cast<const char*>(frame.data()), qsizetype(frame.size()))))
        return false;
    const auto quiet =
        t.rate > 0 ? std::chrono::ceil<std::chrono::milliseconds>(
                         modbus::wireTime(frame.size(), t.rate) + modbus::frameSilence(t.rate))
                   : kStandInGap;
    pauseThen(quiet, [this] { next(); });
    return true;
}

void Finder::pauseThen(std::chrono::milliseconds wait, std::function<void()> then) {
    afterPause_ = std::move(then);
    pause_.start(wait);
}

void Finder::addSweep() {
    sweepAdded_ = true;
    // The rates and line settings the query found a sensor at; every one when it found none.
    QList<std::pair<int, int>> at;
    for (const Found& f : found_)
        for (int line = 0; line < lines_.size(); ++line)
            if (lineOf({f.rate, 0, line}).text() == f.line.text() &&
                !at.contains(std::pair{f.rate, line}))
                at.append({f.rate, line});
    if (at.isEmpty())
        for (int line = 0; line < lines_.size(); ++line)
            for (int rate : rates_)
                at.append({rate, line});
    sweepTries_ = int(at.size());
    for (const auto& [rate, line] : at)
        for (int a = options_.first; a <= options_.last; ++a)
            plan_.push_back({rate, a, line});
}

QList<int> addressQueryAnswers(const QByteArray& bytes) {
    QList<int> addresses;
    for (qsizetype i = 0; i + kAnswerLength <= bytes.size(); ++i) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.constData() + i);
        if (isAnswer(p)) {
            if (!addresses.contains(p[0]))
                addresses.append(p[0]);
            i += kAnswerLength - 1;
        }
    }
    return addresses;
}

void Finder::checkSeveral(int rate, int first, const QByteArray& more) {
    // Other devices' answers are whole when they came one after the other; answers that
    // collided on the line leave bytes that name nobody.
    QList<int> addresses{first};
    for (int a : addressQueryAnswers(more))
        if (!addresses.contains(a))
            addresses.append(a);
    // A few bytes of noise after the answer are not another device's answer.
    if (addresses.size() > 1 || more.size() >= kAnswerLength)
        emit severalAnswered(rate, addresses);
}

void Finder::report(const Found& f) {
    if (!alreadyFound(f.rate, f.address)) {
        found_.append(f);
        emit found(f);
    }
    if (!running_)
        return;
    if (options_.findAll)
        next();
    else
        end(false);
}

void Finder::end(bool cancelled) {
    if (!running_)
        return;
    running_ = false;
    pending_.reset();
    pause_.stop();
    afterPause_ = nullptr;
    if (own_) {
        client_.close();
    } else {
        client_.setSettings(lentSettings_);
        if (lentLine_ && client_.serial())
            client_.serial()->setSettings(*lentLine_);
        else if (lentBaud_ > 0 && client_.baud() != lentBaud_)
            client_.setBaud(lentBaud_);
    }
    emit finished(cancelled);
}

} // namespace phcom::client
