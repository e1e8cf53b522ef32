// A session journalled as the window journals it, until it is killed: a measurement read every
// 20 ms, the reading's pH telling which one it was (read n shows pH n / 100). Prints the
// journal's path first, then "<n> <ms>" once read n is taken, ms counted from the start.
//
//   phcom-journal-writer FOLDER

#include "session/sessionrecorder.h"
#include "tests/session/results.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>

using namespace phcom;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("usage: phcom-journal-writer FOLDER\n", stderr);
        return 2;
    }
    client::SensorClient link;
    session::Session session(link, QStringLiteral("test"));
    SessionRecorder recorder(session, QString::fromLocal8Bit(argv[1]));
    if (!recorder.journalError().isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(recorder.journalError()));
        return 1;
    }
    session.setTarget(QStringLiteral("COM1"), 9600);
    std::printf("journal %s\n", qPrintable(recorder.journalPath()));
    std::fflush(stdout);

    QElapsedTimer clock;
    clock.start();
    int n = 0;
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        ++n;
        session.take(test::reading(1, n / 100.0, clock.elapsed()));
        std::printf("%d %lld\n", n, static_cast<long long>(clock.elapsed()));
        std::fflush(stdout);
    });
    poll.start(20);
    return app.exec();
}
