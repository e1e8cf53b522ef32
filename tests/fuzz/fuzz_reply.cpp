// Fuzz target: arbitrary bytes into the reply handler, with every pending reply kind.
//
// Input layout: byte 0 picks CmdKind, byte 1 ParamIndex, byte 2 the start register box;
// the rest is what one receive event took from the line.
#include "operations/formlogic.h"
#include "tests/fuzz/fuzzcheck.h"
#include "tests/support/mapview.h"

#include <QCoreApplication>

#include <cstdint>

using namespace phcom;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int argc = 1;
    static char name[] = "fuzz_reply";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);

    if (size < 3)
        return 0;
    static const qint16 kinds[] = {0, 1, 2, 3, 5, 4, -1, 32767};
    static const char* starts[] = {"0", "1", "2", "3", "-1", "x", "1e308", "-1e308"};

    FormState st;
    test::MapView view;
    MSComm comm;
    FormLogic logic(st, view, comm);
    st.CmdKind = kinds[data[0] % 8];
    st.ParamIndex = qint16(qint8(data[1]) % 4);
    view.texts["txtStartID"] = QString::fromLatin1(starts[data[2] % 8]);
    const QByteArray received(reinterpret_cast<const char*>(data + 3), qsizetype(size - 3));

    const Lamp before = view.lamp;
    logic.cycle().handleReceived(received);

    fuzzCheck(view.texts["txtState"].size() == 3 * received.size());
    fuzzCheck(view.lamp == before); // the lamp is the judgement's, not the handler's
    for (int i = 0; i < 4; ++i)
        fuzzCheck(view.texts[QStringLiteral("txtValue(%1)").arg(i)].size() <= 6);
    return 0;
}
