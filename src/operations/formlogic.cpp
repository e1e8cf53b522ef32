#include "formlogic.h"

#include "address.h"
#include "measurement.h"
#include "parameters.h"
#include "polling.h"
#include "startup.h"

namespace phcom {

FormLogic::FormLogic(FormState& state, FormView& view, MSComm& comm, QObject* parent)
    : QObject(parent), st_(state), view_(view), comm_(comm), cycle_(state, view, comm),
      ports_(std::make_unique<PortSetup>(state, view, comm)),
      measurement_(std::make_unique<Measurement>(state, view, cycle_)),
      polling_(std::make_unique<Polling>(state, view, *measurement_)),
      parameters_(std::make_unique<Parameters>(state, view, cycle_)),
      address_(std::make_unique<DeviceAddress>(state, view, cycle_)) {
    cycle_.setDecoder(Cycle::Measurement, [this](const QByteArray& r) { measurement_->decode(r); });
    cycle_.setDecoder(Cycle::ParamRead, [this](const QByteArray& r) { parameters_->decode(r); });
    cycle_.setDecoder(Cycle::Address, [this](const QByteArray& r) { address_->decode(r); });
}

FormLogic::~FormLogic() = default;

void FormLogic::Form_Load() {
    ports_->Form_Load();
}
void FormLogic::Combo1_Click() {
    ports_->Combo1_Click();
}
void FormLogic::refreshPortToolTips() {
    ports_->refreshPortToolTips();
}
void FormLogic::cmdCom_Click() {
    ports_->cmdCom_Click();
}
void FormLogic::comDoOnce_Click() {
    measurement_->comDoOnce_Click();
}
void FormLogic::cmdOneM_Click() {
    polling_->cmdOneM_Click();
}
void FormLogic::cmdStopOnce_Click() {
    polling_->cmdStopOnce_Click();
}
void FormLogic::Timer2_Timer() {
    polling_->Timer2_Timer();
}
void FormLogic::cmdREAD_Click(int index) {
    parameters_->cmdREAD_Click(index);
}
void FormLogic::cmdSet_Click(int index) {
    parameters_->cmdSet_Click(index);
}
void FormLogic::cmdReadAdd_Click() {
    address_->cmdReadAdd_Click();
}
void FormLogic::cmdChangeID_Click() {
    address_->cmdChangeID_Click();
}
void FormLogic::MSComm1_OnComm() {
    cycle_.MSComm1_OnComm();
}

QTimer& FormLogic::Timer2() {
    return polling_->Timer2();
}
Cycle& FormLogic::cycle() {
    return cycle_;
}

} // namespace phcom
