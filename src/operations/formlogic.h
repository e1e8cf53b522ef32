#pragma once

#include "cycle.h"
#include "formstate.h"
#include "formview.h"
#include "mscomm.h"

#include <QObject>
#include <QTimer>
#include <memory>

namespace phcom {

class PortSetup;
class Measurement;
class Polling;
class Parameters;
class DeviceAddress;

// Everything the window does, apart from drawing it: the handlers of every event, named
// after their control and event, working on the window through FormView. The window (or a
// test) owns the state, the view and the serial control and calls these handlers.
class FormLogic : public QObject {
    Q_OBJECT
  public:
    FormLogic(FormState& state, FormView& view, MSComm& comm, QObject* parent = nullptr);
    ~FormLogic() override;

    void Form_Load();           // start-up, before the window is first shown
    void Combo1_Click();        // an item of the port list became selected
    void refreshPortToolTips(); // the port list's tooltips name each port's device now
    void cmdCom_Click();        // save port and rate
    void comDoOnce_Click();     // single measurement read
    void cmdOneM_Click();       // start cyclic reading
    void cmdStopOnce_Click();   // stop cyclic reading
    void Timer2_Timer();        // poll tick
    void cmdREAD_Click(int index);
    void cmdSet_Click(int index);
    void cmdReadAdd_Click();
    void cmdChangeID_Click();
    void MSComm1_OnComm(); // the reply handler; comm.OnComm reaches it by itself

    QTimer& Timer2();
    Cycle& cycle();

  private:
    FormState& st_;
    FormView& view_;
    MSComm& comm_;
    Cycle cycle_;
    std::unique_ptr<PortSetup> ports_;
    std::unique_ptr<Measurement> measurement_;
    std::unique_ptr<Polling> polling_;
    std::unique_ptr<Parameters> parameters_;
    std::unique_ptr<DeviceAddress> address_;
};

} // namespace phcom
