#pragma once

// The operator's bench for the end-to-end tests: comm.set in a temporary directory, a
// temporary PHCOM_PORTS directory in which the virtual sensor keeps COM4, and the window
// started from comm.set. The operator's actions go through QTest (clicks, typing, the port
// list's popup); message boxes are recorded instead of being shown.

#include "form/controls.h"
#include "rigs/portsdir.h"
#include "sim/virtualsensor.h"
#include "tests/support/settingsdir.h"
#include "tests/support/simtestutil.h"
#include "ui/frmmain.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>
#include <memory>

namespace phcom::e2e {

using sim::Bytes;

constexpr std::chrono::milliseconds kSensorWait(5000);

using simtest::frameOf;
using simtest::hexOf;

// The echo line in txtCommand: each byte followed by one blank.
inline QString echoOf(const Bytes& frame) {
    return hexOf(frame) + QLatin1Char(' ');
}

// The reply dump in txtState: each byte preceded by one blank.
inline QString dumpOf(const Bytes& bytes) {
    return bytes.empty() ? QString() : QLatin1Char(' ') + hexOf(bytes);
}

inline Bytes prefix(const Bytes& bytes, std::size_t n) {
    return Bytes(bytes.begin(), bytes.begin() + std::ptrdiff_t(std::min(n, bytes.size())));
}

// The sensor as the tests want it: address 1, paced at 19200 baud, the model frozen.
inline sim::SensorOptions sensorOptions() {
    sim::SensorOptions o;
    o.address = 1;
    o.baud = 19200;
    o.pacing = true;
    o.turnaroundMs = 2;
    o.frozen = true;
    o.solutionPh = 7.0;
    return o;
}

struct Message {
    QString text;
    QString title;
    MsgIcon icon;
};

class Bench {
  public:
    static constexpr int kPort = 4;

    // A null `commSet` starts without one, as a first start does.
    explicit Bench(sim::SensorOptions options = sensorOptions(),
                   const QByteArray& commSet = "4,19200\r\n") {
        if (!commSet.isNull())
            settings_.writeCommSet(commSet);
        options.linkPath = ports.entry(kPort).toStdString();
        sensor = std::make_unique<sim::VirtualSensor>(options);
    }
    ~Bench() {
        window.reset();
        sensor->stop();
    }
    Bench(const Bench&) = delete;
    Bench& operator=(const Bench&) = delete;

    // Starts the sensor, then the window (start-up reads comm.set and opens COM4).
    bool start() {
        if (!sensor->start())
            return false;
        window = std::make_unique<frmMain>();
        window->setMessageSink([this](const QString& text, const QString& title, MsgIcon icon) {
            messages << Message{text, title, icon};
        });
        window->load();
        window->show();
        return QTest::qWaitForWindowExposed(window.get());
    }

    template <class T> T* find(const QString& name) const { return window->findChild<T*>(name); }
    QString text(const QString& name) const { return window->text(name); }
    FormState& state() { return window->state(); }
    MSComm& comm() { return window->comm(); }

    // A click on the button.
    bool click(const QString& name) {
        auto* button = find<QPushButton>(name);
        if (!button || !button->isVisible())
            return false;
        QTest::mouseClick(button, Qt::LeftButton);
        return true;
    }

    // Selects all the box holds and types the text over it.
    bool type(const QString& name, const QString& text) {
        auto* edit = find<QLineEdit>(name);
        if (!edit)
            return false;
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        if (text.isEmpty())
            QTest::keyClick(edit, Qt::Key_Delete);
        else
            QTest::keyClicks(edit, text);
        return edit->text() == text;
    }

    // Opens the port list and clicks "COMn" in it.
    bool choosePort(int n) {
        auto* combo = find<QComboBox>(ctl::Combo1);
        if (!combo)
            return false;
        const int index = combo->findText(QStringLiteral("COM%1").arg(n));
        if (index < 0)
            return false;
        QSignalSpy activated(combo, &QComboBox::activated);
        combo->showPopup();
        QAbstractItemView* view = combo->view();
        if (!view->isVisible())
            return false;
        const QModelIndex item = view->model()->index(index, combo->modelColumn());
        view->scrollTo(item);
        const QPoint at = view->visualRect(item).center();
        // The press makes the item current; the release chooses it.
        QTest::mouseMove(view->viewport(), at);
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, at);
        return activated.count() == 1 && combo->currentIndex() == index;
    }

    // Frames the sensor has handled so far.
    std::uint64_t handled() const { return sensor->counters().requests; }
    // The latest exchange in the sensor's log.
    sim::Exchange lastExchange() const {
        const std::vector<sim::Exchange> log = sensor->log();
        return log.empty() ? sim::Exchange{} : log.back();
    }

    // Delivers what the event loop holds posted, so that an event the serial control has
    // scheduled for bytes it already read is handled before a test looks.
    static void settle() {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::sendPostedEvents();
    }

    QStringList messageTexts() const {
        QStringList out;
        for (const Message& m : messages)
            out << m.text;
        return out;
    }

    test::PortsDir ports;
    std::unique_ptr<sim::VirtualSensor> sensor;
    std::unique_ptr<frmMain> window;
    QList<Message> messages;

  private:
    test::SettingsDirGuard settings_;
};

} // namespace phcom::e2e
