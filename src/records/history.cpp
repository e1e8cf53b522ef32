/*
 * Turns a sensor's records into two time-ordered series and fits a straight line through the slope
 * figures. The checks that historyOf gathers feed estimateCrossing, which decides whether the
 * decline is measurable and, if so, dates the point where the line meets the limit. lineAt and
 * estimateText only read the finished Estimate, so the limit given to estimateText must be the one
 * the estimate was made with.
 */
#include "records/history.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace phcom::records {

using namespace commissioning;

History historyOf(const QString& tag, const std::vector<Entry>& entries) {
    History h;
    h.tag = tag;
    for (const Entry& e : entries) {
        for (const ElectrodeCheckRecord& c : e.electrodeChecks) {
            if (!c.outcome.result)
                continue;
            const ElectrodeResult& r = *c.outcome.result;
            // A check without its own time takes the start of its record, so that it still sorts
            // in with its visit.
            h.checks.push_back({c.time.isValid() ? c.time : e.startedAt, e.document, r.slopePercent,
                                r.slopeMvPerPh, r.offsetMv, r.verdict});
        }
        // One register read is enough to keep the calibration; the registers not read stay empty
        // in the point.
        const bool read =
            std::any_of(e.calibrationEnd.registers.begin(), e.calibrationEnd.registers.end(),
                        [](const std::optional<int>& v) { return v.has_value(); });
        if (read)
            h.calibrations.push_back(
                {e.endedAt.isValid() ? e.endedAt : e.startedAt, e.document, e.calibrationEnd});
    }
    // Stable, so that checks of equal time keep the order of the entries.
    std::stable_sort(h.checks.begin(), h.checks.end(),
                     [](const CheckPoint& a, const CheckPoint& b) { return a.time < b.time; });
    std::stable_sort(
        h.calibrations.begin(), h.calibrations.end(),
        [](const CalibrationPoint& a, const CalibrationPoint& b) { return a.time < b.time; });
    return h;
}

namespace {
constexpr double kMsPerYear = 365.25 * 24 * 3600 * 1000;
}

double lineAt(const Estimate& e, const QDateTime& time) {
    return e.percentAtOrigin + e.percentPerYear * double(e.origin.msecsTo(time)) / kMsPerYear;
}

Estimate estimateCrossing(std::span<const CheckPoint> checks, double limitPercent) {
    Estimate e;
    e.checks = int(checks.size());
    if (e.checks < kMinChecksForEstimate)
        return e;
    // x in years from the first check, which keeps the sums well conditioned.
    const QDateTime origin =
        std::min_element(checks.begin(), checks.end(), [](const auto& a, const auto& b) {
            return a.time < b.time;
        })->time;
    const double n = e.checks;
    double sx = 0, sy = 0;
    for (const CheckPoint& c : checks) {
        sx += double(origin.msecsTo(c.time)) / kMsPerYear;
        sy += c.slopePercent;
    }
    const double mx = sx / n, my = sy / n;
    double sxx = 0, sxy = 0;
    for (const CheckPoint& c : checks) {
        const double dx = double(origin.msecsTo(c.time)) / kMsPerYear - mx;
        sxx += dx * dx;
        sxy += dx * (c.slopePercent - my);
    }
    e.kind = Estimate::Kind::NoDecline;
    if (sxx <= 0) // every check at the same time: no line
        return e;
    // Checks of 98, 96 and 93 % at 0, 1 and 2 years give sxx = 2 and sxy = -5, so b = -2.5 % a
    // year and a = 98.17 %.
    const double b = sxy / sxx;
    const double a = my - b * mx;
    double sse = 0;
    for (const CheckPoint& c : checks) {
        const double x = double(origin.msecsTo(c.time)) / kMsPerYear;
        const double r = c.slopePercent - (a + b * x);
        sse += r * r;
    }
    e.origin = origin;
    e.percentAtOrigin = a;
    e.percentPerYear = b;
    // Two degrees of freedom go to the line's two parameters. In the example above sse = 0.167 and
    // n - 2 = 1, so the spread is 0.41 and the slope's uncertainty 0.29.
    e.spreadPercent = std::sqrt(sse / (n - 2 > 0 ? n - 2 : 1));
    e.slopeUncertainty = e.spreadPercent / std::sqrt(sxx);
    // Past this test b is below zero, so the division by it is defined. In the example 2.5 exceeds
    // 0.58, and the line meets 90 % after (90 - 98.17) / -2.5 = 3.27 years.
    if (b >= 0 || -b <= 2 * e.slopeUncertainty)
        return e;
    e.kind = Estimate::Kind::Crossing;
    const double years = (limitPercent - a) / b;
    e.crossing = origin.addMSecs(qint64(std::llround(years * kMsPerYear)));
    return e;
}

QString estimateText(const Estimate& e, double limitPercent) {
    switch (e.kind) {
    case Estimate::Kind::TooFew:
        return QCoreApplication::translate("Records", "检查少于 %1 次，无法估计")
            .arg(kMinChecksForEstimate);
    case Estimate::Kind::NoDecline:
        return QCoreApplication::translate("Records", "未测得斜率下降（%1 次检查，离散 ±%2 %）")
            .arg(e.checks)
            .arg(e.spreadPercent, 0, 'f', 1);
    case Estimate::Kind::Crossing:
        break;
    }
    return QCoreApplication::translate(
               "Records", "估计斜率约于 %1 降至 %2 %（%3 次检查的最小二乘直线，每年 %4 %，离散 ±%5 "
                          "%；仅为估计）")
        .arg(e.crossing.toLocalTime().date().toString(Qt::ISODate))
        .arg(limitPercent, 0, 'f', 0)
        .arg(e.checks)
        .arg(e.percentPerYear, 0, 'f', 1)
        .arg(e.spreadPercent, 0, 'f', 1);
}

} // namespace phcom::records
