#include "sensormap.h"

#include "calibration.h"

namespace phcom::sensor {

namespace {
bool hundredths(int reg) {
    return reg == Ph || reg == Fourth;
}
} // namespace

double measurementValue(int reg, quint16 value) {
    return hundredths(reg) ? value / 100.0 : double(value);
}

QString measurementText(int reg, quint16 value) {
    return hundredths(reg) ? fixedPoint(value, 2) : QString::number(value);
}

} // namespace phcom::sensor
