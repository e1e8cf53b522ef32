/*
 * Pins down which texts count as numbers and how the resulting doubles are cut to whole numbers
 * and bytes. One table feeds each text through parsing and, if it is a number, through the integer
 * part and the rounding. A second table takes doubles straight to the byte conversion, which
 * refuses what does not fit.
 */
#include "sensor/numeric.h"

#include <QTest>
#include <cmath>

using namespace phcom::numeric;

class tst_numeric : public QObject {
    Q_OBJECT
  private slots:
    void value_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("numeric");
        QTest::addColumn<double>("expected");
        QTest::addColumn<double>("floor");
        QTest::addColumn<double>("nearest");
        // text, numeric, value, integer part, nearest whole (ties to even)
        QTest::newRow("7.9") << "7.9" << true << 7.9 << 7.0 << 8.0;
        QTest::newRow("0") << "0" << true << 0.0 << 0.0 << 0.0;
        QTest::newRow("-1") << "-1" << true << -1.0 << -1.0 << -1.0;
        QTest::newRow("2.5") << "2.5" << true << 2.5 << 2.0 << 2.0;
        QTest::newRow("3.5") << "3.5" << true << 3.5 << 3.0 << 4.0;
        QTest::newRow("255.5") << "255.5" << true << 255.5 << 255.0 << 256.0;
        QTest::newRow("60000.7") << "60000.7" << true << 60000.7 << 60000.0 << 60001.0;
        QTest::newRow("50.5") << "50.5" << true << 50.5 << 50.0 << 50.0;
        // The integer part goes down to -1, not toward zero, while the tie rounds to the even
        // zero. The minus sign on that zero does not matter to the comparison.
        QTest::newRow("-0.5") << "-0.5" << true << -0.5 << -1.0 << -0.0;
        QTest::newRow("-2.5") << "-2.5" << true << -2.5 << -3.0 << -2.0;
        QTest::newRow("1e2") << "1e2" << true << 100.0 << 100.0 << 100.0;
        QTest::newRow("2.5E-1") << "2.5E-1" << true << 0.25 << 0.0 << 0.0;
        QTest::newRow("+3") << "+3" << true << 3.0 << 3.0 << 3.0;
        QTest::newRow(".5") << ".5" << true << 0.5 << 0.0 << 0.0;
        QTest::newRow("5.") << "5." << true << 5.0 << 5.0 << 5.0;
        QTest::newRow("blanks around") << " \t 12 \t" << true << 12.0 << 12.0 << 12.0;
        QTest::newRow("1e308") << "1e308" << true << 1e308 << 1e308 << 1e308;
        // Too small for a double, this still counts as a number and gives 0, whereas 1e400 in the
        // list below is too large and is refused.
        QTest::newRow("underflow reads 0") << "1e-400" << true << 0.0 << 0.0 << 0.0;
        // The three zeros only fill the row, since value() returns before comparing them when the
        // text is no number.
        for (const char* bad :
             {"",     "   ", "abc",      "12abc", "abc12", "1 2",      "1e",    "e5",  ".",  "+",
              "-",    "+-1", "1..2",     "1.2.3", "0x10",  "&H10",     "1,000", "1,5", "$5", "inf",
              "-inf", "nan", "Infinity", "1e400", "１２",  "\u200F12", "1\n",   "\n1"})
            QTest::newRow(
                qPrintable(QStringLiteral("not: %1").arg(QString::fromUtf8(bad).toHtmlEscaped())))
                << QString::fromUtf8(bad) << false << 0.0 << 0.0 << 0.0;
        QTest::newRow("not: 500 digits")
            << QString(500, QLatin1Char('9')) << false << 0.0 << 0.0 << 0.0;
        // The octal escape ends after three digits, so the literal is 1, NUL, 2. The explicit
        // length 3 is needed, or the string would stop at the NUL.
        QTest::newRow("not: NUL inside")
            << QString::fromLatin1("1\0002", 3) << false << 0.0 << 0.0 << 0.0;
    }
    void value() {
        QFETCH(QString, text);
        QFETCH(bool, numeric);
        QFETCH(double, expected);
        QFETCH(double, floor);
        QFETCH(double, nearest);
        // Qualified because the plain name would find this slot, which hides the function under
        // test.
        const auto v = phcom::numeric::value(text);
        QCOMPARE(v.has_value(), numeric);
        QCOMPARE(isNumeric(text), numeric);
        // There is no value to dereference past this point for a refused text.
        if (!numeric)
            return;
        QCOMPARE(*v, expected);
        QCOMPARE(intPart(*v), floor);
        QCOMPARE(roundHalfEven(*v), nearest);
    }

    void bytes_data() {
        QTest::addColumn<double>("whole");
        QTest::addColumn<int>("byte"); // -1: does not fit
        QTest::newRow("0") << 0.0 << 0;
        QTest::newRow("255") << 255.0 << 255;
        QTest::newRow("256") << 256.0 << -1;
        QTest::newRow("-1") << -1.0 << -1;
        // A fraction is refused, not rounded: callers have to round first.
        QTest::newRow("not whole") << 2.5 << -1;
        QTest::newRow("huge") << 1e308 << -1;
        QTest::newRow("nan") << std::nan("") << -1;
    }
    void bytes() {
        QFETCH(double, whole);
        QFETCH(int, byte);
        const auto b = toByte(whole);
        QCOMPARE(b.has_value(), byte >= 0);
        if (b)
            QCOMPARE(int(*b), byte);
    }
};

QTEST_GUILESS_MAIN(tst_numeric)
#include "tst_numeric.moc"
