#pragma once

#include "publish/brokerurl.h"
#include "publish/messages.h"

#include <QHash>
#include <QObject>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

struct mosquitto;

namespace phcom::publish {

// Readings kept while the broker is away, by default: a night at one reading every 3 s, or
// close to a minute of `poll --fast`; a few MB.
inline constexpr qsizetype kDefaultQueueLimit = 10000;

struct PublisherSettings {
    BrokerUrl broker;
    QString caFile; // mqtts: the CA certificates to trust; empty: the system's
    QString user;   // empty: none
    QString password;
    QString base;     // the topic base (topicBase())
    QString clientId; // empty: phcom-<host>-<process id>
    qsizetype queueLimit = kDefaultQueueLimit;
    int keepAliveSeconds = 30;
};

// Publishes readings and the sensor's status to an MQTT broker through libmosquitto, with
// QoS 1, in the order they were given, and keeps them while the broker is away.
//
// libmosquitto's network loop (connecting, reading, writing, keep-alive) runs in a thread of
// this object's own, so that neither a slow name lookup nor a TLS handshake nor a blocking
// connect ever holds up the caller's event loop (the window's, or phcom-cli's poll). Its
// events come back to this object's thread as queued calls; the queue and the counts live
// there only. When the connection fails or goes, the thread tries again after 0.5 s, then
// doubles the pause up to 16 s; a broker that refuses the user or password is not tried again.
//
// Messages wait in a queue of `queueLimit` readings (status and discovery messages besides).
// While the broker is there, up to kWindow of them are handed to libmosquitto at a time; the
// next go as the broker acknowledges. When the connection goes, the ones handed over stay
// with libmosquitto, which sends them again (flagged as duplicates) as soon as it is back, and
// nothing new is handed over until the broker has acknowledged them: the broker gets the
// readings in order, and a reading arrives twice at most when its acknowledgement was lost
// (what QoS 1 allows). A full queue drops its oldest reading, and counts it.
class MqttPublisher : public QObject {
    Q_OBJECT
  public:
    static constexpr int kWindow = 20;
    static constexpr int kFirstRetryMs = 500;
    static constexpr int kLongestRetryMs = 16000;

    enum class State {
        Off,        // not started, or stopped
        Connecting, // the first connection is being made
        Connected,
        Away,    // the connection failed or went; trying again (lastError() says why)
        Refused, // the broker refused the user or password, or failed the TLS checks: given up
    };
    // Why the broker was given up (State::Refused).
    enum class Refusal {
        None,
        Login,       // the user or password (or a login without them)
        Certificate, // its certificate: not for the host named, or not signed by a CA trusted
    };

    // Readings given, acknowledged by the broker, queued because the broker was away, sent
    // late (acknowledged after such a wait), dropped from a full queue.
    struct Counts {
        qint64 readings = 0;
        qint64 delivered = 0;
        qint64 queued = 0;
        qint64 late = 0;
        qint64 dropped = 0;
        // Given but neither acknowledged nor dropped (yet).
        qint64 unsent() const { return readings - delivered - dropped; }
    };

    explicit MqttPublisher(QObject* parent = nullptr);
    // Stops at once (stop()).
    ~MqttPublisher() override;

    // Starts connecting to the broker in the background, with a last will of "offline" on the
    // status topic, and queues the status "online". False, with the reason in *error, when
    // the settings cannot be used (the CA file cannot be read) or one is running.
    bool start(const PublisherSettings& settings, QString* error);

    // Queues `row` for the reading topic as readingPayload() with the next number.
    void publishReading(const recording::RecordRow& row);
    // Queues the status word (retained) when it differs from the last one; an older status not
    // yet sent is replaced. Sent again after every reconnection.
    void setStatus(const QString& word);
    // Queues any other message (discovery, a summary).
    void publish(const Message& message);

    // The end of a run: queues `summary` (retained) on the summary topic and the status
    // "offline", waits on the event loop up to `waitMs` for the broker to acknowledge all
    // that is queued, then disconnects. True when nothing was left unsent.
    bool finish(const QByteArray& summary, int waitMs);
    // finish() in two steps, for several publishers that end side by side: the summary and
    // "offline" queued; then the wait (up to `waitMs`) and the disconnection.
    void queueFinal(const QByteArray& summary);
    bool waitAndStop(int waitMs);
    // Ends the wait of finish() now (a user who will not wait), from a slot run meanwhile.
    void cutWait() { emit waitCut(); }
    // Disconnects at once, saying the status "offline" first when connected; what is queued
    // stays unsent.
    void stop();

    State state() const { return state_; }
    // Why the broker is away or refused (as libmosquitto or the broker says it).
    QString lastError() const { return lastError_; }
    Refusal refusal() const { return refusal_; }
    Counts counts() const { return counts_; }
    // Messages waiting, and handed over but not yet acknowledged.
    qsizetype waiting() const { return qsizetype(queue_.size()) + inflight_.size(); }
    const PublisherSettings& settings() const { return settings_; }

  signals:
    void stateChanged(MqttPublisher::State state);
    // Everything queued was acknowledged.
    void drained();
    // cutWait() was called.
    void waitCut();

  private:
    struct Entry {
        Message message;
        bool late = false; // waited for the broker
    };

    void enqueue(Entry entry);
    void flush();
    void markLate(Entry& e);
    void setState(State s);
    // On this object's thread: the broker answered a connection (0: accepted); the
    // connection failed or went (why); a message was acknowledged.
    void onConnack(int rc);
    void onAway(const QString& why);
    void onAcknowledged(int mid);

    // The network thread.
    void runLoop();
    static void connectCallback(mosquitto*, void* self, int rc);
    static void publishCallback(mosquitto*, void* self, int mid);
    static void logCallback(mosquitto*, void* self, int level, const char* text);
    // On the network thread: the TLS checks a connection failed, named; empty for none.
    QString certificateFailure() const;

    PublisherSettings settings_;
    mosquitto* mosq_ = nullptr;
    std::thread loop_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> refused_{false};
    std::atomic<bool> accepted_{false}; // the last connection was accepted
    // What libmosquitto said of the last connection's TLS checks (network thread).
    std::atomic<bool> hostCheckFailed_{false};
    std::atomic<bool> chainCheckFailed_{false};
    std::mutex sleepMutex_;
    std::condition_variable wake_;

    State state_ = State::Off;
    QString lastError_;
    Refusal refusal_ = Refusal::None;
    std::deque<Entry> queue_;
    QHash<int, Entry> inflight_; // by libmosquitto's message id
    // After a reconnection, until the messages handed over before it are acknowledged.
    bool holding_ = false;
    QString status_;
    qint64 seq_ = 0;
    Counts counts_;
};

// The reason a broker gives for refusing a connection (the CONNACK code), as libmosquitto
// words it.
QString connackText(int rc);

} // namespace phcom::publish
