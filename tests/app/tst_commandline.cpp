/*
 * Starts the two built programs as child processes and compares exit status, stdout and stderr
 * with what a shell user should see. The slots go through run(), which hands back a Run; they
 * differ in the environment they give it, either stripped of the display variables or with Qt's
 * offscreen plugin named. The plain command-line cases are rows of one table walked by a single
 * slot, while the slots after it let the program start its window and end it through --quit-after.
 * The slots share no state, so their order does not matter.
 */
#include "phcom/version.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

// phcom and phcom-sim as a user starts them from a shell. Each answers --help and --version
// and refuses a bad option in one line with status 2, with or without a display: none is
// given here.
class tst_commandline : public QObject {
    Q_OBJECT

    struct Run {
        // Stays -1 when the program did not start, crashed or ran out of time. No test expects -1,
        // so such a run fails at the comparison of the status.
        int exitCode = -1;
        QByteArray out, err;
    };

    // No shell is involved, so each argument arrives as given, spaces included. waitForFinished()
    // keeps reading both pipes while it waits, so a long help text cannot block the child on a
    // full pipe.
    static Run run(const QString& program, const QStringList& args,
                   const QProcessEnvironment& env) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(program, args);
        Run r;
        // A crash also counts as finished, hence the second condition: exitCode() means something
        // only after a normal exit. After a time-out the QProcess destructor kills the child as
        // this function returns.
        if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit)
            return r;
        r.exitCode = p.exitCode();
        r.out = p.readAllStandardOutput();
        r.err = p.readAllStandardError();
        return r;
    }

    // QT_QPA_PLATFORM goes as well: if the shell running the tests sets it to offscreen, the child
    // would inherit a platform and never reach its answer about the missing display. Removing a
    // variable that is not set does nothing.
    static QProcessEnvironment withoutDisplay() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        return env;
    }

  private slots:
    // Rows must stream their values in the order of these columns and in their exact types. A bare
    // string literal would go in as a QString and not fit a QByteArray column, hence the
    // QByteArray(...) around each text.
    void answersWithoutDisplay_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("out"); // what stdout starts with
        QTest::addColumn<QByteArray>("err"); // all of stderr

        const QString phcom = QStringLiteral(PHCOM_EXE);
        const QString sim = QStringLiteral(PHCOM_SIM_EXE);
        // The two literals join at compile time, so PHCOM_VERSION has to be a string literal. The
        // newline closes the prefix that is compared: were the version 1.2, an output of "phcom
        // 1.20" would not pass.
        const QByteArray version = PHCOM_VERSION "\n";
        // The return type is spelled out because a lambda would otherwise return by value, and a
        // QTestData cannot be copied.
        auto row = [](const char* name) -> QTestData& { return QTest::newRow(name); };

        row("phcom --help") << phcom << QStringList{"--help"} << 0
                            << QByteArray("Usage: phcom [OPTION]...\n") << QByteArray();
        row("phcom -h") << phcom << QStringList{"-h"} << 0
                        << QByteArray("Usage: phcom [OPTION]...\n") << QByteArray();
        row("phcom --version") << phcom << QStringList{"--version"} << 0
                               << QByteArray("phcom " + version) << QByteArray();
        // Qt's own options are let through, with their values.
        row("phcom -style Fusion -reverse --version")
            << phcom << QStringList{"-style", "Fusion", "-reverse", "--version"} << 0
            << QByteArray("phcom " + version) << QByteArray();
        row("phcom --bogus") << phcom << QStringList{"--bogus"} << 2 << QByteArray()
                             << QByteArray("phcom: unknown option '--bogus' (see phcom --help)\n");
        // "offscreen" has to be taken as the value of -platform. Otherwise it would be a stray
        // argument like the one in the next row.
        row("phcom -platform offscreen --bogus")
            << phcom << QStringList{"-platform", "offscreen", "--bogus"} << 2 << QByteArray()
            << QByteArray("phcom: unknown option '--bogus' (see phcom --help)\n");
        row("phcom stray") << phcom << QStringList{"stray"} << 2 << QByteArray()
                           << QByteArray("phcom: unexpected argument 'stray' (see phcom --help)\n");
        row("phcom --lang fr") << phcom << QStringList{"--lang", "fr"} << 2 << QByteArray()
                               << QByteArray("phcom: --lang takes en or zh (see phcom --help)\n");
        row("phcom --lang") << phcom << QStringList{"--lang"} << 2 << QByteArray()
                            << QByteArray("phcom: --lang takes en or zh (see phcom --help)\n");
        row("phcom --quit-after soon")
            << phcom << QStringList{"--quit-after", "soon"} << 2 << QByteArray()
            << QByteArray(
                   "phcom: --quit-after takes a number of milliseconds (see phcom --help)\n");
        row("phcom --screenshot alone")
            << phcom << QStringList{"--screenshot", "x.png"} << 2 << QByteArray()
            << QByteArray("phcom: --screenshot goes with --quit-after (see phcom --help)\n");
        // Values as "--name=value" and options with one dash are taken: only the display is
        // missing then.
        row("phcom --lang=en -quit-after 0 -simulate")
            << phcom << QStringList{"--lang=en", "-quit-after", "0", "-simulate"} << 1
            << QByteArray()
            << QByteArray("phcom: no display found (DISPLAY is not set); run it on a desktop, or "
                          "headless under xvfb-run: xvfb-run phcom\n");
        // The -5 is read as the value in spite of its dash, and then refused as a number; it is
        // not reported as an unknown option.
        row("phcom --quit-after -5")
            << phcom << QStringList{"--quit-after", "-5"} << 2 << QByteArray()
            << QByteArray(
                   "phcom: --quit-after takes a number of milliseconds (see phcom --help)\n");
        row("phcom -style") << phcom << QStringList{"-style"} << 2 << QByteArray()
                            << QByteArray(
                                   "phcom: missing value after '-style' (see phcom --help)\n");
        row("phcom --simulate=1")
            << phcom << QStringList{"--simulate=1"} << 2 << QByteArray()
            << QByteArray("phcom: unexpected value after '--simulate' (see phcom --help)\n");
        // A request for help wins over an error that stands before it on the line.
        row("phcom --bogus --help") << phcom << QStringList{"--bogus", "--help"} << 0
                                    << QByteArray("Usage: phcom [OPTION]...\n") << QByteArray();

        row("phcom-sim --help") << sim << QStringList{"--help"} << 0
                                << QByteArray("Usage: phcom-sim [OPTION]...\n") << QByteArray();
        row("phcom-sim --version") << sim << QStringList{"--version"} << 0
                                   << QByteArray("phcom-sim " + version) << QByteArray();
        row("phcom-sim --bogus")
            << sim << QStringList{"--bogus"} << 2 << QByteArray()
            << QByteArray("phcom-sim: unknown option: --bogus (see phcom-sim --help)\n");
        // Here one dash starts a group of single letters, so -xv is read as -x and -v and the
        // message names -x alone. phcom differs: it takes -simulate as a whole name.
        row("phcom-sim -xv") << sim << QStringList{"-xv"} << 2 << QByteArray()
                             << QByteArray(
                                    "phcom-sim: unknown option: -x (see phcom-sim --help)\n");
        // The -1 goes to --reconnect as its value, so --version is still seen and answered.
        row("phcom-sim --reconnect -1 --version")
            << sim << QStringList{"--reconnect", "-1", "--version"} << 0
            << QByteArray("phcom-sim " + version) << QByteArray();
        row("phcom-sim --ph=-0.5")
            << sim << QStringList{"--ph=-0.5"} << 2 << QByteArray()
            << QByteArray("phcom-sim: --ph takes a pH from 0 to 14 (see phcom-sim --help)\n");
    }

    void answersWithoutDisplay() {
        QFETCH(QString, program);
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, out);
        QFETCH(QByteArray, err);
        const Run r = run(program, args, withoutDisplay());
        QCOMPARE(r.exitCode, exitCode);
        QCOMPARE(r.err, err);
        QVERIFY2(r.out.startsWith(out), r.out.constData());
        // Every byte array starts with the empty one, so the prefix check above says nothing for
        // rows that expect no output. For the help rows the text after the usage line is left
        // free.
        if (out.isEmpty())
            QCOMPARE(r.out, QByteArray());
    }

    // The window on the virtual sensor closes itself when asked to, with status 0, and
    // leaves a picture of itself of the window's size behind.
    void quitsAfterTimeWithPicture() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString picture = dir.filePath(QStringLiteral("window.png"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        const Run r = run(QStringLiteral(PHCOM_EXE),
                          {"--simulate", "--quit-after", "500", "--screenshot", picture}, env);
        QCOMPARE(r.exitCode, 0);
        const QImage image(picture);
        QVERIFY(!image.isNull());
        // 12510 x 9795 twips at the offscreen screen's 96 dots per inch.
        QCOMPARE(image.size(), QSize(834, 653));
    }

    // A damaged comm.set opens a box at start-up, and a FIFO in place of phcom.ini would hold
    // the settings reader for ever: --quit-after still ends the program, on time.
    void quitsWhateverBoxIsOpen() {
        if (QFile::exists(QFileInfo(QStringLiteral(PHCOM_EXE)).dir().filePath("comm.set")))
            QSKIP("a comm.set lies beside the program: the test cannot choose its own");
        QTemporaryDir config;
        QVERIFY(QDir().mkpath(config.filePath("phcom")));
        QFile commSet(config.filePath("phcom/comm.set"));
        // Five bytes: "4,1", CR and LF, kept as they are because the file is not opened in text
        // mode. It is closed before the program starts, so that the bytes have left the buffer by
        // then.
        QVERIFY(commSet.open(QIODevice::WriteOnly) && commSet.write("4,1\r\n") == 5);
        commSet.close();
        // Opening a FIFO for reading waits until someone opens it for writing, which nothing here
        // does.
        QVERIFY(::mkfifo(QFile::encodeName(config.filePath("phcom/phcom.ini")).constData(), 0600) ==
                0);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Sends the child to the temporary directory for its settings, so it meets the two files
        // made above and not the user's own.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        QElapsedTimer clock;
        clock.start();
        const Run r = run(QStringLiteral(PHCOM_EXE), {"--quit-after", "800"}, env);
        QCOMPARE(r.exitCode, 0);
        // 20 seconds leave a slow machine ample time beyond the 800 ms asked for, yet stay well
        // under the 60 seconds that run() waits.
        QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY2(r.err.contains("phcom.ini is not a regular file"), r.err.constData());
    }

    // Qt's -platform names the display plugin: the window starts without a display found.
    void startsOnNamedPlatform() {
        // With the variables gone, only the argument can name the platform; an inherited
        // QT_QPA_PLATFORM would let this pass even if -platform were ignored.
        const Run r = run(QStringLiteral(PHCOM_EXE),
                          {"-platform", "offscreen", "--quit-after", "0"}, withoutDisplay());
        QCOMPARE(r.exitCode, 0);
    }

    // A directory that does not exist makes the save fail even for root, whom a read-only one
    // would not stop. The status is 1 and not 2, since the command line itself is in order.
    void refusesUnwritablePicture() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        const QString picture = QStringLiteral("/nonexistent-dir/window.png");
        const Run r =
            run(QStringLiteral(PHCOM_EXE), {"--quit-after", "0", "--screenshot", picture}, env);
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains("phcom: cannot save the picture to " + picture.toUtf8()),
                 r.err.constData());
    }
};

// Gives the test a QCoreApplication only, so it needs no display itself; the programs it starts
// bring their own application object.
QTEST_GUILESS_MAIN(tst_commandline)
#include "tst_commandline.moc"
