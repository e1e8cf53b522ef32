#include "cli/pollsummary.h"

#include "cli/options.h"

#include <QCoreApplication>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace phcom::cli {

void PollSummary::add(const client::Result& r) {
    if (r.cancelled)
        return;
    ++sent_;
    if (r.portError)
        portError_ = true;
    const QString word = r.word();
    if (word != QLatin1String("ok"))
        ++kinds_[word];
    if (r.usable()) {
        ++answered_;
        if (const auto ms = r.responseMs())
            times_.push_back(*ms);
    }
}

double PollSummary::lossPercent() const {
    return sent_ == 0 ? 0.0 : 100.0 * double(sent_ - answered_) / double(sent_);
}

double PollSummary::percentileMs(double p) const {
    if (times_.empty())
        return 0;
    std::vector<double> sorted = times_;
    std::sort(sorted.begin(), sorted.end());
    const double pos = std::clamp(p, 0.0, 100.0) / 100.0 * double(sorted.size() - 1);
    const auto below = std::size_t(std::floor(pos));
    const auto above = std::min(below + 1, sorted.size() - 1);
    return sorted[below] + (pos - double(below)) * (sorted[above] - sorted[below]);
}

double PollSummary::maxMs() const {
    return times_.empty() ? 0.0 : *std::max_element(times_.begin(), times_.end());
}

int PollSummary::exitCode() const {
    if (portError_)
        return kPortError;
    if (answered_ > 0)
        return kDone;
    const bool bytesCame = std::any_of(kinds_.keyBegin(), kinds_.keyEnd(), [](const QString& k) {
        return k != QLatin1String("no-reply") && k != QLatin1String("port-error");
    });
    return bytesCame ? kBadReply : kNoReply;
}

QString PollSummary::text() const {
    const auto t = [](const char* s) { return QCoreApplication::translate("phcom-cli", s); };
    QStringList kinds;
    for (auto it = kinds_.cbegin(); it != kinds_.cend(); ++it)
        kinds << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
    QString s = t("sent %1, answered %2, loss %3 %\n")
                    .arg(sent_)
                    .arg(answered_)
                    .arg(lossPercent(), 0, 'f', 1);
    s += t("errors: %1\n").arg(kinds.isEmpty() ? t("none") : kinds.join(u", "));
    s += t("response time: median %1 ms, p99 %2 ms, max %3 ms")
             .arg(percentileMs(50), 0, 'f', 1)
             .arg(percentileMs(99), 0, 'f', 1)
             .arg(maxMs(), 0, 'f', 1);
    return s;
}

QJsonObject PollSummary::json() const {
    QJsonObject kinds;
    for (auto it = kinds_.cbegin(); it != kinds_.cend(); ++it)
        kinds.insert(it.key(), it.value());
    return {{"sent", sent_},    {"answered", answered_},         {"loss_percent", lossPercent()},
            {"errors", kinds},  {"median_ms", percentileMs(50)}, {"p99_ms", percentileMs(99)},
            {"max_ms", maxMs()}};
}

} // namespace phcom::cli
