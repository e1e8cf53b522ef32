// The team library against a real PostgreSQL server: pushing, two libraries pushing the same
// records, the server going away halfway, a wrong password, a schema from a newer tool.

#include "cli/app.h"
#include "records/team.h"
#include "tests/records/pgserver.h"
#include "tests/records/recordfiles.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace phcom;
using namespace phcom::records;

class TestTeam : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        if (!server_.missing().isEmpty())
            QSKIP(qPrintable(server_.missing()));
        QString problem = server_.init();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        problem = server_.start();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        // libpq's own places for a password: the tests say which one counts.
        qputenv("PGPASSFILE", "/nonexistent/pgpass");
    }

    void init() {
        qputenv("PGPASSWORD", test::PgServer::kPassword);
        // A database of its own for each test.
        database_ = QStringLiteral("t_%1").arg(++made_);
        QSqlDatabase admin = QSqlDatabase::addDatabase("QPSQL", "admin");
        admin.setHostName("127.0.0.1");
        admin.setPort(server_.port());
        admin.setUserName(test::PgServer::kUser);
        admin.setDatabaseName("postgres");
        QVERIFY2(admin.open(), qPrintable(admin.lastError().text()));
        QSqlQuery q(admin);
        QVERIFY(q.exec("CREATE DATABASE " + database_));
        admin.close();
        admin = QSqlDatabase();
        QSqlDatabase::removeDatabase("admin");
    }

    // A library pushes its records once; a second library with some of the same adds only
    // those the team lacked: the team's library is the union.
    void pushTwoLibraries() {
        QTemporaryDir dir;
        Library a, b;
        QVERIFY(a.open(dir.filePath("a.sqlite")) && b.open(dir.filePath("b.sqlite")));
        for (int n : {1, 2, 3})
            QVERIFY(a.add(test::visitEntry(n)));
        for (int n : {2, 3, 4, 5})
            QVERIFY(b.add(test::visitEntry(n)));

        TeamLibrary team;
        QVERIFY2(team.open(address()), qPrintable(team.errorString()));
        PushReport r = push(a, team);
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        QCOMPARE(r.sent, 3);
        r = push(a, team);
        QCOMPARE(r.sent + r.alreadyThere + r.waiting, 0); // nothing left in the queue

        r = push(b, team);
        QCOMPARE(r.sent, 2);
        QCOMPARE(r.alreadyThere, 2);
        QCOMPARE(team.library().count(), 5);
        // The team's list reads as the local one: every field as pushed.
        const auto four = team.library().find(test::visitEntry(4).document);
        QVERIFY(four);
        QVERIFY(*four == test::visitEntry(4));
        Filter fit;
        fit.tag = QStringLiteral("fit");
        QCOMPARE(team.library().list(fit).size(), std::size_t(4));
    }

    // The server stops after the first batch: what went stays, the rest stays queued across a
    // restart of the tool, and pushing again later sends each record exactly once.
    void serverStopsMidPush() {
        QTemporaryDir dir;
        const QString path = dir.filePath("c.sqlite");
        std::vector<Entry> entries;
        for (int n = 6; n < 256; ++n)
            entries.push_back(test::visitEntry(n));
        {
            Library c;
            QVERIFY(c.open(path));
            QCOMPARE(c.addAll(entries), 250);
            TeamLibrary team;
            QVERIFY2(team.open(address()), qPrintable(team.errorString()));
            QString stopped;
            const PushReport r = push(c, team, 100, [&](int done, int) {
                if (done == 100)
                    stopped = server_.stop();
            });
            QVERIFY2(stopped.isEmpty(), qPrintable(stopped));
            QCOMPARE(r.sent, 100);
            QCOMPARE(r.waiting, 150);
            QVERIFY(!r.error.isEmpty());
        }
        const QString problem = server_.start();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        Library c; // the tool started again
        QVERIFY(c.open(path));
        QCOMPARE(c.unpushed(address().text()).size(), 150);
        TeamLibrary team;
        QVERIFY2(team.open(address()), qPrintable(team.errorString()));
        PushReport r = push(c, team);
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        QCOMPARE(r.sent, 150);
        QCOMPARE(team.library().count(), 250);

        // Sent but never marked (the tool stopped between the two): sent again, kept once.
        QSqlQuery forget(c.database());
        QVERIFY(forget.exec("DELETE FROM phcom_pushed"));
        r = push(c, team);
        QCOMPARE(r.sent, 0);
        QCOMPARE(r.alreadyThere, 250);
        QCOMPARE(team.library().count(), 250);
    }

    // A wrong password is said clearly, and neither it nor one written into the URL shows in
    // anything the tool prints.
    void wrongPassword_data() {
        QTest::addColumn<QString>("url"); // %1: the server's URL for this test's database
        QTest::addColumn<QByteArray>("environment");
        QTest::addColumn<QString>("said");
        QTest::newRow("wrong PGPASSWORD")
            << "%1" << QByteArray("Wrong-Secret-9931") << "password authentication failed";
        QTest::newRow("no password") << "%1" << QByteArray() << "password";
        QTest::newRow("password in the URL") << "postgresql://phcom:Url-Secret-5512@127.0.0.1/x"
                                             << QByteArray("Wrong-Secret-9931") << "PGPASSWORD";
    }
    void wrongPassword() {
        QFETCH(QString, url);
        QFETCH(QByteArray, environment);
        QFETCH(QString, said);
        if (url.contains("%1"))
            url = url.arg(server_.url(database_));
        if (environment.isEmpty())
            qunsetenv("PGPASSWORD");
        else
            qputenv("PGPASSWORD", environment);
        QTemporaryDir dir;
        QString output;
        for (const QString& command : {QStringLiteral("push"), QStringLiteral("list")}) {
            QString out, err;
            QTextStream o(&out), e(&err);
            const int code = cli::runRecords(
                {command, "--team", url, "--library", dir.filePath("l.sqlite")}, o, e);
            QCOMPARE(code, 1);
            output += out + err;
        }
        QString why;
        if (const auto address = parseTeamUrl(url, &why)) {
            TeamLibrary team;
            QVERIFY(!team.open(*address));
            why = team.errorString();
        }
        output += why;
        QVERIFY2(output.contains(said), qPrintable(output));
        for (const char* secret :
             {"Wrong-Secret-9931", "Url-Secret-5512", test::PgServer::kPassword})
            QVERIFY2(!output.contains(QLatin1String(secret)), qPrintable(output));
    }

    // A team library made by a newer tool is refused and left as it is.
    void newerSchemaRefused() {
        {
            TeamLibrary team;
            QVERIFY2(team.open(address()), qPrintable(team.errorString()));
            QSqlQuery q(team.library().database());
            QVERIFY(q.exec("UPDATE phcom_schema SET version = 2"));
        }
        TeamLibrary team;
        QVERIFY(!team.open(address()));
        QVERIFY2(team.errorString().contains("版本为 2") &&
                     team.errorString().contains("比本工具（1）新"),
                 qPrintable(team.errorString()));
        QSqlQuery q(team.library().database());
        QVERIFY(q.exec("SELECT version FROM phcom_schema") && q.next());
        QCOMPARE(q.value(0).toInt(), 2);
        QVERIFY(!q.next());
    }

  private:
    TeamAddress address() const {
        QString why;
        const auto a = parseTeamUrl(server_.url(database_), &why);
        return a ? *a : TeamAddress{};
    }

    test::PgServer server_;
    QString database_;
    int made_ = 0;
};

QTEST_MAIN(TestTeam)
#include "tst_team.moc"
