#include "operations/formlogic.h"

#include "form/controls.h"
#include "phcom/version.h"
#include "sensor/calibration.h"

namespace phcom {

FormLogic::FormLogic(FormState& state, FormView& view, MSComm& comm, QObject* parent)
    : QObject(parent), st_(state), comm_(comm),
      session_(comm.link(), QStringLiteral(PHCOM_VERSION)), view_(view),
      cycle_(state, view_, comm, session_), ports_(state, view_, comm),
      measurement_(state, view_, cycle_), polling_(state, view_, measurement_, cycle_),
      parameters_(state, view_, cycle_), address_(state, view_, cycle_) {
    cycle_.setPace(&view_);
    // A calibration row's reply goes to its decoder when it reaches the threshold. A
    // measurement read's reply is shown once it is judged; bytes that come with none waiting
    // are shown as they come.
    cycle_.setDecoder(Cycle::ParamRead, [this](const QByteArray& r) { parameters_.decode(r); });
    cycle_.setDecoder(Cycle::Measurement, [this](const QByteArray& r) {
        if (!cycle_.awaiting())
            measurement_.stray(r);
    });
    // What the judgement of each request means for the boxes.
    connect(&cycle_, &Cycle::judged, this, [this](const session::Event& e) {
        measurement_.judged(e);
        parameters_.judged(e);
        address_.judged(e);
    });
    connect(&session_, &session::Session::judged, this, &FormLogic::follow);
    connect(&session_, &session::Session::deviceChanged, this, &FormLogic::deviceChanged);
    connect(&comm.link(), &client::SensorClient::linkChanged, this,
            [this](const client::LinkStatus& s) {
                if (s.state == client::LinkState::Gone ||
                    s.state == client::LinkState::NotAnswering)
                    measurement_.stale();
                // The session is on the line the window has opened.
                if (s.state == client::LinkState::Open)
                    session_.setTarget(comm_.network().isEmpty()
                                           ? QStringLiteral("COM%1").arg(comm_.CommPort())
                                           : comm_.network(),
                                       comm_.network().isEmpty() ? comm_.baudRate() : 0);
            });
    // The port came back by itself: armed as after any open, and cyclic reading (its timer
    // still running) goes on.
    connect(&comm.link(), &client::SensorClient::reopened, this, [this, &state] {
        ports_.OpenOnComm();
        state.CommOK = true;
    });
}

void FormLogic::follow(const session::Event& event) {
    const client::Result& r = event.result;
    if (r.owner == &comm_ || !r.usable())
        return;
    switch (r.operation) {
    case client::Operation::ReadParameter:
    case client::Operation::WriteParameter:
        if (const auto reg = client::parameterRegister(r))
            if (const auto text = calibration::displayText(r.row, *reg))
                view_.setText(ctl::txtsetValue(r.row), *text);
        break;
    case client::Operation::ChangeAddress:
        if (const auto address = client::reportedAddress(r))
            view_.setText(ctl::txtStationID, QString::number(*address));
        break;
    default:
        break;
    }
}

void FormLogic::deviceChanged(const session::Device&, const session::Device& before) {
    if (!before.known())
        return; // the first sensor of the window's life: nothing shown was another's
    measurement_.stale();
    if (!cycle_.awaiting())
        view_.bringToFront(Lamp::Red);
}

} // namespace phcom
