#include "ui/trendchart.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QStringList>

namespace phcom {

namespace {

// Where the library is looked for, in turn.
QStringList moduleFolders() {
    const QString chosen = qEnvironmentVariable("PHCOM_TREND_MODULE_DIR");
    if (!chosen.isEmpty())
        return {chosen};
    QStringList folders{QCoreApplication::applicationDirPath(),
                        QStringLiteral(PHCOM_TREND_MODULE_INSTALL_DIR)};
    folders.removeDuplicates();
    return folders;
}

// The library's entry point, or null with the reasons in `error`.
MakeTrendChart load(QString* error) {
    QStringList reasons;
    for (const QString& folder : moduleFolders()) {
        const QString file = QDir(folder).filePath(QStringLiteral(PHCOM_TREND_MODULE_FILE));
        if (!QFileInfo::exists(file)) {
            reasons << QCoreApplication::translate("Trend", "%1：文件不存在")
                           .arg(QDir::toNativeSeparators(file));
            continue;
        }
        QLibrary library(file);
        if (!library.load()) {
            reasons << library.errorString();
            continue;
        }
        if (auto make = reinterpret_cast<MakeTrendChart>(library.resolve(kMakeTrendChartSymbol)))
            return make; // and stays loaded
        reasons << library.errorString();
        library.unload();
    }
    *error = reasons.join(QLatin1Char('\n'));
    return nullptr;
}

} // namespace

TrendChart* makeTrendChart(QWidget* parent, QString* error) {
    // Once loaded, never again; a failure is tried again with the next window.
    static MakeTrendChart make = nullptr;
    QString reason;
    if (!make)
        make = load(&reason);
    if (!make) {
        if (error)
            *error = reason;
        return nullptr;
    }
    return make(parent);
}

} // namespace phcom
