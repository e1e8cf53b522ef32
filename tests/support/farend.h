#pragma once

#include "sim/faults.h"
#include "sim/slave.h"
#include "tests/support/ptyline.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>

namespace phcom::test {

// The far end's answer to the measurement read at address 1 (01 03 00 00 00 03): pH 7.00,
// 123 mV, AD 1234.
inline const QByteArray kReadReply = QByteArray::fromHex("01030602BC007B04D283C8");

// The far end of a serial line for tests: a pseudo-terminal whose slave side the tool opens
// as COMn (link()), played on the master side.
//
// serve() answers on the event loop. Every request the tool writes is cut off at 8 bytes (the
// length of every request this tool sends), kept in `requests` and answered by the first step
// queued with reply() or inject(), else by `answer` when set, else by `sensor`: the virtual
// sensor at address 1, its model frozen, its readings pinned to those of kReadReply.
// Without serve(), receive() and silent() read what the tool wrote.
class FarEnd : public PtyLine {
  public:
    using Script = std::function<QByteArray(const QByteArray& request)>;

    static constexpr int kRequestSize = 8;
    static constexpr std::chrono::milliseconds kSplitPause{50};

    sim::SensorState sensor;
    Script answer;
    QList<QByteArray> requests; // since the line was last plugged in

    // A script that never answers.
    static QByteArray noReply(const QByteArray&) { return {}; }

    FarEnd() {
        sensor.model.setFrozen(true);
        sensor.setRegister(0, 700);
        sensor.setRegister(1, 123);
        sensor.setRegister(2, 1234);
    }
    ~FarEnd() { notifier_.reset(); }
    FarEnd(const FarEnd&) = delete;
    FarEnd& operator=(const FarEnd&) = delete;

    // Starts answering requests on the event loop.
    void serve() {
        serving_ = true;
        if (!notifier_)
            watch();
    }
    // Collects requests without ever answering.
    void listen() {
        answer = noReply;
        serve();
    }

    // The next request unanswered is answered with exactly these bytes (nothing when empty).
    void reply(const QByteArray& bytes) { script_.push_back({bytes, sim::Fault::None}); }
    // The next request unanswered is answered with `first`, and `rest` follows `pause` later.
    void reply(const QByteArray& first, const QByteArray& rest, std::chrono::milliseconds pause) {
        script_.push_back({first, sim::Fault::None, rest, pause});
    }
    // The next request unanswered gets its answer spoilt by the fault, as the virtual sensor
    // does it (a split reply sends its second half after kSplitPause; a hang-up closes the
    // line from the event loop).
    void inject(sim::Fault fault) { script_.push_back({std::nullopt, fault}); }

    // The virtual sensor's answer to a request (nothing when it stays silent); its state
    // moves on as with a request it is sent.
    QByteArray sensorAnswer(const QByteArray& request) {
        return fromBytes(sim::respond(sensor, bytesOf(request)).reply);
    }

    // The far end goes away: the master side closes and the tool's side sees a hang-up.
    void hangUp() {
        notifier_.reset();
        pty().closeMaster();
    }
    // A new line in place of the one that went away, as the same COMn; still served when it
    // was. The requests seen so far are forgotten.
    bool plugIn() {
        hangUp();
        requests.clear();
        pending_.clear();
        if (!reopen())
            return false;
        if (serving_)
            watch();
        return true;
    }

  private:
    struct Step {
        std::optional<QByteArray> bytes;
        sim::Fault fault;
        QByteArray rest = {};
        std::chrono::milliseconds pause{0};
    };

    static std::span<const std::uint8_t> bytesOf(const QByteArray& b) {
        return {reinterpret_cast<const std::uint8_t*>(b.constData()), std::size_t(b.size())};
    }
    static QByteArray fromBytes(const sim::Bytes& b) {
        return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
    }

    void watch() {
        notifier_ = std::make_unique<QSocketNotifier>(master(), QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, &context_, [this] {
            char buf[256];
            const ssize_t n = ::read(master(), buf, sizeof buf);
            if (n <= 0) {
                notifier_->setEnabled(false);
                return;
            }
            pending_.append(buf, n);
            while (pending_.size() >= kRequestSize) {
                requests << pending_.left(kRequestSize);
                pending_.remove(0, kRequestSize);
                respond(requests.last());
            }
        });
    }

    void respond(const QByteArray& request) {
        Step step{std::nullopt, sim::Fault::None};
        if (!script_.empty()) {
            step = script_.front();
            script_.pop_front();
        }
        if (step.bytes) {
            send(*step.bytes);
            if (!step.rest.isEmpty())
                QTimer::singleShot(step.pause, &context_, [this, rest = step.rest] { send(rest); });
            return;
        }
        const QByteArray answered = answer ? answer(request) : sensorAnswer(request);
        if (step.fault == sim::Fault::None || answered.isEmpty()) {
            send(answered);
            return;
        }
        const sim::ShapedReply shaped =
            sim::shapeReply(step.fault, sim::Bytes(answered.begin(), answered.end()),
                            bytesOf(request), kSplitPause, rng_);
        send(fromBytes(shaped.first));
        if (!shaped.second.empty()) {
            const QByteArray rest = fromBytes(shaped.second);
            QTimer::singleShot(shaped.pause, &context_, [this, rest] { send(rest); });
        }
        if (shaped.hangUp)
            QTimer::singleShot(0, &context_, [this] { hangUp(); });
    }

    QObject context_; // ends the far end's handlers and timers with it
    std::unique_ptr<QSocketNotifier> notifier_;
    QByteArray pending_;
    std::deque<Step> script_;
    sim::Random rng_{1};
    bool serving_ = false;
};

} // namespace phcom::test
