#pragma once

#include <QString>
#include <QStringList>
#include <span>

// The window's controls by name. Every control's object name is its name here; a member of a
// control array carries its index in parentheses ("txtValue(0)"). The request operations, the
// reply handler, start-up and the tests address controls through these names only, and the
// window builds itself from the layout table below, so a name or a default text is written
// down once.
namespace phcom::ctl {

// Port and rate.
inline const QString Combo1 = QStringLiteral("Combo1"); // port list, COM1..COM16
inline const QString Combo2 = QStringLiteral("Combo2"); // rate list
inline const QString cmdCom = QStringLiteral("cmdCom"); // save port and rate

// Modbus settings of a measurement read.
inline const QString txtStationID = QStringLiteral("txtStationID");
inline const QString txtFunID = QStringLiteral("txtFunID");
inline const QString txtStartID = QStringLiteral("txtStartID");
inline const QString txtDataLength = QStringLiteral("txtDataLength");

// Measurement panel and its value boxes: 0 pH, 1 mV, 2 AD, 3 the fourth value.
inline const QString PictureShow = QStringLiteral("PictureShow");
QString txtValue(int index);

// Status: lamp pictures and counters.
inline const QString Picture2 = QStringLiteral("Picture2");
inline const QString imgNotConnected = QStringLiteral("imgNotConnected");
inline const QString ImgYellow = QStringLiteral("ImgYellow");
inline const QString imgConnected = QStringLiteral("imgConnected");
inline const QString lblErrCounter = QStringLiteral("lblErrCounter");
inline const QString lblCounter = QStringLiteral("lblCounter");

// Calibration parameters, rows 0 to 2.
QString txtsetValue(int row);
QString cmdREAD(int row);
QString cmdSet(int row);

// Single and cyclic reading.
inline const QString txtTimerSet = QStringLiteral("txtTimerSet");
inline const QString comDoOnce = QStringLiteral("comDoOnce");
inline const QString cmdOneM = QStringLiteral("cmdOneM");
inline const QString cmdStopOnce = QStringLiteral("cmdStopOnce");
inline const QString Timer2 = QStringLiteral("Timer2");

// Device address: 0 the current address, 1 the new one.
QString txtSetID(int index);
inline const QString cmdChangeID = QStringLiteral("cmdChangeID");
inline const QString cmdReadAdd = QStringLiteral("cmdReadAdd");

// Echo line of the last request and dump of the last reply.
inline const QString txtCommand = QStringLiteral("txtCommand");
inline const QString txtState = QStringLiteral("txtState");

inline const QString MSComm1 = QStringLiteral("MSComm1");

// Beyond the original layout, in the free part of the footer row: the status line and the
// tools button, whose menu opens the tool's further windows.
inline const QString lblStatus = QStringLiteral("lblStatus");
inline const QString cmdTools = QStringLiteral("cmdTools");

// What kind of widget a control is, and how it looks.
enum class Kind { Frame, Panel, Label, TextBox, MultiLine, Button, Combo };

enum Flag : unsigned {
    Centred = 1,     // text centred horizontally
    Hidden = 2,      // never shown
    RedText = 4,     // red foreground
    Transparent = 8, // label without a background of its own
    Border = 16,     // picture panel with a sunken border
};

enum class Face { Default, Song36, Perpetua18Light, Arial18, Bodoni18Bold, Song14Bold };

// One control: its container, initial text, position and size in twips (relative to the
// client area of the container), and its look. Containers come before what they hold.
// Windowed controls (everything but labels) are stacked above the labels of their
// container, in the order of the table.
struct Control {
    const char* name;
    Kind kind;
    const char* parent;
    const char* text; // UTF-8
    int x, y, w, h;
    unsigned flags = 0;
    Face face = Face::Default;
    const char* toolTip = nullptr;
};

// Every control of the window, in building order.
std::span<const Control> layout();

// What a screen reader (or a tool driving the window from outside) is told of a control:
// its accessible name and description, Chinese sources of context "Access". A name left
// nullptr is the control's caption (context "Layout"). A control that shows a value (a
// counter, the status line, the lamp) is named by what it is followed by the value it shows
// ("轮询次数：12", valueName()), and its name follows the value.
struct Access {
    const char* control;
    const char* name;
    const char* description;
    bool value = false;
};
// Every control of the layout table and of the footer row, and each lamp image, has one.
std::span<const Access> access();
const Access* accessOf(const QString& name);
// The accessible name of a control that shows `value`: its name, and the value after it
// when there is one.
QString valueName(const Access& access, const QString& value);

// The controls the Tab key walks through, in order: request settings and port (the top row,
// left to right; the first of them has the focus when the window opens), reading, values,
// calibration, address, the command lines, the tools. The port list does not open with the
// focus: leaving its field would choose the port its text names.
std::span<const char* const> tabOrder();

// The control of that name, or nullptr.
const Control* find(const QString& name);

// The initial text of a control ("" for one without text or not in the table).
QString defaultText(const QString& name);

// Items of the two lists, in order.
QStringList portItems(); // "COM1" .. "COM16"
QStringList rateItems(); // "4800", "9600", "14400", "19200"

} // namespace phcom::ctl
