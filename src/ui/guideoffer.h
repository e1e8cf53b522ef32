#pragma once

class QAction;

namespace phcom {

class frmMain;

// A first start (no port saved yet) offers the commissioning guide, once the window is on
// screen: a small box beside the window, not in the way of anything, that opens the guide or
// goes away; "启动时不再提示" keeps it away for good (in the window's settings file).
void offerGuideAtStart(frmMain& window, QAction* openGuide);

} // namespace phcom
