#pragma once

#include <QString>

namespace phcom {

// Where files the operator saves go by default: the Documents folder when there is one,
// else the home folder (never the working directory a file dialog falls back to).
QString documentsFolder();

} // namespace phcom
