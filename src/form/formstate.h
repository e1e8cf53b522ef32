#pragma once

#include <QString>
#include <QtGlobal>

namespace phcom {

// The window-level variables. One instance lives as long as the window and is handed to
// every piece of code that reads or changes them; the names are the ones the operators'
// documentation and the request/reply traces use.
struct FormState {
    qint16 CommNum = 0;    // COM port number, 1 = COM1
    qint16 CommRate = 0;   // baud rate; 0 read from comm.set stands for 9600
    bool CommOK = false;   // link flag: polls run only while it is set
    int HiByte = 0;        // CRC of the last built frame, low-order byte (sent first)
    quint8 LoByte = 0;     // CRC of the last built frame, high-order byte (sent second)
    qint16 CmdKind = 0;    // pending reply kind: 1 measurement, 2 parameter read,
                           // 3 parameter write, 5 address; 0 before the first request
    qint16 RecLen = 0;     // reply threshold computed by the last request
    QString CmdText;       // echo line of the last sent frame
    qint32 RecCount = 0;   // communication events counted, shown in lblErrCounter
    qint16 ParamIndex = 0; // row of the last parameter read
};

} // namespace phcom
