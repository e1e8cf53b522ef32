/*
 * Builds the command line's help pages, each returned as one translated string chosen by the
 * command's name. A command's own text comes first; joined to it are either the shared line
 * options and the exit statuses or, where the command lists its own few options, the exit statuses
 * alone. A name that matches no block gets the general page with the list of commands. The
 * defaults and limits in the texts are plain words that nothing here ties to the values in force,
 * apart from the reconnect interval, which is filled in from SensorClient.
 */
#include "cli/options.h"
#include "client/sensorclient.h"

#include <QCoreApplication>

namespace phcom::cli {

namespace {

const char* const kCommon = R"(
Line options:
  --port COMn|DEVICE  the serial port: COMn as the window numbers it (see 'ports'),
                      or a device path (default: the port saved in comm.set); or a
                      network gateway: tcp://HOST:PORT (RTU over TCP) or
                      mbap://HOST[:PORT] (Modbus TCP, port 502 by default)
  --baud N            line rate (default: the rate saved in comm.set, else 9600); a serial
                      line only
  --parity P          none, even or odd (default none); a serial line only
  --stop-bits N       1 or 2 (default 1); always 8 data bits
  --address N         the sensor's bus address, 1 to 247 (default 1); poll takes several,
                      such as 1,5,9
  --timeout MS        wait this long for each reply (default: by the line rate and the
                      length of the reply, as the window waits; 1000 on a network); after
                      a try without a reply the line is watched 500 ms more, so that a
                      reply that comes late is told from none
  --retries N         try again up to N times after a try without a valid reply
                      (default 0; an exception reply is an answer, not tried again)
  --json              one JSON object per reading or result, one a line; a failure is one
                      object with "error" (the line on stderr) and "exit" (the status)
  --verbose           every frame sent and received on stderr, in hex with its time
  --help              this help
)";

// Separate from kCommon because the pages for ports and scan show the statuses without the line
// options. It starts with a newline for the same reason as kCommon.
const char* const kExit = R"(
Exit status: 0 done, 1 usage (bad arguments, a file that cannot be written), 2 no reply,
3 a bad or exception reply, 4 a port error, 130 a command ended by Ctrl-C (poll: its
summary, and the status as it stood). Errors go to
stderr in one line, in English.
)";

} // namespace

// Names are compared exactly, case included, and the first match returns. An empty or unknown name
// falls through to the general page, so there is no failure result. A new command needs both a
// block here and a line in the general list at the end, as neither is derived from the other.
QString helpText(const QString& command) {
    // The literal is the key looked up in the installed translators and also the text returned
    // when none of them has it. Changing a single character of a text therefore parts it from its
    // translation.
    const auto t = [](const char* text) { return QCoreApplication::translate("phcom-cli", text); };
    // Translated on each call: a static built before main() installs its translator would keep the
    // source text.
    const QString common = t(kCommon) + t(kExit);
    // Only the statuses follow: the usage takes nothing but --json, so baud, parity or timeout
    // would be out of place here.
    if (command == QLatin1String("ports"))
        return t(R"(Usage: phcom-cli ports [--json]
Lists COM1 to COM16 as the window numbers them: the device each stands for, whether it is
present, and the USB device's name where the system has one (/dev/serial/by-id). A
file that is no serial device (a plain file, a folder, /dev/null) is "not a serial
device". With PHCOM_PORTS set to a folder, COMn is the entry COMn in it; set to
anything else, the list ends with an error (exit status 1).
)") + t(kExit);
    // By this scaling a register 0 that holds 702 is shown as ph 7.02. The default of 3 registers
    // from 0 covers ph, mv and ad; fourth is in register 3, so it needs --registers 4.
    if (command == QLatin1String("read"))
        return t(R"(Usage: phcom-cli read [--start N] [--registers N] [line options]
Reads the measurement once (function 3): by default 3 registers from register 0, shown
as the window shows them: ph (register 0 / 100), mv (1), ad (2), fourth (3 / 100).
  --start N       first register, 0 to 65535 (default 0)
  --registers N   how many registers, 1 to 7 (default 3)
)") + common;
    // The text holds %1 twice and a single arg() fills both. The call applies to this block before
    // common is joined, so a percent sign in common would be left alone, while one followed by a
    // digit in this block would be taken for a marker. The statuses given here are poll's own and
    // come before the general ones: with --address 1,5,9 and nothing at all from 9, the result is
    // 2 although 1 and 5 answered.
    if (command == QLatin1String("poll"))
        return t(R"(Usage: phcom-cli poll [--interval MS | --fast] [--count N] [--csv FILE]
                      [--no-reconnect] [--start N] [--registers N] [line options]
Reads the measurement again and again, one line per reading, until Ctrl-C or --count
polls; then prints a summary: requests sent, answered, polls missed, errors by kind,
loss, how often and how long the line was gone, and the response time's median, 99th
percentile and maximum ("none" when nothing answered).
With several addresses (--address 1,5,9: sensors sharing the line) each poll asks each
of them in turn, one line (one CSV row) each, marked with its address, and a summary
follows for each address.
When the line goes away (a hang-up, an unplugged adapter, an I/O error), one line on
stderr says when and why ("event":"lost" with --json); the port is looked for every
%1 ms and polling goes on when it is back (one line more, "event":"reopened"). A poll
that falls due while the line is gone sends nothing: it counts as missed, and in the loss.
  --interval MS   one request every MS milliseconds (default 1000)
  --fast          the next request as soon as the last is answered or timed out (one
                  poll missed every %1 ms while the line is gone)
  --count N       stop after N polls, missed ones included
  --csv FILE      also record every reading in FILE, as the window records (appended;
                  nothing for the polls missed)
  --no-reconnect  stop when the line goes away, with exit status 4
  --start N, --registers N   as for read
  --mqtt URL      also publish each reading (JSON, QoS 1) to an MQTT broker,
                  mqtt://HOST[:PORT] or mqtts://HOST[:PORT], on phcom/TAG/ADDRESS/reading,
                  with a retained .../status (last will: offline) and the summary at the
                  end; readings wait in memory while the broker is away
  --mqtt-tag NAME       TAG in the topics (default: the port)
  --mqtt-user NAME      log in as NAME (default: $PHCOM_MQTT_USER)
  --mqtt-password-file FILE   its password: the first line of FILE (better kept 0600)
  --mqtt-password PW    its password, where neither the file nor $PHCOM_MQTT_PASSWORD
                        (preferred) will do: never printed, but on the command line it is
                        visible to every user of this computer while the poll runs (ps,
                        /proc/PID/cmdline)
  --mqtt-ca FILE        CA certificates for mqtts:// (default: the system's)
  --mqtt-queue N        readings kept while the broker is away (default 10000; the oldest
                        dropped, and counted)
  --mqtt-discovery      publish Home Assistant discovery configs for pH and mV
Exit status: 4 when the line was gone at the end, when the MQTT broker refused the login or
failed the TLS checks, or when none of the readings reached it; else 0 when every address answered at least once; otherwise 3 when only bad replies
came from one, 2 when nothing came.
)")
                   .arg(client::SensorClient::kReconnectPollMs) +
               common;
    // The outer limits are those of a 16-bit register: 6.5535 x 10000 is 65535, the largest it
    // holds, and 1.25 is written as 12500. An offset may be given signed or unsigned, so -1 and
    // 65535 both end up as 0xFFFF. --force lifts the printed range only, not these limits.
    if (command == QLatin1String("param"))
        return t(R"(Usage: phcom-cli param get NAME [line options]
       phcom-cli param set NAME VALUE [line options]
Reads or writes a calibration value, scaled as the window scales it:
  scale            range scaling coefficient (register 4, written at 0x0A04) x 10000,
                   printed range 0.2000-5.0000
  offset           neutral offset (register 5, written at 0x0A05), printed range 0-250
  alkaline-scale   alkaline range scaling coefficient (register 6, at 0x0A06) x 10000
A VALUE that stands for no register is always refused: a coefficient below 0 or above
6.5535, an offset below -32768 or above 65535. A value outside the printed range, an
offset with a fraction (written rounded) or a negative offset (written as its two's
complement) is refused as well, with exit status 1, unless --force is given (the
window asks for a confirmation); then it is written with a warning.
  --force   write such a value all the same
)") + common;
    // For set, --address is the address the sensor has now, 1 unless given. After moving a sensor
    // from 1 to 5, the next command has to say --address 5.
    if (command == QLatin1String("address"))
        return t(R"(Usage: phcom-cli address get [line options]
       phcom-cli address set NEW [--address CURRENT] [line options]
get sends the address query (FA 25 02 00 00 01 99 FE), which the sensor answers whatever
its address; set writes NEW (1 to 35) into register 0x0B00 of the sensor at --address.
Both print the address the sensor reports.
)") + common;
    // The page lists its own --port, --timeout, --json and --verbose, because the common block's
    // single rate and address do not fit a search. The ranges decide how long it takes: 247
    // addresses at about 30 ms are some 7.4 s for the 19200 baud pass alone, and --all-framings
    // triples the passes, from 4 to 12 with the default rates.
    if (command == QLatin1String("scan"))
        return t(R"(Usage: phcom-cli scan [--all-rates] [--all] [--rates LIST] [--from A] [--to A]
                      [--all-framings | --parity P --stop-bits N]
                      [--port COMn|DEVICE|URL] [--timeout MS] [--json] [--verbose]
Finds the sensor on a line whose rate and address are unknown. First the address query
at 4800, 9600, 14400 and 19200 baud; where that finds nothing, a measurement read at
each address from --from to --to (1 to 247) at each rate. Each try waits only as long
as the line needs. Stops at the first sensor found unless --all. Bytes that come
without a valid answer (a device at another rate or with other line settings) are
reported as well. Progress goes to stderr, results to stdout. Through a network
gateway rates do not apply: one pass, each try waiting --timeout (default 1000 ms).
  --all-rates     then also 2400, 38400, 57600 and 115200 baud
  --rates LIST    only these rates, in this order, such as 9600,19200
  --all           go on after the first sensor found
  --from A, --to A   the addresses read (default 1 to 247)
  --timeout MS    wait this long for each answer (default: what the line needs, about
                  30 ms a try at 19200 baud; more for an adapter slow to hand bytes over)
  --all-framings  each rate at 8N1, then all again at 8E1 and at 8N2
  --parity P, --stop-bits N   only this parity and these stop bits (default 8N1)
Exit status: 0 found, 2 nothing there, 3 only bytes without a valid answer, 4 port error,
130 cancelled with Ctrl-C.
)") + t(kExit);
    // The two CRC options differ in length: the six bytes of the example become eight with --crc,
    // while --fix-crc keeps six and overwrites the final 00 01. The latter is for a frame that
    // already ends in a CRC.
    if (command == QLatin1String("raw"))
        return t(R"(Usage: phcom-cli raw HEX [--crc | --fix-crc] [line options]
Sends any frame, byte for byte, and prints the reply judged against it (CRC, address,
function, exception, length), for sensor commands this tool does not know.
HEX is the frame's bytes, two hex digits each, such as "01 03 00 00 00 01", or one run
without spaces such as 010300000001; "01 3" is refused, not read as 01 03.
  --crc       append the CRC
  --fix-crc   replace the last two bytes with the CRC of the bytes before them
)") + common;
    // Reached when no name above matched.
    return t(R"(Usage: phcom-cli COMMAND [OPTION]...
The pH sensor's operations from the command line, on the serial port and rate the
window uses (comm.set).

Commands:
  ports                        the COM port map
  read                         read the measurement once
  poll                         read again and again, with a summary
  param get|set NAME [VALUE]   a calibration value: scale, offset, alkaline-scale
  address get | address set NEW   the sensor's bus address
  scan                         find the sensor's rate and address
  raw HEX                      send any frame and judge the reply

'phcom-cli COMMAND --help' tells more of each. --version prints the version.
)") + common;
}

} // namespace phcom::cli
