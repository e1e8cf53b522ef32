// phcom-cli read: one measurement read.

#include "cli/commands.h"
#include "cli/context.h"

namespace phcom::cli {

int runRead(Context& cx) {
    const auto r = cx.once(
        [&] { return cx.client.readMeasurement(cx.o.address, cx.o.start, cx.o.registers); });
    if (!r)
        return kUsage;
    // With --json the readings are held here; as text they are printed only when the result maps
    // to kDone. explain gives the exit code.
    cx.hold(cx.readingsJson(*r));
    if (!cx.o.json && exitOf(*r) == kDone)
        cx.out << cx.readingsText(*r) << ' ' << cx.verdictText(*r) << Qt::endl;
    return cx.explain(*r);
}

} // namespace phcom::cli
