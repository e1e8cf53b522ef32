#pragma once

#include "publish/mqttpublisher.h"
#include "recording/csvrecord.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QMap>
#include <functional>
#include <map>
#include <memory>

namespace phcom::cli {

class Context;

// poll --mqtt: every judged reading of the poll, the sensor's status and the summary
// published to the broker the options name. Each address polled is a sensor of its own
// there: its own connection (so its own last will), topics, status, discovery and summary.
class MqttHook {
  public:
    // The user and password, where no option gives them.
    static constexpr const char* kUserVariable = "PHCOM_MQTT_USER";
    static constexpr const char* kPasswordVariable = "PHCOM_MQTT_PASSWORD";
    // How long start() waits for the broker's first answer, and finish() for it to take what
    // is queued (after Ctrl-C only kInterruptedDrainMs).
    static constexpr int kConnectWaitMs = 3000;
    static constexpr int kDrainWaitMs = 5000;
    static constexpr int kInterruptedDrainMs = 300;
    // A password file longer than this is no password file.
    static constexpr qint64 kMaxPasswordFile = 4096;

    MqttHook();
    ~MqttHook();

    // Connects as the options of `cx` say for the sensors at `addresses` on cx.port, waiting
    // up to kConnectWaitMs for the broker's answer (Ctrl-C ends the wait). Returns kDone,
    // also when the broker cannot be reached (said on stderr: the readings wait for it), or
    // the exit code after cx.fail(): kUsage for a bad address, CA or password file,
    // kPortError when the broker refuses the login or fails the TLS checks. `refused` is
    // called when it refuses later, after cx.fail(). From then on stderr tells when the
    // broker goes away (the readings queue) and when it is back.
    int start(Context& cx, const QList<int>& addresses, std::function<void()> refused);
    bool active() const { return !stations_.empty(); }

    // A line of the poll's record (its settled flags the session's), to its address's topics.
    void reading(const recording::RecordRow& row);
    void lineLost();

    // Publishes each address's summary (with the publishing's counts added) and ends.
    // Returns the counts of each address as a JSON object, and a line for each in *text.
    QMap<int, QJsonObject> finish(const QMap<int, QJsonObject>& summaries, QStringList* text);
    // Readings published, and delivered, over all addresses (after finish()).
    qint64 readings() const { return readings_; }
    qint64 delivered() const { return delivered_; }

  private:
    struct Station {
        std::unique_ptr<publish::MqttPublisher> publisher;
    };
    QString refusal(const publish::MqttPublisher& p) const;
    QString brokerText() const;
    void watch(Context& cx);

    std::map<int, Station> stations_;
    QString user_;
    bool interrupted_ = false;
    bool away_ = false; // said on stderr that the broker is away
    QElapsedTimer awayFor_;
    qint64 readings_ = 0;
    qint64 delivered_ = 0;
};

} // namespace phcom::cli
