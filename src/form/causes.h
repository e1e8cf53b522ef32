#pragma once

#include <QString>

// What the layers below the window and the libraries they use say, in the window's words.
// The sensor client, the transports and the MQTT publisher speak phcom-cli's English; the
// system (strerror()) and libmosquitto speak English too. The window shows their causes
// through these, so that the Chinese window shows no English and the English window speaks
// the window's English. Texts of context "Causes", Chinese sources.
namespace phcom::msg {

// A cause or an error said below the window ("the port is not open", "Connection refused,
// trying again in 4 s", "device removed"), in the window's words. A text built of known
// parts is worded part by part; a system error that is not among the known ones is named by
// its errno name ("系统错误 EPROTO"); anything else stays as it was said.
QString cause(const QString& said);

// A verdict word of the sensor client ("ok", "noise", "exception:02", "no-reply"), in the
// window's words; an unknown one as it is.
QString verdict(const QString& word);

} // namespace phcom::msg
