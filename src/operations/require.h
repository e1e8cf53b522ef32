#pragma once

#include "form/formview.h"

#include <QString>
#include <optional>

namespace phcom {

// The number in the box `control` (numeric::value), or nothing once the operator has been
// shown `message` in a message box.
std::optional<double> requireNumber(FormView& view, const QString& control, const QString& message);

} // namespace phcom
