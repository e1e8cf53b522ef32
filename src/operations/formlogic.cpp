#include "operations/formlogic.h"

namespace phcom {

FormLogic::FormLogic(FormState& state, FormView& view, MSComm& comm, QObject* parent)
    : QObject(parent), view_(view), cycle_(state, view_, comm), ports_(state, view_, comm),
      measurement_(state, view_, cycle_), polling_(state, view_, measurement_, cycle_),
      parameters_(state, view_, cycle_), address_(state, view_, cycle_) {
    cycle_.setPace(&view_);
    // Each reply goes to the decoder of the kind of request that is pending.
    cycle_.setDecoder(Cycle::Measurement, [this](const QByteArray& r) { measurement_.decode(r); });
    cycle_.setDecoder(Cycle::ParamRead, [this](const QByteArray& r) { parameters_.decode(r); });
    // Beside the decoding: what the judgement of each request means for the boxes.
    connect(&cycle_, &Cycle::judged, this, [this](const Exchange& e) {
        measurement_.judged(e);
        parameters_.judged(e);
        address_.judged(e);
    });
    connect(&comm.link(), &client::SensorClient::linkChanged, this,
            [this](const client::LinkStatus& s) {
                if (s.state == client::LinkState::Gone ||
                    s.state == client::LinkState::NotAnswering)
                    measurement_.linkDown();
            });
    // The port came back by itself: armed as after any open, and cyclic reading (its timer
    // still running) goes on.
    connect(&comm.link(), &client::SensorClient::reopened, this, [this, &state] {
        ports_.OpenOnComm();
        state.CommOK = true;
    });
}

} // namespace phcom
