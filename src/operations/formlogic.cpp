#include "formlogic.h"

namespace phcom {

FormLogic::FormLogic(FormState& state, FormView& view, MSComm& comm, QObject* parent)
    : QObject(parent), cycle_(state, view, comm), ports_(state, view, comm),
      measurement_(state, view, cycle_), polling_(state, view, measurement_),
      parameters_(state, view, cycle_), address_(state, view, cycle_) {
    // Each reply goes to the decoder of the kind of request that is pending.
    cycle_.setDecoder(Cycle::Measurement, [this](const QByteArray& r) { measurement_.decode(r); });
    cycle_.setDecoder(Cycle::ParamRead, [this](const QByteArray& r) { parameters_.decode(r); });
    cycle_.setDecoder(Cycle::Address, [this](const QByteArray& r) { address_.decode(r); });
}

} // namespace phcom
