#pragma once

#include "cli/options.h"
#include "publish/mqttpublisher.h"
#include "publish/settledflags.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QTextStream>
#include <functional>

namespace phcom::cli {

// poll --mqtt: every judged reading of the poll, the sensor's status and the summary
// published to the broker the options name.
class MqttHook {
  public:
    // The user and password, where no option gives them.
    static constexpr const char* kUserVariable = "PHCOM_MQTT_USER";
    static constexpr const char* kPasswordVariable = "PHCOM_MQTT_PASSWORD";
    // How long start() waits for the broker's first answer, and finish() for it to take what
    // is queued.
    static constexpr int kConnectWaitMs = 3000;
    static constexpr int kDrainWaitMs = 5000;

    // Connects as `o` says for the sensor at `port` (o.address), waiting up to kConnectWaitMs
    // for the broker's answer. Returns kDone, also when the broker cannot be reached (said on
    // `err`: the readings wait for it), or the exit code after one line on `err`: kUsage for
    // a bad address or CA file, kPortError when the broker refuses the user or password.
    // `refused` is called when the broker refuses later, after one line on `err`.
    int start(const Options& o, const QString& port, QTextStream& err,
              std::function<void()> refused);
    bool active() const { return publisher_.state() != publish::MqttPublisher::State::Off; }

    void reading(recording::RecordRow row);
    void lineLost();

    // Publishes the summary (the poll's, with the publishing's counts added) and ends;
    // returns the counts as a JSON object for the summary, and a line for a person in *text.
    QJsonObject finish(const QJsonObject& summary, QString* text);

  private:
    QString refusal() const;

    publish::MqttPublisher publisher_;
    publish::SettledTracker settled_;
    QElapsedTimer clock_;
    QString user_;
};

} // namespace phcom::cli
