#pragma once

#include "records/entry.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <span>
#include <vector>

// A sensor's history across its records: each electrode check's slope and offset, the
// calibration left at each visit, and when the slope's trend will fall to the limit at which
// the electrode is replaced.
namespace phcom::records {

// One electrode check with figures.
struct CheckPoint {
    QDateTime time;
    QString document; // the record it is in
    double slopePercent = 0;
    double slopeMvPerPh = 0;
    double offsetMv = 0;
    commissioning::Verdict verdict = commissioning::Verdict::Good;
    bool operator==(const CheckPoint&) const = default;
};

// The calibration registers as a visit left them.
struct CalibrationPoint {
    QDateTime time;
    QString document;
    commissioning::Calibration calibration;
    bool operator==(const CalibrationPoint&) const = default;
};

struct History {
    QString tag;
    std::vector<CheckPoint> checks;             // oldest first
    std::vector<CalibrationPoint> calibrations; // oldest first, visits that read one
};

// The history in `entries` (one sensor's, any order).
History historyOf(const QString& tag, const std::vector<Entry>& entries);

// The slope's trend: a least-squares line through slope % against time.
struct Estimate {
    enum class Kind {
        TooFew,    // fewer than kMinChecksForEstimate checks
        NoDecline, // the line does not fall, or falls less than its own uncertainty
        Crossing,  // the line falls and reaches the limit at `crossing`
    };
    Kind kind = Kind::TooFew;
    int checks = 0;
    QDateTime crossing;          // where the line reaches the limit (Crossing only)
    QDateTime origin;            // the first check: the line is percentAtOrigin +
    double percentAtOrigin = 0;  // percentPerYear * years since origin
    double percentPerYear = 0;   // the line's slope
    double spreadPercent = 0;    // standard deviation of the checks about the line
    double slopeUncertainty = 0; // standard error of percentPerYear
    bool operator==(const Estimate&) const = default;
};

inline constexpr int kMinChecksForEstimate = 3;
inline constexpr double kReplaceLimitPercent = 90;

// The estimate over `checks` (any order) for the line reaching `limitPercent`. The decline
// counts as measured when the line falls by more than twice its standard error; a line already
// below the limit gives a crossing in the past.
Estimate estimateCrossing(std::span<const CheckPoint> checks,
                          double limitPercent = kReplaceLimitPercent);

// The line's value at `time` (NoDecline and Crossing).
double lineAt(const Estimate& estimate, const QDateTime& time);

// The estimate in a sentence, as the window and the command line say it: the date the line
// reaches the limit, with the spread of the checks about it and the word that it is an
// estimate; or "no decline measured"; or why there is none.
QString estimateText(const Estimate& estimate, double limitPercent = kReplaceLimitPercent);

} // namespace phcom::records
