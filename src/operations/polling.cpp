#include "operations/polling.h"

#include "form/controls.h"
#include "modbus/wiretime.h"
#include "operations/require.h"
#include "sensor/numeric.h"

#include <QCoreApplication>
#include <cmath>

namespace phcom {

using namespace numeric;

Polling::Polling(FormState& state, FormView& view, Measurement& measurement, Cycle& cycle,
                 QObject* parent)
    : QObject(parent), st_(state), view_(view), measurement_(measurement), cycle_(cycle) {
    timer_.setObjectName(ctl::Timer2);
    timer_.setTimerType(Qt::PreciseTimer);
    // Each tick is handled from the event queue, not inside the timer's own activation: a
    // message box a poll opens (the port found closed) runs its own event loop, and a timer
    // whose activation is still under way does not fire in it. So the ticks go on under the
    // box, and polling resumes there once the port is back.
    connect(&timer_, &QTimer::timeout, this, &Polling::Timer2_Timer, Qt::QueuedConnection);
}

void Polling::cmdOneM_Click() {
    view_.showMeasurementPanel();
    view_.setText(ctl::lblCounter, QStringLiteral("1"));
    st_.RecCount = 1;
    view_.setText(ctl::lblErrCounter, QStringLiteral("1"));
    cycle_.resetStats();

    const auto interval = requireNumber(view_, ctl::txtTimerSet, msg::timerFormat());
    if (!interval)
        return;
    const double whole = intPart(*interval);
    if (whole > 60000 || whole < 50) {
        view_.messageBox(msg::timerRange());
        return;
    }
    timer_.start(int(roundHalfEven(*interval)));
    if (PacedView* pace = cycle_.pace())
        pace->setPaced(timer_.interval() < PacedView::kPaintMs);
}

void Polling::Timer2_Timer() {
    PacedView* pace = cycle_.pace();
    {
        const PacedView::Batch batch(pace, true);
        tick();
    }
    // A tick that wrote no request (the link is down, the fields are wrong) is judged by
    // nothing and is no reading: what it changed is painted as it comes.
    if (pace && !cycle_.awaiting())
        pace->flush();
}

void Polling::tick() {
    // Polling goes on while a message box is open, a box a poll opened itself included (the
    // ticks come on inside it): once the port is back (CommOK) the polls resume under it. No
    // box is put over another one: a poll whose fields would open one waits instead, and a
    // poll that finds the port closed opens none while one is open.
    if (view_.messageBoxOpen() && measurement_.fieldFault())
        return;
    if (cycle_.awaiting()) {
        holdTick();
        return;
    }

    if (!isNumeric(view_.text(ctl::txtDataLength)))
        view_.setText(ctl::txtDataLength, QStringLiteral("1"));

    double polls = value(view_.text(ctl::lblCounter)).value_or(0);
    if (polls > 65535) {
        polls = 0;
        view_.setText(ctl::lblCounter, QStringLiteral("0"));
    }
    if (!st_.CommOK)
        return;
    view_.setText(ctl::lblCounter, QString::number(qint64(polls) + 1));
    cycle_.markPoll(true);
    measurement_.comDoOnce_Click();
    cycle_.markPoll(false);
}

void Polling::holdTick() {
    ++cycle_.stats().held;
    // The shortest interval that works: the request on the wire and the slowest reply seen
    // (or, before any, the time a reply may take), to the next 10 ms.
    const double wireMs = double(modbus::wireTime(8, cycle_.baud()).count()) / 1e6;
    const double replyMs =
        cycle_.stats().maxMs() > 0 ? cycle_.stats().maxMs() : double(cycle_.replyTimeout().count());
    const int shortest = int(std::ceil((wireMs + replyMs) / 10.0)) * 10;
    cycle_.showState(
        [shortest] {
            return QCoreApplication::translate(
                       "Status", "定时时长短于线路所需，等待应答时跳过本次查询；最短约 %1 ms")
                .arg(shortest);
        },
        Tone::Bad);
}

void Polling::cmdStopOnce_Click() {
    view_.showMeasurementPanel();
    timer_.stop();
    if (PacedView* pace = cycle_.pace())
        pace->setPaced(false);
}

} // namespace phcom
