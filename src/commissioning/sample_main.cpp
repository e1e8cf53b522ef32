// phcom-record-sample DIR: writes the sample commissioning record as DIR/sample.html and
// DIR/sample.json, to look at the page in a browser.
#include "commissioning/recordhtml.h"
#include "commissioning/samplerecord.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <cstdio>

using namespace phcom::commissioning;

// Taking fewer bytes than given counts as a failure, just like a file that cannot be opened;
// either way the reason goes to stderr.
static bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "phcom-record-sample: cannot write %s: %s\n", qPrintable(path),
                     qPrintable(file.errorString()));
        return false;
    }
    return true;
}

int main(int argc, char** argv) {
    // Qt picks its platform plugin while the application object is built, so the default must be
    // in the environment before that; a value already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: phcom-record-sample DIR\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    const Record record = sampleRecord();
    // && stops at the first failure: if sample.html cannot be written, sample.json is not tried.
    const bool ok = writeFile(dir.filePath("sample.html"), recordToHtml(record).toUtf8()) &&
                    writeFile(dir.filePath("sample.json"), recordToJson(record));
    return ok ? 0 : 1;
}
