// The screenshots of the records library for docs/: the library window over a dozen records
// (docs/records-<lang>.png) and the history of the sensor FIT-101, whose electrode's slope
// has fallen over four visits (docs/records-history-<lang>.png). The records are the tests'
// made-up visits. Run under a virtual display:
//
//   cmake --build build-release --target phcom-shot-records
//   xvfb-run -a -s "-screen 0 1280x900x24" build-release/tools/shots/phcom-shot-records docs zh

#include "records/library.h"
#include "ui/language.h"
#include "ui/recordswindow.h"

#include "tests/records/recordfiles.h"
#include "tools/shots/shotdesk.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs"));
    const QString lang = argc > 2 ? QString::fromLocal8Bit(argv[2]) : phcom::language::Chinese;
    phcom::language::apply(lang);

    QTemporaryDir work;
    const QString path = QDir(work.path()).filePath(QStringLiteral("records.sqlite"));
    {
        phcom::records::Library library;
        if (!library.open(path)) {
            std::fprintf(stderr, "recordsshot: %s\n", qPrintable(library.errorString()));
            return 1;
        }
        std::vector<phcom::records::Entry> entries;
        for (int n = 1; n <= 14; ++n)
            entries.push_back(phcom::test::visitEntry(n));
        library.addAll(entries);
    }

    phcom::RecordsWindow window(path);
    window.show();
    phcom::shots::waitMs(500);
    bool ok = phcom::shots::save(window, out, QStringLiteral("records-%1.png").arg(lang));

    QDialog* history = window.openHistory(QStringLiteral("FIT-101"));
    if (!history) {
        std::fprintf(stderr, "recordsshot: no history window\n");
        return 1;
    }
    phcom::shots::waitMs(1000);
    ok =
        phcom::shots::save(*history, out, QStringLiteral("records-history-%1.png").arg(lang)) && ok;
    return ok ? 0 : 1;
}
