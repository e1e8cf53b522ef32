/*
 * Turns English texts and verdict words from the lower layers into the window's language. The
 * tables Known and Verdicts pair each text with its wording, and patterns() makes a regular
 * expression of every row, once per table. byPattern() finds the first row that matches a text as
 * a whole and puts the captured parts into the translated wording. cause() words those parts again
 * by calling itself, and falls back on the system's error texts, which it maps to errno numbers.
 * verdict() leaves its parts as they are. A text that nothing matches is handed back unchanged.
 */
#include "form/causes.h"

#include <QCoreApplication>
#include <QHash>
#include <QRegularExpression>
#include <QStringList>
#include <cerrno>
#include <cstring>
#include <span>
#include <vector>

namespace phcom::msg {

namespace {

// A text said below the window, with %1, %2 where its parts go, and the window's words for
// it with the same parts (each worded again: a part may be a cause itself).
struct Worded {
    // Number the places in the order they appear, from %1 up: the captures are passed on by
    // position, not by the digit.
    const char* said;
    // The Chinese source text, which is also the key for the translation in context "Causes"; it
    // needs the same places as `said`.
    const char* words;
};

// clang-format off
const Worded Known[] = {
    // The sensor client and the finder.
    {"the port is not open", QT_TRANSLATE_NOOP("Causes", "串口未打开")},
    {"nothing to search: no rate or address", QT_TRANSLATE_NOOP("Causes", "没有可查找的波特率或地址")},
    {"%1 does not take %2 baud 8N1", QT_TRANSLATE_NOOP("Causes", "%1 不接受 %2 波特 8N1")},
    {"%1 does not take %2 baud", QT_TRANSLATE_NOOP("Causes", "%1 不接受 %2 波特")},
    {"%1 does not take %2", QT_TRANSLATE_NOOP("Causes", "%1 不接受 %2")},
    {"%1 has no line rate", QT_TRANSLATE_NOOP("Causes", "%1 没有波特率（网络连接）")},
    {"%1 stands for no device (see 'phcom-cli ports')", QT_TRANSLATE_NOOP("Causes", "%1 没有对应的设备")},
    {"cannot open %1: %2", QT_TRANSLATE_NOOP("Causes", "无法打开 %1：%2")},
    {"%1 went away: %2", QT_TRANSLATE_NOOP("Causes", "%1 已断开：%2")},
    {"no such device", QT_TRANSLATE_NOOP("Causes", "没有这个设备")},
    {"refused", QT_TRANSLATE_NOOP("Causes", "被拒绝")},
    {"another request is still running", QT_TRANSLATE_NOOP("Causes", "另一个请求尚未完成")},
    {"cannot write to %1", QT_TRANSLATE_NOOP("Causes", "无法写入 %1")},
    // The transports.
    {"device removed", QT_TRANSLATE_NOOP("Causes", "设备已拔出")},
    {"line hung up", QT_TRANSLATE_NOOP("Causes", "线路已挂断")},
    {"the connection was closed", QT_TRANSLATE_NOOP("Causes", "连接已关闭")},
    {"no connection within %1 s", QT_TRANSLATE_NOOP("Causes", "%1 秒内未能连接")},
    // The MQTT publisher and the broker's address.
    {"%1, trying again in %2 s", QT_TRANSLATE_NOOP("Causes", "%1，%2 秒后重试")},
    {"TLS: the certificate it showed is not for %1 (the host name check failed)",
     QT_TRANSLATE_NOOP("Causes", "TLS：服务器出示的证书不属于 %1（主机名检查未通过）")},
    {"TLS: the certificate it showed for %1 is not signed by a CA this computer trusts, or has "
     "expired (the certificate chain check failed)",
     QT_TRANSLATE_NOOP("Causes", "TLS：%1 出示的证书不是本机信任的 CA 签发的，或已过期（证书链检查未通过）")},
    {"TLS: the certificate it showed for %1 is not signed by a CA in %2, or has expired (the "
     "certificate chain check failed)",
     QT_TRANSLATE_NOOP("Causes", "TLS：%1 出示的证书不是 %2 中的 CA 签发的，或已过期（证书链检查未通过）")},
    {"TLS cannot be set up: %1", QT_TRANSLATE_NOOP("Causes", "无法设置 TLS：%1")},
    {"cannot read the CA file %1", QT_TRANSLATE_NOOP("Causes", "无法读取 CA 证书文件 %1")},
    {"a message to %1 was not sent: %2", QT_TRANSLATE_NOOP("Causes", "发往 %1 的消息未发出：%2")},
    {"already publishing", QT_TRANSLATE_NOOP("Causes", "已在发布")},
    {"the MQTT user name cannot be used", QT_TRANSLATE_NOOP("Causes", "无法使用该 MQTT 用户名")},
    {"the topic %1 cannot be used: %2", QT_TRANSLATE_NOOP("Causes", "无法使用主题 %1：%2")},
    {"libmosquitto could not make a client: %1", QT_TRANSLATE_NOOP("Causes", "无法创建 MQTT 客户端：%1")},
    {"'%1' is not a broker address (mqtt://host:port or mqtts://host:port): %2",
     QT_TRANSLATE_NOOP("Causes", "“%1”不是服务器地址（mqtt://主机:端口 或 mqtts://主机:端口）：%2")},
    {"the scheme must be mqtt or mqtts", QT_TRANSLATE_NOOP("Causes", "协议须为 mqtt 或 mqtts")},
    {"no host", QT_TRANSLATE_NOOP("Causes", "没有主机名")},
    {"a broker address has no path", QT_TRANSLATE_NOOP("Causes", "服务器地址不带路径")},
    {"a broker address has no query", QT_TRANSLATE_NOOP("Causes", "服务器地址不带查询参数")},
    {"the port must lie from 1 to 65535", QT_TRANSLATE_NOOP("Causes", "端口须在 1 到 65535 之间")},
    {"it cannot be read as one (a character that no address takes, or a port that is no number)",
     QT_TRANSLATE_NOOP("Causes", "无法解析（含有地址中不能有的字符，或端口不是数字）")},
    // libmosquitto (mosquitto_strerror(), mosquitto_connack_string()).
    {"The connection was refused.", QT_TRANSLATE_NOOP("Causes", "连接被拒绝")},
    {"The connection was lost.", QT_TRANSLATE_NOOP("Causes", "连接已断开")},
    {"The client is not currently connected.", QT_TRANSLATE_NOOP("Causes", "尚未连接")},
    {"A network protocol error occurred when communicating with the broker.",
     QT_TRANSLATE_NOOP("Causes", "与服务器通讯时出现网络协议错误")},
    {"A TLS error occurred.", QT_TRANSLATE_NOOP("Causes", "TLS 出错")},
    {"TLS handshake failed.", QT_TRANSLATE_NOOP("Causes", "TLS 握手失败")},
    {"Lookup error.", QT_TRANSLATE_NOOP("Causes", "找不到该主机名")},
    {"Proxy error.", QT_TRANSLATE_NOOP("Causes", "代理出错")},
    {"Out of memory.", QT_TRANSLATE_NOOP("Causes", "内存不足")},
    {"Payload too large.", QT_TRANSLATE_NOOP("Causes", "消息过大")},
    {"Authorisation failed.", QT_TRANSLATE_NOOP("Causes", "授权失败")},
    {"Access denied by ACL.", QT_TRANSLATE_NOOP("Causes", "访问控制列表拒绝访问")},
    {"Connection Refused: unacceptable protocol version.",
     QT_TRANSLATE_NOOP("Causes", "服务器拒绝连接：不接受该协议版本")},
    {"Connection Refused: identifier rejected.", QT_TRANSLATE_NOOP("Causes", "服务器拒绝连接：客户端标识被拒绝")},
    {"Connection Refused: broker unavailable.", QT_TRANSLATE_NOOP("Causes", "服务器拒绝连接：服务器不可用")},
    {"Connection Refused: bad user name or password.",
     QT_TRANSLATE_NOOP("Causes", "服务器拒绝连接：用户名或密码错误")},
    {"Connection Refused: not authorised.", QT_TRANSLATE_NOOP("Causes", "服务器拒绝连接：未获授权")},
    {"Connection Refused: unknown reason.", QT_TRANSLATE_NOOP("Causes", "服务器拒绝连接：原因不明")},
};

// The system's errors that reach the window, by number: what strerror() says in the locale
// in use is looked up, so the system's own wording of the day does not matter.
struct SystemError {
    int number;
    // Takes no parts, as a strerror() text has none to pick out.
    const char* words;
};
// An error missing from this table still reaches the window in its language, but under its errno
// name.
const SystemError KnownErrors[] = {
    {ECONNREFUSED, QT_TRANSLATE_NOOP("Causes", "连接被拒绝")},
    {ETIMEDOUT, QT_TRANSLATE_NOOP("Causes", "连接超时")},
    {EHOSTUNREACH, QT_TRANSLATE_NOOP("Causes", "无法到达主机")},
    {ENETUNREACH, QT_TRANSLATE_NOOP("Causes", "网络不可达")},
    {ENETDOWN, QT_TRANSLATE_NOOP("Causes", "网络已断开")},
    {EHOSTDOWN, QT_TRANSLATE_NOOP("Causes", "主机未开机")},
    {ECONNRESET, QT_TRANSLATE_NOOP("Causes", "连接被对方重置")},
    {ECONNABORTED, QT_TRANSLATE_NOOP("Causes", "连接被中止")},
    {EPIPE, QT_TRANSLATE_NOOP("Causes", "连接已断开（EPIPE）")},
    {EADDRNOTAVAIL, QT_TRANSLATE_NOOP("Causes", "无法使用所需的地址")},
    {ENOENT, QT_TRANSLATE_NOOP("Causes", "没有这个文件或设备")},
    {ENODEV, QT_TRANSLATE_NOOP("Causes", "没有这个设备")},
    {ENXIO, QT_TRANSLATE_NOOP("Causes", "没有这个设备或地址")},
    {EACCES, QT_TRANSLATE_NOOP("Causes", "没有权限")},
    {EPERM, QT_TRANSLATE_NOOP("Causes", "不允许的操作")},
    {EBUSY, QT_TRANSLATE_NOOP("Causes", "设备正忙")},
    {EIO, QT_TRANSLATE_NOOP("Causes", "输入输出错误")},
    {EAGAIN, QT_TRANSLATE_NOOP("Causes", "资源暂时不可用")},
    {EINVAL, QT_TRANSLATE_NOOP("Causes", "参数无效")},
    {ENOTTY, QT_TRANSLATE_NOOP("Causes", "不是终端设备（ENOTTY）")},
    {EPROTO, QT_TRANSLATE_NOOP("Causes", "协议错误")},
};

// The client's verdict words; "exception:" and "dropped:" carry a part.
const Worded Verdicts[] = {
    {"ok", QT_TRANSLATE_NOOP("Causes", "应答正确")},
    {"crc", QT_TRANSLATE_NOOP("Causes", "CRC 错误")},
    {"address", QT_TRANSLATE_NOOP("Causes", "其他地址的应答")},
    {"function", QT_TRANSLATE_NOOP("Causes", "功能码不符")},
    {"exception:%1", QT_TRANSLATE_NOOP("Causes", "异常应答 %1")},
    {"short", QT_TRANSLATE_NOOP("Causes", "应答过短")},
    {"long", QT_TRANSLATE_NOOP("Causes", "应答过长")},
    {"noise", QT_TRANSLATE_NOOP("Causes", "应答前有多余字节")},
    {"no-reply", QT_TRANSLATE_NOOP("Causes", "无应答")},
    {"dropped:transaction", QT_TRANSLATE_NOOP("Causes", "应答已丢弃：事务号不属于本次请求")},
    {"dropped:protocol", QT_TRANSLATE_NOOP("Causes", "应答已丢弃：不是 Modbus TCP 报文")},
    {"dropped:length", QT_TRANSLATE_NOOP("Causes", "应答已丢弃：报文长度无效")},
    {"dropped:%1", QT_TRANSLATE_NOOP("Causes", "应答已丢弃（%1）")},
    {"mismatch", QT_TRANSLATE_NOOP("Causes", "应答与请求不符")},
    {"port-error", QT_TRANSLATE_NOOP("Causes", "串口出错")},
    {"cancelled", QT_TRANSLATE_NOOP("Causes", "已取消")},
};
// clang-format on

struct Pattern {
    // Anchored at both ends, with one capturing group for each place in the text.
    QRegularExpression said;
    // Points at the table's own string, still untranslated.
    const char* words;
};

// "%1 went away: %2" as a pattern matching the whole text, each %n a part.
std::vector<Pattern> patterns(std::span<const Worded> table) {
    // The result keeps pointers to the wordings and does not copy them, so a table passed here
    // must outlive it; Known and Verdicts last for the whole run.
    std::vector<Pattern> out;
    static const QRegularExpression placeholder(QStringLiteral("%[1-9]"));
    for (const Worded& w : table) {
        const QString said = QString::fromUtf8(w.said);
        // Without the anchors the row "refused" would also match inside "Connection refused" and
        // hide the lookup of the system error.
        QString re = QStringLiteral("\\A");
        qsizetype from = 0;
        // Copies the fixed text between the places and puts a group at each place: "cannot open
        // %1: %2" becomes "cannot open ", a group, ": " and a second group.
        for (auto it = placeholder.globalMatch(said); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            // The fixed text is escaped because some rows hold brackets and full stops, which are
            // regular expression syntax. The group takes at least one character and as few as it
            // can, so "cannot open COM3: a: b" splits at the first colon into "COM3" and "a: b".
            re += QRegularExpression::escape(said.mid(from, m.capturedStart() - from)) +
                  QStringLiteral("(.+?)");
            from = m.capturedEnd();
        }
        re += QRegularExpression::escape(said.mid(from)) + QStringLiteral("\\z");
        // The option lets a part run over a line break, which a plain dot would not match.
        out.push_back(
            {QRegularExpression(re, QRegularExpression::DotMatchesEverythingOption), w.words});
    }
    return out;
}

// What strerror() says for every errno, in the locale in use, and the number it says it for.
const QHash<QString, int>& systemErrors() {
    // Built at the first call and then kept, so the texts are those of the locale in use at that
    // moment.
    static const QHash<QString, int> said = [] {
        QHash<QString, int> out;
        // Tries the numbers 1 to 133. Those without a name are gaps in the errno list; strerror()
        // has only an "unknown error" text for them, so they are left out.
        for (int e = 1; e < 134; ++e) {
            const char* name = strerrorname_np(e);
            if (name)
                out.insert(QString::fromLocal8Bit(std::strerror(e)), e);
        }
        // Should two numbers share one text, the higher one stays, since insert() replaces the
        // earlier value.
        return out;
    }();
    return said;
}

// Words an errno number: the table's wording if it has one, else a general text with the errno
// name. The number must be one that has a name, which holds for whatever systemErrors() gives out.
QString systemError(int number) {
    for (const SystemError& s : KnownErrors)
        if (s.number == number)
            return QCoreApplication::translate("Causes", s.words);
    return QCoreApplication::translate("Causes", "系统错误 %1")
        .arg(QString::fromLatin1(strerrorname_np(number)));
}

// `said` worded by the first pattern it matches whole, its parts by `part`; empty for none.
template <typename Part>
QString byPattern(const std::vector<Pattern>& table, const QString& said, Part part) {
    // The order of the rows matters, as the first match wins. "COM3 does not take 9600 baud 8N1"
    // also fits the shorter row "%1 does not take %2", which would carry "9600 baud 8N1" along
    // untranslated. In the same way "dropped:length" has to stand before "dropped:%1". Put a new
    // specific row above the general ones.
    for (const Pattern& p : table) {
        const QRegularExpressionMatch m = p.said.match(said);
        if (!m.hasMatch())
            continue;
        // Translated at each call and not when the table is built, so a change of language shows
        // in the next text.
        QString out = QCoreApplication::translate("Causes", p.words);
        QStringList parts;
        // Group 0 is the whole match, so the parts start at 1; a row without places has a last
        // index of 0 and gives no parts.
        for (int i = 1; i <= m.lastCapturedIndex(); ++i)
            parts << part(m.captured(i));
        // Every part in one pass: a part that holds "%1" is not taken for a place.
        switch (parts.size()) {
        case 0:
            return out;
        case 1:
            return out.arg(parts[0]);
        case 2:
            return out.arg(parts[0], parts[1]);
        // Three parts are the most that can be placed; a row with a fourth place would need a case
        // of its own.
        default:
            return out.arg(parts[0], parts[1], parts[2]);
        }
    }
    return {};
}

} // namespace

// For "Connection refused, trying again in 4 s" the row "%1, trying again in %2 s" matches. Its
// first part comes back through here, matches no row and is found among the system's texts as
// ECONNREFUSED; the second, "4", is unknown and stays "4". The result is "连接被拒绝，4 秒后重试" before
// translation.
QString cause(const QString& said) {
    static const std::vector<Pattern> table = patterns(Known);
    // Only the lookup uses the trimmed text; what is returned unknown keeps its spaces.
    const QString text = said.trimmed();
    if (text.isEmpty())
        return said;
    // The recursion ends because every row with a place also has fixed text, so a part is always
    // shorter than the text it came from.
    if (const QString worded = byPattern(table, text, cause); !worded.isEmpty())
        return worded;
    // An exact, case-sensitive comparison of the whole text, so an error wrapped in other words is
    // found only after a row above has cut it out.
    if (const auto it = systemErrors().constFind(text); it != systemErrors().cend())
        return systemError(*it);
    return said;
}

QString verdict(const QString& word) {
    static const std::vector<Pattern> table = patterns(Verdicts);
    // "exception:02" gives the part "02", which goes into the wording as it is: codes are not
    // causes, so they are not looked up again. Unlike cause(), the word is not trimmed first.
    const QString worded = byPattern(table, word, [](const QString& part) { return part; });
    return worded.isEmpty() ? word : worded;
}

} // namespace phcom::msg
