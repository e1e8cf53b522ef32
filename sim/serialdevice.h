#pragma once

#include <string>

namespace phcom::sim {

// Opens a serial device for reading and writing, raw 8N1 at `baud` with no flow control,
// non-blocking, close-on-exec. Any rate the driver accepts works (14400 included).
// Returns the descriptor, or -1 with errno set.
int openSerialDevice(const std::string& path, int baud);

} // namespace phcom::sim
