#pragma once

#include "publish/mqttpublisher.h"

#include <QDialog>
#include <QObject>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace phcom {

class frmMain;

// What the publishing dialog remembers between sessions (phcom.ini, group mqtt). The
// password is not kept: it is typed for the session, or comes from PHCOM_MQTT_PASSWORD.
struct MqttSettings {
    QString url = QStringLiteral("mqtt://127.0.0.1:1883");
    QString caFile;
    QString user;
    QString tag; // empty: the port (COMn)
    bool discovery = false;
};
MqttSettings loadMqttSettings();
void saveMqttSettings(const MqttSettings& s);

// The session's judged measurement reads published to an MQTT broker, as phcom-cli poll --mqtt
// does: the same topics and payloads (the session hands the publisher each row, settled flags
// included), the status following the sensor and the link. Its state shows in the footer row
// (lblMqtt, hidden while nothing is published). A child of the window named "mqttPublishing".
class MqttPublishing : public QObject {
    Q_OBJECT
  public:
    explicit MqttPublishing(frmMain& window);
    ~MqttPublishing() override;

    // Starts publishing under phcom/<tag or COMn>/<the session's station address>; false
    // with the reason in *error.
    bool start(const MqttSettings& settings, const QString& password, QString* error);
    // Publishes the counts as the summary and the status offline, waits up to `waitMs` for
    // the broker to take them, and disconnects.
    void stop(int waitMs = 2000);
    bool active() const { return publisher_.state() != publish::MqttPublisher::State::Off; }
    publish::MqttPublisher& publisher() { return publisher_; }
    // The state in a few words, as the footer and the dialog show it.
    QString stateText() const;
    QString baseTopic() const { return publisher_.settings().base; }
    // The topic base start() would use with `tag` now: phcom/<tag or COMn>/<station address>.
    QString baseFor(const QString& tag) const;

  signals:
    void changed();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void refresh();
    QString tagFor(const QString& tag) const;

    frmMain& window_;
    publish::MqttPublisher publisher_;
    QLabel* footer_;
};

// The dialog behind "发布到 MQTT..." (named "frmMqtt"): the broker, CA file, user, password,
// topic name and Home Assistant discovery, start and stop, and the state with its counts.
class MqttDialog : public QDialog {
    Q_OBJECT
  public:
    MqttDialog(MqttPublishing& publishing, QWidget* parent);

  private:
    void startClicked();
    void refresh();
    MqttSettings fields() const;

    MqttPublishing& publishing_;
    QLineEdit* url_;
    QLineEdit* ca_;
    QLineEdit* user_;
    QLineEdit* password_;
    QLineEdit* tag_;
    QCheckBox* discovery_;
    QLabel* topic_;
    QLabel* state_;
    QLabel* counts_;
    QPushButton* start_;
    QPushButton* stop_;
};

// Adds "发布到 MQTT..." to the window's tools menu and the state to its footer row.
void installMqtt(frmMain& window);

} // namespace phcom
