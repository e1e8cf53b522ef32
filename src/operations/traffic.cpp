#include "operations/traffic.h"

#include "modbus/hextext.h"

#include <QCoreApplication>

namespace phcom {

void TrafficLog::add(TrafficEntry entry) {
    if (capacity_ == 0)
        return;
    if (entries_.size() >= capacity_)
        entries_.pop_front();
    entries_.push_back(std::move(entry));
    ++total_;
}

QString TrafficLog::line(const TrafficEntry& e) {
    QString direction;
    switch (e.kind) {
    case TrafficEntry::Kind::Request:
        direction = QCoreApplication::translate("Traffic", "发送");
        break;
    case TrafficEntry::Kind::Reply:
        direction = QCoreApplication::translate("Traffic", "接收");
        break;
    case TrafficEntry::Kind::Stray:
        direction = QCoreApplication::translate("Traffic", "多余");
        break;
    case TrafficEntry::Kind::NoReply:
        direction = QCoreApplication::translate("Traffic", "超时");
        break;
    case TrafficEntry::Kind::Event:
        direction = QCoreApplication::translate("Traffic", "事件");
        break;
    }
    const auto* data = reinterpret_cast<const std::uint8_t*>(e.bytes.constData());
    QString out = e.time.toString(Qt::ISODateWithMs) + QLatin1Char(' ') + direction +
                  QLatin1Char(' ') +
                  QString::fromStdString(modbus::hexText({data, std::size_t(e.bytes.size())}));
    if (!e.verdict.isEmpty())
        out += QStringLiteral("  ") + e.verdict;
    return out;
}

QString TrafficLog::text() const {
    QString out;
    for (const TrafficEntry& e : entries_) {
        out += line(e);
        out += QLatin1Char('\n');
    }
    return out;
}

} // namespace phcom
