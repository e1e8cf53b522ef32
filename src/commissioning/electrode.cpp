/*
 * Turns buffer readings into an electrode's slope, offset and verdict, as pure functions that
 * share no mutable state. checkElectrode is the way in: refusalOf screens the input first, then a
 * straight line is fitted, its slope is compared with nernstSlope for the temperature, and judge
 * grades the result. The fit relies on that screening, because it divides by the buffer count and
 * by the spread of the pH values.
 */
#include "commissioning/electrode.h"

#include <algorithm>
#include <cmath>

namespace phcom::commissioning {

namespace {

// Figures this close to a threshold count as on it, so that 95 % computed as 94.9999999...
// still passes a 95 % limit.
constexpr double kTolerance = 1e-9;

std::optional<Refusal> refusalOf(std::span<const BufferPoint> buffers, double temperatureC) {
    if (buffers.size() < 2)
        return Refusal::TooFewBuffers;
    const bool finite = std::isfinite(temperatureC) &&
                        std::all_of(buffers.begin(), buffers.end(), [](const BufferPoint& b) {
                            return std::isfinite(b.ph) && std::isfinite(b.mv);
                        });
    // Must come before the range tests: a NaN compares false with everything and would pass them
    // all.
    if (!finite)
        return Refusal::NotANumber;
    for (const BufferPoint& b : buffers) {
        if (b.ph < 0 || b.ph > 14)
            return Refusal::PhOutOfRange;
    }
    for (size_t i = 0; i < buffers.size(); ++i) {
        for (size_t j = i + 1; j < buffers.size(); ++j) {
            // 7.00 twice gives SamePh; 6.86 with 7.00 is 0.14 apart and gives BuffersTooClose.
            const double spacing = std::abs(buffers[i].ph - buffers[j].ph);
            if (spacing == 0)
                return Refusal::SamePh;
            if (spacing < kMinBufferSpacingPh - kTolerance)
                return Refusal::BuffersTooClose;
        }
    }
    if (temperatureC < 0 || temperatureC > 100)
        return Refusal::TemperatureOutOfRange;
    return std::nullopt;
}

} // namespace

double nernstSlope(double temperatureC) {
    // 273.15 turns °C into kelvin; at 0 °C the ideal slope is about 54.20 mV per pH.
    return kNernstSlopeAt25C * (temperatureC + 273.15) / 298.15;
}

Verdict judge(double slopePercent, double offsetMv, const Thresholds& t) {
    const double offset = std::abs(offsetMv);
    // Replace is tested first, so one bad figure outweighs a good one: a slope of 98 % with an
    // offset of -35 mV is Replace.
    if (slopePercent < t.replaceBelowSlopePercent - kTolerance ||
        offset > t.replaceAboveOffsetMv + kTolerance)
        return Verdict::Replace;
    if (slopePercent >= t.goodMinSlopePercent - kTolerance &&
        slopePercent <= t.goodMaxSlopePercent + kTolerance &&
        offset <= t.goodMaxOffsetMv + kTolerance)
        return Verdict::Good;
    return Verdict::CleanOrCheck;
}

ElectrodeOutcome checkElectrode(std::span<const BufferPoint> buffers, double temperatureC,
                                const Thresholds& thresholds) {
    if (const auto refusal = refusalOf(buffers, temperatureC))
        return {std::nullopt, refusal};

    // Least squares of mV on pH around the means: b = Sxy / Sxx, and E(pH) = meanMv + b * (pH
    // - meanPh). The spacing check above keeps Sxx well away from zero.
    const double n = static_cast<double>(buffers.size());
    double meanPh = 0;
    double meanMv = 0;
    for (const BufferPoint& b : buffers) {
        meanPh += b.ph / n;
        meanMv += b.mv / n;
    }
    double sxx = 0;
    double sxy = 0;
    for (const BufferPoint& b : buffers) {
        sxx += (b.ph - meanPh) * (b.ph - meanPh);
        sxy += (b.ph - meanPh) * (b.mv - meanMv);
    }
    const double b = sxy / sxx;
    const auto fitted = [&](double ph) { return meanMv + b * (ph - meanPh); };

    ElectrodeResult r;
    // The fitted line falls with rising pH, so the sign is turned. With 170 mV at pH 4 and 5 mV at
    // pH 7, b is -55, the slope 55 and the offset 5 mV; at 25 °C that is 93.0 %, CleanOrCheck by
    // the default limits.
    r.slopeMvPerPh = -b;
    r.nernstMvPerPh = nernstSlope(temperatureC);
    r.slopePercent = 100 * r.slopeMvPerPh / r.nernstMvPerPh;
    r.offsetMv = fitted(7);
    for (const BufferPoint& p : buffers)
        r.maxResidualMv = std::max(r.maxResidualMv, std::abs(p.mv - fitted(p.ph)));
    r.verdict = judge(r.slopePercent, r.offsetMv, thresholds);
    return {r, std::nullopt};
}

const std::vector<std::vector<double>>& bufferChoices() {
    static const std::vector<std::vector<double>> choices{{4.01}, {6.86, 7.00}, {9.18, 10.01}};
    return choices;
}

} // namespace phcom::commissioning
