#pragma once

#include "transport/commset.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace phcom::test {

// comm.set in a temporary directory instead of beside the test program, for as long as the
// guard lives.
class SettingsDirGuard {
  public:
    SettingsDirGuard() { CommSet::setDirectoryOverride(dir_.path()); }
    ~SettingsDirGuard() { CommSet::setDirectoryOverride(QString()); }
    SettingsDirGuard(const SettingsDirGuard&) = delete;
    SettingsDirGuard& operator=(const SettingsDirGuard&) = delete;

    QString path() const { return dir_.path(); }
    QString commSetPath() const { return dir_.filePath(QStringLiteral("comm.set")); }

    // Puts these bytes into comm.set, as a file of any content lies there before start-up.
    bool writeCommSet(const QByteArray& text) const {
        QFile file(commSetPath());
        return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
    }
    // What comm.set holds; "<missing>" when there is none.
    QByteArray commSet() const {
        QFile file(commSetPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

  private:
    QTemporaryDir dir_;
};

} // namespace phcom::test
