#pragma once

#include "client/result.h"

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <vector>

namespace phcom::cli {

// The tally of a run of polls: requests sent, answered (a usable reply), every other
// verdict by its word, the share lost, and the response times of the answers.
class PollSummary {
  public:
    void add(const client::Result& r);

    qint64 sent() const { return sent_; }
    qint64 answered() const { return answered_; }
    // Verdicts other than ok by word (no-reply, crc, exception:04, noise, ...), answered
    // replies with noise or extra bytes included.
    const QMap<QString, qint64>& kinds() const { return kinds_; }
    bool portError() const { return portError_; }
    double lossPercent() const;
    // The p-th percentile (0 to 100) of the answers' response times, interpolated between
    // neighbours; 0 without answers.
    double percentileMs(double p) const;
    double maxMs() const;

    // 4 after a port error; else 0 when anything was answered, 3 when only bad replies
    // came, 2 when nothing came.
    int exitCode() const;

    // A few lines for a person; one object for --json.
    QString text() const;
    QJsonObject json() const;

  private:
    qint64 sent_ = 0;
    qint64 answered_ = 0;
    bool portError_ = false;
    QMap<QString, qint64> kinds_;
    std::vector<double> times_;
};

} // namespace phcom::cli
