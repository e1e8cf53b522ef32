/*
 * Reads and writes the calibration rows, and reports how each exchange ended. A click handler
 * turns the boxes into a request and hands it to the cycle; once the reply has been judged,
 * judged() picks the branch by the exchange's tag and sets the status line. A read depends on
 * ParamIndex in the shared state, which links the reply to its row, while a write is reported from
 * the request that went out. Input that cannot be written is refused before anything is sent, and
 * doubtful input needs the operator's consent.
 */
#include "operations/parameters.h"
#include "operations/statustext.h"

#include "form/controls.h"
#include "sensor/calibration.h"
#include "sensor/numeric.h"

#include <QCoreApplication>

namespace phcom {

using namespace numeric;

Parameters::Parameters(FormState& state, FormView& view, Cycle& cycle)
    : st_(state), view_(view), cycle_(cycle) {}

void Parameters::cmdREAD_Click(int row) {
    st_.CmdText.clear();
    view_.setText(ctl::txtState, QString());
    // The reply carries no row, so decode() and judged() take it from here; it has to be set
    // before the request goes out.
    st_.ParamIndex = qint16(row);

    // A field that does not convert leaves its byte 0; the request goes out all the same.
    cycle_.sendCheckFirst(Cycle::ParamRead, [&] {
        // The lambda captures row by reference, so the cycle has to call it before this method
        // returns.
        const auto address = value(view_.text(ctl::txtStationID));
        const auto function = value(view_.text(ctl::txtFunID));
        const auto start = value(view_.text(ctl::txtStartID));
        // Start 1 and row 2 ask for one register at 7. Start 250 and row 2 give 256, which does
        // not fit a byte, so the start byte becomes 0.
        return readRequest(address ? toByte(intPart(*address)).value_or(0) : 0,
                           function ? toByte(roundHalfEven(*function)).value_or(0) : 0,
                           start ? toByte(intPart(*start + row + 4)).value_or(0) : 0, 1);
    });
}

void Parameters::cmdSet_Click(int row) {
    const auto entry = value(view_.text(ctl::txtsetValue(row)));
    // An entry that is no number and one that registerValue refuses for this row end in the same
    // message, with nothing sent.
    const auto reg = entry ? calibration::registerValue(row, *entry) : std::nullopt;
    if (!reg) {
        view_.messageBox(msg::valueWrong());
        return;
    }
    // A write never goes to an address the box does not hold, nor to the broadcast address
    // 0, which every sensor on the bus would take and none would answer.
    const auto station = value(view_.text(ctl::txtStationID));
    const auto address = station ? toByte(intPart(*station)) : std::nullopt;
    if (!address || *address == 0) {
        view_.messageBox(msg::stationIdFormat());
        return;
    }
    // Asked last, once the value and the address are known to be usable, so the operator never
    // confirms a write that would then be refused.
    if (!confirmed(row, view_.text(ctl::txtsetValue(row)).trimmed(), *entry, *reg))
        return;
    cycle_.sendLast(Cycle::ParamWrite,
                    writeRequest(*address, calibration::writeRegister(row), *reg), 6, true);
}

bool Parameters::confirmed(int row, const QString& entry, double value, quint16 reg) {
    QStringList doubts;
    const calibration::Range range = calibration::printedRange(row);
    if (!range.contains(value)) {
        // The limits are printed with the decimals of the row: kDecimals for a scaled coefficient,
        // none for the offset.
        const int decimals = calibration::isScaled(row) ? calibration::kDecimals : 0;
        doubts << msg::valueOutsideRange(entry, QStringLiteral("%1-%2")
                                                    .arg(range.low, 0, 'f', decimals)
                                                    .arg(range.high, 0, 'f', decimals));
    }
    // An offset of 2.5 differs from its whole part 2 and raises the doubt, which shows the
    // register value that would really be sent.
    if (!calibration::isScaled(row) && value != intPart(value))
        doubts << msg::offsetWholeNumber(QString::number(reg));
    // Both doubts share one question, and without a doubt no box opens.
    return doubts.isEmpty() || view_.questionBox(msg::confirmWrite(doubts), msg::appTitle());
}

void Parameters::decode(const QByteArray& received) {
    // A reply that is too short reads as 0 instead of running past its end. The cast keeps bytes
    // above 0x7F from turning negative.
    const auto byteAt = [&](qsizetype i) { return i < received.size() ? quint8(received[i]) : 0; };
    // High byte first: 0x4E and 0x20 give 78 x 256 + 32 = 20000.
    const quint16 r = quint16(byteAt(3) * 256 + byteAt(4));
    if (const auto text = calibration::displayText(st_.ParamIndex, r))
        view_.setText(ctl::txtsetValue(st_.ParamIndex), *text);
}

void Parameters::judged(const session::Event& event) {
    const client::Result& exchange = event.result;
    if (exchange.tag == Cycle::ParamRead) {
        // The value read stays readable in the status line while polling goes on.
        const auto text = exchange.judgement.ok() && exchange.view.values.size() == 1
                              ? calibration::displayText(st_.ParamIndex, exchange.view.values[0])
                              : std::nullopt;
        // Nothing is reported unless the reply was judged good and held exactly one value. The row
        // and the value are copied into the lambda, so a later read that moves ParamIndex does not
        // alter this line.
        if (text)
            cycle_.report(
                [&view = view_, row = st_.ParamIndex, value = *text] {
                    return QCoreApplication::translate("Status", "读出 %1 = %2")
                        .arg(view.text(QStringLiteral("lblsetValue(%1)").arg(row)).trimmed(),
                             value);
                },
                Tone::Good);
        return;
    }
    if (exchange.tag != Cycle::ParamWrite)
        return;
    const Judgement& j = exchange.judgement;
    // Taken from the request, since the box may have been edited while the reply was awaited.
    const quint16 written = modbus::secondWord(exchange.request);
    if (j.outcome == Outcome::Exception)
        return; // the status line already names the exception
    if (j.outcome == Outcome::NoReply) {
        cycle_.report([] { return QCoreApplication::translate("Status", "写入未确认：无应答"); },
                      Tone::Bad);
        return;
    }
    const modbus::ReplyView& reply = exchange.view;
    if (j.ok() && reply.echoRegister == modbus::firstWord(exchange.request) &&
        reply.echoValue == written) {
        // As the box shows the value (2.0000 for the register 20000), confirmed by the echo.
        const int row = modbus::firstWord(exchange.request) - calibration::writeRegister(0);
        // The row comes from the register written: 0x0A06 less 0x0A04 is row 2. If displayText has
        // no text for it, the bare register value is shown.
        const QString shown =
            calibration::displayText(row, written).value_or(QString::number(written));
        cycle_.report(
            [shown] { return QCoreApplication::translate("Status", "参数已写入：%1").arg(shown); },
            Tone::Good);
        return;
    }
    // A sound reply that echoes another register or value is quoted, the register as four
    // hexadecimal digits such as 0a05. A damaged or incomplete one has no echo worth quoting, so
    // the judgement's own text is used.
    if (reply.complete && reply.crcOk && reply.functionMatches && !reply.exception)
        cycle_.report(
            [reg = reply.echoRegister, value = reply.echoValue, written] {
                return QCoreApplication::translate("Status",
                                                   "写入未确认：应答为寄存器 %1 的值 %2（写入 %3）")
                    .arg(reg, 4, 16, QLatin1Char('0'))
                    .arg(value)
                    .arg(written);
            },
            Tone::Bad);
    else
        cycle_.report(
            [j] {
                return QCoreApplication::translate("Status", "写入未确认：%1").arg(statusText(j));
            },
            Tone::Bad);
}

} // namespace phcom
