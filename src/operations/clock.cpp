/*
 * Formats times as text; each function converts its argument to local time or UTC itself, so
 * callers may pass either.
 */
#include "operations/clock.h"

namespace phcom::clock {

QString offsetText(const QDateTime& time) {
    const int seconds = time.toLocalTime().offsetFromUtc();
    // The sign is dropped here and put back in front, or both fields would come out negative:
    // -12600 s gives 210, then -03:30.
    const int minutes = qAbs(seconds) / 60;
    return QStringLiteral("%1%2:%3")
        .arg(seconds < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString forPerson(const QDateTime& time, bool ms) {
    const QDateTime local = time.toLocalTime();
    return local.toString(ms ? QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")
                             : QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
           QLatin1Char(' ') + offsetText(local);
}

QString forMachine(const QDateTime& time) {
    return time.toUTC().toString(Qt::ISODateWithMs);
}

} // namespace phcom::clock
