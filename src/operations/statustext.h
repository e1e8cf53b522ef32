#pragma once

#include "client/judgement.h"

#include <QString>
#include <cstdint>

// The window's words for what the link judged: the status line and the counters' tooltips.
namespace phcom {

// The meaning of a Modbus exception code, as the status line says it.
QString exceptionMeaning(std::uint8_t code);

// The status line's text for a judgement: the verdict, then the response time in ms.
QString statusText(const Judgement& j);

// The status line when the session's journal stops being written (or cannot be started):
// the cause, and that the session is still kept in memory.
QString journalStoppedText(const QString& cause);

// The link statistics in several lines: every counter and the response times.
QString statsSummary(const LinkStats& stats);

} // namespace phcom
