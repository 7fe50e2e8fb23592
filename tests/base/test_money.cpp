/*
 * Checks how amounts held as whole millionths in a qint64 (micros) are read, calculated with and
 * written out, and how plain doubles are formatted to a fixed number of digits. Qt Test runs each
 * `_data` slot before its namesake, which fetches one row at a time by column name, so the column
 * names and types in the two must agree. The other slots check short chains of calls directly. The
 * cases share no state and can run in any order.
 */
#include "base/money.h"
#include "support/metatypes.h"
#include "support/test_registry.h"

#include <QTest>
#include <vector>

class TestMoney : public QObject {
    Q_OBJECT
private slots:
    void formatFixedRoundsHalfAwayFromZero_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("digits");
        QTest::addColumn<QString>("expected");
        // The double nearest 1.005 lies slightly below it, so rounding the binary value would give
        // 1.00. The expected 1.01 needs rounding on the shortest decimal text; 2.675 is the same
        // case.
        QTest::newRow("1.005") << 1.005 << 2 << "1.01";
        QTest::newRow("2.675") << 2.675 << 2 << "2.68";
        QTest::newRow("8.345") << 8.345 << 2 << "8.35";
        // 0.125 is exact in binary, a true tie: half-to-even rounding would give 0.12, and
        // likewise 2 for the 2.5 below.
        QTest::newRow("0.125") << 0.125 << 2 << "0.13";
        QTest::newRow("2.5") << 2.5 << 0 << "3";
        QTest::newRow("-2.5") << -2.5 << 0 << "-3";
        QTest::newRow("-1.005") << -1.005 << 2 << "-1.01";
        QTest::newRow("pads") << 12.0 << 2 << "12.00";
        QTest::newRow("carry") << 9.995 << 2 << "10.00";
        // A negative value that rounds to zero must lose its sign too, so "-0.00" is a failure.
        QTest::newRow("tiny negative") << -0.001 << 2 << "0.00";
        QTest::newRow("one decimal") << 1440.0 << 1 << "1440.0";
        // The shortest text of this value has an exponent, so digits can't simply be cut from it
        // at a decimal point.
        QTest::newRow("exponent") << 1e-7 << 2 << "0.00";
        QTest::newRow("large") << 123456789.125 << 2 << "123456789.13";
    }
    void formatFixedRoundsHalfAwayFromZero() {
        QFETCH(double, value);
        QFETCH(int, digits);
        QFETCH(QString, expected);
        QCOMPARE(formatFixed(value, digits), expected);
    }

    void differenceIsExact() {
        const Money a = *Money::fromDouble(100);
        const Money b = *Money::fromDouble(99.995);
        // 100'000'000 - 99'995'000 micros leaves 5'000, which is 0.005; at two digits that tie
        // rounds away from zero to 0.01.
        QCOMPARE((a - b).toDecimalText(), QStringLiteral("0.005"));
        QCOMPARE((a - b).micros(), qint64(5000));
        QCOMPARE((a - b).toFixed(2), QStringLiteral("0.01"));
        // The same sum in doubles is not exact.
        QVERIFY(100 - 99.995 != 0.005);
    }

    void shortestTextKeepsDecimal() {
        QCOMPARE(Money::fromDouble(1.005)->micros(), qint64(1'005'000));
        // 0.1 and 0.2 become 100'000 and 200'000 micros, so their sum reads 0.3, where doubles
        // would give 0.30000000000000004.
        QCOMPARE(Money::fromJson(Json(0.1))->toDecimalText(), QStringLiteral("0.1"));
        QCOMPARE((*Money::fromJson(Json(0.1)) + *Money::fromJson(Json(0.2))).toDecimalText(),
                 QStringLiteral("0.3"));
    }

    void parse_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qint64>("micros");
        QTest::newRow("integer") << "12" << true << qint64(12'000'000);
        QTest::newRow("blanks") << " -0.5 " << true << qint64(-500'000);
        // Half a micro, the smallest text that still rounds to something; the next row mirrors it,
        // away from zero rather than upwards.
        QTest::newRow("seventh digit rounds") << "0.0000005" << true << qint64(1);
        QTest::newRow("negative rounds away") << "-0.0000005" << true << qint64(-1);
        QTest::newRow("exponent") << "1e-3" << true << qint64(1000);
        QTest::newRow("leading dot") << ".25" << true << qint64(250'000);
        QTest::newRow("letters") << "12a" << false << qint64(0);
        QTest::newRow("empty") << "" << false << qint64(0);
        QTest::newRow("only sign") << "-" << false << qint64(0);
        // These count as digits in Unicode, so a check with QChar::isDigit would let them through;
        // only ASCII digits may parse.
        QTest::newRow("full-width digits") << "１２" << false << qint64(0);
    }
    void parse() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(qint64, micros);
        const auto m = Money::parse(text);
        QCOMPARE(m.has_value(), valid);
        // A refused text gives an empty optional that must not be dereferenced; the 0 in those
        // rows is only a filler.
        if (valid) QCOMPARE(m->micros(), micros);
    }

    void roundsToCents() {
        QCOMPARE(Money::parse(QStringLiteral("1.005"))->roundedToCents().toDecimalText(),
                 QStringLiteral("1.01"));
        QCOMPARE(Money::parse(QStringLiteral("-1.005"))->roundedToCents().toDecimalText(),
                 QStringLiteral("-1.01"));
        // Rounds down to 1'000'000 micros; toDecimalText drops trailing zeros, hence "1" and not
        // "1.00".
        QCOMPARE(Money::parse(QStringLiteral("1.004"))->roundedToCents().toDecimalText(),
                 QStringLiteral("1"));
    }

    // 18446744073710 yuan once became 0.448384 (the micros wrapped around 2^64).
    void amountsOutsideTheRangeAreRefused_data() {
        QTest::addColumn<Json>("value");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qint64>("micros");
        QTest::newRow("wrapping integer") << Json(18446744073710LL) << false << qint64(0);
        QTest::newRow("largest integer") << Json(std::numeric_limits<qint64>::max()) << false << qint64(0);
        // Cast to qint64 this value would turn into -1 and pass as a small valid amount, so the
        // unsigned case has to be caught before any conversion.
        QTest::newRow("unsigned past qint64")
            << Json(std::numeric_limits<quint64>::max()) << false << qint64(0);
        QTest::newRow("smallest integer") << Json(std::numeric_limits<qint64>::min()) << false << qint64(0);
        // The qint64 maximum is 9'223'372'036'854'775'807, so this many whole yuan still fits once
        // multiplied by 1'000'000, and one more does not.
        QTest::newRow("last whole yuan") << Json(9223372036854LL) << true << qint64(9223372036854000000LL);
        QTest::newRow("one yuan more") << Json(9223372036855LL) << false << qint64(0);
        QTest::newRow("negative edge") << Json(-9223372036854LL) << true << qint64(-9223372036854000000LL);
        QTest::newRow("huge double") << Json(1e300) << false << qint64(0);
        // Text is held to twelve integer digits, a tighter limit than for JSON integers: the same
        // amount as a number would be 10^18 micros, which fits a qint64.
        QTest::newRow("thirteen digits of text") << Json("1000000000000") << false << qint64(0);
        QTest::newRow("twelve digits of text")
            << Json("999999999999.999999") << true << qint64(999999999999999999LL);
    }
    void amountsOutsideTheRangeAreRefused() {
        QFETCH(Json, value);
        QFETCH(bool, valid);
        QFETCH(qint64, micros);
        const std::optional<Money> money = Money::fromJson(value);
        QCOMPARE(money.has_value(), valid);
        if (valid) QCOMPARE(money->micros(), micros);
    }

    void arithmeticReportsOverflow() {
        const Money top = Money::fromMicros(Money::kMaxMicros);
        const Money one = Money::fromMicros(1);
        QVERIFY(!top.tryAdd(one));
        // The range is symmetric: one micro below -kMaxMicros is refused as well.
        QVERIFY(!(-top).trySubtract(one));
        QCOMPARE(top.trySubtract(one)->micros(), Money::kMaxMicros - 1);
        QCOMPARE((-top).tryAdd(top)->micros(), qint64(0));
        QVERIFY_THROWS_EXCEPTION(MoneyOverflow, top + one);
        QVERIFY_THROWS_EXCEPTION(MoneyOverflow, -top - one);
        Money sum = top;
        QVERIFY_THROWS_EXCEPTION(MoneyOverflow, sum += one);
        // A += that throws must leave its left side as it was.
        QCOMPARE(sum, top);
        QVERIFY_THROWS_EXCEPTION(MoneyOverflow, Money::fromYuan(9223372036855LL));
        // A cent is 10'000 micros, so this count comes to about ten times the qint64 maximum.
        QVERIFY_THROWS_EXCEPTION(MoneyOverflow, Money::fromCents(std::numeric_limits<qint64>::max() / 1000));
        // Rounding can overflow too, because the cent nearest to the top amount lies above it.
        QVERIFY_THROWS_EXCEPTION(MoneyOverflow, top.roundedToCents());
        // The qint64 minimum has no positive counterpart, so a range check that negates its input
        // would itself overflow here.
        QVERIFY(!Money::tryFromYuan(std::numeric_limits<qint64>::min()));
    }

    // Whole yuan, cents and sums come out whatever order the compiler evaluates a call's
    // arguments in (a result read before the check wrote it was 0).
    void scaledAndSummedAmounts_data() {
        QTest::addColumn<Money>("amount");
        QTest::addColumn<qint64>("micros");
        QTest::newRow("12 yuan") << Money::fromYuan(12) << qint64(12'000'000);
        QTest::newRow("-3 yuan") << Money::fromYuan(-3) << qint64(-3'000'000);
        QTest::newRow("150 cents") << Money::fromCents(150) << qint64(1'500'000);
        QTest::newRow("5 + 7 micros") << Money::fromMicros(5) + Money::fromMicros(7) << qint64(12);
        QTest::newRow("5 - 7 micros") << Money::fromMicros(5) - Money::fromMicros(7) << qint64(-2);
    }
    void scaledAndSummedAmounts() {
        QFETCH(Money, amount);
        QFETCH(qint64, micros);
        QCOMPARE(amount.micros(), micros);
    }

    // The double of an amount is the one its decimal text reads as, near zero, at cents, at the
    // last exact micro and beyond it, and over a spread of amounts.
    void toDoubleIsWhatTheDecimalTextReadsAs() {
        // Up to 2^53 every whole number of micros is exact as a double. Above it, converting to
        // double and then dividing by 1'000'000 may round twice, which is why 2^53 + 7 and the
        // 18-digit amount are included.
        std::vector<qint64> micros = {1,
                                      5,
                                      10'000,
                                      1'005'000,
                                      2'675'000,
                                      12'345'678'901,
                                      (qint64(1) << 53) - 1,
                                      qint64(1) << 53,
                                      (qint64(1) << 53) + 7,
                                      999'999'999'999'999'999};
        quint64 state = 20261216;
        for (int i = 0; i < 20000; ++i) {
            // Unsigned arithmetic wraps by definition, and the fixed seed yields the same amounts
            // on each run, so a failure can be repeated.
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            // The shift runs from 11 to 50 bits, leaving values of at most 53 down to 14 bits:
            // amounts of many sizes, none negative, so negating them below can't overflow.
            micros.push_back(qint64(state >> (11 + i % 40)));
        }
        for (const qint64 m : micros) {
            for (const qint64 signedMicros : {m, -m}) {
                const Money amount = Money::fromMicros(signedMicros);
                QCOMPARE(amount.toDouble(), amount.toDecimalText().toDouble());
            }
        }
    }

    void toJsonIsANumber() {
        // The dumped text has no quotes, which shows a JSON number and not a string; a whole
        // amount comes out as 12, without ".0".
        QCOMPARE(json::dump(Money::parse(QStringLiteral("1.005"))->toJson()), QStringLiteral("1.005"));
        QCOMPARE(json::dump(Money::parse(QStringLiteral("12"))->toJson()), QStringLiteral("12"));
    }
};

// The class uses Q_OBJECT inside a .cpp, so the moc output has to be included after its
// definition.
MOSS_TEST(TestMoney, unit)
#include "test_money.moc"
