#pragma once

#include "sim/faults.h"
#include "sim/model.h"
#include "sim/pty.h"
#include "sim/slave.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace phcom::sim {

struct SensorOptions {
    int address = 1; // 1..247
    // The address register's write answered with the standard 8-byte echo instead of the
    // sensor's short form from the new address.
    bool standardAddressEcho = false;
    int baud = 19200;   // sets the pace of replies and the silence that ends a frame
    bool pacing = true; // false: each reply goes out in one write
    // How a paced reply reaches the serial program. 0: byte by byte as it comes off the line,
    // as from a UART. n > 0: as from a USB serial adapter, in bursts: the adapter hands over
    // all it has received n ms after the first byte it has not handed over yet.
    int adapterLatencyMs = 0;
    int turnaroundMs = 2; // pause between the end of a request and the start of its reply
    FaultPlan fault;
    std::uint64_t seed = 1;  // the model's noise and the garbage of faults follow from it
    bool frozen = false;     // no drift and no noise: registers 0..3 fixed by solutionPh
    double solutionPh = 7.0; // the pH around which the model drifts
    int splitPauseMs = 50;   // the pause inside a SplitReply
    // After a hang-up (or a device that went away), open a new line after this many
    // milliseconds; -1 leaves that to reconnect().
    int reconnectMs = -1;
    // Serve this serial device instead of a new pseudo-terminal.
    std::string devicePath;
    // Keep a symbolic link here to the device served; removed on stop() and on a hang-up.
    std::string linkPath;
    // More sensors on the same line, at these addresses, each with a measurement of its own
    // (its own noise, around busPh[i] where given, else around solutionPh). They answer the
    // frames addressed to them; an address query (0x25 to 0xFA) is answered by every sensor
    // on the line, one after the other, as a bus with several sensors does.
    std::vector<int> busAddresses;
    std::vector<double> busPh;
};

// One frame received and what was done with it.
struct Exchange {
    std::uint64_t index = 0; // 1 for the first frame received since start()
    Bytes request;           // the frame as received (or the discarded bytes)
    Disposition disposition = Disposition::BadCrc;
    Fault fault = Fault::None; // the fault put into this reply, if any
    Bytes reply;               // every byte written in answer, garbage included
};

struct SensorCounters {
    std::uint64_t requests = 0;   // frames and discarded chunks received
    std::uint64_t replies = 0;    // answers that put at least one byte on the line
    std::uint64_t exceptions = 0; // exception replies due to the request (not to a fault)
    std::uint64_t ignored = 0;    // bad CRC, other address, broadcast
    std::array<std::uint64_t, kFaultKinds> faults{}; // by Fault, as an index
    std::uint64_t fault(Fault f) const { return faults[static_cast<int>(f)]; }
};

// The pH sensor on the far side of a serial line: a Modbus RTU slave running on its own
// thread. By default it opens a pseudo-terminal and answers on its master side; a serial
// program (the tool, a test, mbpoll) opens devicePath(). start() and stop() belong to the
// thread that owns the object; every other public function is safe to call from any thread.
// Callbacks run on the sensor's thread.
class VirtualSensor {
  public:
    using Ms = std::chrono::milliseconds;

    explicit VirtualSensor(SensorOptions options = {});
    ~VirtualSensor();
    VirtualSensor(const VirtualSensor&) = delete;
    VirtualSensor& operator=(const VirtualSensor&) = delete;

    // Opens the line (a new pseudo-terminal, or options.devicePath), makes the link and
    // starts the thread. Returns false, with lastError() telling why, when the line or the
    // link cannot be made. The counters, the log and the line generation start afresh.
    bool start();
    // The same on a pseudo-terminal the caller opened (both sides raw, as Pty::open makes
    // them); the sensor takes it over. A later reconnect() opens a new one of its own.
    bool start(Pty pty);
    // Stops the thread, closes the line and removes the link. Safe to call twice.
    void stop();
    bool running() const;
    std::string lastError() const;

    // The device a serial program opens: the pseudo-terminal's slave path (or the device
    // served); empty while the line is down.
    std::string devicePath() const;
    bool lineUp() const;
    // Counts the lines opened since start(): 1 after start(), 2 after the first reconnect.
    int lineGeneration() const;
    // Waits until lineGeneration() reaches `generation`; false on timeout.
    bool waitForLine(int generation, Ms timeout);
    // Hangs up now, as the HangUp fault does. Returns once the line is down.
    void hangUp();
    // Closes the line if it is up and opens a new one (a new pseudo-terminal, or the device
    // again), updating the link. Returns the new device path; empty on failure or when the
    // sensor is not running.
    std::string reconnect();

    // Options, changeable while running (devicePath and linkPath only take effect at start).
    SensorOptions options() const;
    bool setAddress(int address); // false outside 1..247
    int address() const;          // follows address changes made over the line
    // Every sensor's address on the line, this one's first.
    std::vector<int> addresses() const;
    void setBaud(int baud);
    void setPacing(bool on);
    void setTurnaround(int ms);
    // The standing fault plan, in place of the one before; ends a burst (faultNext()) too.
    void setFault(FaultPlan plan);
    void injectOnce(Fault f) { setFault(FaultPlan::once(f)); }
    // The next `n` replies get `f`; then the standing plan goes on where it was (a burst does
    // not count as its replies).
    void faultNext(Fault f, int n);
    struct FaultBurst {
        Fault kind = Fault::None;
        int left = 0; // replies still to get it
    };
    FaultBurst faultBurst() const;
    void setFrozen(bool frozen);
    void setSolutionPh(double ph);
    // Changes the measurement model under the sensor's lock (what the control input plays:
    // bias, slope, temperature, drift, hold).
    void changeModel(const std::function<void(MeasurementModel&)>& change);
    MeasurementModel model() const;

    // Registers 0..6 as a read would return them now (without taking a new sample).
    std::array<std::uint16_t, kRegisterCount> registers() const;
    std::uint16_t reg(int r) const { return registers().at(r); }
    // 4..6 set the calibration; 0..3 pin a measurement register until unpinRegisters().
    bool setRegister(int r, std::uint16_t value);
    void unpinRegisters();

    // Frames received and replies sent (the latest 10000), and totals since start().
    std::vector<Exchange> log() const;
    void clearLog();
    SensorCounters counters() const;
    // Waits until `n` frames have been received and fully handled (reply written to its
    // last byte); false on timeout.
    bool waitForRequests(std::uint64_t n, Ms timeout);

    // Called on the sensor's thread after each frame is handled (may be set at any time).
    void setExchangeCallback(std::function<void(const Exchange&)> cb);
    // Called on the sensor's thread with the new device path when a line opens after a
    // hang-up, and with "" when the line goes away (may be set at any time).
    void setLineCallback(std::function<void(const std::string&)> cb);

  private:
    bool startLine(std::optional<Pty> adopted);
    void run();
    // Open or close the line on the sensor's thread (or before it starts / after it ends),
    // without the lock held; `notify` calls the line callback.
    bool openLine(bool adoptedPty, bool notify);
    void closeLine(bool notify);
    // One received frame (or discarded chunk): respond, choose a fault, shape the reply,
    // transmit it, log the exchange.
    void handle(Bytes chunk);
    // The plan's fault for the next reply; a once-plan that fires is dropped. Lock held.
    Fault nextFault();
    // How replies go out, as the options say when a frame is handled.
    struct Pace {
        int baud = 0;
        bool pacing = true;
        std::chrono::milliseconds turnaround{0};
        std::chrono::milliseconds adapterLatency{0};
    };
    // Sends the shaped reply after the turnaround; returns the bytes that went out.
    Bytes send(const ShapedReply& out, const Pace& pace);
    // The line goes away after a HangUp fault; it comes back after reconnectMs, if set.
    void hangUpAfterFault();
    // Counts and logs the exchange, then hands it to the exchange callback.
    void record(Bytes request, const Response& response, Fault fault, Bytes sent);
    bool sleepFor(std::chrono::nanoseconds d); // false when stopping
    bool transmit(const Bytes& bytes, const Pace& pace, Bytes& sent);
    bool writeSome(const std::uint8_t* data, std::size_t n, std::size_t& written);
    void wake();
    bool updateLink(const std::string& target);
    void removeLink();
    std::chrono::microseconds minimumSilence() const;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    SensorOptions options_;
    SensorState state_;
    std::vector<SensorState> bus_; // the other sensors on the line
    Random faultRng_;
    std::uint64_t repliesSincePlan_ = 0;
    FaultBurst burst_;
    std::vector<Exchange> log_;
    SensorCounters counters_;
    std::string lastError_;
    std::string path_;       // device served now, empty while down
    std::string linkTarget_; // what linkPath points to now
    int generation_ = 0;
    bool hangUpRequested_ = false;
    bool reconnectRequested_ = false;
    std::function<void(const Exchange&)> onExchange_;
    std::function<void(const std::string&)> onLine_;

    // Owned by the sensor's thread while it runs.
    Pty pty_;
    int deviceFd_ = -1;
    int lineFd_ = -1;
    std::optional<std::chrono::steady_clock::time_point> reopenAt_;
    FrameSplitter splitter_{std::chrono::microseconds(2000)};

    int wakePipe_[2] = {-1, -1};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

} // namespace phcom::sim
