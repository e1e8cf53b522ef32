#pragma once

#include "modbus/rtureply.h"
#include "modbus/rturequest.h"

#include <QString>
#include <QtGlobal>
#include <optional>

// What the pH sensor holds where, and the rules of its bus address.
namespace phcom::sensor {

// Holding registers read with function 3. From register 0: pH x 100, electrode voltage in
// mV, raw AD value, a fourth value x 100 (registers 4 to 6 are the calibration rows).
enum Measurement : int { Ph = 0, Millivolt = 1, Ad = 2, Fourth = 3 };
constexpr quint8 kReadFunction = modbus::kFnReadHolding;
constexpr int kMeasurementRegisters = 4;
// A read asks for 1 to 7 registers; the reply (2N + 5 bytes) stays within 19 bytes.
constexpr int kMaxReadCount = 7;

// Register `reg` (counted from 0) as a number: pH and the fourth value are hundredths, the
// voltage and the AD value whole numbers. Every register is unsigned.
double measurementValue(int reg, quint16 value);
// The same as the window shows it: "#0.00" for pH and the fourth value ("7.00"), plain
// decimal for the others.
QString measurementText(int reg, quint16 value);

// The bus address. A sensor answers at 1 to 247 (0 is the broadcast, which nobody answers).
// It reports its own to the address query (function 0x25 sent to 0xFA), whatever it is, and
// takes a new one as a write of register 0x0B00, answered from the new address.
constexpr int kMinAddress = 1;
constexpr int kMaxAddress = 247;
constexpr quint16 kAddressRegister = modbus::kAddressRegister;
constexpr quint8 kAddressQueryTarget = modbus::kAddressQueryTarget;
// A new address is 1 to 35: this is what the sensor's address change is given.
constexpr int kMaxNewAddress = 35;

constexpr bool isBusAddress(int a) {
    return a >= kMinAddress && a <= kMaxAddress;
}
constexpr bool isNewAddress(int n) {
    return n >= kMinAddress && n <= kMaxNewAddress;
}

// Whether `request` is a write of the address register (function 6 to 0x0B00): an address
// change, whose value is the new address.
bool isAddressChange(const modbus::Request& request);

// Whether `reply` is a valid reply (CRC, address, function, length) that is the usual Modbus
// echo of the write `request`: it carries the register and the value written.
bool echoesWrite(const modbus::ReplyView& reply, const modbus::Request& request);

// The bus address that a valid reply (CRC, address, function, length) to the address query
// or to an address change tells:
// - the address query: a of [a, 25, 01, a];
// - an address change: the new address (the value written), when the reply is the short
//   answer [new, 06, 01, new] from the new address, or the usual Modbus echo of the write
//   (echoesWrite()). A short answer from another address, or one that carries another
//   address, tells none: the sensor is not known to answer at either.
// Nothing for any other reply, nor for an address outside 1 to 247.
std::optional<quint8> stationFromReply(const modbus::ReplyView& reply,
                                       const modbus::Request& request);

} // namespace phcom::sensor
