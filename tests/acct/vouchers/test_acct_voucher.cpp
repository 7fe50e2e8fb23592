/*
 * Reads service replies into vouchers and subject names and checks the result, with no service
 * running. A voucher is read in two steps: the opening taken from a list row supplies what is
 * already known, and the detail reply is laid over it. Odd input such as numbers sent as text,
 * entries that are no objects or an unreadable amount must be absorbed without losing the rest.
 */
#include "core/acct/vouchers/acct_voucher.h"
#include "support/test_registry.h"

#include <QTest>

namespace {

// Fit for well-formed literals: value() is taken without asking whether the parse succeeded.
Json acctVoucherParsed(const char* text) {
    return json::parse(QByteArray(text)).value();
}

}  // namespace

// The voucher read once from the service's reply: fallbacks, lines and totals in Money.
class TestAcctVoucher : public QObject {
    Q_OBJECT

private slots:
    void theOpeningGivesFallbacks() {
        const AcctVoucher opening = acctVoucherOpening(
            acctVoucherParsed(R"({"id":"900","status":"POSTED","voucher_no":"记-0003"})"), "2026-12-15");
        // The id arrives as text and is read as a number. An id of 0, further down, counts as no
        // id at all.
        QCOMPARE(opening.id, std::optional<qint64>(900));
        QCOMPARE(opening.status, QStringLiteral("POSTED"));
        QCOMPARE(opening.voucherNo, QStringLiteral("记-0003"));
        QCOMPARE(opening.voucherDate, QStringLiteral("2026-12-15"));
        QVERIFY(!acctVoucherOpening(acctVoucherParsed(R"({"id":0})"), "x").id);
        QCOMPARE(acctVoucherOpening(Json(), "x").status, QStringLiteral("DRAFT"));

        // A reply without fields keeps the opening's; its lines are empty.
        const AcctVoucher failed = acctVoucherFrom(Json::object(), opening);
        QCOMPARE(failed.voucherNo, QStringLiteral("记-0003"));
        QCOMPARE(failed.status, QStringLiteral("POSTED"));
        QVERIFY(failed.lines.isEmpty());
    }

    void linesAndTotals() {
        // Four entries go in and three lines come out: the bare 7 is skipped, which moves the
        // later entries up by one.
        const AcctVoucher voucher =
            acctVoucherFrom(acctVoucherParsed(R"({"voucher_date":"2026-12-01","summary":"午饭",
            "entries":[{"summary":"午饭","subject_code":" 5602 ","debit":12.5,"credit":0},
                       7,
                       {"summary":"现金","subject_code":"1001","debit":"x","credit":"12.50"},
                       {"subject_code":"1002","debit":0.1,"credit":0.2}]})"),
                            AcctVoucher());
        QCOMPARE(voucher.voucherDate, QStringLiteral("2026-12-01"));
        QCOMPARE(voucher.lines.size(), 3);
        QCOMPARE(voucher.lines[0].subjectCode, QStringLiteral("5602"));
        QCOMPARE(voucher.lines[0].debit, Money::fromCents(1250));
        // An unreadable side counts as nothing.
        QCOMPARE(voucher.lines[1].debit, Money());
        QCOMPARE(voucher.lines[1].credit, Money::fromCents(1250));
        // Summed in Money: 0.1 + 12.5 is exactly 12.60, with no binary rounding.
        QCOMPARE(voucher.debitTotal(), Money::fromCents(1260));
        // Credit: 0 + 12.50 + 0.20 = 12.70. The two totals differ, and reading the voucher does
        // not object to that.
        QCOMPARE(voucher.creditTotal(), Money::fromCents(1270));
    }

    void subjectNames() {
        // The first name given for a code wins, so 重复 is ignored, as is the 3. A code without a
        // name is shown alone.
        const AcctSubjectNames names = acctSubjectNamesFrom(
            acctVoucherParsed(R"([{"code":"1001","name":"库存现金"},{"code":"1001","name":"重复"},3])"));
        QCOMPARE(acctSubjectText("1001", names), QStringLiteral("1001 库存现金"));
        QCOMPARE(acctSubjectText("9999", names), QStringLiteral("9999"));
        // The names are expected as a bare array; an object around a list gives no names.
        QVERIFY(acctSubjectNamesFrom(acctVoucherParsed(R"({"list":[]})")).isEmpty());
    }
};

MOSS_TEST(TestAcctVoucher, unit)
#include "test_acct_voucher.moc"
