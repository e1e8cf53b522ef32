#pragma once

#include "analysis/sample.h"
#include "commissioning/electrode.h"
#include "commissioning/settling.h"

#include <optional>
#include <span>
#include <vector>

// The electrode check as steps: the operator names the buffers, then for each one puts the
// electrode in, the voltage is followed until its readings show it settled (assessSettling),
// and the buffer's reading is taken (or accepted early by the operator). Plain C++, no Qt and no
// clock: every event carries its time in seconds from any fixed origin, so that the check
// dialog, the guide and the tests drive the same steps.
namespace phcom::commissioning {

// One buffer's reading as taken: the nominal pH and the mean voltage of the readings that showed
// it settled, as the sensor reported it (the front end's bias included).
struct BufferReading {
    BufferPoint point;
    bool acceptedEarly = false; // taken by the operator before the reading had settled
    bool operator==(const BufferReading&) const = default;
};

// The figures of readings taken relative to `zeroMv` (the sensor's report for 0 mV).
ElectrodeOutcome checkReadings(std::span<const BufferReading> readings, double temperatureC,
                               const Thresholds& thresholds, double zeroMv);

struct CheckSettings {
    std::vector<double> buffers; // nominal pH of each buffer, in the order they are used
    double temperatureC = 25;
    double zeroMv = 0; // what the sensor reports for 0 mV at the electrode
    Thresholds thresholds;
    SettlingRule settling;
};

enum class CheckPhase {
    Setup,     // no check under way
    Prompt,    // waiting for the operator to put the electrode into the current buffer
    Measuring, // following the voltage in the current buffer
    Done,      // every buffer read
    Abandoned, // ended before every buffer was read
};

enum class CheckEnd {
    Cancelled, // the operator stopped it while the sensor answered
    LinkLost,  // stopped while the sensor did not answer: the readings could not be finished
};

// What a measurement waits for.
enum class Waiting {
    Reading,   // no voltage yet in this buffer
    Gathering, // not yet the shortest span of readings that can show it settled
    Drifting,  // the readings do not show the drift and noise within the limits
    LinkDown,  // the sensor does not answer: nothing counts until it does again
};

struct MeasureStatus {
    Waiting waiting = Waiting::Reading;
    double gatheredSeconds = 0; // the readings span this much, up to minSeconds
    double minSeconds = 0;      // the shortest span that can show it settled
    double slopePerMinute = 0;  // the drift fitted over the readings
    double boundPerMinute = 0;  // the drift with its margin, to be within the limit
    double limitPerMinute = 0;
    double inBufferSeconds = 0; // since the electrode went into this buffer
    bool advise = false;        // unsettled for the advice time: rinse, check, retry or replace
    bool canAccept = false;     // there is a voltage the operator may accept early
};

class ElectrodeCheck {
  public:
    // Begins a check of `settings`, abandoning one under way: the buffers' nominal values alone
    // must be able to give a slope. Returns the refusal instead and leaves everything as it was.
    std::optional<Refusal> start(const CheckSettings& settings);
    // The operator has put the electrode into the current buffer (Prompt -> Measuring). False
    // in any other phase.
    bool enter(double t);
    // A voltage read at `t`. Counts only while measuring and the link is up. May take the
    // buffer's reading (-> Prompt for the next buffer, or Done).
    void reading(double t, double mv);
    // Time passes: may take the buffer's reading once the readings show it settled.
    void tick(double t);
    // The sensor stopped answering / answers again. While it is down nothing is taken, the
    // hold is lost and readings before the loss no longer count for the current buffer.
    void linkDown(double t);
    void linkUp(double t);
    // The operator takes the reading now, unsettled (noted as accepted early). False when not
    // measuring, the link is down or no voltage has been read in this buffer.
    bool accept(double t);
    // Ends a check under way (Prompt or Measuring -> Abandoned); false when none is.
    bool cancel();

    CheckPhase phase() const { return phase_; }
    const CheckSettings& settings() const { return settings_; }
    int current() const { return current_; } // index of the buffer being read
    double currentPh() const;
    const std::vector<BufferReading>& taken() const { return taken_; }
    bool linkIsDown() const { return linkDown_; }
    // Times (as given) the link went down during the check under way or last finished.
    const std::vector<double>& linkLosses() const { return losses_; }
    std::optional<CheckEnd> end() const { return end_; }
    MeasureStatus status(double t) const;
    // The slope, offset and verdict of the taken readings (less the mV zero); a refusal while
    // fewer than two are taken.
    ElectrodeOutcome outcome() const;

  private:
    void take(double mv, bool early);
    void evaluate(double t);

    CheckSettings settings_;
    CheckPhase phase_ = CheckPhase::Setup;
    int current_ = 0;
    std::vector<BufferReading> taken_;
    std::vector<analysis::Sample> series_; // voltages in the current buffer since the link
                                           // last came back
    double enteredAt_ = 0;
    bool linkDown_ = false;
    std::vector<double> losses_;
    std::optional<CheckEnd> end_;
};

} // namespace phcom::commissioning
