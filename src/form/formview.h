#pragma once

#include "form/messages.h"

#include <QString>
#include <QtGlobal>
#include <functional>

namespace phcom {

// The status lamp: three stacked pictures, the one last brought to the front is seen.
enum class Lamp {
    Red,    // imgNotConnected
    Yellow, // ImgYellow
    Green,  // imgConnected
};

enum class MsgIcon { None, Exclamation, Question };

// How the status line reads: a plain note, a good outcome, or something wrong.
enum class Tone { Note, Good, Bad };

// What the request operations, the reply handler and start-up need of the window.
// frmMain implements it over its widgets; unit tests implement it over a plain map.
// Controls are addressed by their object names (controls.h), array members as "txtValue(0)".
class FormView {
  public:
    virtual ~FormView() = default;

    // Text of a text box, caption of a label or button, edit text of a list.
    virtual QString text(const QString& control) const = 0;
    virtual void setText(const QString& control, const QString& text) = 0;
    // Foreground (text) colour, as 0xRRGGBB.
    virtual void setForeColor(const QString& control, quint32 rgb) = 0;

    virtual void bringToFront(Lamp lamp) = 0;

    // A modal box with an OK button. Returns when the operator has closed it.
    virtual void messageBox(const QString& text, const QString& title, MsgIcon icon) = 0;
    void messageBox(const QString& text) { messageBox(text, msg::appTitle(), MsgIcon::None); }
    // A modal box with Yes and No buttons; true when the operator answered Yes.
    virtual bool questionBox(const QString& text, const QString& title) = 0;
    // True while a box opened through messageBox() or questionBox() is on screen.
    virtual bool messageBoxOpen() const = 0;

    // The status line in the footer row (lblStatus): the verdict of the last exchange, or
    // why something was not done. An empty text clears it. The text is given as the way to
    // build it, so that it can be built again in another language when the operator
    // switches while it is shown.
    using StatusText = std::function<QString()>;
    virtual void setStatus(const StatusText& text, Tone tone) = 0;
    // The tooltip of a control.
    virtual void setToolTip(const QString& control, const QString& tip) = 0;

    // Makes the measurement panel PictureShow visible.
    virtual void showMeasurementPanel() = 0;

    // Drop-down lists (Combo1, Combo2). Selecting an item here raises no handler.
    virtual int listIndex(const QString& list) const = 0; // -1: nothing selected
    virtual void setListIndex(const QString& list, int index) = 0;
    virtual int listCount(const QString& list) const = 0;
    virtual QString listItem(const QString& list, int index) const = 0;
    virtual void setListItemToolTip(const QString& list, int index, const QString& tip) = 0;
    // Marks an item as standing for something present now (the port list: a device), or
    // takes the mark away. The item's text stays as it is.
    virtual void setListItemPresent(const QString& list, int index, bool present) = 0;
};

} // namespace phcom
