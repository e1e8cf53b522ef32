#pragma once

#include "form/formstate.h"
#include "form/formview.h"
#include "operations/address.h"
#include "operations/cycle.h"
#include "operations/measurement.h"
#include "operations/mscomm.h"
#include "operations/parameters.h"
#include "operations/polling.h"
#include "operations/portsetup.h"
#include "session/session.h"

#include <QObject>

namespace phcom {

// Everything the window does, apart from drawing it: the request/reply cycle and the
// operations, wired to each other. The window (or a test) owns the state, the view and the
// serial control, and calls each handler on the operation that carries it, by the name of its
// control and event:
//
//   Form_Load, Combo1_Click, cmdCom_Click      ports()
//   comDoOnce_Click                            measurement()
//   cmdOneM_Click, cmdStopOnce_Click, Timer2   polling()
//   cmdREAD_Click, cmdSet_Click                parameters()
//   cmdReadAdd_Click, cmdChangeID_Click        address()
//   MSComm1_OnComm (reached by itself)         cycle()
//
// The session of work (session()) lies under all of it: every result of the link reaches the
// window through it, and what other front ends did over the link (a calibration written or
// read, the address changed) shows in the window's boxes as well.
class FormLogic : public QObject {
    Q_OBJECT
  public:
    FormLogic(FormState& state, FormView& view, MSComm& comm, QObject* parent = nullptr);

    // The view the operations work on: the window's, painting fast polling's readings at
    // the eye's pace.
    PacedView& view() { return view_; }
    session::Session& session() { return session_; }
    Cycle& cycle() { return cycle_; }
    PortSetup& ports() { return ports_; }
    Measurement& measurement() { return measurement_; }
    Polling& polling() { return polling_; }
    Parameters& parameters() { return parameters_; }
    DeviceAddress& address() { return address_; }

  private:
    // A result of another front end's: what it confirmed of the sensor shows in the boxes
    // that hold it.
    void follow(const session::Event& event);
    // The session is with another sensor: nothing the boxes and the lamp show is its.
    void deviceChanged(const session::Device& device, const session::Device& before);

    FormState& st_;
    MSComm& comm_;
    session::Session session_;
    PacedView view_;
    Cycle cycle_;
    PortSetup ports_;
    Measurement measurement_;
    Polling polling_;
    Parameters parameters_;
    DeviceAddress address_;
};

} // namespace phcom
