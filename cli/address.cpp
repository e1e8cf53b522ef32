// phcom-cli address get|set: the address query and the address change.

#include "cli/commands.h"
#include "cli/context.h"
#include "client/finder.h"
#include "sensor/numeric.h"

#include <QJsonArray>

#include <climits>

namespace phcom::cli {

using client::Result;
using client::SensorClient;

namespace {

// A change to `target` that the sensor confirmed is followed by a measurement read at
// `target`: only a sensor that answers there has moved.
int addressChanged(Context& cx, const Result& change, int target) {
    std::optional<Result> atNew;
    if (change.usable()) {
        // The sensor may still be storing its new address: one try more than asked for.
        SensorClient::Settings s = cx.client.settings();
        s.retries = std::max(s.retries, 1);
        cx.client.setSettings(s);
        atNew = cx.once([&] { return cx.client.readMeasurement(target); });
        if (!atNew)
            return kUsage;
    }
    const bool answered = atNew && atNew->usable();
    if (cx.o.json) {
        QJsonObject j = cx.confirmJson(change);
        if (atNew) {
            j.insert("answered_at_new", answered);
            j.insert("verdict_at_new", atNew->word());
            j.insert("reply_at_new", hex(atNew->received));
        }
        if (answered)
            j.insert("address", target);
        cx.hold(j);
    }
    if (!atNew)
        return cx.unconfirmed(
            change, tr("address change from %1 to %2 not confirmed").arg(cx.o.address).arg(target));
    if (atNew->portError)
        return cx.explain(*atNew);
    if (!answered)
        return cx.fail(kNoReply,
                       tr("the change to address %1 was acknowledged, but the sensor did not "
                          "answer at %1 (%2): it may keep address %3, see 'phcom-cli address "
                          "get'")
                           .arg(target)
                           .arg(atNew->writeCheck().cameBack)
                           .arg(cx.o.address));
    if (!cx.o.json)
        cx.out << tr("address changed to %1, the sensor answered at %1").arg(target) << Qt::endl;
    return kDone;
}

} // namespace

int runAddress(Context& cx) {
    const bool set = cx.o.args.value(0) == QLatin1String("set");
    std::optional<int> target;
    if (set) {
        const auto v = numeric::value(cx.o.args.value(1));
        target = v ? numeric::toInt(*v, INT_MIN, INT_MAX) : std::nullopt;
        if (!target)
            return cx.fail(kUsage, tr("'%1' is not a whole number").arg(cx.o.args.value(1)));
    }
    const auto r = cx.once([&] {
        return set ? cx.client.changeAddress(cx.o.address, *target) : cx.client.readAddress();
    });
    if (!r)
        return kUsage;
    if (set)
        return addressChanged(cx, *r, *target);
    // Every sensor answers the query whatever its address: two on the line answer both.
    const QList<int> answered = client::addressQueryAnswers(r->received);
    const auto reported = answered.size() > 1 ? std::nullopt : client::reportedAddress(*r);
    if (cx.o.json) {
        QJsonObject j = cx.confirmJson(*r);
        if (reported)
            j.insert("address", *reported);
        if (answered.size() > 1) {
            QJsonArray list;
            for (int a : answered)
                list.append(a);
            j.insert("addresses", list);
        }
        cx.hold(j);
    } else if (reported && exitOf(*r) == kDone) {
        cx.out << "address=" << *reported << ' ' << cx.verdictText(*r) << Qt::endl;
    }
    if (answered.size() > 1) {
        QStringList list;
        for (int a : answered)
            list << QString::number(a);
        return cx.fail(kBadReply, tr("more than one device answered the address query "
                                     "(addresses %1): the query needs a single sensor on the "
                                     "line; read each with 'phcom-cli read --address N'")
                                      .arg(list.join(u", ")));
    }
    // A standard Modbus device answers the query from the address it was sent to, 250,
    // which no sensor has: an exception all the same.
    if (r->view.complete && r->view.crcOk && r->view.exception && r->view.exceptionCode == 1)
        return cx.fail(kBadReply,
                       tr("the device at %1 answered the address query with exception 01 "
                          "(ILLEGAL FUNCTION): it does not know this sensor's address query, "
                          "as a standard Modbus device does not; give its address with "
                          "--address instead")
                           .arg(cx.where()));
    return cx.unconfirmed(*r, tr("no address in the reply to the address query"));
}

} // namespace phcom::cli
