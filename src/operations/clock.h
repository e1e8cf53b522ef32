#pragma once

#include <QDateTime>
#include <QString>

// The tool's one clock. Times are kept in UTC. A person reads them in local time with the
// offset beside it ("2026-12-17 21:37:50.123 +08:00"), so that two windows never seem to
// disagree by a time zone; files meant for programs (CSV, JSON, traffic logs) carry UTC in
// ISO 8601 with "Z" ("2026-12-17T13:37:50.123Z") and say so in their headers.
namespace phcom::clock {

// The offset of local time from UTC at `time`: "+08:00", "-03:30", "+00:00".
QString offsetText(const QDateTime& time);

// `time` for a person: local date and time, milliseconds when `ms`, and the offset.
QString forPerson(const QDateTime& time, bool ms = true);

// `time` for a program: UTC in ISO 8601 with milliseconds and "Z".
QString forMachine(const QDateTime& time);

} // namespace phcom::clock
