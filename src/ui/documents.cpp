#include "ui/documents.h"

#include <QDir>
#include <QStandardPaths>

namespace phcom {

QString documentsFolder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The location is named even where the folder was never made.
    if (!documents.isEmpty() && QDir(documents).exists())
        return documents;
    return QDir::homePath();
}

} // namespace phcom
