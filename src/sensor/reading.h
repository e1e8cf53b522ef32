#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <optional>
#include <vector>

namespace phcom::sensor {

// One register of a measurement read, counted from register 0.
struct Register {
    int reg = 0;
    QString name; // ph, mv, ad, fourth, scale, offset, alkaline-scale, or reg<N>
    quint16 raw = 0;
    double value = 0; // scaled as the window shows it (pH / 100, coefficients / 10000)
    QString text;     // as the window shows it: "7.00", "123", "1.0000"
};

// What a reply to a measurement read carries: every register pair it holds, in order, and the
// measurement among them. Each value is there when the read covered its register.
struct Reading {
    std::vector<Register> registers;
    std::optional<double> ph;     // register 0 / 100
    std::optional<double> mv;     // register 1
    std::optional<double> ad;     // register 2
    std::optional<double> fourth; // register 3 / 100
};

// The decoder of a reply to a measurement read, the one in the tool. `frame` starts at the
// reply's address byte; its byte 2 is the byte count, and the register pairs follow from byte
// 3, high-order byte first. Only the pairs that are wholly there are read, however many the
// count announces; the first pair is register `start`. The bytes are read by position,
// whatever they are: whether they are a valid reply is the caller's judgement (an exception
// reply's code, byte 2, is read as a count). Nothing when the frame holds no complete pair.
std::optional<Reading> decodeReading(const QByteArray& frame, int start);

// The name of register `reg` as a Reading gives it.
QString registerName(int reg);

} // namespace phcom::sensor
