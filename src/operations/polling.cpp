#include "polling.h"

#include "numeric.h"

namespace phcom {

using namespace numeric;

Polling::Polling(FormState& state, FormView& view, Measurement& measurement, QObject* parent)
    : QObject(parent), st_(state), view_(view), measurement_(measurement) {
    timer_.setObjectName(QStringLiteral("Timer2"));
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &Polling::Timer2_Timer);
}

void Polling::cmdOneM_Click() {
    view_.showMeasurementPanel();
    view_.setText(QStringLiteral("lblCounter"), QStringLiteral("1"));
    st_.RecCount = 1;
    view_.setText(QStringLiteral("lblErrCounter"), QStringLiteral("1"));

    const auto interval = value(view_.text(QStringLiteral("txtTimerSet")));
    if (!interval) {
        view_.messageBox(
            QStringLiteral("你输入的定时时长格式有误，应该为数字，值范围为100-60000!"));
        return;
    }
    const double whole = intPart(*interval);
    if (whole > 60000 || whole < 50) {
        view_.messageBox(QStringLiteral("你输入的定时时长格式有误，应该为数字，值范围为50-60000!"));
        return;
    }
    timer_.start(int(roundHalfEven(*interval)));
}

void Polling::Timer2_Timer() {
    // A poll that opened a message box does not pile up further ones: ticks that fall
    // while a box is on screen are held back, and polling goes on once it is closed.
    if (view_.messageBoxOpen())
        return;

    if (!isNumeric(view_.text(QStringLiteral("txtDataLength"))))
        view_.setText(QStringLiteral("txtDataLength"), QStringLiteral("1"));

    double polls = value(view_.text(QStringLiteral("lblCounter"))).value_or(0);
    if (polls > 65535) {
        polls = 0;
        view_.setText(QStringLiteral("lblCounter"), QStringLiteral("0"));
    }
    if (!st_.CommOK)
        return;
    view_.setText(QStringLiteral("lblCounter"), QString::number(qint64(polls) + 1));
    measurement_.comDoOnce_Click();
}

void Polling::cmdStopOnce_Click() {
    view_.showMeasurementPanel();
    timer_.stop();
}

} // namespace phcom
