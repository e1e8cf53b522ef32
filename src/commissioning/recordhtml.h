#pragma once

#include "commissioning/commissioningrecord.h"

namespace phcom::commissioning {

// The record as one self-contained HTML page: styles inline, the trend picture as a data:
// URI, nothing fetched. Laid out for a screen and for A4 paper from a browser's print.
// Every text that comes from outside the tool (port name, note, version) is escaped.
QString recordToHtml(const Record& record);

} // namespace phcom::commissioning
