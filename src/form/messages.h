#pragma once

#include <QString>
#include <QStringList>

// Every text the tool shows the operator in a message box, written once: the operations use
// these, and the tests compare against them. Chinese is the source language; a translation
// installed on the application replaces them.
namespace phcom::msg {

// Titles.
QString appTitle(); // every box without a title of its own
QString titleStartupError();
QString titleSystemInfo();
QString titleSystemNotice();

// The port and comm.set.
QString portClosed(); // a read with the port closed
QString portCannotOpen(int port);
QString choosePort();
QString portInUse();
QString settingsSaved();
// Saved, but the port chosen could not be opened (the status line says why).
QString settingsSavedPortNotOpen(int port);
QString settingsNotSaved(const QString& reason);
// comm.set is there but damaged: where it is, what is wrong, what to do.
QString settingsDamaged(const QString& path, const QString& what);
QString noDevice(const QString& port); // tooltip of a port item without a device

// Box checks of the measurement read.
QString stationIdFormat();
QString functionFormat();
QString dataLengthFormat();
QString startAddressFormat();
QString dataLengthRange();

// Cyclic reading.
QString timerFormat();
QString timerRange();

// Calibration.
QString valueWrong();
// A write the operator confirms first: one line for each doubt, then the question.
QString valueOutsideRange(const QString& entry, const QString& range);
QString offsetWholeNumber(const QString& written);
QString confirmWrite(const QStringList& doubts);

// Device address.
QString currentAddressFormat();
QString targetAddressFormat();
QString currentAddressRange();
QString targetAddressRange();

} // namespace phcom::msg
