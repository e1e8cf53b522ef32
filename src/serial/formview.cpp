/*
 * Supplies the fixed application title, its string data laid out at compile time.
 */
#include "formview.h"

namespace phcom {

QString appTitle() {
    return QStringLiteral("phcom pH 传感器调试工具");
}

} // namespace phcom
