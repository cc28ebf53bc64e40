// Money: parsing in every locale, the texts, exact arithmetic and overflow as an error.
#include "core/Money.h"

#include <QTest>

#include <cmath>
#include <functional>
#include <limits>

namespace {
// The extremes of the unit count. With 10000 units to a whole (37.5 is 375000 below), they are
// 922337203685477.5807 and -922337203685477.5808.
constexpr qint64 Max = std::numeric_limits<qint64>::max();
constexpr qint64 Min = std::numeric_limits<qint64>::min();
// No row expects Min + 12345 as a result, so comparing the expected column with it picks out the
// failure rows without a separate flag column.
constexpr qint64 Fail = Min + 12345; // marks a text that must not parse

// Builds Money straight from a unit count, so the arithmetic rows state exact operands without
// going through parsing.
Money units(qint64 u) {
    return Money::fromUnits(u);
}
} // namespace

class MoneyTest : public QObject {
    Q_OBJECT

private slots:
    // Rounding is decided by the fifth decimal, half away from zero. For example, 0.99995 is
    // 9999.5 units, which rounds to 10000 and carries into the whole, and -0.00005 gives -1.
    void parse_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<qint64>("expected"); // units, or Fail

        QTest::newRow("decimal") << "37.5"
                                 << "C" << qint64(375000);
        QTest::newRow("integer with blanks") << "  120 "
                                             << "C" << qint64(1200000);
        QTest::newRow("plus sign") << "+3"
                                   << "C" << qint64(30000);
        QTest::newRow("negative") << "-0.25"
                                  << "C" << qint64(-2500);
        QTest::newRow("no integer digits") << ".5"
                                           << "C" << qint64(5000);
        QTest::newRow("no fraction digits") << "5."
                                            << "C" << qint64(50000);
        QTest::newRow("four decimals") << "0.0001"
                                       << "C" << qint64(1);
        QTest::newRow("fifth decimal 5 rounds up") << "0.00005"
                                                   << "C" << qint64(1);
        QTest::newRow("fifth decimal 4 rounds down") << "0.00004999"
                                                     << "C" << qint64(0);
        QTest::newRow("negative half rounds away") << "-0.00005"
                                                   << "C" << qint64(-1);
        QTest::newRow("rounding carries") << "0.99995"
                                          << "C" << qint64(10000);
        QTest::newRow("dot in a comma locale") << "12.5"
                                               << "de_DE" << qint64(125000);
        QTest::newRow("the locale's comma") << "12,5"
                                            << "de_DE" << qint64(125000);
        QTest::newRow("dot in fi_FI") << "0.85"
                                      << "fi_FI" << qint64(8500);
        // These two texts map exactly onto Max and Min, so the conversion must reach both ends of
        // qint64 without overflowing on the way.
        QTest::newRow("largest") << "922337203685477.5807"
                                 << "C" << Max;
        QTest::newRow("smallest") << "-922337203685477.5808"
                                  << "C" << Min;

        // Every row from here on must be rejected by parse and must make parseOrThrow throw
        // MoneyError.
        QTest::newRow("empty") << ""
                               << "C" << Fail;
        QTest::newRow("blank") << "   "
                               << "C" << Fail;
        QTest::newRow("point alone") << "."
                                     << "C" << Fail;
        QTest::newRow("sign alone") << "-"
                                    << "C" << Fail;
        QTest::newRow("two points") << "1.2.3"
                                    << "C" << Fail;
        QTest::newRow("dot and comma") << "1,2.3"
                                       << "de_DE" << Fail;
        QTest::newRow("comma where the locale has none") << "12,5"
                                                         << "C" << Fail;
        // en_US groups thousands with a comma, yet the grouped text is refused: a locale's group
        // separator is not accepted, only a single decimal point.
        QTest::newRow("thousands separator") << "1,234.5"
                                             << "en_US" << Fail;
        QTest::newRow("letters") << "abc"
                                 << "C" << Fail;
        QTest::newRow("trailing letter") << "12a"
                                         << "C" << Fail;
        QTest::newRow("exponent") << "1e3"
                                  << "C" << Fail;
        QTest::newRow("two signs") << "--1"
                                   << "C" << Fail;
        QTest::newRow("blank inside") << "1 000"
                                      << "C" << Fail;
        QTest::newRow("full-width digits") << "１２"
                                           << "C" << Fail;
        // One unit past Max must fail rather than wrap, and the 26-digit row checks that a value
        // far beyond qint64 fails too.
        QTest::newRow("one unit too large") << "922337203685477.5808"
                                            << "C" << Fail;
        QTest::newRow("far too large") << "99999999999999999999999999"
                                       << "C" << Fail;
        // 922337203685477.58075 is 9223372036854775807.5 units, which rounds half away to one past
        // Max, so the rounding step itself has to detect the overflow.
        QTest::newRow("rounds past the largest") << "922337203685477.58075"
                                                 << "C" << Fail;
    }
    // Runs both the optional-returning parse and the throwing parseOrThrow on each row, so the two
    // entry points must agree on what they accept and on the value.
    void parse() {
        QFETCH(QString, text);
        QFETCH(QString, locale);
        QFETCH(qint64, expected);
        const std::optional<Money> money = Money::parse(text, QLocale(locale));
        if (expected == Fail) {
            // On an unexpected success, the failure message shows the value that was read, through
            // toString.
            QVERIFY2(!money, qPrintable(money ? money->toString() : QString()));
            QVERIFY_THROWS_EXCEPTION(MoneyError, Money::parseOrThrow(text, QLocale(locale)));
        } else {
            QVERIFY(money);
            QCOMPARE(money->units(), expected);
            QCOMPARE(Money::parseOrThrow(text, QLocale(locale)).units(), expected);
        }
    }

    // Each row gives three renderings of one amount. toString drops trailing zeros, toRounded1
    // keeps exactly one decimal rounded half away from zero, and the de_DE display uses a comma
    // with no grouping, as the largest row shows.
    void texts_data() {
        QTest::addColumn<qint64>("units");
        QTest::addColumn<QString>("shortest");
        QTest::addColumn<QString>("rounded1");
        QTest::addColumn<QString>("german");

        QTest::newRow("37.5") << qint64(375000) << "37.5"
                              << "37.5"
                              << "37,5";
        QTest::newRow("120") << qint64(1200000) << "120"
                             << "120.0"
                             << "120";
        QTest::newRow("0") << qint64(0) << "0"
                           << "0.0"
                           << "0";
        QTest::newRow("-0.25") << qint64(-2500) << "-0.25"
                               << "-0.3"
                               << "-0,25";
        QTest::newRow("0.0001") << qint64(1) << "0.0001"
                                << "0.0"
                                << "0,0001";
        QTest::newRow("12.345") << qint64(123450) << "12.345"
                                << "12.3"
                                << "12,345";
        QTest::newRow("half up") << qint64(12500) << "1.25"
                                 << "1.3"
                                 << "1,25";
        QTest::newRow("just below half") << qint64(12499) << "1.2499"
                                         << "1.2"
                                         << "1,2499";
        // -400 units is -0.04, which rounds to zero at one decimal, and the row expects 0.0 with
        // no minus sign.
        QTest::newRow("small negative rounds to zero") << qint64(-400) << "-0.04"
                                                       << "0.0"
                                                       << "-0,04";
        QTest::newRow("negative half") << qint64(-500) << "-0.05"
                                       << "-0.1"
                                       << "-0,05";
        // 9999 units is 0.9999, which at one decimal rounds up into the whole, giving 1.0.
        QTest::newRow("rounds to a whole") << qint64(9999) << "0.9999"
                                           << "1.0"
                                           << "0,9999";
        QTest::newRow("largest") << Max << "922337203685477.5807"
                                 << "922337203685477.6"
                                 << "922337203685477,5807";
        QTest::newRow("smallest") << Min << "-922337203685477.5808"
                                  << "-922337203685477.6"
                                  << "-922337203685477,5808";
    }
    void texts() {
        QFETCH(qint64, units);
        QFETCH(QString, shortest);
        QFETCH(QString, rounded1);
        QFETCH(QString, german);
        const Money money = Money::fromUnits(units);
        QCOMPARE(money.toString(), shortest);
        QCOMPARE(money.toRounded1(), rounded1);
        QCOMPARE(money.toDisplayString(QLocale(QStringLiteral("de_DE"))), german);
        // Reading the shortest text back under de_DE must give the same Money. The text uses a
        // dot, which de_DE also accepts, as the parse rows show.
        QCOMPARE(Money::parseOrThrow(shortest, QLocale(QStringLiteral("de_DE"))), money); // the text reads back
    }

    // Op codes: + and - combine two Money values, *n multiplies by a plain count, and * multiplies
    // by a Money factor with the product rescaled to units and rounded half away. *0.1 calls
    // timesRoundedToTenth, and any other code negates a and ignores b.
    void arithmetic_data() {
        QTest::addColumn<QString>("op");
        QTest::addColumn<qint64>("a");
        QTest::addColumn<qint64>("b");
        QTest::addColumn<qint64>("expected"); // units, or Fail for a MoneyError

        // 1000 + 2000 units is exact in integers, whereas 0.1 + 0.2 in binary doubles is not
        // exactly 0.3.
        QTest::newRow("0.1 + 0.2 is 0.3") << "+" << qint64(1000) << qint64(2000) << qint64(3000);
        QTest::newRow("sum up to the largest") << "+" << Max - 1 << qint64(1) << Max;
        QTest::newRow("sum past the largest") << "+" << Max << qint64(1) << Fail;
        QTest::newRow("sum past the smallest") << "+" << Min << qint64(-1) << Fail;
        QTest::newRow("difference") << "-" << qint64(1000000) << qint64(375000) << qint64(625000);
        QTest::newRow("difference past the smallest") << "-" << Min << qint64(1) << Fail;
        QTest::newRow("difference past the largest") << "-" << qint64(0) << Min << Fail;
        QTest::newRow("times a count") << "*n" << qint64(199900) << qint64(3) << qint64(599700);
        QTest::newRow("times a negative count") << "*n" << qint64(199900) << qint64(-3) << qint64(-599700);
        // (Max / 2 + 1) × 2 is Max + 1, and Min × -1 is also one past Max, so both products must
        // fail.
        QTest::newRow("count overflows") << "*n" << Max / 2 + 1 << qint64(2) << Fail;
        QTest::newRow("count overflows negative") << "*n" << Min << qint64(-1) << Fail;
        // A factor of 9000 units means 0.9, so 125000 × 9000 / 10000 = 112500, that is 12.5 × 0.9
        // = 11.25. The next row gives 199900 × 8500 / 10000 = 169915.
        QTest::newRow("discount 0.9") << "*" << qint64(125000) << qint64(9000) << qint64(112500);
        QTest::newRow("discount 0.85 of 19.99") << "*" << qint64(199900) << qint64(8500) << qint64(169915);
        // 1 × 5000 / 10000 is 0.5 units, which rounds away from zero to 1, and to -1 for the
        // negative operand. 4999 gives 0.4999, which rounds down to 0.
        QTest::newRow("product half rounds away") << "*" << qint64(1) << qint64(5000) << qint64(1);
        QTest::newRow("negative product half") << "*" << qint64(-1) << qint64(5000) << qint64(-1);
        QTest::newRow("product below half") << "*" << qint64(1) << qint64(4999) << qint64(0);
        // 1e15 × 1e4 = 1e19 is past Max before rescaling, yet the result of 1e15 units fits, so
        // the product must not fail on the size of the raw product.
        QTest::newRow("big product fits")
            << "*" << qint64(1000000000000000) << qint64(10000) << qint64(1000000000000000);
        // 1e14 × 1e14 / 1e4 is 1e24 units, which does not fit in qint64.
        QTest::newRow("product overflows") << "*" << qint64(100000000000000) << qint64(100000000000000) << Fail;
        // 127700 × 8888 / 10000 = 113499.76 units, that is 11.349976. Rounding once to a tenth
        // gives 11.3, whereas rounding first to 11.35 would then give 11.4. The next row checks
        // the same with 65.749954 against 65.75.
        QTest::newRow("to a tenth, rounded once: 12.77 × 0.8888 = 11.349976")
            << "*0.1" << qint64(127700) << qint64(8888) << qint64(113000);
        QTest::newRow("to a tenth: 98.62 × 0.6667 = 65.749954") << "*0.1" << qint64(986200) << qint64(6667)
                                                                << qint64(657000);
        QTest::newRow("to a tenth: half rounds up") << "*0.1" << qint64(375500) << qint64(10000) << qint64(376000);
        QTest::newRow("to a tenth: negative half rounds away")
            << "*0.1" << qint64(-375500) << qint64(10000) << qint64(-376000);
        // Max × 2 does not fit, so the rounding to a tenth must not hide the overflow.
        QTest::newRow("to a tenth: overflow") << "*0.1" << Max << qint64(20000) << Fail;
        QTest::newRow("negate") << "neg" << qint64(2500) << qint64(0) << qint64(-2500);
        // -Min is one more than Max, so negating the smallest value must fail.
        QTest::newRow("negate the smallest") << "neg" << Min << qint64(0) << Fail;
    }
    void arithmetic() {
        QFETCH(QString, op);
        QFETCH(qint64, a);
        QFETCH(qint64, b);
        QFETCH(qint64, expected);
        // The lambda defers the operation, so QVERIFY_THROWS_EXCEPTION can run it and catch
        // MoneyError, while success rows run it once for its units.
        const std::function<Money()> run = [&] {
            if (op == "+")
                return units(a) + units(b);
            if (op == "-")
                return units(a) - units(b);
            if (op == "*n")
                return units(a) * b;
            if (op == "*")
                return units(a) * units(b);
            if (op == "*0.1")
                return units(a).timesRoundedToTenth(units(b));
            return -units(a);
        };
        if (expected == Fail) {
            QVERIFY_THROWS_EXCEPTION(MoneyError, run());
        } else {
            QCOMPARE(run().units(), expected);
        }
    }

    // A failed += must leave total unchanged at Max. Subtracting Max afterwards yields zero, which
    // must equal a default-constructed Money.
    void assignmentOperatorsKeepTheValueOnOverflow() {
        Money total = Money::fromUnits(Max);
        QVERIFY_THROWS_EXCEPTION(MoneyError, total += Money::fromUnits(1));
        QCOMPARE(total.units(), Max);
        total -= Money::fromUnits(Max);
        QCOMPARE(total, Money());
    }

    // fromSql takes whatever the column held. Integers count whole amounts, while doubles and
    // numeric text become units. NULL, NaN, infinity, non-numeric or empty text, and out-of-range
    // values must throw.
    void conversions_data() {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<qint64>("expected"); // units, or Fail

        QTest::newRow("integer") << QVariant(qint64(3)) << qint64(30000);
        QTest::newRow("int") << QVariant(-2) << qint64(-20000);
        QTest::newRow("REAL 12.5") << QVariant(12.5) << qint64(125000);
        QTest::newRow("REAL 0.1") << QVariant(0.1) << qint64(1000);
        // 19.99 * 3 as a double is not exactly 59.97, so this row requires the nearest unit,
        // 599700, rather than a truncated one.
        QTest::newRow("REAL 19.99 * 3") << QVariant(19.99 * 3) << qint64(599700);
        QTest::newRow("REAL -2.5") << QVariant(-2.5) << qint64(-25000);
        QTest::newRow("numeric text") << QVariant(QStringLiteral("37.50")) << qint64(375000);
        // 922337203685478 wholes would be 9223372036854780000 units, past Max, so the scaling by
        // 10000 must be checked.
        QTest::newRow("large integer") << QVariant(qint64(922337203685478)) << Fail;
        QTest::newRow("REAL too large") << QVariant(1e16) << Fail;
        QTest::newRow("not a number") << QVariant(std::nan("")) << Fail;
        QTest::newRow("infinity") << QVariant(HUGE_VAL) << Fail;
        QTest::newRow("NULL") << QVariant() << Fail;
        QTest::newRow("other text") << QVariant(QStringLiteral("abc")) << Fail;
        QTest::newRow("empty text") << QVariant(QString()) << Fail;
    }
    void conversions() {
        QFETCH(QVariant, value);
        QFETCH(qint64, expected);
        if (expected == Fail) {
            QVERIFY_THROWS_EXCEPTION(MoneyError, Money::fromSql(value));
        } else {
            QCOMPARE(Money::fromSql(value).units(), expected);
        }
    }

    void fromIntegerChecksTheRange() {
        // 922337203685477 is the largest whole that fits: × 10000 gives 9223372036854770000, which
        // is within Max. One more whole, positive or negative, is out of range.
        QCOMPARE(Money::fromInteger(922337203685477).units(), qint64(9223372036854770000));
        QVERIFY_THROWS_EXCEPTION(MoneyError, Money::fromInteger(922337203685478));
        QVERIFY_THROWS_EXCEPTION(MoneyError, Money::fromInteger(-922337203685478));
    }
};

// Runs the test slots without a GUI application, each data-driven slot once per row of its _data
// function.
QTEST_GUILESS_MAIN(MoneyTest)
#include "MoneyTest.moc"
