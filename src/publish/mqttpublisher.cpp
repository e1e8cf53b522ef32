/*
 * Carries messages from the caller's thread to the broker through a queue and a table of
 * unacknowledged ones. start() sets up the client and starts runLoop() on its own thread, which
 * connects, drives libmosquitto and pauses between attempts. The connect and publish callbacks
 * post queued calls from there, so queue_, inflight_, counts_ and state_ are touched on this
 * object's thread only. On that side enqueue() and flush() hand messages over, and
 * onAcknowledged() takes them off and calls flush() for the next. stop() raises stopping_, which
 * both threads read, and joins the loop before the client is destroyed.
 */
#include "publish/mqttpublisher.h"

#include "publish/mosquittoapi.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QSysInfo>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace phcom::publish {

namespace {

// The texts are phcom-cli's, in the window as well (libmosquitto's own are English).
QString say(const char* text) {
    return QCoreApplication::translate("phcom-cli", text);
}

// The CONNACK codes of MQTT 3.1.1 that say the user or password is wrong.
constexpr int kBadUserOrPassword = 4;
// Of the CONNACK codes only these two end the attempts; other refusals go through onAway() and are
// tried again.
constexpr int kNotAuthorised = 5;

// The library, once publishing has started (loaded by start()).
const MosquittoApi& lib() {
    // Dereferenced without a test: start() returns before making a client when mosquittoApi()
    // gives null, and the callers here run only after that check.
    return *mosquittoApi();
}

// Why a libmosquitto call failed; `err` is errno right after it.
QString errorText(int rc, int err) {
    // MOSQ_ERR_ERRNO says only that a system call failed; the cause is in errno, which the caller
    // has to save before another call overwrites it.
    if (rc == MOSQ_ERR_ERRNO)
        return QString::fromLocal8Bit(std::strerror(err));
    return QString::fromUtf8(lib().strerror(rc));
}

} // namespace

QString connackText(int rc) {
    // Works without a started publisher too; when the library cannot be loaded the text is the
    // bare number, such as "5".
    const MosquittoApi* api = mosquittoApi();
    return api ? QString::fromUtf8(api->connack_string(rc)) : QString::number(rc);
}

MqttPublisher::MqttPublisher(QObject* parent) : QObject(parent) {}

MqttPublisher::~MqttPublisher() {
    // The network thread has to be joined here: destroying a std::thread that is still joinable
    // ends the process.
    stop();
}

bool MqttPublisher::start(const PublisherSettings& settings, QString* error) {
    const auto refuse = [&](const QString& why) {
        if (error)
            *error = why;
        if (mosq_) {
            lib().destroy(mosq_);
            mosq_ = nullptr;
        }
        return false;
    };
    if (state_ != State::Off)
        return refuse(say("already publishing"));
    if (QString why; !mosquittoApi(&why))
        return refuse(say("libmosquitto cannot be loaded: %1").arg(why));
    settings_ = settings;
    QString id = settings.clientId;
    // Host "lab pc" and process 4711 give "phcom-lab_pc-4711". The process id keeps two runs on
    // one host apart, as a broker closes the older of two connections with the same client id.
    if (id.isEmpty())
        id = QStringLiteral("phcom-%1-%2")
                 .arg(topicLevel(QSysInfo::machineHostName()))
                 .arg(QCoreApplication::applicationPid());
    // `this` comes back as `self` in the callbacks. The `true` asks for a clean session: the
    // broker keeps nothing of this client between connections.
    mosq_ = lib().create(id.toUtf8().constData(), true, this);
    if (!mosq_)
        return refuse(say("libmosquitto could not make a client: %1")
                          .arg(QString::fromLocal8Bit(std::strerror(errno))));
    // This object's thread publishes while the network thread runs the loop.
    lib().threaded_set(mosq_, true);
    lib().int_option(mosq_, MOSQ_OPT_TCP_NODELAY, 1);
    lib().connect_callback_set(mosq_, &MqttPublisher::connectCallback);
    lib().publish_callback_set(mosq_, &MqttPublisher::publishCallback);
    lib().log_callback_set(mosq_, &MqttPublisher::logCallback);
    if (!settings.user.isEmpty() &&
        lib().username_pw_set(mosq_, settings.user.toUtf8().constData(),
                              settings.password.isEmpty()
                                  ? nullptr
                                  : settings.password.toUtf8().constData()) != MOSQ_ERR_SUCCESS)
        return refuse(say("the MQTT user name cannot be used"));
    if (settings.broker.tls) {
        int rc = MOSQ_ERR_SUCCESS;
        if (!settings.caFile.isEmpty()) {
            // Tested first so that an unreadable file is named in the message instead of ending in
            // a general TLS error.
            if (!QFileInfo(settings.caFile).isReadable())
                return refuse(say("cannot read the CA file %1").arg(settings.caFile));
            rc = lib().tls_set(mosq_, QFile::encodeName(settings.caFile).constData(), nullptr,
                               nullptr, nullptr, nullptr);
        } else {
            rc = lib().int_option(mosq_, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
        }
        if (rc != MOSQ_ERR_SUCCESS)
            return refuse(say("TLS cannot be set up: %1").arg(errorText(rc, errno)));
    }
    // The will travels in the CONNECT packet, so it has to be set before the thread makes the
    // connection.
    const QByteArray willTopic = statusTopic(settings.base).toUtf8();
    const QByteArray offline(status::kOffline);
    if (const int rc = lib().will_set(mosq_, willTopic.constData(), int(offline.size()),
                                      offline.constData(), 1, true);
        rc != MOSQ_ERR_SUCCESS)
        return refuse(say("the topic %1 cannot be used: %2")
                          .arg(QString::fromUtf8(willTopic), errorText(rc, errno)));

    // stop() leaves the old queue, counts and last status in place, so a new run clears them here;
    // seq_ at 0 makes its first reading number 1.
    queue_.clear();
    inflight_.clear();
    holding_ = false;
    status_.clear();
    seq_ = 0;
    counts_ = {};
    lastError_.clear();
    stopping_ = false;
    refused_ = false;
    accepted_ = false;
    refusal_ = Refusal::None;
    setState(State::Connecting);
    // status_ was cleared above, or "online" left from an earlier run would count as unchanged. In
    // the state Connecting it only waits in the queue.
    setStatus(QString::fromLatin1(status::kOnline));
    // Started last: the thread reads settings_ and the flags without a lock, so they must be
    // complete by now.
    loop_ = std::thread([this] { runLoop(); });
    return true;
}

void MqttPublisher::stop() {
    if (!mosq_)
        return;
    // A clean disconnect keeps the last will back: the status says offline itself (sent
    // before the DISCONNECT, not waited for).
    if (state_ == State::Connected && status_ != QLatin1String(status::kOffline)) {
        const QByteArray topic = statusTopic(settings_.base).toUtf8();
        const QByteArray offline(status::kOffline);
        lib().publish(mosq_, nullptr, topic.constData(), int(offline.size()), offline.constData(),
                      1, true);
    }
    {
        // Set under the mutex so that it cannot fall between runLoop()'s test of stopping_ and the
        // start of its wait, where notify_all() would go unheard and the join would last the whole
        // pause.
        std::lock_guard lock(sleepMutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    lib().disconnect(mosq_);
    // The thread uses mosq_ until it returns, so the client may be destroyed only after the join.
    if (loop_.joinable())
        loop_.join();
    lib().destroy(mosq_);
    // Calls posted by the thread may still arrive after this; onConnack() and onAway() return on
    // the null pointer.
    mosq_ = nullptr;
    setState(State::Off);
}

bool MqttPublisher::finish(const QByteArray& summary, int waitMs) {
    queueFinal(summary);
    return waitAndStop(waitMs);
}

void MqttPublisher::queueFinal(const QByteArray& summary) {
    if (!mosq_)
        return;
    // The summary is queued ahead of "offline", so that the status is the last word of the run.
    publish({summaryTopic(settings_.base), summary, true, false});
    setStatus(QString::fromLatin1(status::kOffline));
}

bool MqttPublisher::waitAndStop(int waitMs) {
    if (!mosq_)
        return waiting() == 0;
    // A broker that was given up acknowledges nothing more, so waiting for it would only use up
    // the time.
    if (state_ != State::Refused && waitMs > 0) {
        QEventLoop wait;
        QTimer timeout;
        timeout.setSingleShot(true);
        connect(&timeout, &QTimer::timeout, &wait, &QEventLoop::quit);
        connect(this, &MqttPublisher::drained, &wait, &QEventLoop::quit);
        connect(this, &MqttPublisher::waitCut, &wait, &QEventLoop::quit);
        connect(this, &MqttPublisher::stateChanged, &wait, [&](State s) {
            if (s == State::Refused)
                wait.quit();
        });
        timeout.start(waitMs);
        // With nothing waiting, drained() has no reason to come any more and the loop would run
        // until the timeout.
        if (waiting() > 0)
            wait.exec();
    }
    // Taken before stop(), whose direct "offline" message is not part of this count.
    const bool all = waiting() == 0;
    stop();
    return all;
}

void MqttPublisher::publishReading(const recording::RecordRow& row) {
    if (!mosq_)
        return;
    ++counts_.readings;
    // The number is given before queueing, so a reading dropped later leaves a gap in `seq`: after
    // 1 and 2, a lost 3 shows as 4.
    enqueue({{readingTopic(settings_.base), readingPayload(row, ++seq_), false, true}});
}

void MqttPublisher::setStatus(const QString& word) {
    if (!mosq_ || word == status_)
        return;
    status_ = word;
    const QString topic = statusTopic(settings_.base);
    // Only the queue is searched: a status already in inflight_ has been handed over and goes out
    // before the new one.
    std::erase_if(queue_, [&](const Entry& e) { return e.message.topic == topic; });
    enqueue({{topic, word.toUtf8(), true, false}});
}

void MqttPublisher::publish(const Message& message) {
    if (mosq_)
        enqueue({message});
}

void MqttPublisher::markLate(Entry& e) {
    if (e.late || !e.message.reading)
        return;
    // The flag makes a reading count once in `queued`, however many times the connection goes
    // while it waits.
    e.late = true;
    ++counts_.queued;
}

void MqttPublisher::enqueue(Entry entry) {
    if (state_ != State::Connected)
        markLate(entry);
    // Only readings in queue_ count towards the limit, not status messages or what is in
    // inflight_. With a limit of 3 and readings 5, 6 and 7 queued, reading 8 pushes out 5.
    if (entry.message.reading && std::count_if(queue_.begin(), queue_.end(), [](const Entry& e) {
                                     return e.message.reading;
                                 }) >= settings_.queueLimit) {
        const auto oldest = std::find_if(queue_.begin(), queue_.end(),
                                         [](const Entry& e) { return e.message.reading; });
        // With a limit of 0 the branch is entered even when no reading is queued; nothing is
        // dropped then and the new one is still kept.
        if (oldest != queue_.end()) {
            queue_.erase(oldest);
            ++counts_.dropped;
        }
    }
    queue_.push_back(std::move(entry));
    flush();
}

void MqttPublisher::flush() {
    while (state_ == State::Connected && !holding_ && inflight_.size() < kWindow &&
           !queue_.empty()) {
        Entry& e = queue_.front();
        const QByteArray topic = e.message.topic.toUtf8();
        int mid = 0;
        const int rc = lib().publish(mosq_, &mid, topic.constData(), int(e.message.payload.size()),
                                     e.message.payload.constData(), 1, e.message.retain);
        if (rc == MOSQ_ERR_NO_CONN)
            return;                   // the connection went; its report is on the way
        // Taken off the queue so that it does not hold up those behind it; only a reading is
        // counted as dropped.
        if (rc != MOSQ_ERR_SUCCESS) { // a message libmosquitto will never take
            lastError_ =
                say("a message to %1 was not sent: %2").arg(e.message.topic, errorText(rc, errno));
            if (e.message.reading)
                ++counts_.dropped;
            queue_.pop_front();
            continue;
        }
        // The acknowledgement may reach the network thread before this line, but it comes here as
        // a queued call, which cannot run until flush() has returned, so onAcknowledged() finds
        // the entry.
        inflight_.insert(mid, std::move(e));
        queue_.pop_front();
    }
}

void MqttPublisher::setState(State s) {
    if (s == state_)
        return;
    // Changed before the signal, so that a slot calling state() sees the new value.
    state_ = s;
    emit stateChanged(s);
}

void MqttPublisher::onConnack(int rc) {
    if (!mosq_ || stopping_)
        return;
    if (rc == kBadUserOrPassword || rc == kNotAuthorised) {
        lastError_ = connackText(rc);
        refusal_ = Refusal::Login;
        setState(State::Refused);
        return;
    }
    // Code 3 (server unavailable), for one, may pass, so the state becomes Away and not Refused.
    if (rc != 0) {
        onAway(connackText(rc));
        return;
    }
    lastError_.clear();
    // What was handed over before goes again first (libmosquitto resends it); the status is
    // said again, as the broker may have published the last will meanwhile.
    holding_ = !inflight_.isEmpty();
    setState(State::Connected);
    const QString topic = statusTopic(settings_.base);
    // A status still queued is newer or the same and will go anyway; a second copy would add
    // nothing.
    if (std::none_of(queue_.begin(), queue_.end(),
                     [&](const Entry& e) { return e.message.topic == topic; }))
        queue_.push_back({{topic, status_.toUtf8(), true, false}});
    flush();
}

void MqttPublisher::onAway(const QString& why) {
    if (!mosq_ || stopping_ || state_ == State::Refused)
        return;
    lastError_ = why;
    for (Entry& e : queue_)
        markLate(e);
    // Messages handed over but not acknowledged have to wait for the broker as well, so their
    // readings count as late too.
    for (Entry& e : inflight_)
        markLate(e);
    setState(State::Away);
}

void MqttPublisher::onAcknowledged(int mid) {
    const auto it = inflight_.find(mid);
    // Ids not in the table are passed over, such as that of the "offline" stop() sends directly.
    if (it == inflight_.end())
        return;
    if (it->message.reading) {
        ++counts_.delivered;
        if (it->late)
            ++counts_.late;
    }
    inflight_.erase(it);
    // flush() adds nothing while holding_ is set, so an empty table means that all messages from
    // before the reconnection are acknowledged and new ones may follow.
    if (inflight_.isEmpty())
        holding_ = false;
    flush();
    if (waiting() == 0)
        emit drained();
}

// --- the network thread -------------------------------------------------------------------

void MqttPublisher::connectCallback(mosquitto*, void* self, int rc) {
    auto* p = static_cast<MqttPublisher*>(self);
    // Set here and not in onConnack(): runLoop() tests the flag on this thread, perhaps before the
    // queued call has run.
    if (rc == kBadUserOrPassword || rc == kNotAuthorised)
        p->refused_ = true;
    p->accepted_ = rc == 0;
    QMetaObject::invokeMethod(
        p, [p, rc] { p->onConnack(rc); }, Qt::QueuedConnection);
}

void MqttPublisher::publishCallback(mosquitto*, void* self, int mid) {
    auto* p = static_cast<MqttPublisher*>(self);
    QMetaObject::invokeMethod(
        p, [p, mid] { p->onAcknowledged(mid); }, Qt::QueuedConnection);
}

void MqttPublisher::logCallback(mosquitto*, void* self, int level, const char* text) {
    if (level != MOSQ_LOG_ERR || !text)
        return;
    auto* p = static_cast<MqttPublisher*>(self);
    const QByteArray line(text);
    // MOSQ_ERR_TLS does not say which check failed, so the flags are taken from the wording of the
    // log lines; other wording leaves both unset and the failure is retried.
    if (line.contains("host name verification failed"))
        p->hostCheckFailed_ = true;
    else if (line.contains("certificate verify failed"))
        p->chainCheckFailed_ = true;
}

QString MqttPublisher::certificateFailure() const {
    // The name check runs only on a chain that passed its own.
    if (hostCheckFailed_)
        return say("TLS: the certificate it showed is not for %1 (the host name check failed)")
            .arg(settings_.broker.host);
    if (chainCheckFailed_)
        return settings_.caFile.isEmpty()
                   ? say("TLS: the certificate it showed for %1 is not signed by a CA this "
                         "computer trusts, or has expired (the certificate chain check failed)")
                         .arg(settings_.broker.host)
                   : say("TLS: the certificate it showed for %1 is not signed by a CA in %2, "
                         "or has expired (the certificate chain check failed)")
                         .arg(settings_.broker.host, settings_.caFile);
    return {};
}

void MqttPublisher::runLoop() {
    const QByteArray host = settings_.broker.host.toUtf8();
    int pauseMs = kFirstRetryMs;
    bool first = true;
    while (!stopping_) {
        accepted_ = false;
        // Cleared for each attempt, so that a report from an earlier connection is not taken for
        // this one's.
        hostCheckFailed_ = false;
        chainCheckFailed_ = false;
        // reconnect() uses the host, port and keep-alive handed to the first connect().
        int rc = first ? lib().connect(mosq_, host.constData(), settings_.broker.port,
                                       settings_.keepAliveSeconds)
                       : lib().reconnect(mosq_);
        // Saved at once, since the calls that follow may change errno before errorText() reads it.
        int err = errno;
        first = false;
        while (rc == MOSQ_ERR_SUCCESS && !stopping_) {
            // Waits up to 200 ms for traffic, which bounds how long a raised stopping_ goes
            // unseen.
            rc = lib().loop(mosq_, 200, 1);
            err = errno;
        }
        if (stopping_)
            break;
        if (refused_) // reported by the connect callback; no use trying again
            return;
        // A certificate that fails its checks fails them again: a refusal, as a wrong password.
        if (const QString failure = certificateFailure();
            rc == MOSQ_ERR_TLS && !failure.isEmpty()) {
            refused_ = true;
            QMetaObject::invokeMethod(
                this,
                [this, failure] {
                    // The call may run after stop(); without this test it would turn a stopped
                    // publisher to Refused.
                    if (!mosq_ || stopping_)
                        return;
                    lastError_ = failure;
                    refusal_ = Refusal::Certificate;
                    setState(State::Refused);
                },
                Qt::QueuedConnection);
            return;
        }
        if (accepted_) // the connection had been made: the pause starts short again
            pauseMs = kFirstRetryMs;
        // A connection that failed or went.
        const QString why = say("%1, trying again in %2 s")
                                .arg(errorText(rc, err))
                                .arg(double(pauseMs) / 1000.0, 0, 'g', 2);
        QMetaObject::invokeMethod(
            this, [this, why] { onAway(why); }, Qt::QueuedConnection);
        std::unique_lock lock(sleepMutex_);
        // stop() ends this wait early. The predicate also sends a chance wake-up back to waiting.
        wake_.wait_for(lock, std::chrono::milliseconds(pauseMs),
                       [this] { return bool(stopping_); });
        // Failures in a row wait 500, 1000, 2000, 4000, 8000 and 16000 ms; 32000 is then cut to
        // 16000 each time.
        pauseMs = std::min(pauseMs * 2, kLongestRetryMs);
    }
    // Lets the DISCONNECT go out, so that the broker keeps the last will to itself (a broker
    // that never accepted the connection has no session to end: no wait for it).
    for (int i = 0; accepted_ && i < 10 && lib().loop(mosq_, 50, 1) == MOSQ_ERR_SUCCESS; ++i) {
    }
}

} // namespace phcom::publish
