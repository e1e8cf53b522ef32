#pragma once

#include <QString>

namespace phcom::session {

// Which sensor a session is with: the line it is reached over and its station address.
struct Device {
    QString target; // "COM4" (or a device path), or a gateway, "tcp://HOST:PORT"
    int rate = 0;   // the line rate; 0 over a network
    int address = 0;

    bool known() const { return !target.isEmpty() && address > 0; }
    // "COM4, 9600 baud, address 1" in the tool's language; "tcp://10.0.0.5:502, address 7".
    QString label() const;

    friend bool operator==(const Device&, const Device&) = default;
};

} // namespace phcom::session
