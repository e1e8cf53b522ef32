#pragma once

#include <optional>
#include <span>
#include <vector>

// The electrode check: two or three buffer solutions of known pH, the electrode voltage read
// in each, and from them the electrode's slope and offset against the ideal (Nernst) slope.
// Plain C++, no Qt: the check dialog, the record and the tests all call the same function.
namespace phcom::commissioning {

// One buffer of a check: its nominal pH (at 25 °C, as printed on the bottle) and the
// electrode voltage read in it.
struct BufferPoint {
    double ph = 0;
    double mv = 0;
    bool operator==(const BufferPoint&) const = default;
};

// The limits of the verdict. The defaults are the values the check shows; the operator may
// change them (a plant's own acceptance rules), and the record keeps the ones used.
//   good:            goodMinSlopePercent <= slope <= goodMaxSlopePercent and
//                    |offset| <= goodMaxOffsetMv
//   replace:         slope < replaceBelowSlopePercent or |offset| > replaceAboveOffsetMv
//   clean or check:  anything in between (including a slope above goodMaxSlopePercent, which
//                    a sound electrode does not reach: a buffer mixed up or not settled).
struct Thresholds {
    double goodMinSlopePercent = 95;
    double goodMaxSlopePercent = 105;
    double goodMaxOffsetMv = 15;
    double replaceBelowSlopePercent = 90;
    double replaceAboveOffsetMv = 30;
    bool operator==(const Thresholds&) const = default;
};

enum class Verdict { Good, CleanOrCheck, Replace };

// Why a check gives no figures.
enum class Refusal {
    TooFewBuffers,         // fewer than two buffers
    NotANumber,            // a pH, a voltage or the temperature is NaN or infinite
    PhOutOfRange,          // a nominal pH outside 0 to 14
    SamePh,                // two buffers of the same pH
    BuffersTooClose,       // two buffers less than kMinBufferSpacingPh apart
    TemperatureOutOfRange, // temperature outside 0 to 100 °C
};

// Two buffers closer than this give a slope dominated by reading noise.
inline constexpr double kMinBufferSpacingPh = 1.0;

// The ideal slope at 25 °C in mV per pH unit.
inline constexpr double kNernstSlopeAt25C = 59.16;

// Sign convention: the electrode voltage falls as the pH rises,
//     E = E0 - s * (pH - 7),
// and the figures below report s as a positive magnitude (an electrode wired backwards, or a
// dead one, shows as a negative or near-zero s). E0, the voltage at pH 7, is the offset.
struct ElectrodeResult {
    double slopeMvPerPh = 0;  // s, least squares over the buffers
    double nernstMvPerPh = 0; // the ideal slope at the check's temperature
    double slopePercent = 0;  // s as a percentage of the ideal slope
    double offsetMv = 0;      // E0: the fitted voltage at pH 7
    double maxResidualMv = 0; // largest distance of a reading from the fitted line (0 with two)
    Verdict verdict = Verdict::Good;
    bool operator==(const ElectrodeResult&) const = default;
};

// Either the figures or the reason there are none.
struct ElectrodeOutcome {
    std::optional<ElectrodeResult> result;
    std::optional<Refusal> refusal;
    bool operator==(const ElectrodeOutcome&) const = default;
};

// The ideal slope in mV per pH at `temperatureC`: 59.16 at 25 °C, proportional to the
// absolute temperature.
double nernstSlope(double temperatureC);

// Good, clean or check, or replace for a slope (percent of ideal) and offset (mV).
Verdict judge(double slopePercent, double offsetMv, const Thresholds& thresholds = {});

// Fits E = E0 - s * (pH - 7) to the buffers at `temperatureC` and judges the electrode.
// Returns the refusal instead when the input cannot give a meaningful slope: fewer than two
// buffers, a value that is not a number, a pH outside 0 to 14, two buffers with the same pH
// or less than kMinBufferSpacingPh apart, a temperature outside 0 to 100 °C.
ElectrodeOutcome checkElectrode(std::span<const BufferPoint> buffers, double temperatureC,
                                const Thresholds& thresholds = {});

// The buffers a check offers, slot by slot (acid, neutral, alkaline); the first value of each
// slot is the default: 4.01; 6.86 or 7.00; 9.18 or 10.01.
const std::vector<std::vector<double>>& bufferChoices();

} // namespace phcom::commissioning
