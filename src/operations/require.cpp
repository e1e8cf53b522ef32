/*
 * Reads a control's text as a number, and shows the caller's message when it is not one.
 */
#include "operations/require.h"

#include "sensor/numeric.h"

namespace phcom {

std::optional<double> requireNumber(FormView& view, const QString& control,
                                    const QString& message) {
    const auto number = numeric::value(view.text(control));
    if (!number)
        view.messageBox(message);
    return number;
}

} // namespace phcom
