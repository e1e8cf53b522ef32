/*
 * Renders a commissioning record as one HTML page, with the stylesheet and the trend picture
 * embedded so that it needs no other file. recordToHtml joins the sections in reading order; each
 * section function takes what it needs from the record and returns a piece of HTML, or an empty
 * string where it has nothing to show. Small helpers build cells, tables and headings and escape
 * the text on the way. The functions only read the record and keep no state, so sections can be
 * moved without affecting one another.
 */
#include "commissioning/recordhtml.h"

#include <QCoreApplication>

namespace phcom::commissioning {

namespace {

// The class names here are the ones the functions below write out, so both have to change
// together. The classes good, clean-or-check and replace come from verdictKey. The print rules
// keep background colours on paper and stop rows and blocks of class keep from being split between
// pages.
const char* const kStyle = R"css(
@page { size: A4; margin: 14mm 12mm; }
* { box-sizing: border-box; }
body { font-family: "Noto Sans CJK SC", "Source Han Sans SC", "Microsoft YaHei", "PingFang SC",
       sans-serif; font-size: 10.5pt; line-height: 1.45; color: #222; background: #fff;
       max-width: 190mm; margin: 0 auto; padding: 18px 16px; }
h1 { font-size: 17pt; margin: 0; }
.subtitle { color: #555; margin: 2px 0 0; }
header { border-bottom: 2px solid #2a5d8f; padding-bottom: 6px; margin-bottom: 4px; }
h2 { font-size: 12.5pt; color: #2a5d8f; margin: 16px 0 6px; padding-bottom: 2px;
     border-bottom: 1px solid #c8d6e5; }
h3 { font-size: 11pt; margin: 10px 0 4px; }
table { border-collapse: collapse; width: 100%; margin: 4px 0 6px; }
th, td { border: 1px solid #c8d0d8; padding: 3px 8px; text-align: left; vertical-align: top; }
thead th { background: #eef3f8; font-weight: 600; }
table.facts th { width: 8.5em; background: #f5f7fa; font-weight: normal; color: #555; }
td.num, th.num { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }
tr.changed td { background: #fffbe6; }
tr.lost td { background: #fdecee; }
.signatures { margin-top: 28px; }
.sign { display: flex; align-items: flex-end; gap: 8px; margin: 22px 0 0; }
.sign .blank { flex: 1; border-bottom: 1px solid #444; height: 1.2em; }
.sign .blank.short { flex: 0 0 40mm; }
.verdict { display: inline-block; padding: 0 10px; border-radius: 3px; font-weight: bold; }
.verdict.good { background: #dff3e0; color: #1e6b2a; }
.verdict.clean-or-check { background: #fff3cd; color: #7a5b00; }
.verdict.replace, .refusal { background: #f8d7da; color: #8a1c24; }
.early { color: #8a5a00; }
.journal { background: #fff3cd; color: #7a5b00; padding: 4px 8px; margin: 6px 0; }
.muted { color: #777; }
.thresholds { color: #555; font-size: 9.5pt; margin: 2px 0 0; }
.columns { display: flex; gap: 12px; align-items: flex-start; margin: 4px 0 6px; }
.columns > * { flex: 1 1 0; margin: 0; }
figure { margin: 4px 0; }
figure img { display: block; width: 100%; border: 1px solid #c8d0d8; }
footer { margin-top: 18px; padding-top: 4px; border-top: 1px solid #c8d6e5; color: #777;
         font-size: 9pt; }
@media print {
  body { max-width: none; padding: 0; font-size: 10pt; }
  * { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
  h2, h3 { break-after: avoid; page-break-after: avoid; }
  tr, .keep { break-inside: avoid; page-break-inside: avoid; }
}
)css";

// Text the technician typed, such as a customer name or a note, may hold characters that mean
// something in HTML: "A < B" has to become "A &lt; B" to show as written. Apply it once only, or
// the reader sees the escape codes themselves.
QString esc(const QString& text) {
    return text.toHtmlEscaped();
}

// Fixed notation with a decimal point in any locale, trailing zeros kept: 7 with two decimals is
// "7.00".
QString num(double value, int decimals) {
    return QString::number(value, 'f', decimals);
}

// Local time with its offset from UTC: "2026-12-18 05:23:11 +08:00".
QString timeText(const QDateTime& time) {
    // An unset time gives an empty string, which leaves its cell blank.
    if (!time.isValid())
        return QString();
    const QDateTime local = time.toLocalTime();
    // A plain local time is formatted without its offset, so the same moment is converted to a
    // fixed-offset time whose ISO text ends in "+08:00". The last six characters are that offset.
    // At offset zero the text ends in "Z" instead, hence the separate case.
    const QString iso = local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODate);
    return local.toString("yyyy-MM-dd HH:mm:ss ") +
           (iso.endsWith(u'Z') ? QStringLiteral("+00:00") : iso.right(6));
}

// Escapes the text itself, so callers pass it plain. Both values go into one arg call, which fills
// the places in a single pass: a "%2" inside the text stays as it is. cls is written unescaped and
// has to be a plain class name.
QString cell(const QString& text, const char* cls = nullptr) {
    return cls ? QString("<td class=\"%1\">%2</td>").arg(cls, esc(text))
               : QString("<td>%1</td>").arg(esc(text));
}

QString headRow(const QStringList& heads) {
    QString row;
    for (const QString& h : heads)
        row += "<th>" + esc(h) + "</th>";
    return "<thead><tr>" + row + "</tr></thead>";
}

// A table of labelled facts, `perRow` label and value pairs to a row.
QString facts(const QList<std::pair<QString, QString>>& items, int perRow = 1) {
    QString html = "<table class=\"facts\">";
    // perRow must be at least 1 or the loop would not advance. mid stops at the end of the list,
    // so a last row may be shorter: five items at three to a row give rows of three and two.
    for (qsizetype i = 0; i < items.size(); i += perRow) {
        html += "<tr>";
        for (const auto& [label, value] : items.mid(i, perRow))
            html += "<th>" + esc(label) + "</th>" + cell(value, perRow > 1 ? "num" : nullptr);
        html += "</tr>";
    }
    return html + "</table>";
}

QString muted(const QString& text) {
    return "<p class=\"muted\">" + esc(text) + "</p>";
}

// The title is escaped but the body is inserted as it stands, so it has to be finished HTML with
// its own text already escaped.
QString section(const QString& title, const QString& body) {
    return "<section><h2>" + esc(title) + "</h2>" + body + "</section>\n";
}

// Four cases: neither address known gives a dash, only the new one gives just its number, only the
// first gives it marked as unchanged, and both give "1 → 2" marked as changed.
QString addressText(const Record& r) {
    const QString none = QCoreApplication::translate("Record", "—");
    if (!r.addressBefore)
        return r.addressAfter ? QString::number(*r.addressAfter) : none;
    if (!r.addressAfter)
        return QCoreApplication::translate("Record", "%1（未修改）").arg(*r.addressBefore);
    return QCoreApplication::translate("Record", "%1 → %2（已修改）")
        .arg(*r.addressBefore)
        .arg(*r.addressAfter);
}

// Where a record rebuilt from its journal stands: where the journal stops and the lines it
// passed over; nothing for a record of a whole journal.
QString journalSource(const Record& r) {
    if (!r.journal)
        return {};
    QString html;
    if (r.journal->endedEarly)
        html += "<p class=\"journal\">" +
                esc(QCoreApplication::translate("Record",
                                                "会话日志止于 %1（第 %2 行）：会话未正常结束"
                                                "（程序中止或磁盘已满），此后的内容未记入本记录。")
                        .arg(timeText(r.journal->lastEventAt))
                        .arg(r.journal->lastLine)) +
                "</p>";
    if (!r.journal->skippedLines.isEmpty()) {
        QStringList lines;
        for (const int line : r.journal->skippedLines)
            lines << QString::number(line);
        html +=
            "<p class=\"journal\">" +
            esc(QCoreApplication::translate("Record", "日志中以下行无法读取，已略过：第 %1 行。")
                    .arg(lines.join(QStringLiteral("、")))) +
            "</p>";
    }
    return html;
}

// These rows are shown even when a value is empty, so a missing note leaves a blank cell. An
// invalid endedAt is replaced by a text saying that the session did not end normally, and the
// journal's notices follow below the table within the same section.
QString overview(const Record& r) {
    const QString notEnded = QCoreApplication::translate("Record", "未正常结束（由日志恢复）");
    return section(QCoreApplication::translate("Record", "概况"),
                   facts({
                       {QCoreApplication::translate("Record", "文件编号"), r.documentNumber},
                       {QCoreApplication::translate("Record", "开始时间"), timeText(r.startedAt)},
                       {QCoreApplication::translate("Record", "结束时间"),
                        r.endedAt.isValid() ? timeText(r.endedAt) : notEnded},
                       {QCoreApplication::translate("Record", "工具版本"), r.toolVersion},
                       {QCoreApplication::translate("Record", "串口"), portText(r)},
                       {QCoreApplication::translate("Record", "设备地址"), addressText(r)},
                       {QCoreApplication::translate("Record", "备注"), r.note},
                   }) + journalSource(r));
}

QString identity(const Record& r) {
    const Identity& i = r.identity;
    // Left out only when all the fields are empty. With a single one filled in the whole table
    // appears, the rest blank, which leaves room to complete it by hand on paper.
    if (i == Identity{})
        return {};
    return section(QCoreApplication::translate("Record", "传感器与现场"),
                   facts({
                       {QCoreApplication::translate("Record", "传感器型号"), i.sensorModel},
                       {QCoreApplication::translate("Record", "序列号/位号"), i.serialNumber},
                       {QCoreApplication::translate("Record", "客户"), i.customer},
                       {QCoreApplication::translate("Record", "现场"), i.site},
                       {QCoreApplication::translate("Record", "调试人员"), i.technician},
                   }));
}

QString linkEvents(const Record& r) {
    // Without events there is no section at all, unlike the writes and electrode checks, which
    // state that there were none.
    if (r.linkEvents.empty())
        return {};
    QString rows;
    for (const LinkEvent& e : r.linkEvents) {
        const QString what = e.kind == LinkEventKind::Lost
                                 ? QCoreApplication::translate("Record", "链路中断")
                                 : QCoreApplication::translate("Record", "链路恢复");
        // Only a loss gets the highlighted row. The cause is an empty cell when the sensor merely
        // stopped answering.
        rows += QString(e.kind == LinkEventKind::Lost ? "<tr class=\"lost\">" : "<tr>") +
                cell(timeText(e.time)) + cell(what) + cell(e.cause) + "</tr>";
    }
    return section(QCoreApplication::translate("Record", "链路事件"),
                   "<table>" +
                       headRow({QCoreApplication::translate("Record", "时间"),
                                QCoreApplication::translate("Record", "事件内容"),
                                QCoreApplication::translate("Record", "原因")}) +
                       "<tbody>" + rows + "</tbody></table>");
}

// Lines to sign on paper: the technician's and the customer's, each with its date.
QString signatures() {
    // The empty spans are the lines to write on: the stylesheet draws their lower border,
    // stretches the first over the free width and fixes the one for the date at 40 mm.
    const auto line = [](const QString& who) {
        return "<div class=\"sign\"><span>" + esc(who) +
               "</span><span class=\"blank\"></span><span>" +
               esc(QCoreApplication::translate("Record", "日期")) +
               "</span><span class=\"blank short\"></span></div>";
    };
    return "<section class=\"keep signatures\">" +
           line(QCoreApplication::translate("Record", "调试人员签字")) +
           line(QCoreApplication::translate("Record", "客户签字")) + "</section>\n";
}

QString calibration(const Record& r) {
    QString rows;
    for (int row = 0; row < kCalibrationRows; ++row) {
        // The row number doubles as the enum value, so this depends on the three calibration
        // parameters coming first in Parameter, in row order. Address follows them and is not
        // reached by the loop.
        const auto parameter = static_cast<Parameter>(row);
        const auto text = [parameter](const std::optional<int>& reg) {
            return reg ? parameterText(parameter, *reg)
                       : QCoreApplication::translate("Record", "未读出");
        };
        const auto& start = r.calibrationStart.registers[row];
        const auto& end = r.calibrationEnd.registers[row];
        // A change is claimed only when both ends were read. 10000 at the start and 10050 at the
        // end is marked; 10000 and then nothing is not, and the end column says that the row was
        // not read.
        const bool changed = start && end && *start != *end;
        rows += changed ? "<tr class=\"changed\">" : "<tr>";
        rows +=
            cell(parameterLabel(parameter)) + cell(text(start), "num") + cell(text(end), "num") +
            cell(changed ? QCoreApplication::translate("Record", "已修改") : QString()) + "</tr>";
    }
    return section(QCoreApplication::translate("Record", "校准参数"),
                   "<table>" +
                       headRow({QCoreApplication::translate("Record", "参数"),
                                QCoreApplication::translate("Record", "开始时读出"),
                                QCoreApplication::translate("Record", "结束时读出"),
                                QCoreApplication::translate("Record", "变化")}) +
                       "<tbody>" + rows + "</tbody></table>");
}

QString writes(const Record& r) {
    const QString title = QCoreApplication::translate("Record", "写入记录");
    // The section stays even without writes, so that the page says outright that nothing was
    // written to the sensor.
    if (r.writes.empty())
        return section(title, muted(QCoreApplication::translate("Record", "本次未写入。")));
    QString rows;
    for (const WriteEntry& w : r.writes) {
        // The value appears twice, in the parameter's own units and as the raw register number
        // sent: a coefficient of 1.0050 stands beside 10050. The value read back is given in the
        // same units as the first, so the two can be compared directly; its cell is blank when
        // none was read.
        rows += "<tr>" + cell(timeText(w.time)) + cell(parameterLabel(w.parameter)) +
                cell(parameterText(w.parameter, w.registerValue), "num") +
                cell(QString::number(w.registerValue), "num") + cell(replyLabel(w.reply)) +
                cell(w.readBack ? parameterText(w.parameter, *w.readBack) : QString(), "num") +
                "</tr>";
    }
    return section(title, "<table>" +
                              headRow({QCoreApplication::translate("Record", "时间"),
                                       QCoreApplication::translate("Record", "参数"),
                                       QCoreApplication::translate("Record", "写入值"),
                                       QCoreApplication::translate("Record", "寄存器值"),
                                       QCoreApplication::translate("Record", "应答"),
                                       QCoreApplication::translate("Record", "回读")}) +
                              "<tbody>" + rows + "</tbody></table>");
}

// The key goes in as a style class and picks the badge's colours, so a new verdict also needs a
// rule in kStyle. Only the label is text for the reader.
QString verdictBadge(Verdict verdict) {
    return QString("<span class=\"verdict %1\">%2</span>")
        .arg(verdictKey(verdict), esc(verdictLabel(verdict)));
}

// Builds the block for one check from the values stored in it; nothing is computed again, so the
// page shows the outcome as it was judged at the time. Two div elements are opened, the outer keep
// and the inner columns, which sets the readings beside the figures. The inner one is closed after
// the figures and the outer one at the return, so an early return in between would leave the page
// unbalanced.
QString electrodeCheck(const ElectrodeCheckRecord& c, int index) {
    QString html = "<div class=\"keep\"><h3>" +
                   esc(QCoreApplication::translate("Record", "第 %1 次检查　%2　温度 %3 °C")
                           .arg(index)
                           .arg(timeText(c.time), num(c.temperatureC, 1))) +
                   "</h3>";
    QString rows;
    // The lot column appears when the list has any entry. The list may be shorter than the
    // buffers, so the index is checked before use, and a missing or empty lot shows a dash.
    const bool lots = !c.lots.empty();
    for (size_t i = 0; i < c.buffers.size(); ++i) {
        const BufferReading& b = c.buffers[i];
        rows +=
            "<tr>" + cell(num(b.point.ph, 2), "num") +
            (lots ? cell(i < c.lots.size() && !c.lots[i].isEmpty() ? c.lots[i] : QString("—"))
                  : QString()) +
            cell(num(b.point.mv, 1), "num") +
            (b.acceptedEarly ? cell(QCoreApplication::translate("Record", "未稳定即接受"), "early")
                             : cell(QCoreApplication::translate("Record", "稳定"))) +
            "</tr>";
    }
    // The headings have to follow the same lots condition as the cells above, or the columns would
    // no longer line up.
    QStringList head{QCoreApplication::translate("Record", "缓冲液 pH")};
    if (lots)
        head << QCoreApplication::translate("Record", "批号");
    head << QCoreApplication::translate("Record", "电极电压 (mV)")
         << QCoreApplication::translate("Record", "读数");
    html +=
        "<div class=\"columns\"><table>" + headRow(head) + "<tbody>" + rows + "</tbody></table>";

    // Figures if there are any, otherwise the reason for the refusal. A record holding neither
    // shows just the readings.
    if (const auto& r = c.outcome.result) {
        const auto figure = [](const QString& label, const QString& value) {
            return "<tr><th>" + esc(label) + "</th>" + cell(value, "num") + "</tr>";
        };
        html += "<table class=\"facts\">" +
                figure(QCoreApplication::translate("Record", "斜率"),
                       num(r->slopeMvPerPh, 2) + " mV/pH") +
                figure(QCoreApplication::translate("Record", "理论斜率"),
                       num(r->nernstMvPerPh, 2) + " mV/pH") +
                figure(QCoreApplication::translate("Record", "斜率百分比"),
                       num(r->slopePercent, 1) + " %") +
                figure(QCoreApplication::translate("Record", "零点（pH 7）"),
                       num(r->offsetMv, 1) + " mV") +
                figure(QCoreApplication::translate("Record", "最大偏差"),
                       num(r->maxResidualMv, 1) + " mV") +
                "<tr><th>" + esc(QCoreApplication::translate("Record", "结论")) + "</th><td>" +
                verdictBadge(r->verdict) + "</td></tr></table>";
    } else if (c.outcome.refusal) {
        html += "<p><span class=\"verdict refusal\">" +
                esc(QCoreApplication::translate("Record", "无法计算：%1")
                        .arg(refusalLabel(*c.outcome.refusal))) +
                "</span></p>";
    }
    html += "</div>";
    // Without a bias the note is dropped, since the readings then entered the calculation
    // unchanged.
    if (c.zeroMv != 0)
        html += "<p class=\"thresholds\">" +
                esc(QCoreApplication::translate(
                        "Record", "电压读数以 %1 mV 为零点（传感器前端偏置），计算前已扣除。")
                        .arg(num(c.zeroMv, 1))) +
                "</p>";
    return html + "<p class=\"thresholds\">" + esc(thresholdsText(c.thresholds)) + "</p></div>";
}

QString electrodeChecks(const Record& r) {
    const QString title = QCoreApplication::translate("Record", "电极检查");
    if (r.electrodeChecks.empty())
        return section(title, muted(QCoreApplication::translate("Record", "本次未做电极检查。")));
    QString body;
    for (size_t i = 0; i < r.electrodeChecks.size(); ++i)
        body += electrodeCheck(r.electrodeChecks[i], static_cast<int>(i + 1));
    return section(title, body);
}

QString statistics(const Record& r) {
    const QString title = QCoreApplication::translate("Record", "通信统计");
    // Missing statistics are reported as such instead of as zeros, which would read like a session
    // without any traffic.
    if (!r.statistics)
        return section(title, muted(QCoreApplication::translate("Record", "无统计数据。")));
    const LinkStatistics& s = *r.statistics;
    // The times are empty until a first reply has come, and a dash then keeps them apart from a
    // measured 0.0 ms.
    const auto ms = [](const std::optional<double>& v) {
        return v ? num(*v, 1) + " ms" : QCoreApplication::translate("Record", "—");
    };
    return section(
        title,
        facts(
            {
                {QCoreApplication::translate("Record", "请求"), QString::number(s.requests)},
                {QCoreApplication::translate("Record", "有效应答"),
                 QString::number(s.validReplies)},
                {QCoreApplication::translate("Record", "CRC 错误"), QString::number(s.crcErrors)},
                {QCoreApplication::translate("Record", "地址不符"),
                 QString::number(s.wrongAddress)},
                {QCoreApplication::translate("Record", "异常应答"), QString::number(s.exceptions)},
                {QCoreApplication::translate("Record", "无应答"), QString::number(s.noReply)},
                {QCoreApplication::translate("Record", "线路错误"), QString::number(s.lineErrors)},
                {QCoreApplication::translate("Record", "应答时间中位数"), ms(s.responseMedianMs)},
                {QCoreApplication::translate("Record", "应答时间最大值"), ms(s.responseMaxMs)},
            },
            3));
}

QString trend(const Record& r) {
    const QString title = QCoreApplication::translate("Record", "趋势图");
    if (r.trendPng.isEmpty())
        return section(title, muted(QCoreApplication::translate("Record", "未附趋势图。")));
    // The picture travels inside the page as a data URI, so the page can be moved or mailed as a
    // single file, at the price of about a third more bytes than the PNG. Base64 uses no
    // characters that need escaping in an attribute.
    return section(title, "<figure class=\"keep\"><img alt=\"" + esc(title) +
                              "\" src=\"data:image/png;base64," +
                              QString::fromLatin1(r.trendPng.toBase64()) + "\"></figure>");
}

} // namespace

// The subtitle joins the document number, if there is one, with the port and the start time, and
// is repeated in the page title, which browsers commonly offer as a file name when printing to
// PDF. identity and linkEvents may return an empty string, and their sections then disappear
// without a gap. The signatures come after all the content they are meant to cover.
QString recordToHtml(const Record& record) {
    const QString title = QCoreApplication::translate("Record", "pH 传感器调试记录");
    QStringList parts{portText(record), timeText(record.startedAt)};
    if (!record.documentNumber.isEmpty())
        parts.prepend(record.documentNumber);
    const QString subtitle = parts.join("　");
    return "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
           esc(title + "　" + subtitle) + "</title>\n<style>" + kStyle +
           "</style>\n</head>\n<body>\n<header><h1>" + esc(title) + "</h1><p class=\"subtitle\">" +
           esc(subtitle) + "</p></header>\n" + identity(record) + overview(record) +
           calibration(record) + writes(record) + electrodeChecks(record) + linkEvents(record) +
           statistics(record) + trend(record) + signatures() + "<footer>" +
           esc(QCoreApplication::translate("Record", "本记录由 phcom %1 生成。")
                   .arg(record.toolVersion)) +
           "</footer>\n</body>\n</html>\n";
}

} // namespace phcom::commissioning
