/*
 * Builds the text that names a device to the user, with the line rate left out when it is 0.
 */
#include "session/device.h"

#include <QCoreApplication>

namespace phcom::session {

QString Device::label() const {
    const QString line =
        rate > 0 ? QCoreApplication::translate("Session", "%1，%2 波特").arg(target).arg(rate)
                 : target;
    return QCoreApplication::translate("Session", "%1，地址 %2").arg(line).arg(address);
}

} // namespace phcom::session
