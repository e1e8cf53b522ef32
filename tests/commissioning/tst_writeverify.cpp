/*
 * Runs the write-then-read-back procedure of WriteVerify against scripted answers, with no serial
 * link. steps_data() supplies rows of values, answers and expected outcomes; steps() starts a run
 * at address 1, then alternates between taking the next request and feeding in one answer. The
 * requests collected on the way are compared with the row, as are the final state, failure, record
 * entries and address. Last, it feeds late answers to the finished run and checks that entries and
 * state stay put.
 */
#include "commissioning/writeverify.h"

#include <QTest>
#include <QTimeZone>

#include <optional>
#include <vector>

using namespace phcom::commissioning;

namespace {

// What the link gave for the request the steps asked for.
struct Answer {
    // Selects which call steps() makes on the run: notSent() takes no data, written() takes the
    // reply and the value, readBack() takes the value alone.
    enum Kind { NotSent, Written, ReadBack } kind;
    ReplyVerdict reply = ReplyVerdict::Confirmed;
    std::optional<int> value; // echoed (Written) or read back (ReadBack)
};
using Answers = std::vector<Answer>;
using Requests = std::vector<WriteRequest>;
using Values = std::vector<std::pair<Parameter, int>>;
using Entries = std::vector<WriteEntry>;

Answer confirmed(int echoed) {
    return {Answer::Written, ReplyVerdict::Confirmed, echoed};
}
Answer refused(ReplyVerdict reply) {
    return {Answer::Written, reply, std::nullopt};
}
// An empty value stands for a read back that got no answer. The verdict here is only filler, since
// steps() does not pass it on.
Answer read(std::optional<int> value) {
    return {Answer::ReadBack, ReplyVerdict::Confirmed, value};
}

// The last argument is the address the request must go to, which differs from the starting address
// once an address change has been read back.
WriteRequest write(Parameter p, int value, int at) {
    return {WriteRequest::Kind::Write, p, value, at};
}
WriteRequest readBack(Parameter p, int value, int at) {
    return {WriteRequest::Kind::ReadBack, p, value, at};
}

// One fixed time is given to each written() call, so the expected entries can be compared whole,
// time included.
const QDateTime kAt = QDateTime::fromSecsSinceEpoch(1700000000, QTimeZone::utc());

} // namespace

// Qt Test can only hold column types known to the meta-type system. The macros specialise a Qt
// template, so they must stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Answers)
Q_DECLARE_METATYPE(Requests)
Q_DECLARE_METATYPE(Values)
Q_DECLARE_METATYPE(Entries)
Q_DECLARE_METATYPE(WriteVerify::State)
Q_DECLARE_METATYPE(std::optional<WriteFailure>)

class TestWriteVerify : public QObject {
    Q_OBJECT

  private slots:
    void steps_data();
    void steps();
};

// Each row: the values to write to the sensor at address 1, what the link gives for each
// request in turn -> the requests asked for, where the run stands, why it stopped, what the
// record keeps, the address the sensor answers at afterwards.
void TestWriteVerify::steps_data() {
    // Each row must stream its cells in this column order and with exactly these types.
    QTest::addColumn<Values>("values");
    QTest::addColumn<Answers>("answers");
    QTest::addColumn<Requests>("requests");
    QTest::addColumn<WriteVerify::State>("state");
    QTest::addColumn<std::optional<WriteFailure>>("failure");
    QTest::addColumn<Entries>("entries");
    QTest::addColumn<int>("address");

    using S = WriteVerify::State;
    using F = WriteFailure::Kind;
    const auto offset = Parameter::NeutralOffset;
    const auto range = Parameter::RangeScaling;
    const auto address = Parameter::Address;
    // Typed as the column is, because a bare std::nullopt would have another type than the failure
    // column. Failing rows wrap their WriteFailure in std::optional for the same reason.
    const std::optional<WriteFailure> none;

    QTest::newRow("nothing to write: done at once")
        << Values{} << Answers{} << Requests{} << S::Done << none << Entries{} << 1;
    QTest::newRow("one value: written, echoed, read back the same")
        << Values{{offset, 3}} << Answers{confirmed(3), read(3)}
        << Requests{write(offset, 3, 1), readBack(offset, 3, 1)} << S::Done << none
        << Entries{{kAt, offset, 3, ReplyVerdict::Confirmed, 3}} << 1;
    QTest::newRow("two values, one after the other")
        << Values{{range, 10250}, {offset, -4}}
        << Answers{confirmed(10250), read(10250), confirmed(-4), read(-4)}
        << Requests{write(range, 10250, 1), readBack(range, 10250, 1), write(offset, -4, 1),
                    readBack(offset, -4, 1)}
        << S::Done << none
        << Entries{{kAt, range, 10250, ReplyVerdict::Confirmed, 10250},
                   {kAt, offset, -4, ReplyVerdict::Confirmed, -4}}
        << 1;
    QTest::newRow("no reply to the write: stops, the rest not written")
        << Values{{range, 10250}, {offset, -4}} << Answers{refused(ReplyVerdict::NoReply)}
        << Requests{write(range, 10250, 1)} << S::Failed
        << std::optional(WriteFailure{F::Refused, range, ReplyVerdict::NoReply, {}})
        << Entries{{kAt, range, 10250, ReplyVerdict::NoReply}} << 1;
    QTest::newRow("an exception reply")
        << Values{{offset, 3}} << Answers{refused(ReplyVerdict::Exception)}
        << Requests{write(offset, 3, 1)} << S::Failed
        << std::optional(WriteFailure{F::Refused, offset, ReplyVerdict::Exception, {}})
        << Entries{{kAt, offset, 3, ReplyVerdict::Exception}} << 1;
    // The 0 read back is a real value, not a missing one: the failure carries it, and the entry
    // keeps both the 3 written and the 0 found.
    QTest::newRow("echoed, but read back as something else")
        << Values{{offset, 3}} << Answers{confirmed(3), read(0)}
        << Requests{write(offset, 3, 1), readBack(offset, 3, 1)} << S::Failed
        << std::optional(WriteFailure{F::ReadBackDiffers, offset, ReplyVerdict::Confirmed, 0})
        << Entries{{kAt, offset, 3, ReplyVerdict::Confirmed, 0}} << 1;
    QTest::newRow("echoed, but the read back gets no answer")
        << Values{{offset, 3}} << Answers{confirmed(3), read(std::nullopt)}
        << Requests{write(offset, 3, 1), readBack(offset, 3, 1)} << S::Failed
        << std::optional(WriteFailure{F::NoReadBack, offset, ReplyVerdict::Confirmed, {}})
        << Entries{{kAt, offset, 3, ReplyVerdict::Confirmed}} << 1;
    // The request still counts as asked for, since next() had handed it out before the port
    // refused it.
    QTest::newRow("the port closed: nothing went out, nothing recorded")
        << Values{{offset, 3}} << Answers{{Answer::NotSent, ReplyVerdict::NotSent, std::nullopt}}
        << Requests{write(offset, 3, 1)} << S::Failed
        << std::optional(WriteFailure{F::NotSent, offset, ReplyVerdict::NotSent, {}}) << Entries{}
        << 1;
    // The change to 5 is written at address 1 but read back at 5. Only then does the offset go
    // out, to 5 for both its write and its read back.
    QTest::newRow("address: confirmed, then read at the new address; later writes go there")
        << Values{{address, 5}, {offset, 3}}
        << Answers{confirmed(5), read(5), confirmed(3), read(3)}
        << Requests{write(address, 5, 1), readBack(address, 5, 5), write(offset, 3, 5),
                    readBack(offset, 3, 5)}
        << S::Done << none
        << Entries{{kAt, address, 5, ReplyVerdict::Confirmed, 5},
                   {kAt, offset, 3, ReplyVerdict::Confirmed, 3}}
        << 5;
    // The confirmed write alone does not move the run: without a read back at 5, address() must
    // still give 1.
    QTest::newRow("address confirmed but nobody answers there: still the old address")
        << Values{{address, 5}} << Answers{confirmed(5), read(std::nullopt)}
        << Requests{write(address, 5, 1), readBack(address, 5, 5)} << S::Failed
        << std::optional(WriteFailure{F::NoReadBack, address, ReplyVerdict::Confirmed, {}})
        << Entries{{kAt, address, 5, ReplyVerdict::Confirmed}} << 1;
    QTest::newRow("a reply from another address to the address change")
        << Values{{address, 5}} << Answers{refused(ReplyVerdict::WrongAddress)}
        << Requests{write(address, 5, 1)} << S::Failed
        << std::optional(WriteFailure{F::Refused, address, ReplyVerdict::WrongAddress, {}})
        << Entries{{kAt, address, 5, ReplyVerdict::WrongAddress}} << 1;
}

void TestWriteVerify::steps() {
    QFETCH(Values, values);
    QFETCH(Answers, answers);

    WriteVerify run;
    run.start(1, values);
    Requests asked;
    for (const Answer& a : answers) {
        const auto request = run.next();
        // A failed check leaves the function here, so the dereference below never meets an empty
        // request.
        QVERIFY2(request, "an answer given while nothing was asked");
        asked.push_back(*request);
        switch (a.kind) {
        case Answer::NotSent:
            run.notSent();
            break;
        case Answer::Written:
            run.written(kAt, a.reply, a.value);
            break;
        case Answer::ReadBack:
            run.readBack(a.value);
            break;
        }
    }
    QFETCH(WriteVerify::State, state);
    QTEST(asked, "requests");
    QCOMPARE(run.state(), state);
    // No row expects Running, so in each of them next() must be empty by now; a run that stopped
    // early may not offer its remaining values.
    QVERIFY(!run.next() || state == WriteVerify::State::Running);
    QTEST(run.failure(), "failure");
    QTEST(run.entries(), "entries");
    QTEST(run.address(), "address");
    // An answer that comes after the run has ended changes nothing.
    const Entries before = run.entries();
    // The 1 differs from the values in the rows, so a late answer that was taken in would show up
    // in the entries.
    run.written(kAt, ReplyVerdict::Confirmed, 1);
    run.readBack(1);
    QCOMPARE(run.entries(), before);
    QCOMPARE(run.state(), state);
}

// No application object is created, as the run is driven by direct calls and needs no event loop.
QTEST_APPLESS_MAIN(TestWriteVerify)
#include "tst_writeverify.moc"
