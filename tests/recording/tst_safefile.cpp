// Reading the tool's files safely: a file that grows while it is read.

#include "platform/safefile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>

using namespace phcom;

class TestSafeFile : public QObject {
    Q_OBJECT
  private slots:
    // A file that grows as fast as it can from the reader's first read on (sparse growth, far
    // faster than any read): the reader takes the file as it was at open, within its limit, and
    // ends.
    void growingFileStaysBounded() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("journal.jsonl"));
        const QByteArray start = QByteArray("{\"event\":\"session\"}\n").repeated(50'000); // 1 MB
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(start), start.size());
        }
        const int watch = inotify_init1(IN_CLOEXEC);
        QVERIFY(watch >= 0);
        QVERIFY(inotify_add_watch(watch, QFile::encodeName(path).constData(), IN_ACCESS) >= 0);
        std::atomic<bool> done{false};
        std::thread grower([&] {
            pollfd p{watch, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0)
                return;
            const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
            for (off_t size = start.size(); !done && size < (off_t(1) << 32); size += 1 << 20)
                [[maybe_unused]] const int rc = ::ftruncate(fd, size);
            ::close(fd);
        });
        const qint64 limit = qint64(64) << 20;
        const files::ReadResult r = files::readRegular(path, limit);
        done = true;
        grower.join();
        ::close(watch);
        QCOMPARE(r.problem, 0);
        QVERIFY(r.ok());
        QCOMPARE(r.bytes.size(), start.size());
        QVERIFY(r.bytes == start);
    }
};

QTEST_GUILESS_MAIN(TestSafeFile)
#include "tst_safefile.moc"
