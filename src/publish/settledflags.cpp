/*
 * Turns the run of pH and mV values into settled flags for the reading messages. Each channel
 * keeps its own samples and hands the part inside the time window to assessStability(), reusing
 * its last answer between judgements.
 */
#include "publish/settledflags.h"

#include <span>

namespace phcom::publish {

std::optional<bool> SettledTracker::Channel::take(double seconds, std::optional<double> value,
                                                  const analysis::StabilityParams& params) {
    if (value)
        samples.push_back({seconds, *value});
    // Without a judgement yet, the first call always judges. A value arriving in between is stored
    // above all the same.
    if (judgedAt && seconds - *judgedAt < kRefreshSeconds)
        return settled;
    judgedAt = seconds;
    while (first < samples.size() && samples[first].t < seconds - params.windowSeconds)
        ++first;
    // What fell out of the window goes once it is half the vector.
    if (first > samples.size() / 2) {
        // Erasing moves what remains, so it waits until more goes than stays: 6 of 10, not 5.
        samples.erase(samples.begin(), samples.begin() + std::ptrdiff_t(first));
        first = 0;
    }
    const analysis::Stability s = analysis::assessStability(
        std::span<const analysis::Sample>(samples).subspan(first), seconds, params);
    settled = s.verdict == analysis::Verdict::NotEnoughData
                  ? std::nullopt
                  : std::optional<bool>(s.verdict == analysis::Verdict::Settled);
    return settled;
}

SettledTracker::Flags SettledTracker::take(double seconds, std::optional<double> ph,
                                           std::optional<double> mv) {
    return {ph_.take(seconds, ph, analysis::kPhStability),
            mv_.take(seconds, mv, analysis::kMvStability)};
}

} // namespace phcom::publish
