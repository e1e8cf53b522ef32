/*
 * Turns a judged measurement reply into named values, placing each returned word by its register
 * number, counted from the start register in the request.
 */
#include "operations/reading.h"

#include "modbus/rtureply.h"
#include "sensor/sensormap.h"

namespace phcom {

std::optional<Reading> readingOf(const Exchange& exchange) {
    if (exchange.kind != Cycle::Measurement || !exchange.judgement.ok())
        return std::nullopt;
    const modbus::ReplyView& reply = exchange.view;
    const int start = modbus::firstWord(exchange.request);
    Reading r;
    bool any = false;
    for (std::size_t i = 0; i < reply.values.size(); ++i) {
        const int reg = start + int(i);
        if (reg < 0 || reg >= sensor::kMeasurementRegisters)
            continue;
        const double v = sensor::measurementValue(reg, reply.values[i]);
        // Slots stand in register order, so kMeasurementRegisters must not exceed four. A read of
        // two words from register 2 fills ad and fourth.
        std::optional<double>* slot[] = {&r.ph, &r.mv, &r.ad, &r.fourth};
        *slot[reg] = v;
        any = true;
    }
    return any ? std::optional<Reading>(r) : std::nullopt;
}

} // namespace phcom
