// The control names the code and the tests address controls by, against the layout table
// the window is built from.

#include "form/controls.h"

#include <QTest>

using namespace phcom;
using ctl::Kind;

// Holds the control names against the table behind ctl::layout() without opening a window. One
// test looks each listed name up with ctl::find and compares the name and kind it gets, another
// walks the whole table once for order and repeats, and a third pins some default texts. The slots
// ending in _data fill rows, and Qt Test runs the slot of the same name once for each row.
// Declaring Kind as a metatype lets it be a column of such rows.
Q_DECLARE_METATYPE(phcom::ctl::Kind)

class tst_controls : public QObject {
    Q_OBJECT
  private slots:
    // Each name names a control of the table, of the kind the code takes it for.
    void namesAreInTheLayout_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<Kind>("kind");
        // The name is also the row's tag, so a failure tells which control it was.
        const auto row = [](const QString& name, Kind kind) {
            QTest::newRow(qPrintable(name)) << name << kind;
        };
        for (const QString& name : {ctl::txtStationID, ctl::txtFunID, ctl::txtStartID,
                                    ctl::txtDataLength, ctl::txtTimerSet, ctl::txtCommand})
            row(name, Kind::TextBox);
        // The indexes end at 3: defaultText_data uses txtValue(4) as a name that is no control.
        for (int i = 0; i < 4; ++i)
            row(ctl::txtValue(i), Kind::TextBox);
        for (int i = 0; i < 2; ++i)
            row(ctl::txtSetID(i), Kind::TextBox);
        for (int r = 0; r < 3; ++r) {
            row(ctl::txtsetValue(r), Kind::TextBox);
            row(ctl::cmdREAD(r), Kind::Button);
            row(ctl::cmdSet(r), Kind::Button);
        }
        for (const QString& name : {ctl::cmdCom, ctl::comDoOnce, ctl::cmdOneM, ctl::cmdStopOnce,
                                    ctl::cmdChangeID, ctl::cmdReadAdd})
            row(name, Kind::Button);
        row(ctl::Combo1, Kind::Combo);
        row(ctl::Combo2, Kind::Combo);
        row(ctl::PictureShow, Kind::Panel);
        row(ctl::Picture2, Kind::Panel);
        row(ctl::lblErrCounter, Kind::Label);
        row(ctl::lblCounter, Kind::Label);
        row(ctl::txtState, Kind::MultiLine);
    }
    void namesAreInTheLayout() {
        QFETCH(QString, name);
        QFETCH(Kind, kind);
        const ctl::Control* c = ctl::find(name);
        // Must come before the comparisons: a failed check leaves the slot, so a null c is never
        // dereferenced.
        QVERIFY2(c, qPrintable(name));
        QCOMPARE(QString::fromUtf8(c->name), name);
        QCOMPARE(c->kind, kind);
    }

    // Containers come before what they hold, and no name stands twice.
    void tableOrder() {
        // The form is the outermost parent and has to be known beforehand; an entry of that name
        // would count as a repeat.
        QStringList seen{QStringLiteral("frmMain")};
        for (const ctl::Control& c : ctl::layout()) {
            const QString name = QString::fromUtf8(c.name);
            // Checked before the entry's own name is added, so a control that names itself as
            // parent fails too.
            QVERIFY2(seen.contains(QString::fromUtf8(c.parent)), c.name);
            QVERIFY2(!seen.contains(name), c.name);
            seen << name;
        }
    }

    void defaultText_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::newRow("txtStationID") << ctl::txtStationID << "2";
        QTest::newRow("txtTimerSet") << ctl::txtTimerSet << "1000";
        QTest::newRow("txtsetValue(0)") << ctl::txtsetValue(0) << "1.0000";
        QTest::newRow("txtsetValue(1)") << ctl::txtsetValue(1) << "0.00";
        QTest::newRow("Combo1") << ctl::Combo1 << "COM4";
        QTest::newRow("Combo2") << ctl::Combo2 << "19200";
        QTest::newRow("cmdCom") << ctl::cmdCom << QStringLiteral("保存设置");
        // An empty default and an unknown name give the same empty text.
        QTest::newRow("txtState, empty") << ctl::txtState << "";
        QTest::newRow("not a control") << QStringLiteral("txtValue(4)") << "";
    }
    void defaultText() {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QCOMPARE(ctl::defaultText(name), text);
    }
};

QTEST_GUILESS_MAIN(tst_controls)
#include "tst_controls.moc"
