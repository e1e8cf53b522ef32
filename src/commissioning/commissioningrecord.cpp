/*
 * Turns a commissioning record into JSON and back, and supplies the labels, document number and
 * trend thinning that go with it. Tables pair enumerators and numeric members with their keys, and
 * the same table serves writing and reading. recordToJson() builds the document from the toJson()
 * overloads of its parts. recordFromJson() first checks syntax, format name and version, then
 * reads part by part; one unreadable list entry refuses the whole record. Trend points enter
 * through addTrendPoint(), which folds old ones into spans held in the same record. numberRecord()
 * has to run before recordToJson() for the file to carry the number it assigns.
 */
#include "commissioning/commissioningrecord.h"

#include "recording/linewriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace phcom::commissioning {

namespace {

// Each enumeration once: the stable lowercase key it travels under in JSON (never a number)
// and the text shown for it.
template <typename E> struct Named {
    E value;
    const char* key;
    const char* label; // translated in the "Record" context
};
// N is written out by hand in each table. More entries than N do not compile, but fewer leave
// zeroed entries at the end whose key is a null pointer, so change the count together with the
// rows.
template <typename E, std::size_t N> using Names = std::array<Named<E>, N>;

// Looked up by value, so the order of the rows here is free. The calibration functions below cast
// a row number straight to Parameter, however, so the enumerators numbered 0 to kCalibrationRows -
// 1 must stay in the order of the calibration registers.
constexpr Names<Parameter, 4> kParameters{{
    {Parameter::RangeScaling, "range-scaling", QT_TRANSLATE_NOOP("Record", "量程缩放系数")},
    {Parameter::NeutralOffset, "neutral-offset", QT_TRANSLATE_NOOP("Record", "中性偏移量")},
    {Parameter::AlkalineScaling, "alkaline-scaling",
     QT_TRANSLATE_NOOP("Record", "碱性量程缩放系数")},
    {Parameter::Address, "address", QT_TRANSLATE_NOOP("Record", "设备地址")},
}};
// The keys are stored in record files. Renaming one makes writeEntryFromJson() refuse entries
// saved under the old key, and with them the whole record; the labels can change freely.
constexpr Names<ReplyVerdict, 8> kReplies{{
    {ReplyVerdict::Confirmed, "confirmed", QT_TRANSLATE_NOOP("Record", "已确认")},
    {ReplyVerdict::Mismatch, "mismatch", QT_TRANSLATE_NOOP("Record", "应答不符")},
    {ReplyVerdict::Exception, "exception", QT_TRANSLATE_NOOP("Record", "异常应答")},
    {ReplyVerdict::BadCrc, "bad-crc", QT_TRANSLATE_NOOP("Record", "CRC 错误")},
    {ReplyVerdict::WrongAddress, "wrong-address", QT_TRANSLATE_NOOP("Record", "地址不符")},
    {ReplyVerdict::NoReply, "no-reply", QT_TRANSLATE_NOOP("Record", "无应答")},
    {ReplyVerdict::NotSent, "not-sent", QT_TRANSLATE_NOOP("Record", "未发送（串口未打开）")},
    {ReplyVerdict::Incomplete, "incomplete", QT_TRANSLATE_NOOP("Record", "应答不完整")},
}};
constexpr Names<Verdict, 3> kVerdicts{{
    {Verdict::Good, "good", QT_TRANSLATE_NOOP("Record", "良好")},
    {Verdict::CleanOrCheck, "clean-or-check", QT_TRANSLATE_NOOP("Record", "需清洗或检查")},
    {Verdict::Replace, "replace", QT_TRANSLATE_NOOP("Record", "需更换")},
}};
constexpr Names<Refusal, 6> kRefusals{{
    {Refusal::TooFewBuffers, "too-few-buffers", QT_TRANSLATE_NOOP("Record", "至少需要两种缓冲液")},
    {Refusal::NotANumber, "not-a-number", QT_TRANSLATE_NOOP("Record", "读数或温度不是有效数字")},
    {Refusal::PhOutOfRange, "ph-out-of-range",
     QT_TRANSLATE_NOOP("Record", "缓冲液的 pH 须在 0 至 14 之间")},
    {Refusal::SamePh, "same-ph", QT_TRANSLATE_NOOP("Record", "两种缓冲液的 pH 相同")},
    {Refusal::BuffersTooClose, "buffers-too-close",
     QT_TRANSLATE_NOOP("Record", "缓冲液的 pH 相差不足 1")},
    {Refusal::TemperatureOutOfRange, "temperature-out-of-range",
     QT_TRANSLATE_NOOP("Record", "温度须在 0 至 100 °C 之间")},
}};

// Returns a reference into the table, which stays valid because the tables have static storage. An
// enumerator added to E needs its row as well, or it would travel and be shown as the first row.
template <typename E, std::size_t N> const Named<E>& named(const Names<E, N>& table, E value) {
    for (const Named<E>& entry : table) {
        if (entry.value == value)
            return entry;
    }
    return table.front(); // not reached: every table lists all its values
}

template <typename E, std::size_t N> QString keyOf(const Names<E, N>& table, E value) {
    return QString::fromLatin1(named(table, value).key);
}

// The tables hold only the source text marked for translation. The lookup happens here on each
// call, so a label follows the translator installed at that moment.
template <typename E, std::size_t N> QString labelOf(const Names<E, N>& table, E value) {
    return QCoreApplication::translate("Record", named(table, value).label);
}

template <typename E, std::size_t N>
std::optional<E> valueOf(const Names<E, N>& table, const QJsonValue& key) {
    // toString() gives an empty string for a missing key or a value that is no string. That
    // matches no row, so such input ends as nullopt just like an unknown word.
    for (const Named<E>& entry : table) {
        if (key.toString() == QLatin1String(entry.key))
            return entry.value;
    }
    return std::nullopt;
}

// Plain numeric members of a struct, listed once for both directions.
template <typename S, typename M, std::size_t N>
using FieldTable = std::array<std::pair<const char*, M S::*>, N>;

// takeFields() demands every row of such a table. A row added here makes records saved without it
// unreadable, which is why a later addition such as zeroMv is read on its own with a default.
constexpr FieldTable<Thresholds, double, 5> kThresholdFields{{
    {"goodMinSlopePercent", &Thresholds::goodMinSlopePercent},
    {"goodMaxSlopePercent", &Thresholds::goodMaxSlopePercent},
    {"goodMaxOffsetMv", &Thresholds::goodMaxOffsetMv},
    {"replaceBelowSlopePercent", &Thresholds::replaceBelowSlopePercent},
    {"replaceAboveOffsetMv", &Thresholds::replaceAboveOffsetMv},
}};
constexpr FieldTable<ElectrodeResult, double, 5> kResultFields{{
    {"slopeMvPerPh", &ElectrodeResult::slopeMvPerPh},
    {"nernstMvPerPh", &ElectrodeResult::nernstMvPerPh},
    {"slopePercent", &ElectrodeResult::slopePercent},
    {"offsetMv", &ElectrodeResult::offsetMv},
    {"maxResidualMv", &ElectrodeResult::maxResidualMv},
}};
// The counts are qint64, so numberAs() applies its whole-number rule to them. The response times
// are doubles that may be missing and are therefore handled outside this table.
constexpr FieldTable<LinkStatistics, qint64, 7> kStatisticsFields{{
    {"requests", &LinkStatistics::requests},
    {"validReplies", &LinkStatistics::validReplies},
    {"crcErrors", &LinkStatistics::crcErrors},
    {"wrongAddress", &LinkStatistics::wrongAddress},
    {"exceptions", &LinkStatistics::exceptions},
    {"noReply", &LinkStatistics::noReply},
    {"lineErrors", &LinkStatistics::lineErrors},
}};

template <typename S, typename M, std::size_t N>
void putFields(QJsonObject& object, const S& s, const FieldTable<S, M, N>& fields) {
    // The member pointer picks the field out of s, and its type M selects the QJsonValue
    // constructor, so counts go in as integers and measurements as doubles.
    for (const auto& [key, member] : fields)
        object.insert(QLatin1String(key), QJsonValue(s.*member));
}

// A JSON number as an M: none when it is not a number, not finite, or (for an integer type)
// not a whole number within [0, 2^53] (counts, registers and rates are never negative).
template <typename M> std::optional<M> numberAs(const QJsonValue& v) {
    // A missing key arrives here as an undefined value, which is no double either, so callers need
    // no separate test for presence.
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    if (!std::isfinite(d))
        return std::nullopt;
    if constexpr (std::is_integral_v<M>) {
        // Above 2^53 a double no longer holds every whole number, and the largest qint64 rounds up
        // to 2^63 as a double, which would overflow the cast below. The smaller of the two limits
        // rules out both. As an int, 2.5 fails the floor test and 3000000000 exceeds 2147483647;
        // as a qint64, 3000000000 passes.
        constexpr double kLargest = 9007199254740992.0; // 2^53, exact in a double
        const double largest = std::min(kLargest, double(std::numeric_limits<M>::max()));
        if (d < 0 || d > largest || d != std::floor(d))
            return std::nullopt;
    }
    return static_cast<M>(d);
}

// False when a field is missing or not a number of the member's kind.
template <typename S, typename M, std::size_t N>
bool takeFields(const QJsonObject& object, S& s, const FieldTable<S, M, N>& fields) {
    // Stops at the first bad field and leaves the earlier ones already set in s, so a caller must
    // discard s when this returns false.
    for (const auto& [key, member] : fields) {
        const auto v = numberAs<M>(object.value(QLatin1String(key)));
        if (!v)
            return false;
        s.*member = *v;
    }
    return true;
}

// An empty optional leaves the key out altogether instead of writing null, and takeOptional()
// turns the missing key back into an empty optional.
template <typename T>
void putOptional(QJsonObject& object, const char* key, const std::optional<T>& value) {
    if (value)
        object.insert(QLatin1String(key), QJsonValue(*value));
}

template <typename T> std::optional<T> takeOptional(const QJsonObject& object, const char* key) {
    // A value that is present but unusable also comes back empty. Callers that need the field test
    // the result; the others treat such a value as not given.
    return numberAs<T>(object.value(QLatin1String(key)));
}

QJsonObject toJson(const Calibration& calibration) {
    QJsonObject object;
    for (int row = 0; row < kCalibrationRows; ++row) {
        // A row without a register value is skipped, so the keys present in the object tell which
        // rows are known.
        const auto reg = calibration.registers[row];
        if (!reg)
            continue;
        const auto parameter = static_cast<Parameter>(row);
        // Both the raw register and its meaning are written, for example register 10250 with value
        // 1.025 for a scaling coefficient. Only the register is read back, so rounding of the
        // value cannot alter a record.
        object.insert(keyOf(kParameters, parameter),
                      QJsonObject{{"register", *reg}, {"value", parameterValue(parameter, *reg)}});
    }
    return object;
}

Calibration calibrationFromJson(const QJsonObject& object) {
    Calibration calibration;
    for (int row = 0; row < kCalibrationRows; ++row) {
        // An absent row gives an empty object and thus no register. This reader refuses nothing:
        // an unusable row simply counts as unknown.
        const QJsonObject entry =
            object.value(keyOf(kParameters, static_cast<Parameter>(row))).toObject();
        calibration.registers[row] = takeOptional<int>(entry, "register");
    }
    return calibration;
}

QJsonObject toJson(const ElectrodeOutcome& outcome) {
    QJsonObject object;
    // The verdict key doubles as the sign that a result is present, since outcomeFromJson() looks
    // for it before it asks for the numbers. It has to be written whenever the result fields are.
    if (outcome.result) {
        putFields(object, *outcome.result, kResultFields);
        object.insert("verdict", keyOf(kVerdicts, outcome.result->verdict));
    }
    if (outcome.refusal)
        object.insert("refusal", keyOf(kRefusals, *outcome.refusal));
    return object;
}

std::optional<ElectrodeOutcome> outcomeFromJson(const QJsonObject& object) {
    ElectrodeOutcome outcome;
    // Presence is tested apart from the value, so that an unknown refusal word fails the read
    // instead of passing for no refusal.
    if (object.contains("refusal")) {
        outcome.refusal = valueOf(kRefusals, object.value("refusal"));
        if (!outcome.refusal)
            return std::nullopt;
    }
    if (object.contains("verdict")) {
        ElectrodeResult result;
        const auto verdict = valueOf(kVerdicts, object.value("verdict"));
        // Once a verdict is there, all the numbers of the result must be there too. An object with
        // neither verdict nor refusal is accepted and gives an outcome with both empty.
        if (!verdict || !takeFields(object, result, kResultFields))
            return std::nullopt;
        result.verdict = *verdict;
        outcome.result = result;
    }
    return outcome;
}

} // namespace

ElectrodeCheckRecord makeElectrodeCheck(const QDateTime& time, std::vector<BufferReading> buffers,
                                        double temperatureC, const Thresholds& thresholds,
                                        double zeroMv) {
    // The readings are moved into the record first, and the evaluation then runs on check.buffers.
    // The parameter has been moved from by then and must not be used again.
    ElectrodeCheckRecord check{time, std::move(buffers), temperatureC, thresholds, zeroMv, {}, {}};
    check.outcome = checkReadings(check.buffers, temperatureC, thresholds, zeroMv);
    return check;
}

// Joins only the parts that are known and puts a separator only after text already there. Port
// "COM3", no device, 9600 baud and framing "8N1" give "COM3, 9600 8N1"; a baud rate of 0 drops the
// framing as well.
QString portText(const Record& record) {
    QString text = record.port;
    if (!record.portDevice.isEmpty())
        text += (text.isEmpty() ? QString() : QStringLiteral(" = ")) + record.portDevice;
    if (record.baudRate > 0)
        text += (text.isEmpty() ? QString() : QStringLiteral(", ")) +
                QStringLiteral("%1 %2").arg(record.baudRate).arg(record.framing);
    return text;
}

// Accepts data bits 5 to 8, one parity letter and 1, 1.5 or 2 stop bits, so "7E1" and "8N1.5" are
// kept. A missing value, a value that is no string and text such as "9N1" all become "8N1".
QString framingOr8N1(const QJsonValue& value) {
    static const QRegularExpression framing(QStringLiteral("^[5-8][NEOMS](1|1\\.5|2)$"));
    const QString text = value.toString();
    return framing.match(text).hasMatch() ? text : QStringLiteral("8N1");
}

QString parameterLabel(Parameter parameter) {
    return labelOf(kParameters, parameter);
}

QString replyLabel(ReplyVerdict reply) {
    return labelOf(kReplies, reply);
}

QString verdictLabel(Verdict verdict) {
    return labelOf(kVerdicts, verdict);
}

QString verdictKey(Verdict verdict) {
    return keyOf(kVerdicts, verdict);
}

QString refusalLabel(Refusal refusal) {
    return labelOf(kRefusals, refusal);
}

QString thresholdsText(const Thresholds& t) {
    // Shown without decimals, so a threshold with a fraction appears rounded here, while the JSON
    // keeps the exact value.
    const auto num = [](double value) { return QString::number(value, 'f', 0); };
    // The wording depends on all thresholds together: a single one that differs from a
    // default-constructed Thresholds makes the whole set count as adjusted.
    const QString which = t == Thresholds{}
                              ? QCoreApplication::translate("Record", "默认值，可调整")
                              : QCoreApplication::translate("Record", "已调整");
    // All values go into one arg() call, which replaces the markers in a single pass. Chained
    // calls would search the inserted texts for markers again.
    return QCoreApplication::translate("Record",
                                       "判定阈值（%1）：良好 斜率 %2–%3 %、|零点| ≤ %4 mV；"
                                       "需更换 斜率 < %5 % 或 |零点| > %6 mV；其余需清洗或检查。")
        .arg(which, num(t.goodMinSlopePercent), num(t.goodMaxSlopePercent), num(t.goodMaxOffsetMv),
             num(t.replaceBelowSlopePercent), num(t.replaceAboveOffsetMv));
}

// Tells which registers hold a factor in steps of 1/10000. parameterValue() and parameterText()
// both ask here, so the number stored and the text shown use the same scale.
static bool isCoefficient(Parameter parameter) {
    return parameter == Parameter::RangeScaling || parameter == Parameter::AlkalineScaling;
}

double parameterValue(Parameter parameter, int registerValue) {
    // Dividing by a double keeps the fraction: register 9875 gives 0.9875, where an integer
    // division would give 0. The other parameters are returned as the plain register number.
    return isCoefficient(parameter) ? registerValue / 10000.0 : registerValue;
}

QString parameterText(Parameter parameter, int registerValue) {
    // Four decimals show each register step exactly, so 10250 reads "1.0250" and its neighbour
    // 10251 reads "1.0251".
    if (isCoefficient(parameter))
        return QString::number(registerValue / 10000.0, 'f', 4);
    return QString::number(registerValue);
}

// An invalid time becomes an empty string, which timeFromJson() turns back into an invalid time,
// so a time that was never set survives the round trip.
QString timeToJson(const QDateTime& time) {
    return time.isValid() ? QString::fromLatin1(recording::utcStamp(time)) : QString();
}

QDateTime timeFromJson(const QJsonValue& value) {
    // Text that is no ISO time gives an invalid QDateTime and no error. Readers that depend on the
    // time, such as those of the trend, test isValid() themselves.
    return QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
}

// The value is written beside the register for whoever reads the file; writeEntryFromJson() takes
// the register only.
QJsonObject toJson(const WriteEntry& entry) {
    QJsonObject object{{"time", timeToJson(entry.time)},
                       {"parameter", keyOf(kParameters, entry.parameter)},
                       {"register", entry.registerValue},
                       {"value", parameterValue(entry.parameter, entry.registerValue)},
                       {"reply", keyOf(kReplies, entry.reply)}};
    if (entry.readBack)
        object.insert("readBack", *entry.readBack);
    return object;
}

std::optional<WriteEntry> writeEntryFromJson(const QJsonObject& object) {
    const auto parameter = valueOf(kParameters, object.value("parameter"));
    const auto reply = valueOf(kReplies, object.value("reply"));
    const auto reg = takeOptional<int>(object, "register");
    // Parameter, reply and register are required. The time may be invalid and the read-back
    // missing without the entry being refused.
    if (!parameter || !reply || !reg)
        return std::nullopt;
    return WriteEntry{timeFromJson(object.value("time")), *parameter, *reg, *reply,
                      takeOptional<int>(object, "readBack")};
}

QJsonObject toJson(const ElectrodeCheckRecord& check) {
    QJsonArray buffers;
    for (size_t i = 0; i < check.buffers.size(); ++i) {
        const BufferReading& b = check.buffers[i];
        QJsonObject buffer{
            {"ph", b.point.ph}, {"mv", b.point.mv}, {"acceptedEarly", b.acceptedEarly}};
        // lots runs parallel to buffers by index but may be shorter or empty, hence the bounds
        // test before the access. With two buffers and the single lot "A12", only the first buffer
        // gets a lot key.
        if (i < check.lots.size() && !check.lots[i].isEmpty())
            buffer.insert("lot", check.lots[i]);
        buffers.append(buffer);
    }
    QJsonObject thresholds;
    putFields(thresholds, check.thresholds, kThresholdFields);
    return {{"time", timeToJson(check.time)}, {"temperatureC", check.temperatureC},
            {"zeroMv", check.zeroMv},         {"buffers", buffers},
            {"thresholds", thresholds},       {"outcome", toJson(check.outcome)}};
}

std::optional<ElectrodeCheckRecord> electrodeCheckFromJson(const QJsonObject& object) {
    ElectrodeCheckRecord check;
    check.time = timeFromJson(object.value("time"));
    const auto temperature = takeOptional<double>(object, "temperatureC");
    // The outcome is taken as stored and not computed again, so a saved check keeps its verdict
    // even if the evaluation rules change later.
    const auto outcome = outcomeFromJson(object.value("outcome").toObject());
    if (!temperature || !outcome ||
        !takeFields(object.value("thresholds").toObject(), check.thresholds, kThresholdFields))
        return std::nullopt;
    check.temperatureC = *temperature;
    check.zeroMv = object.value("zeroMv").toDouble(0); // absent in records of version 1.0
    check.outcome = *outcome;
    for (const QJsonValue& v : object.value("buffers").toArray()) {
        const QJsonObject b = v.toObject();
        const auto ph = takeOptional<double>(b, "ph");
        const auto mv = takeOptional<double>(b, "mv");
        // One buffer without a usable pH or mV refuses the whole check, because the stored outcome
        // rests on all of its readings.
        if (!ph || !mv)
            return std::nullopt;
        check.buffers.push_back({{*ph, *mv}, b.value("acceptedEarly").toBool()});
        // Added for every buffer, with an empty string where no lot was given, so that index i
        // means the same buffer in both lists.
        check.lots.push_back(b.value("lot").toString());
    }
    // Lots travel only where one was given: a check without any reads back as it was made.
    if (std::all_of(check.lots.begin(), check.lots.end(),
                    [](const QString& l) { return l.isEmpty(); }))
        check.lots.clear();
    return check;
}

// The median and maximum response times are left out when they are not known, so their absence
// differs from a measured 0 ms.
QJsonObject toJson(const LinkStatistics& statistics) {
    QJsonObject object;
    putFields(object, statistics, kStatisticsFields);
    putOptional(object, "responseMedianMs", statistics.responseMedianMs);
    putOptional(object, "responseMaxMs", statistics.responseMaxMs);
    return object;
}

// All the counts must be present as whole numbers of 0 or more; the response times may be missing.
std::optional<LinkStatistics> statisticsFromJson(const QJsonObject& object) {
    LinkStatistics statistics;
    if (!takeFields(object, statistics, kStatisticsFields))
        return std::nullopt;
    statistics.responseMedianMs = takeOptional<double>(object, "responseMedianMs");
    statistics.responseMaxMs = takeOptional<double>(object, "responseMaxMs");
    return statistics;
}

// A channel without a reading is left out, so a gap in pH or mV stays a gap and does not turn into
// a zero.
QJsonObject toJson(const TrendPoint& point) {
    QJsonObject object{{"t", timeToJson(point.time)}};
    putOptional(object, "ph", point.ph);
    putOptional(object, "mv", point.mv);
    return object;
}

std::optional<TrendPoint> trendPointFromJson(const QJsonObject& object) {
    TrendPoint point{timeFromJson(object.value("t")), takeOptional<double>(object, "ph"),
                     takeOptional<double>(object, "mv")};
    // The time places the point on the trend, so a point without one is refused. One that has
    // neither pH nor mV is still accepted.
    if (!point.time.isValid())
        return std::nullopt;
    return point;
}

namespace {

QJsonObject toJson(const TrendSpread& spread) {
    return {
        {"min", spread.min}, {"max", spread.max}, {"mean", spread.mean}, {"count", spread.count}};
}

// An absent channel reads as no readings; a present one must be whole and in order.
std::optional<TrendSpread> spreadFromJson(const QJsonValue& value) {
    if (value.isUndefined())
        return TrendSpread{};
    const QJsonObject object = value.toObject();
    const auto min = takeOptional<double>(object, "min");
    const auto max = takeOptional<double>(object, "max");
    const auto mean = takeOptional<double>(object, "mean");
    const auto count = takeOptional<int>(object, "count");
    // A channel that is present but is no object reads as an empty one and fails here, since all
    // four numbers are required.
    if (!min || !max || !mean || !count || *min > *max)
        return std::nullopt;
    return TrendSpread{*min, *max, *mean, *count};
}

// Only readings that exist count, so the channel's count can be lower than the number of points in
// its span.
void addToSpread(TrendSpread& spread, std::optional<double> value) {
    if (!value)
        return;
    const double v = *value;
    if (spread.count == 0) {
        // The first reading sets both limits. Comparing it with the initial values instead could
        // leave a limit that was never measured.
        spread.min = spread.max = v;
    } else {
        spread.min = std::min(spread.min, v);
        spread.max = std::max(spread.max, v);
    }
    ++spread.count;
    // Running mean that needs no stored sum. The count is raised first, so the divisor is at least
    // 1 and the first reading becomes the mean itself. For 7.0, 7.2 and 7.4 the mean goes 7.0,
    // then 7.0 + 0.2/2 = 7.1, then 7.1 + 0.3/3 = 7.2.
    spread.mean += (v - spread.mean) / spread.count;
}

} // namespace

QJsonObject toJson(const TrendSpan& span) {
    QJsonObject object{
        {"from", timeToJson(span.from)}, {"to", timeToJson(span.to)}, {"count", span.count}};
    // A channel without readings has no meaningful limits or mean, so it is omitted;
    // spreadFromJson() takes the missing key as an empty spread.
    if (span.ph.count > 0)
        object.insert("ph", toJson(span.ph));
    if (span.mv.count > 0)
        object.insert("mv", toJson(span.mv));
    return object;
}

std::optional<TrendSpan> trendSpanFromJson(const QJsonObject& object) {
    const auto ph = spreadFromJson(object.value("ph"));
    const auto mv = spreadFromJson(object.value("mv"));
    const auto count = takeOptional<int>(object, "count");
    // The span is put together with stand-by defaults before anything is checked. The test below
    // refuses it if one of them had to be used for an unreadable part.
    TrendSpan span{timeFromJson(object.value("from")), timeFromJson(object.value("to")),
                   count.value_or(0), ph.value_or(TrendSpread{}), mv.value_or(TrendSpread{})};
    // Holds a file to what addTrendPoint() produces: at least one point, an end not before the
    // start, and no channel with more readings than the span has points.
    if (!ph || !mv || !count || *count == 0 || !span.from.isValid() || !span.to.isValid() ||
        span.to < span.from || span.ph.count > *count || span.mv.count > *count)
        return std::nullopt;
    return span;
}

// Appends a point and, once enough old ones have gathered, folds them into record.trendSpans.
// Points are expected in order of time, since folding works from the front of the list and each
// point moves into just one span.
void addTrendPoint(Record& record, const TrendPoint& point) {
    std::vector<TrendPoint>& trend = record.trend;
    trend.push_back(point);
    const qint64 latest = point.time.toMSecsSinceEpoch();
    // A few minutes' worth at a time, so that the readings kept move down seldom.
    constexpr qint64 kBatchMs = 10 * 60 * 1000;
    // Nothing is folded until the oldest point is more than ten minutes past the full-resolution
    // period. Erasing from the front moves all the remaining points, and this keeps that from
    // happening with every new one.
    if (trend.front().time.toMSecsSinceEpoch() >= latest - kTrendFullResolutionMs - kBatchMs)
        return;
    // Rounded down to a whole multiple of kTrendSpanMs, so that a time slot is not folded while it
    // is only partly past the limit. If the slot were 60000 ms, a limit of 125000 would become
    // 120000, and points from 120000 on would stay for a later batch.
    const qint64 before = (latest - kTrendFullResolutionMs) / kTrendSpanMs * kTrendSpanMs;
    std::size_t folded = 0;
    for (; folded < trend.size(); ++folded) {
        const TrendPoint& p = trend[folded];
        const qint64 ms = p.time.toMSecsSinceEpoch();
        if (ms >= before)
            break;
        TrendSpan* span = record.trendSpans.empty() ? nullptr : &record.trendSpans.back();
        // The last span goes on only within the same time slot, without a step back in time and
        // without a pause longer than kTrendSpanPauseMs. Otherwise a new span starts, so an
        // interruption is not covered by one span.
        if (!span || ms / kTrendSpanMs != span->from.toMSecsSinceEpoch() / kTrendSpanMs ||
            ms < span->to.toMSecsSinceEpoch() ||
            ms - span->to.toMSecsSinceEpoch() > kTrendSpanPauseMs) {
            record.trendSpans.push_back({p.time, p.time, 0, {}, {}});
            // push_back() may move the vector's storage, so the pointer has to be fetched again
            // before it is used.
            span = &record.trendSpans.back();
        }
        span->to = p.time;
        // Counts the point even when it carries no reading, whereas addToSpread() counts each
        // channel separately.
        ++span->count;
        addToSpread(span->ph, p.ph);
        addToSpread(span->mv, p.mv);
    }
    // Removes just the points folded above, so that no point is present both singly and in a span.
    trend.erase(trend.begin(), trend.begin() + std::ptrdiff_t(folded));
}

static constexpr auto kFormat = kRecordFormat;
// recordFromJson() refuses a higher number than this, so raising it shuts out tools that know only
// the lower one. A field whose absence the reader tolerates can be added without raising it.
static constexpr int kFormatVersion = 1;

QString documentNumber(const QDateTime& at, const QString& tag) {
    QString clean;
    for (const QChar c : tag) {
        // The number becomes part of a file name in numberRecord(), so only ASCII letters, digits,
        // hyphen and underscore pass, 24 at most. The test against 128 is needed because
        // isLetterOrNumber() also accepts letters of other scripts. "SN 12/34" becomes "SN1234".
        if (clean.size() < 24 && c.unicode() < 128 &&
            (c.isLetterOrNumber() || c == u'-' || c == u'_'))
            clean += c;
    }
    QString number =
        QStringLiteral("PHC-") + at.toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // A tag with no usable character leaves the number at prefix and local time, without a
    // trailing hyphen.
    if (!clean.isEmpty())
        number += QLatin1Char('-') + clean;
    return number;
}

// Sets record.documentNumber and returns the path that belongs to it. The serial number serves as
// the tag, or the port when there is none. No file is created here, so the file must be written
// before another record with the same time and tag is numbered.
QString numberRecord(Record& record, const QString& folder, const QDateTime& at) {
    const QString number = documentNumber(
        at, record.identity.serialNumber.isEmpty() ? record.port : record.identity.serialNumber);
    const auto path = [&folder](const QString& n) {
        return QDir(folder).filePath(QStringLiteral("phcom-record-%1.html").arg(n));
    };
    record.documentNumber = number;
    // Each try appends to the original number, not to the previous try, so the names run on as
    // "-2", "-3" and not as "-2-3".
    for (int n = 2; QFileInfo::exists(path(record.documentNumber)); ++n)
        record.documentNumber = number + QStringLiteral("-%1").arg(n);
    return path(record.documentNumber);
}

QByteArray recordToJson(const Record& record) {
    QJsonObject address;
    putOptional(address, "before", record.addressBefore);
    putOptional(address, "after", record.addressAfter);
    QJsonArray writes;
    for (const WriteEntry& w : record.writes)
        writes.append(toJson(w));
    QJsonArray checks;
    for (const ElectrodeCheckRecord& c : record.electrodeChecks)
        checks.append(toJson(c));

    QJsonObject object{
        {"format", kFormat},
        {"version", kFormatVersion},
        {"documentNumber", record.documentNumber},
        {"startedAt", timeToJson(record.startedAt)},
        {"endedAt", timeToJson(record.endedAt)},
        {"toolVersion", record.toolVersion},
        {"port", record.port},
        {"baudRate", record.baudRate},
        {"framing", record.framing},
        {"address", address},
        {"calibration", QJsonObject{{"start", toJson(record.calibrationStart)},
                                    {"end", toJson(record.calibrationEnd)}}},
        {"writes", writes},
        {"electrodeChecks", checks},
        {"note", record.note},
        {"portDevice", record.portDevice},
        {"identity", QJsonObject{{"sensorModel", record.identity.sensorModel},
                                 {"serialNumber", record.identity.serialNumber},
                                 {"customer", record.identity.customer},
                                 {"site", record.identity.site},
                                 {"technician", record.identity.technician}}},
    };
    // This and the following parts are written only when they hold something. The reader takes a
    // missing key as an empty list or an unset optional.
    if (!record.linkEvents.empty()) {
        QJsonArray events;
        for (const LinkEvent& e : record.linkEvents)
            events.append(QJsonObject{{"time", timeToJson(e.time)},
                                      {"kind", e.kind == LinkEventKind::Lost ? "lost" : "back"},
                                      {"cause", e.cause}});
        object.insert("linkEvents", events);
    }
    if (record.statistics)
        object.insert("statistics", toJson(*record.statistics));
    if (!record.trendSpans.empty()) {
        QJsonArray spans;
        for (const TrendSpan& span : record.trendSpans)
            spans.append(toJson(span));
        object.insert("trendSpans", spans);
    }
    if (!record.trend.empty()) {
        QJsonArray trend;
        for (const TrendPoint& p : record.trend)
            trend.append(toJson(p));
        object.insert("trend", trend);
    }
    // JSON holds text only, so the image bytes travel as Base64, which is plain ASCII and survives
    // the Latin-1 conversions in both directions.
    if (!record.trendPng.isEmpty())
        object.insert("trendPng", QString::fromLatin1(record.trendPng.toBase64()));
    // The key's presence alone tells the reader that the record has a journal source, so it is
    // written even when no line was skipped.
    if (record.journal) {
        QJsonArray skipped;
        for (const int line : record.journal->skippedLines)
            skipped.append(line);
        object.insert("journal",
                      QJsonObject{{"endedEarly", record.journal->endedEarly},
                                  {"lastEventAt", timeToJson(record.journal->lastEventAt)},
                                  {"lastLine", record.journal->lastLine},
                                  {"skippedLines", skipped}});
    }
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

std::optional<Record> recordFromJson(const QByteArray& json, QString* error) {
    // Sets the message only if the caller passed a place for it. On success *error is left
    // untouched, so the returned optional decides, not the text.
    const auto fail = [error](const QString& why) -> std::optional<Record> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return fail(parseError.errorString());
    const QJsonObject object = document.object();
    // A document whose root is an array gives an empty object and is turned away here too, as it
    // has no format name.
    if (object.value("format").toString() != QLatin1String(kFormat))
        return fail(QStringLiteral("not a commissioning record"));
    // Only newer versions are refused. A missing version reads as 0 and passes.
    if (object.value("version").toInt() > kFormatVersion)
        return fail(QStringLiteral("record format %1 is newer than this tool reads")
                        .arg(object.value("version").toInt()));

    Record record;
    record.documentNumber = object.value("documentNumber").toString();
    record.startedAt = timeFromJson(object.value("startedAt"));
    record.endedAt = timeFromJson(object.value("endedAt"));
    record.toolVersion = object.value("toolVersion").toString();
    record.port = object.value("port").toString();
    // Plain fields fall back to a default when missing: here 0, which portText() leaves out, and
    // empty text for the strings.
    record.baudRate = object.value("baudRate").toInt();
    record.framing = framingOr8N1(object.value("framing"));
    const QJsonObject address = object.value("address").toObject();
    record.addressBefore = takeOptional<int>(address, "before");
    record.addressAfter = takeOptional<int>(address, "after");
    const QJsonObject calibration = object.value("calibration").toObject();
    record.calibrationStart = calibrationFromJson(calibration.value("start").toObject());
    record.calibrationEnd = calibrationFromJson(calibration.value("end").toObject());
    // A missing list reads as an empty array, so the loop does not run and the record is accepted.
    // An entry that is present but unreadable refuses the record, so that no write disappears
    // unnoticed.
    for (const QJsonValue& v : object.value("writes").toArray()) {
        const auto entry = writeEntryFromJson(v.toObject());
        if (!entry)
            return fail(QStringLiteral("unreadable write entry"));
        record.writes.push_back(*entry);
    }
    for (const QJsonValue& v : object.value("electrodeChecks").toArray()) {
        const auto check = electrodeCheckFromJson(v.toObject());
        if (!check)
            return fail(QStringLiteral("unreadable electrode check"));
        record.electrodeChecks.push_back(*check);
    }
    // Tested for presence first, because statisticsFromJson() would refuse the empty object that a
    // missing key yields.
    if (object.contains("statistics")) {
        record.statistics = statisticsFromJson(object.value("statistics").toObject());
        if (!record.statistics)
            return fail(QStringLiteral("unreadable link statistics"));
    }
    for (const QJsonValue& v : object.value("trendSpans").toArray()) {
        const auto span = trendSpanFromJson(v.toObject());
        if (!span)
            return fail(QStringLiteral("unreadable trend span"));
        record.trendSpans.push_back(*span);
    }
    for (const QJsonValue& v : object.value("trend").toArray()) {
        const auto point = trendPointFromJson(v.toObject());
        if (!point)
            return fail(QStringLiteral("unreadable trend point"));
        record.trend.push_back(*point);
    }
    record.trendPng = QByteArray::fromBase64(object.value("trendPng").toString().toLatin1());
    record.note = object.value("note").toString();
    if (object.contains("journal")) {
        const QJsonObject journal = object.value("journal").toObject();
        JournalSource source;
        source.endedEarly = journal.value("endedEarly").toBool();
        source.lastEventAt = timeFromJson(journal.value("lastEventAt"));
        // Unlike the skipped lines below, an unusable last line does not refuse the record but
        // reads as 0.
        source.lastLine = takeOptional<int>(journal, "lastLine").value_or(0);
        for (const QJsonValue& v : journal.value("skippedLines").toArray()) {
            const auto line = numberAs<int>(v);
            if (!line)
                return fail(QStringLiteral("unreadable journal line number"));
            source.skippedLines.append(*line);
        }
        record.journal = source;
    }
    record.portDevice = object.value("portDevice").toString();
    const QJsonObject identity = object.value("identity").toObject();
    record.identity = {identity.value("sensorModel").toString(),
                       identity.value("serialNumber").toString(),
                       identity.value("customer").toString(), identity.value("site").toString(),
                       identity.value("technician").toString()};
    for (const QJsonValue& v : object.value("linkEvents").toArray()) {
        const QJsonObject e = v.toObject();
        const QString kind = e.value("kind").toString();
        // Checked before the conversion below, which takes everything other than "lost" as Back
        // and would otherwise accept an unknown word.
        if (kind != QLatin1String("lost") && kind != QLatin1String("back"))
            return fail(QStringLiteral("unreadable link event"));
        record.linkEvents.push_back(
            {timeFromJson(e.value("time")),
             kind == QLatin1String("lost") ? LinkEventKind::Lost : LinkEventKind::Back,
             e.value("cause").toString()});
    }
    return record;
}

} // namespace phcom::commissioning
