#pragma once

#include "commissioning/commissioningrecord.h"

// A made-up but plausible session record: a calibration corrected, the address changed, an
// electrode checked before and after cleaning, a trend picture. Used to look at the page a
// record makes and as the full record in tests. Needs a QGuiApplication (the picture has text).
namespace phcom::commissioning {

Record sampleRecord();

// A pH trend over half an hour as a PNG, drawn the way the tool's trend view exports it.
QByteArray sampleTrendPng();

} // namespace phcom::commissioning
