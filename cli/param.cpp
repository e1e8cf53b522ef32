// phcom-cli param get|set: the calibration parameters.

#include "cli/commands.h"
#include "cli/context.h"
#include "modbus/crc16.h"
#include "sensor/calibration.h"
#include "sensor/numeric.h"

namespace phcom::cli {

namespace {

// A value for `row` as entered (`text`): refused when it stands for no register of the
// row; outside the printed range, or a neutral offset to be rounded, only with --force
// (the window's confirmation), and then with a warning.
int checkEntry(Context& cx, int row, const QString& name, const QString& text, double value) {
    const bool scaled = calibration::isScaled(row);
    const int decimals = scaled ? calibration::kDecimals : 0;
    const auto reg = calibration::exactRegisterValue(row, value);
    if (!reg) {
        // The span the register can hold, not the printed range tested below. This refusal comes
        // before --force is looked at, so --force cannot override it.
        const calibration::Range fits = calibration::registerRange(row);
        return cx.fail(kUsage,
                       (scaled && value < 0 ? tr("%1 is negative: a coefficient is never negative")
                                            : tr("%1 does not fit the register of %2"))
                               .arg(text, name) +
                           tr(" (%1 takes %2 to %3)")
                               .arg(name)
                               .arg(fits.low, 0, 'f', decimals)
                               .arg(fits.high, 0, 'f', decimals));
    }
    // Gathered rather than returned one by one, so that a value that is both out of range and
    // fractional gets both reasons in one message.
    QStringList doubts;
    const calibration::Range printed = calibration::printedRange(row);
    if (!printed.contains(value))
        doubts << tr("%1 lies outside the range %2-%3 printed for %4")
                      .arg(text)
                      .arg(printed.low, 0, 'f', decimals)
                      .arg(printed.high, 0, 'f', decimals)
                      .arg(name);
    // Applies to rows without scaling only. A fractional value gets the rounding note even when
    // negative, so -3.5 is not also reported as a two's complement; -1 is, as 65535 in a 16-bit
    // register.
    if (!scaled && value != numeric::intPart(value))
        doubts << tr("%1 takes whole numbers: %2 would be written as %3").arg(name, text).arg(*reg);
    else if (!scaled && value < 0)
        doubts << tr("%1 would be written as %2 (its two's complement)").arg(text).arg(*reg);
    if (doubts.isEmpty())
        return kDone;
    // runParam returns on this code before it sends anything, so the register keeps its value.
    if (!cx.o.force)
        return cx.fail(kUsage, doubts.join(QStringLiteral("; ")) +
                                   tr(": not written (give --force to write it all the same)"));
    // The warning goes to stderr, which leaves stdout to the result, and kDone lets the write go
    // ahead.
    cx.err << "phcom-cli: " << tr("warning: ") << doubts.join(QStringLiteral("; ")) << Qt::endl;
    return kDone;
}

} // namespace

int runParam(Context& cx) {
    // The words are get or set, NAME and, for set, VALUE; checkWords has already made sure of
    // their number.
    const QString name = cx.o.args.value(1);
    const int row = client::parameterRow(name);
    if (row < 0)
        return cx.fail(kUsage, tr("no parameter '%1' (scale, offset, alkaline-scale)").arg(name));
    const bool set = cx.o.args.value(0) == QLatin1String("set");
    // Stays empty for get; it is dereferenced only where `set` is true.
    std::optional<double> value;
    if (set) {
        value = numeric::value(cx.o.args.value(2));
        if (!value)
            return cx.fail(kUsage, tr("'%1' is not a number").arg(cx.o.args.value(2)));
        if (const int e = checkEntry(cx, row, name, cx.o.args.value(2), *value); e != kDone)
            return e;
    }
    const auto r = cx.once([&] {
        return set ? cx.client.writeParameter(cx.o.address, row, *value)
                   : cx.client.readParameter(cx.o.address, row);
    });
    if (!r)
        return kUsage;
    // Empty when the result carries no register value. The JSON object then still names the
    // address and parameter but leaves out "value" and "register", and the text form prints no
    // value line.
    const auto reg = client::parameterRegister(*r);
    if (cx.o.json) {
        QJsonObject j = set ? cx.confirmJson(*r) : cx.resultJson(*r);
        j.insert("address", cx.o.address);
        j.insert("param", name);
        if (reg) {
            j.insert("value", calibration::displayValue(row, *reg));
            j.insert("register", int(*reg));
        }
        cx.hold(j);
    } else if (reg && exitOf(*r) == kDone) {
        cx.out << name << '=' << *calibration::displayText(row, *reg)
               << (set ? tr(" written ") : QStringLiteral(" ")) << cx.verdictText(*r) << Qt::endl;
    }
    // The value named here comes from the request, not the reply, so it is known even when no
    // usable reply came back.
    if (set)
        return cx.unconfirmed(
            *r, tr("%1=%2 not confirmed by address %3")
                    .arg(name)
                    .arg(*calibration::displayText(row, modbus::secondWord(r->request)))
                    .arg(cx.o.address));
    return cx.explain(*r);
}

} // namespace phcom::cli
