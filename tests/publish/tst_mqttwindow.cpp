// The window's "发布到 MQTT..." against a real broker: the judged readings of cyclic polling
// arrive, the footer shows the state, the settings are remembered, and the status says
// offline when publishing stops or the window goes.

#include "form/controls.h"
#include "rigs/rategate.h"
#include "tests/publish/broker.h"
#include "tests/support/procstatus.h"
#include "tests/support/settingsdir.h"
#include "ui/frmmain.h"
#include "ui/language.h"
#include "ui/mqttpublishing.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <memory>

using namespace phcom;

class TstMqttWindow : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() {
        // The expected texts below, such as the footer's, are the Chinese ones, so the language is
        // fixed before a window exists.
        QVERIFY(language::apply(language::Chinese));
        // On Linux, Qt takes the user's configuration folder from this variable. It is set before
        // the test function runs, so that settings kept there land in the temporary folder.
        qputenv("XDG_CONFIG_HOME", config_.path().toLocal8Bit());
    }

    void publishesWhatThePollJudges() {
        REQUIRE_BROKER();
        test::Broker broker;
        QVERIFY2(broker.problem().isEmpty(), qPrintable(broker.problem()));
        // Subscribed before the window exists, so no early status or reading can be missed.
        test::Subscriber sub(broker, {"phcom/#"});
        QVERIFY(sub.subscribed());
        test::SettingsDirGuard settings;
        QVERIFY(settings.writeCommSet("1,19200\r\n"));
        test::RateGate gate(test::frozenSensor(19200, 1));
        QVERIFY(gate.ok());

        auto window = std::make_unique<frmMain>();
        window->load();
        // The client library and its TLS libraries are loaded when publishing starts.
        QVERIFY(!test::mapped("libmosquitto"));
        QDialog* dialog = openDialog(*window);
        QVERIFY(dialog);
        dialog->findChild<QLineEdit*>("txtMqttUrl")->setText(broker.url());
        dialog->findChild<QLineEdit*>("txtMqttTag")->setText("bench 3");
        dialog->findChild<QCheckBox*>("chkMqttDiscovery")->setChecked(true);
        dialog->findChild<QPushButton*>("cmdMqttStart")->click();
        auto* footer = window->findChild<QLabel*>("lblMqtt");
        QVERIFY(footer);
        // Connecting needs the event loop; the QTRY macro runs it while it checks the label again,
        // for at most ten seconds.
        QTRY_COMPARE_WITH_TIMEOUT(footer->text(), QStringLiteral("MQTT 已连接"), 10000);
        QVERIFY(!footer->isHidden());
        QVERIFY(test::mapped("libmosquitto"));

        window->setText(ctl::txtTimerSet, QStringLiteral("50"));
        window->logic().polling().cmdOneM_Click();
        // The blank in the tag "bench 3" becomes an underscore in the topic, and the last level is
        // the address, 1, that the readings carry.
        const QString base = QStringLiteral("phcom/bench_3/1");
        QVERIFY(sub.waitFor(base + "/reading", 5));
        window->logic().polling().cmdStopOnce_Click();
        // The wait for five readings above matters here: over an empty list this loop would pass
        // without checking anything.
        for (const test::Arrival& a : sub.on(base + "/reading")) {
            const QJsonObject o = QJsonDocument::fromJson(a.payload).object();
            QCOMPARE(o["verdict"].toString(), QStringLiteral("ok"));
            QCOMPARE(o["ph"].toDouble(), 7.0);
            QCOMPARE(o["port"].toString(), QStringLiteral("COM1"));
            QCOMPARE(o["address"].toInt(), 1);
        }
        QCOMPARE(sub.on(base + "/status").last().payload, QByteArray("online"));

        dialog->findChild<QPushButton*>("cmdMqttStop")->click();
        QVERIFY(sub.waitFor(base + "/summary", 1));
        QTRY_COMPARE_WITH_TIMEOUT(sub.on(base + "/status").last().payload, QByteArray("offline"),
                                  10000);
        QVERIFY(footer->isHidden());

        // Remembered for the next session, the password not.
        const MqttSettings saved = loadMqttSettings();
        QCOMPARE(saved.url, broker.url());
        QCOMPARE(saved.tag, QStringLiteral("bench 3"));
        QVERIFY(saved.discovery);
        // openDialog() searches the window's children, so the old dialog has to go first;
        // otherwise the URL found could be the text typed above instead of the remembered one.
        delete dialog;
        dialog = openDialog(*window);
        QCOMPARE(dialog->findChild<QLineEdit*>("txtMqttUrl")->text(), broker.url());

        // The window closing under publishing says offline as well.
        dialog->findChild<QPushButton*>("cmdMqttStart")->click();
        // The last status is still "offline" from the stop above. Without waiting for "online"
        // first, the final check would be met by that old message.
        QTRY_COMPARE_WITH_TIMEOUT(sub.on(base + "/status").last().payload, QByteArray("online"),
                                  10000);
        // Destroys the dialog and the footer along with the window, so neither pointer may be used
        // after this.
        window.reset();
        QTRY_COMPARE_WITH_TIMEOUT(sub.on(base + "/status").last().payload, QByteArray("offline"),
                                  10000);
    }

  private:
    // Relies on trigger() returning with the dialog left open, since the search comes afterwards.
    // Gives null if there is no such action or dialog.
    static QDialog* openDialog(frmMain& window) {
        for (QAction* a : window.toolsMenu()->actions())
            if (a->objectName() == QLatin1String("actMqtt"))
                a->trigger();
        return window.findChild<QDialog*>("frmMqtt");
    }

    QTemporaryDir config_;
};

QTEST_MAIN(TstMqttWindow)
#include "tst_mqttwindow.moc"
