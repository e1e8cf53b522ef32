#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace phcom::sim {

class VirtualSensor;

// The virtual sensor's control input: one command a line, each answered with one line that
// starts with "ok" or "error:". What an operator does to a real sensor on the bench (buffers,
// a warm solution, a fouled electrode, a bad cable), played while the sensor runs:
//   ph X             the solution's pH, 0 to 14 (held still if the sensor is held)
//   hold             the pH stays exactly where it is: no swing, no wander, no noise
//   release          the pH swings and wanders again around its value
//   drift R          the pH creeps by R per minute from now on (0 stops it where it is)
//   zero MV          the electrode's voltage at pH 7, -1000 to 2500 mV (500 for a sound one)
//   slope P          the electrode's slope in percent of the ideal, 10 to 150 (100)
//   temp C           the solution's temperature, 0 to 100 °C (25)
//   fault KIND [N]   the next N replies (1 when N is left out) get the fault, then the
//                    options' fault plan goes on; "fault off" ends both
//   address N        the bus address, 1 to 247
//   status           the state in one line
//   help             the commands in one line
// Blank lines and lines starting with "#" are passed over without an answer (empty result).
std::string control(VirtualSensor& sensor, std::string_view line);

// Opens the FIFO at `path` for reading without waiting for a writer, making it first when
// nothing is there. Returns the descriptor, or -1 with errno set (a path that is something else
// than a FIFO gives ENOTSUP).
int openControlFifo(const std::string& path);

// Reads commands from `fd` on a thread of its own until end of input, answering each through
// `answer`. When `reopen` names a FIFO, it is opened again after each writer closes it, so
// that `echo ph 4.01 > FIFO` may be run any number of times. The thread is detached: it ends
// with the program.
void serveControl(VirtualSensor& sensor, int fd, std::string reopen,
                  std::function<void(const std::string&)> answer);

} // namespace phcom::sim
