#pragma once

#include "form/controls.h"
#include "operations/formlogic.h"
#include "tests/support/farend.h"
#include "tests/support/mapview.h"
#include "tests/support/settingsdir.h"

namespace phcom::test {

// The window's logic on a MapView, its serial control on a far end linked as COM1, comm.set
// in a temporary directory. The far end answers only once served (far.serve()).
struct LogicRig {
    SettingsDirGuard settings;
    FormState st;
    MapView view;
    MSComm comm;
    FarEnd far;
    FormLogic logic{st, view, comm};

    LogicRig() { far.link(1); }

    // Opens COMn as choosing it in the port list does.
    void choosePort(int port = 1) {
        view.setListIndex(ctl::Combo1, port - 1);
        logic.ports().Combo1_Click();
    }
};

} // namespace phcom::test
