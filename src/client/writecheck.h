#pragma once

#include "modbus/rtureply.h"
#include "modbus/rturequest.h"

#include <QString>

namespace phcom::client {

// Whether the reply to a request confirms it and, when it does not, what came back instead.
struct WriteCheck {
    enum class Verdict {
        Verified, // the reply confirms the request
        NoReply,  // nothing came
        BadReply, // not the reply asked for: cut short, CRC wrong, from another address, with
                  // another function, an exception, another length
        Mismatch, // the reply asked for, but it carries another register, value or address
    };
    Verdict verdict = Verdict::NoReply;
    // What came back, in one line a technician reads: "echo carries value 1234, not 1000",
    // "short reply from address 7, not the new address 5", "exception 02 (illegal data
    // address)", "no reply", "CRC wrong", ... Empty when verified.
    QString cameBack;

    bool verified() const { return verdict == Verdict::Verified; }
};

// Checks `reply`, what came back read against `request` (modbus::parseReply()). Returns
// Verified only when:
// - for an address change (function 6 to register 0x0B00): the reply is the short answer
//   [new, 06, 01, new] from the new address (the value written) or the 8-byte echo of the
//   register and value written, as sensor::stationFromReply() tells;
// - for any other write with function 6 (the calibration rows 0x0A04 to 0x0A06): the reply is
//   the echo of the register and the value written;
// - for the address query (function 0x25): the reply is [a, 25, 01, a] with a from 1 to 247;
// - for any other request: the reply is the one asked for (ReplyView::Verdict::Ok).
// Noise before a reply and bytes after it are no reason to refuse it.
WriteCheck checkWrite(const modbus::Request& request, const modbus::ReplyView& reply);

} // namespace phcom::client
