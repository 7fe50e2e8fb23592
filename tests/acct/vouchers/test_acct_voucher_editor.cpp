/*
 * Checks the voucher editor on two levels. The first class calls the functions that turn typed
 * rows, dates and statuses into totals, hints, a save body and allowed actions, mostly as data
 * tables over one small chart. The second opens the real page in a test bed, scripts the service's
 * replies, works the page with mouse and keys, and compares labels, toasts and the requests that
 * went out. There a saved voucher's detail has to be scripted before open(), while replies for
 * saving or picking a date can follow it. Each test starts from fresh state set up by init().
 */
#include "base/clock.h"
#include "base/spawn.h"
#include "core/acct/subjects/acct_subject_chart_wire.h"
#include "core/acct/subjects/acct_subject_pairing.h"
#include "core/acct/vouchers/acct_voucher_editor_wire.h"
#include "support/await_task.h"
#include "support/metatypes.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "support/wheel_turn.h"
#include "ui/acct/subjects/acct_controls.h"
#include "ui/acct/vouchers/acct_voucher_edit_page.h"
#include "ui/kit/app_colors.h"
#include "ui/kit/ui_kit.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QPointer>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

const QString kAcctVoucherEditorPhone = u"13800138000"_s;
// Each route serves both to script a reply and to count or read the requests sent to it. One
// constant for both matters most where a count of 0 is expected: with a mistyped route such a
// check would pass without proving anything.
const QString kAcctVoucherEditorSubjects = u"/mosstally/api/acct/subjects"_s;
const QString kAcctVoucherEditorPairings = u"/mosstally/api/acct/subject/pairing"_s;
const QString kAcctVoucherEditorVoucher = u"/mosstally/api/acct/voucher"_s;
const QString kAcctVoucherEditorSave = u"/mosstally/api/acct/voucher/save"_s;
const QString kAcctVoucherEditorPeriods = u"/mosstally/api/acct/period"_s;
const QString kAcctVoucherEditorProfile = u"/mosstally/api/acct/profile"_s;

// A small chart: 102 with a child 10201, 504 with a leaf, 211 on the credit side, 521.
const char* kAcctVoucherEditorChart = R"([
  {"code":"101","name":"现金","parent_code":"","direction":"DEBIT","is_leaf":true,"is_active":true},
  {"code":"102","name":"银行存款","parent_code":"","direction":"DEBIT","is_leaf":false,"is_active":true},
  {"code":"10201","name":"工商银行","parent_code":"102","direction":"DEBIT","is_leaf":true,"is_active":true},
  {"code":"1020101","name":"基本户","parent_code":"10201","direction":"DEBIT","is_leaf":true,"is_active":true},
  {"code":"211","name":"应付账款","parent_code":"","direction":"CREDIT","is_leaf":true,"is_active":true},
  {"code":"504","name":"营业费用","parent_code":"","direction":"DEBIT","is_leaf":true,"is_active":true},
  {"code":"521","name":"税后列支费用","parent_code":"","direction":"DEBIT","is_leaf":true,"is_active":true},
  {"code":"X1","name":"无方向","parent_code":"","direction":"","is_leaf":true,"is_active":true},
  {"code":"L1","name":"环一","parent_code":"L2","direction":"DEBIT","is_leaf":true,"is_active":true},
  {"code":"L2","name":"环二","parent_code":"L1","direction":"DEBIT","is_leaf":true,"is_active":true},
  {"code":"D4","name":"深四","parent_code":"D3","direction":"DEBIT","is_leaf":true,"is_active":true},
  {"code":"D3","name":"深三","parent_code":"D2","direction":"DEBIT","is_leaf":false,"is_active":true},
  {"code":"D2","name":"深二","parent_code":"D1","direction":"DEBIT","is_leaf":false,"is_active":true},
  {"code":"D1","name":"深一","parent_code":"01","direction":"DEBIT","is_leaf":false,"is_active":true}
])";

// Parsed anew on every call, so no test sees another's changes. Several rows exist for edge cases:
// X1 has no direction, L1 and L2 name each other as parent, and D4 climbs over D3, D2 and D1 to
// 01, a code without a row of its own.
AcctChartSubjects acctVoucherEditorChart() {
    return acctChartSubjectsOf(Json::parse(kAcctVoucherEditorChart));
}

// The amounts are text as typed, not numbers, because the rules under test do the reading. Passing
// {} leaves a field empty, and the summary is empty in all these rows.
AcctVoucherRowInput acctVoucherEditorRow(const QString& code, const QString& debit, const QString& credit) {
    return {QString(), code, debit, credit};
}

}  // namespace

// The editor's rules over typed text, as tables.
class TestAcctVoucherEditorRules : public QObject {
    Q_OBJECT

private slots:
    // The pairing store is reached by a static call and not through an object of the test, so
    // anything an earlier test left in it would otherwise still be there.
    void init() { AcctPairingStore::resetForTesting(); }

    // Zero gives an empty field whether it comes as a number or as text. Other numbers lose their
    // trailing zeros, so "12.30" becomes 12.3, but they are not rounded to cents: 1.005 stays
    // 1.005. Text that is no number comes back unchanged.
    void amountInputText_data() {
        QTest::addColumn<Json>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("100.0") << Json(100.0) << u"100"_s;
        QTest::newRow("12.50") << Json(12.50) << u"12.5"_s;
        // The unused side of a saved line comes back as 0: the field stays empty.
        QTest::newRow("0") << Json(0) << QString();
        QTest::newRow("0.0") << Json(0.0) << QString();
        QTest::newRow("text 0.00") << Json("0.00") << QString();
        QTest::newRow("absent") << Json() << QString();
        QTest::newRow("1.005") << Json(1.005) << u"1.005"_s;
        QTest::newRow("text number") << Json("12.30") << u"12.3"_s;
        QTest::newRow("blank text") << Json("  ") << QString();
        QTest::newRow("not a number") << Json("abc") << u"abc"_s;
        QTest::newRow("negative") << Json(-3.5) << u"-3.5"_s;
    }
    void amountInputText() {
        QFETCH(Json, value);
        QFETCH(QString, text);
        QCOMPARE(acctEntryAmountInputText(value), text);
    }

    // A code counts as a fund subject if it, or a code above it, is one of the fund codes. The
    // climb looks at four codes at most: from D3 it sees D3, D2, D1 and 01 and succeeds, from D4
    // it sees D4, D3, D2 and D1 and stops one short. With such a limit the loop of L1 and L2 ends
    // as well.
    void fundSubject_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("fund");
        QTest::newRow("101 itself") << u"101"_s << true;
        // The code itself is compared, so it needs no row in the chart to count.
        QTest::newRow("02 not in the chart") << u"02"_s << true;
        QTest::newRow("child of 102") << u"10201"_s << true;
        // Spaces around the code are ignored: 1020101 climbs through 10201 to 102.
        QTest::newRow("grandchild of 102") << u" 1020101 "_s << true;
        QTest::newRow("fourth code up is 01") << u"D3"_s << true;
        QTest::newRow("fifth code up is 01") << u"D4"_s << false;
        QTest::newRow("loop") << u"L1"_s << false;
        QTest::newRow("expense") << u"504"_s << false;
        QTest::newRow("07 is not one") << u"07"_s << false;
        QTest::newRow("empty") << QString() << false;
    }
    void fundSubject() {
        QFETCH(QString, code);
        QFETCH(bool, fund);
        QCOMPARE(acctVoucherIsFundSubjectCode(code, acctVoucherEditorChart()), fund);
    }

    // The three amounts are compared as text with two decimals, but the balance is decided on the
    // amounts before rounding. Totals that read the same can therefore still be refused.
    void totals_data() {
        QTest::addColumn<QList<AcctVoucherRowInput>>("rows");
        QTest::addColumn<QString>("debit");
        QTest::addColumn<QString>("credit");
        QTest::addColumn<QString>("diff");
        QTest::addColumn<bool>("balanced");
        QTest::addColumn<bool>("refused");
        QTest::newRow("blank") << QList{acctVoucherEditorRow({}, {}, {}), acctVoucherEditorRow({}, {}, {})}
                               << u"0.00"_s << u"0.00"_s << u"0.00"_s << true << false;
        // Unreadable text adds 0 to the debit, so the whole credit of 5 is left as the difference.
        QTest::newRow("abc counts 0")
            << QList{acctVoucherEditorRow({}, u"abc"_s, {}), acctVoucherEditorRow({}, {}, u"5"_s)}
            << u"0.00"_s << u"5.00"_s << u"5.00"_s << false << true;
        // 100 less 99.995 is 0.005. Both totals round to 100.00, yet the difference reads 0.01 and
        // is large enough to refuse the save.
        QTest::newRow("0.005 reads 0.01")
            << QList{acctVoucherEditorRow({}, u"100"_s, {}), acctVoucherEditorRow({}, {}, u"99.995"_s)}
            << u"100.00"_s << u"100.00"_s << u"0.01"_s << false << true;
        // 100 less 99.9995 is 0.0005, which passes as balanced. Together with the row above this
        // places the tolerance between 0.0005 and 0.005.
        QTest::newRow("0.0005 balances")
            << QList{acctVoucherEditorRow({}, u"100"_s, {}), acctVoucherEditorRow({}, {}, u"99.9995"_s)}
            << u"100.00"_s << u"100.00"_s << u"0.00"_s << true << false;
        // An exponent is not read as 1000: the debit counts as 0 and the difference is the full
        // 1000.
        QTest::newRow("1e3 is not a number here")
            << QList{acctVoucherEditorRow({}, u"1e3"_s, {}), acctVoucherEditorRow({}, {}, u"1000"_s)}
            << u"0.00"_s << u"1000.00"_s << u"1000.00"_s << false << true;
        // In binary floating point 0.1 + 0.2 comes out slightly above 0.3, and such a remainder
        // must not block a save. The spaces around the first amount are ignored.
        QTest::newRow("0.1 + 0.2 = 0.3")
            << QList{acctVoucherEditorRow({}, u" 0.1 "_s, {}), acctVoucherEditorRow({}, u"0.2"_s, {}),
                     acctVoucherEditorRow({}, {}, u"0.3"_s)}
            << u"0.30"_s << u"0.30"_s << u"0.00"_s << true << false;
    }
    void totals() {
        QFETCH(QList<AcctVoucherRowInput>, rows);
        QFETCH(QString, debit);
        QFETCH(QString, credit);
        QFETCH(QString, diff);
        QFETCH(bool, balanced);
        QFETCH(bool, refused);
        const AcctVoucherTotals totals = acctVoucherTotals(rows);
        QCOMPARE(formatFixed(totals.debit, 2), debit);
        QCOMPARE(formatFixed(totals.credit, 2), credit);
        QCOMPARE(formatFixed(totals.diff, 2), diff);
        // In each row of the table refused is the reverse of balanced, but they are separate
        // fields of the result, so both are compared.
        QCOMPARE(totals.balanced, balanced);
        QCOMPARE(totals.refusesSave, refused);
    }

    // Opposite means an amount in the column against the subject's normal side: credit for 504, a
    // DEBIT subject, and debit for 211, a CREDIT one. Without a known direction there is no
    // opposite side, so X1 and the unknown 999 give false even with amounts filled in.
    void filledOpposite_data() {
        QTest::addColumn<QList<AcctVoucherRowInput>>("rows");
        QTest::addColumn<int>("active");
        QTest::addColumn<bool>("opposite");
        QTest::newRow("debit subject, credit filled")
            << QList{acctVoucherEditorRow(u"504"_s, {}, u"5"_s)} << 0 << true;
        QTest::newRow("debit subject, debit filled")
            << QList{acctVoucherEditorRow(u"504"_s, u"5"_s, {})} << 0 << false;
        QTest::newRow("credit subject, debit filled")
            << QList{acctVoucherEditorRow(u"211"_s, u"5"_s, {})} << 0 << true;
        // A 0 in the other column is no amount there.
        QTest::newRow("debit subject, credit 0")
            << QList{acctVoucherEditorRow(u"504"_s, u"5"_s, u"0"_s)} << 0 << false;
        QTest::newRow("credit subject, debit 0.00")
            << QList{acctVoucherEditorRow(u"211"_s, u" 0.00 "_s, u"5"_s)} << 0 << false;
        // One cent in the other column is enough, even though the normal column holds an amount as
        // well.
        QTest::newRow("debit subject, credit 0.01")
            << QList{acctVoucherEditorRow(u"504"_s, u"5"_s, u"0.01"_s)} << 0 << true;
        QTest::newRow("no direction") << QList{acctVoucherEditorRow(u"X1"_s, u"5"_s, u"5"_s)} << 0 << false;
        QTest::newRow("unknown subject") << QList{acctVoucherEditorRow(u"999"_s, {}, u"5"_s)} << 0 << false;
        // -1 stands for no active row, and in the next case 1 is one past the only row, index 0.
        // Both must give false and not an access outside the list.
        QTest::newRow("no active row") << QList{acctVoucherEditorRow(u"504"_s, {}, u"5"_s)} << -1 << false;
        QTest::newRow("past the end") << QList{acctVoucherEditorRow(u"504"_s, {}, u"5"_s)} << 1 << false;
    }
    void filledOpposite() {
        QFETCH(QList<AcctVoucherRowInput>, rows);
        QFETCH(int, active);
        QFETCH(bool, opposite);
        QCOMPARE(acctActiveRowFilledOpposite(rows, active, acctVoucherEditorChart()), opposite);
    }

    // The arguments are the rows, the active row, the tapped column, the chart and whether the
    // voucher is read-only. The title speaks of the whole voucher, while the second text depends
    // on the active row. Each block makes its own call, so the cases do not build on each other.
    void hintTexts() {
        // Nothing active: the general text, balanced, info.
        AcctVoucherHint hint =
            acctVoucherHint({acctVoucherEditorRow({}, {}, {}), acctVoucherEditorRow({}, {}, {})}, -1, {},
                            acctVoucherEditorChart(), false);
        QCOMPARE(hint.title, u"本张凭证借贷已平衡"_s);
        QCOMPARE(hint.body, u"借方合计 0.00 元 ／ 贷方合计 0.00 元"_s);
        QCOMPARE(hint.secondText, kAcctVoucherGeneralHint);
        QCOMPARE(hint.tone, AcctVoucherHintTone::info);
        QVERIFY(hint.subjectLabel.isEmpty());

        // Unbalanced by 0.005: the title rounds it to 0.01; a debit subject with its amount in debit.
        const QList rows{acctVoucherEditorRow(u"504"_s, u"100"_s, {}),
                         acctVoucherEditorRow(u"101"_s, {}, u"99.995"_s)};
        hint = acctVoucherHint(rows, 0, u"debit"_s, acctVoucherEditorChart(), false);
        QCOMPARE(hint.title, u"本张凭证还差 0.01 元未平（借贷必须相等才能保存）"_s);
        QCOMPARE(hint.tone, AcctVoucherHintTone::warning);
        // The side is where partners for the row are looked for, so it is the reverse of the
        // tapped column: debit tapped, credit suggested.
        QCOMPARE(hint.side, u"credit"_s);
        QCOMPARE(hint.subjectLabel, u"504 营业费用"_s);
        QVERIFY2(hint.secondText.startsWith(u"你正在填第 1 行「504 营业费用」（借方 100 元）：\n"_s),
                 qPrintable(hint.secondText));

        // A credit subject with a debit amount that no paired credit accounts for: the error tone.
        hint = acctVoucherHint(
            {acctVoucherEditorRow(u"211"_s, u"50"_s, {}), acctVoucherEditorRow(u"521"_s, {}, u"50"_s)}, 0,
            u"debit"_s, acctVoucherEditorChart(), false);
        QCOMPARE(hint.tone, AcctVoucherHintTone::error);
        // 50 against 50 balances, and the title says so beside the error tone. The tone therefore
        // does not follow from the sums alone.
        QCOMPARE(hint.title, u"本张凭证借贷已平衡"_s);
        // Paid from cash, the same debit is a payable going down: no error, and it says why.
        hint = acctVoucherHint(
            {acctVoucherEditorRow(u"211"_s, u"50"_s, {}), acctVoucherEditorRow(u"101"_s, {}, u"50"_s)}, 0,
            u"debit"_s, acctVoucherEditorChart(), false);
        // Only the partner differs from the case before, 101 in place of 521, and that alone turns
        // the error into an info.
        QCOMPARE(hint.tone, AcctVoucherHintTone::info);
        QVERIFY2(hint.secondText.endsWith(u"对方「101 现金」已填在贷方，借贷平衡，这样填是对的。"_s),
                 qPrintable(hint.secondText));
        // No column tapped: the partners of a debit subject are listed on the credit side.
        hint =
            acctVoucherHint({acctVoucherEditorRow(u"504"_s, {}, {})}, 0, {}, acctVoucherEditorChart(), false);
        // With no column tapped the side comes from the subject's direction: credit for 504, which
        // is DEBIT, and debit for 211 further down, which is CREDIT.
        QCOMPARE(hint.side, u"credit"_s);
        QVERIFY(hint.secondText.contains(u"（还没填金额）"_s));
        hint = acctVoucherHint({acctVoucherEditorRow(u"211"_s, {}, u"7"_s)}, 0, {}, acctVoucherEditorChart(),
                               false);
        QCOMPARE(hint.side, u"debit"_s);
        QVERIFY(hint.secondText.contains(u"（贷方 7 元）"_s));
        // A 0 in the debit column is no debit amount.
        hint = acctVoucherHint({acctVoucherEditorRow(u"211"_s, u"0"_s, u"7"_s)}, 0, {},
                               acctVoucherEditorChart(), false);
        QVERIFY2(hint.secondText.contains(u"（贷方 7 元）"_s), qPrintable(hint.secondText));
        QVERIFY(hint.tone != AcctVoucherHintTone::error);
        // A subject without a normal side: the general text.
        hint = acctVoucherHint({acctVoucherEditorRow(u"X1"_s, u"1"_s, {})}, 0, u"debit"_s,
                               acctVoucherEditorChart(), false);
        // X1 has an amount and a tapped column, but without a direction nothing specific can be
        // said about the row.
        QCOMPARE(hint.secondText, kAcctVoucherGeneralHint);

        // Read-only: no second text, the short title.
        hint = acctVoucherHint(
            {acctVoucherEditorRow(u"504"_s, u"1"_s, {}), acctVoucherEditorRow(u"101"_s, {}, u"0.5"_s)}, 0,
            u"debit"_s, acctVoucherEditorChart(), true);
        // 1 against 0.5 leaves 0.50. The title drops the part about saving, as a read-only voucher
        // cannot be saved, but the tone still warns.
        QCOMPARE(hint.title, u"本张凭证还差 0.50 元未平"_s);
        QVERIFY(hint.secondText.isEmpty());
        QCOMPARE(hint.tone, AcctVoucherHintTone::warning);
    }

    // saveBody() compares just the keys named in the expected body, so the short bodies check only
    // the year and month. Where a refusal is expected the body stays empty and is not parsed.
    void saveBody_data() {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QList<AcctVoucherRowInput>>("rows");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QByteArray>("body");
        // The third row is wholly empty and must be left out of the entries without a refusal. The
        // padded summary is sent trimmed, and the texts 100.5 and 100.50 become the same number.
        const QList complete{AcctVoucherRowInput{u" 房租 "_s, u"504"_s, u"100.5"_s, {}},
                             acctVoucherEditorRow(u"101"_s, {}, u"100.50"_s),
                             acctVoucherEditorRow({}, {}, {})};
        QTest::newRow("new voucher") << u"2024-03-15"_s << complete << QString()
                                     << QByteArray(R"({"phone":"13800138000","ledger_id":7,"voucher_id":null,
            "voucher_date":"2024-03-15","year":2024,"month":3,"entries":[
            {"summary":"房租","subject_code":"504","debit":100.5,"credit":0},
            {"summary":"","subject_code":"101","debit":0,"credit":100.5}]})");
        // The fallback month 5 is used when the date has no month part at all. A month part that
        // is there but unreadable, as in the next case, is sent as null and not as 5.
        QTest::newRow("date without a month")
            << u"2024"_s << complete << QString() << QByteArray(R"({"year":2024,"month":5})");
        QTest::newRow("month that is no number")
            << u"2024-xx-01"_s << complete << QString() << QByteArray(R"({"year":2024,"month":null})");
        // Year and month are read apart from each other: the unreadable year falls back to 2023,
        // while 03 is still taken from the date.
        QTest::newRow("year that is no number")
            << u"abcd-03-01"_s << complete << QString() << QByteArray(R"({"year":2023,"month":3})");
        // A row with a subject or an amount counts as begun and must have both. The message counts
        // rows from 1.
        QTest::newRow("subject without amount")
            << u"2024-03-15"_s
            << QList{acctVoucherEditorRow(u"504"_s, u"1"_s, {}), acctVoucherEditorRow(u"101"_s, {}, {})}
            << u"第 2 行未填金额"_s << QByteArray();
        // The empty first row is passed over but still counted, so the message names row 2, the
        // place where the user sees the row.
        QTest::newRow("amount without subject")
            << u"2024-03-15"_s
            << QList{acctVoucherEditorRow({}, {}, {}), acctVoucherEditorRow({}, u"1"_s, {})}
            << u"第 2 行未选科目"_s << QByteArray();
        QTest::newRow("nothing filled")
            << u"2024-03-15"_s << QList{acctVoucherEditorRow({}, {}, {}), acctVoucherEditorRow({}, {}, {})}
            << u"请至少填写两行分录"_s << QByteArray();
    }
    void saveBody() {
        QFETCH(QString, date);
        QFETCH(QList<AcctVoucherRowInput>, rows);
        QFETCH(QString, refusal);
        QFETCH(QByteArray, body);
        // The fallbacks 2023 and 5 do not occur in any date of the table, so the result shows
        // whether a value was read from the date or fell back.
        const AcctVoucherSaveBody built =
            acctVoucherSaveBody(kAcctVoucherEditorPhone, 7, std::nullopt, date, 2023, 5, rows);
        QCOMPARE(built.refusal, refusal);
        // There is a body exactly when there is no refusal, so a caller can rely on either one.
        QCOMPARE(built.body.has_value(), refusal.isEmpty());
        if (!built.body) return;
        const Json expected = Json::parse(body.toStdString());
        // Comparing the dumps is stricter than ==, which treats the integer 0 and the float 0.0 as
        // equal. The unused side of an entry has to go out as a plain 0.
        for (const auto& [key, value] : expected.items()) QCOMPARE((*built.body)[key].dump(), value.dump());
    }

    // The counterpart of the null voucher_id in the table above: a known id goes out as a number,
    // which tells a change from a new voucher.
    void savedIdIsSent() {
        const AcctVoucherSaveBody built = acctVoucherSaveBody(
            kAcctVoucherEditorPhone, 7, qint64(31), u"2024-03-15"_s, 2024, 3,
            {acctVoucherEditorRow(u"504"_s, u"1"_s, {}), acctVoucherEditorRow(u"101"_s, {}, u"1"_s)});
        QCOMPARE((*built.body)["voucher_id"], Json(31));
    }

    // The four flags and the note are compared as one string. 1010 reads: editable, cannot be
    // submitted, can be posted, cannot be reversed. Where no note is expected the string still
    // ends in the space that separates the two parts.
    void actionsPerStatus_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<bool>("reversalOf");
        QTest::addColumn<QString>("table");  // editable submit post reverse, then the note
        // The status is DRAFT as in the next case, but without an id there is nothing to submit
        // yet, so the note asks for a save first.
        QTest::newRow("new") << u"DRAFT"_s << u"manual"_s << false << false
                             << u"1000 本凭证还没有保存：请先点「保存草稿」，保存后即可提交审核。"_s;
        QTest::newRow("draft") << u"DRAFT"_s << u"manual"_s << true << false << u"1100 "_s;
        QTest::newRow("audited")
            << u"AUDITED"_s << u"manual"_s << true << false
            << u"1010 本凭证已审核，无需再次提交审核；确认无误后点「记账（不可逆）」完成记账。"_s;
        QTest::newRow("posted") << u"POSTED"_s << u"manual"_s << true << false << u"0001 "_s;
        // The same status as the case above, but the voucher is itself a reversal, marked by both
        // its source and reversalOf, and that takes the reversal away.
        QTest::newRow("posted red")
            << u"POSTED"_s << u"reverse"_s << true << true
            << u"0000 本凭证是红字凭证（更正类凭证），不能再次红冲。如果这张红字凭证本身记错了，请新开一张更正凭证并在摘要里写明更正原因。"_s;
        QTest::newRow("reversed")
            << u"REVERSED"_s << u"manual"_s << true << false
            << u"0000 本凭证已红冲，不能再红冲。如需重新记账，请新开一张凭证并在摘要里写明原因。"_s;
        // Submitting needs the exact word DRAFT, whereas the note still labels the lower case
        // status as a draft. The voucher stays editable, as it does for a status that is not known
        // at all.
        QTest::newRow("lower case is another status")
            << u"draft"_s << u"manual"_s << true << false << u"1000 本凭证当前是「草稿」，不能提交审核。"_s;
        QTest::newRow("other") << u"PENDING"_s << u"manual"_s << true << false
                               << u"1000 本凭证当前是「未知状态」，不能提交审核。"_s;
    }
    void actionsPerStatus() {
        QFETCH(QString, status);
        QFETCH(QString, source);
        QFETCH(bool, saved);
        QFETCH(bool, reversalOf);
        QFETCH(QString, table);
        AcctVoucherState voucher;
        voucher.status = status;
        voucher.source = source;
        // The id is left unset otherwise, which is what makes the first case a new voucher.
        if (saved) voucher.id = 5;
        if (reversalOf) voucher.reversalOf = 4;
        const AcctVoucherActions actions = acctVoucherActions(voucher);
        const auto bit = [](bool on) { return on ? u'1' : u'0'; };
        QCOMPARE(QString() + bit(actions.editable) + bit(actions.submitEnabled) + bit(actions.postEnabled) +
                     bit(actions.reverse) + u' ' + actions.note,
                 table);
    }

    // What the status alone decides: read-only, a draft (for the fund reminders) and the chip.
    void statusRules_data() {
        // The status is not read the same way everywhere. The draft rule trims and ignores case,
        // so " draft " is a draft, while the read-only rule does neither. The chip has one text
        // for REVERSED and another for every other status tried here, also for those that are not
        // read-only.
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<bool>("draft");
        QTest::addColumn<QString>("chip");
        QTest::newRow("draft") << u"DRAFT"_s << false << true << u"已记账不可修改"_s;
        QTest::newRow("draft in any case, spaced") << u" draft "_s << false << true << u"已记账不可修改"_s;
        QTest::newRow("audited") << u"AUDITED"_s << false << false << u"已记账不可修改"_s;
        QTest::newRow("posted") << u"POSTED"_s << true << false << u"已记账不可修改"_s;
        QTest::newRow("reversed") << u"REVERSED"_s << true << false << u"已红冲不可修改"_s;
        // Only the exact words lock the voucher.
        QTest::newRow("posted lower case") << u"posted"_s << false << false << u"已记账不可修改"_s;
        QTest::newRow("reversed spaced") << u"REVERSED "_s << false << false << u"已记账不可修改"_s;
        QTest::newRow("empty") << QString() << false << false << u"已记账不可修改"_s;
    }
    void statusRules() {
        QFETCH(QString, status);
        QFETCH(bool, readOnly);
        QFETCH(bool, draft);
        QFETCH(QString, chip);
        AcctVoucherState voucher;
        voucher.status = status;
        QCOMPARE(acctVoucherIsReadOnly(voucher), readOnly);
        QCOMPARE(acctVoucherIsDraft(voucher), draft);
        QCOMPARE(acctVoucherReadOnlyChipText(voucher), chip);
        // Whatever the status, the action area agrees: a read-only voucher offers no save.
        QCOMPARE(acctVoucherActions(voucher).editable, !readOnly);
    }

    // The code is compared as it stands, with no climb to a parent and no trimming. That differs
    // from the fund rule, which accepts " 1020101 " by way of its parents.
    void note521_data() {
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<bool>("shown");
        QTest::newRow("none") << QStringList{u"504"_s, u"101"_s} << false;
        QTest::newRow("521 on any row") << QStringList{u"101"_s, u"504"_s, u"521"_s} << true;
        QTest::newRow("a child of 521 is not 521") << QStringList{u"52101"_s, u"101"_s} << false;
        QTest::newRow("code with spaces") << QStringList{u" 521"_s, u"101"_s} << false;
        QTest::newRow("no rows") << QStringList{} << false;
    }
    void note521() {
        QFETCH(QStringList, codes);
        QFETCH(bool, shown);
        QList<AcctVoucherRowInput> rows;
        for (const QString& code : codes) rows.append({u"摘要"_s, code, u"1"_s, {}});
        QCOMPARE(acctVoucherHas521(rows), shown);
    }

    // The title follows the voucher's number: the same state, still without an id, changes from
    // new to numbered as soon as voucherNo is set.
    void title() {
        AcctVoucherState voucher;
        QCOMPARE(acctVoucherEditTitle(voucher), u"新建凭证"_s);
        voucher.voucherNo = u"记-0007"_s;
        QCOMPARE(acctVoucherEditTitle(voucher), u"凭证 记-0007"_s);
    }

    // One state is changed step by step, so each check depends on what the lines before left
    // behind. A voucher may go without paper if a summary or the remark speaks of a correction, if
    // its source is one the service generates, if it is REVERSED, or if it reverses another
    // voucher.
    void submitWithoutAttachment() {
        AcctVoucherState voucher;
        voucher.rows = {{u"房租"_s, u"504"_s, u"1"_s, {}}};
        QVERIFY(!acctVoucherSubmitWithoutAttachmentAllowed(voucher));
        voucher.rows[0].summary = u"更正上月房租"_s;
        QVERIFY(acctVoucherSubmitWithoutAttachmentAllowed(voucher));
        // The summary is emptied first, so that the remark alone has to carry the next check.
        voucher.rows[0].summary.clear();
        voucher.remark = u"订正"_s;
        QVERIFY(acctVoucherSubmitWithoutAttachmentAllowed(voucher));
        voucher.remark.clear();
        voucher.source = u"carry_forward"_s;
        QVERIFY(acctVoucherSubmitWithoutAttachmentAllowed(voucher));
        voucher.source = u"depreciation"_s;
        QVERIFY(acctVoucherSubmitWithoutAttachmentAllowed(voucher));
        // Sources are matched with their case. As summary and remark are neutral by now, this
        // false result also shows that the two checks after it pass for reasons of their own.
        voucher.source = u"Carry_Forward"_s;
        QVERIFY(!acctVoucherSubmitWithoutAttachmentAllowed(voucher));
        voucher.status = u"REVERSED"_s;
        QVERIFY(acctVoucherSubmitWithoutAttachmentAllowed(voucher));
        // Back to DRAFT, so that reversalOf is the only thing left that can allow it.
        voucher.status = u"DRAFT"_s;
        voucher.reversalOf = 3;
        QVERIFY(acctVoucherSubmitWithoutAttachmentAllowed(voucher));
    }

    // The list mixes in a bare number and gives one month as text with a padded lower case status.
    // The number must be skipped, and "3" with " closed " must still count as March being closed.
    void closedPeriod() {
        const Json rows =
            Json::parse(R"([1, {"month": 2, "status": "OPEN"}, {"month": "3", "status": " closed "}])");
        // The year comes from the voucher date (the page is in 2023).
        AcctVoucherPeriod period = acctVoucherCheckedPeriod(u"2024-03-15"_s, 2023, 6, 9);
        QCOMPARE(period.year, 2024);
        QCOMPARE(period.month, 3);
        QCOMPARE(acctClosedPeriodLabel(period, rows), std::optional<QString>(u"2024 年 3 月"_s));
        // Nothing can be read from this date and the page has no month either, so the year falls
        // back to 2023 and the month to the last argument, 2. February is OPEN in the list, hence
        // no label.
        period = acctVoucherCheckedPeriod(u"bad"_s, 2023, std::nullopt, 2);
        QCOMPARE(period.year, 2023);
        QCOMPARE(period.month, 2);
        QCOMPARE(acctClosedPeriodLabel(period, rows), std::nullopt);
        // The year is readable but the month is not, and the page's month 6 is used ahead of the
        // last argument 9. For the same date text acctVoucherSaveBody() gives a null month, so the
        // two are not interchangeable.
        QCOMPARE(acctVoucherCheckedPeriod(u"2024-xx-01"_s, 2023, 6, 9).month, 6);
    }

    // The voucher an editor opens with, read from a list row as the service sends it, and the same
    // opening state whether it came typed or as that row.
    void openingOfAListRow_data() {
        // An id counts only as a whole JSON number other than 0: the cases 0, "31" and 3.5 all
        // open as a voucher without an id. A missing or null status becomes DRAFT.
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<std::optional<qint64>>("id");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("voucherNo");
        QTest::newRow("a row of the list") << QByteArray(R"({"id":31,"voucher_no":"记-0003","voucher_date":
            "2024-03-15","status":"POSTED","source":"manual","attachments_count":1,"summary":"房租",
            "amount":1200.5})") << std::optional<qint64>(31)
                                           << u"POSTED"_s << u"记-0003"_s;
        QTest::newRow("an id of 0, no status")
            << QByteArray(R"({"id":0})") << std::optional<qint64>() << u"DRAFT"_s << QString();
        QTest::newRow("an id as text") << QByteArray(R"({"id":"31","status":null})")
                                       << std::optional<qint64>() << u"DRAFT"_s << QString();
        QTest::newRow("a fractional id") << QByteArray(R"({"id":3.5,"status":"DRAFT"})")
                                         << std::optional<qint64>() << u"DRAFT"_s << QString();
    }
    void openingOfAListRow() {
        QFETCH(QByteArray, row);
        QFETCH(std::optional<qint64>, id);
        QFETCH(QString, status);
        QFETCH(QString, voucherNo);
        const Json given = Json::parse(row.toStdString());
        const AcctVoucherOpening opening = acctVoucherOpeningOf(given);
        QCOMPARE(opening.id, id);
        QCOMPARE(opening.voucherNo, voucherNo);
        // The date is taken from the second argument even where the row brings its own: the first
        // case has 2024-03-15 in the row and still opens with 2024-03-20. Two rows are there from
        // the start, whatever the list row says.
        const AcctVoucherState state = acctVoucherOpeningState(opening, u"2024-03-20"_s);
        QCOMPARE(state.id, id);
        QCOMPARE(state.status, status);
        QCOMPARE(state.voucherNo, voucherNo);
        QCOMPARE(state.voucherDate, u"2024-03-20"_s);
        QCOMPARE(state.rows.size(), 2);
    }
};

// The editor against a scripted service.
class TestAcctVoucherEditPage : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    // Valid only while the page is open. Tests that end with the page closing set it to null
    // themselves.
    AcctVoucherEditPage* page_ = nullptr;

    FakeService& service() { return bed_->service(); }

    static FakeReply listReply(const char* list) {
        return FakeReply::envelope(1000, Json{{"list", Json::parse(list)}});
    }
    // Balanced, 3000 on 504 against 3000 on 10201, and without attachments. 10201 lies under 102,
    // so row 1 is also the one that brings up the fund reminder. Tests change the returned copy
    // before scripting it as a reply.
    static Json detail(const char* status = "DRAFT") {
        Json data = Json::parse(R"({"id": 31, "voucher_no": "记-202403-0002", "voucher_date": "2024-03-15",
            "source": "manual", "posted_at": "", "remark": "", "attachments": [],
            "entries": [{"summary": "房租", "subject_code": "504", "debit": 3000.0, "credit": 0},
                        {"summary": "房租", "subject_code": "10201", "debit": 0, "credit": 3000}]})");
        data["status"] = status;
        return data;
    }
    // open() does not script a profile, so tests that depend on the book type or the starting
    // month must register this one themselves before opening.
    static FakeReply profile(const QString& bookType, int startYear, int startMonth) {
        return FakeReply::envelope(1000, Json{{"registered", true},
                                              {"enabled", true},
                                              {"book_type", json::str(bookType)},
                                              {"start_year", startYear},
                                              {"start_month", startMonth}});
    }
    // All twelve months are OPEN except closedMonth. Passing 0 matches none of them and gives a
    // year that is open throughout.
    static FakeReply periods(int closedMonth) {
        Json list = Json::array();
        for (int month = 1; month <= 12; ++month)
            list.push_back({{"month", month}, {"status", month == closedMonth ? "CLOSED" : "OPEN"}});
        return FakeReply::envelope(1000, Json{{"list", list}});
    }
    // Scripts the pairings and the chart, then waits up to 5 seconds until the page has stopped
    // loading and has its subjects. A given voucher passes through acctVoucherOpeningOf() like a
    // row of the list, so {"id": 31} is enough; nullopt opens a new voucher. The detail reply is
    // not scripted here, so a test that passes an id must do that first.
    bool open(std::optional<Json> voucher, int pageYear = 2024, std::optional<int> pageMonth = 3) {
        service().on("GET", kAcctVoucherEditorPairings, listReply("[]"));
        service().on("GET", kAcctVoucherEditorSubjects, listReply(kAcctVoucherEditorChart));
        page_ = new AcctVoucherEditPage(
            kAcctVoucherEditorPhone, 7,
            voucher ? std::optional(acctVoucherOpeningOf(*voucher)) : std::nullopt, pageYear, pageMonth);
        // Pushed over a first page, as the list opens it, so that it can close.
        if (!bed_->open()) return false;
        bed_->push(page_);
        return QTest::qWaitFor([this] { return !page_->isLoading() && page_->subjectsLoaded(); }, 5000);
    }
    // A label that does not exist reads as an empty string, so a wrong name shows up as a failed
    // comparison and not as a crash.
    QString text(const QString& name) const {
        QLabel* label = page_->findChild<QLabel*>(name);
        return label ? label->text() : QString();
    }
    // The position counts the line edits inside the row's card: 1 is the debit and 2 the credit. A
    // further line edit placed ahead of them would shift both. A row or position that does not
    // exist gives nullptr.
    QLineEdit* field(int row, int which) const {
        QFrame* card = page_->findChild<QFrame*>(u"voucher-entry-%1"_s.arg(row));
        return card ? card->findChildren<QLineEdit*>().value(which) : nullptr;
    }
    void clickSave() {
        QTest::mouseClick(page_->findChild<QPushButton*>(u"voucher_save_draft"_s), Qt::LeftButton);
    }

private slots:
    void init() { bed_.emplace(); }
    void cleanup() {
        page_ = nullptr;
        bed_.reset();
    }

    void newVoucherStartsEmptyAndBalanced() {
        QVERIFY(open(std::nullopt));
        QCOMPARE(bed_->find<AppBar>()->title(), u"新建凭证"_s);
        // Compared with the application's Clock and not the system date, so the expected day comes
        // from the same kind of source the rest of the code can use.
        QCOMPARE(page_->voucherDate(), Clock::instance().now().date().toString(u"yyyy-MM-dd"_s));
        QCOMPARE(text(u"voucher_status_text"_s), u"状态：草稿"_s);
        QCOMPARE(page_->rows().size(), 2);
        QCOMPARE(text(u"voucher_debit_total"_s), u"借方合计 0.00"_s);
        QCOMPARE(text(u"voucher_credit_total"_s), u"贷方合计 0.00"_s);
        QCOMPARE(text(u"voucher_balance"_s), u"借贷平衡"_s);
        QVERIFY(page_->findChild<AcctDebitCreditHintCard*>()->shownTexts().contains(kAcctVoucherGeneralHint));
        // Two rows: neither can be removed; a third enables all three.
        QVERIFY(!page_->findChild<QFrame*>(u"voucher-entry-0"_s)->findChild<QToolButton*>()->isEnabled());
        page_->findChild<QPushButton*>(u"voucher_add_row"_s)->click();
        QCOMPARE(page_->rows().size(), 3);
        // A new row becomes the active one, here the third at index 2.
        QCOMPARE(page_->activeRow(), 2);
        for (int i = 0; i < 3; ++i)
            QVERIFY(page_->findChild<QFrame*>(u"voucher-entry-%1"_s.arg(i))
                        ->findChild<QToolButton*>()
                        ->isEnabled());
    }

    // The hint follows every keystroke in the card that is there: typing never replaces the card
    // (nor takes the focus from the field typed in).
    void theHintCardChangesInPlace() {
        service().on("GET", kAcctVoucherEditorVoucher, FakeReply::envelope(1000, detail()));
        QVERIFY(open(Json{{"id", 31}}));
        // A QPointer turns null once its object is deleted, so checking it again after each step
        // shows that the card was not rebuilt. The count of one rules out a second card beside it.
        QPointer<AcctDebitCreditHintCard> card = page_->findChild<AcctDebitCreditHintCard*>();
        QVERIFY(card);
        QCOMPARE(page_->findChildren<AcctDebitCreditHintCard*>().size(), 1);
        QLineEdit* credit = field(1, 2);
        QTest::mouseClick(credit, Qt::LeftButton);
        QVERIFY(card);
        // Taken after the click, so that the same row and column are active in both snapshots and
        // only the amount can make them differ.
        const QStringList before = card->shownTexts();
        credit->selectAll();
        QTest::keyClicks(credit, u"2000"_s);
        QVERIFY(card);
        QCOMPARE(page_->findChildren<AcctDebitCreditHintCard*>().size(), 1);
        QVERIFY(credit->hasFocus());
        // 3000 in debit less the 2000 just typed into credit leaves 1000.
        QCOMPARE(text(u"voucher_balance"_s), u"差额 1000.00"_s);
        QVERIFY(card->shownTexts() != before);
        // 10201 is a DEBIT subject with its amount in credit. Once the voucher no longer balances,
        // that combination is shown as an error.
        QCOMPARE(card->property("tone").toString(), u"error"_s);
        credit->selectAll();
        QTest::keyClicks(credit, u"3000"_s);
        QVERIFY(card);
        // Back at 3000 the texts are the same as at the start, so the hint depends on the present
        // rows and not on what was typed in between.
        QCOMPARE(card->shownTexts(), before);
    }

    // The column a subject's direction suggests stands out; the balance is green while it holds and
    // red once it does not.
    void columnAndBalanceColours() {
        service().on("GET", kAcctVoucherEditorVoucher, FakeReply::envelope(1000, detail()));
        QVERIFY(open(Json{{"id", 31}}));
        // Searches only inside the card of the given row, because every row has captions with the
        // same words. The result may be nullptr and is checked before use.
        const auto caption = [this](int row, const QString& words) -> QLabel* {
            for (QLabel* label :
                 page_->findChild<QFrame*>(u"voucher-entry-%1"_s.arg(row))->findChildren<QLabel*>())
                if (label->text() == words) return label;
            return nullptr;
        };
        QLabel* debit = caption(0, u"借方"_s);
        QLabel* credit = caption(0, u"贷方"_s);
        QVERIFY(debit && credit);
        // Row 0 holds 504, a DEBIT subject, so the debit caption is the one that stands out.
        QVERIFY(debit->font().bold());
        QCOMPARE(debit->palette().color(debit->foregroundRole()), AppColors::kTeal);
        QVERIFY(!credit->font().bold());
        // The same label is read again after typing, so it has to be recoloured in place and not
        // replaced.
        auto* balance = page_->findChild<QLabel*>(u"voucher_balance"_s);
        QCOMPARE(balance->palette().color(balance->foregroundRole()), AppColors::kSuccess);

        // 3000 becomes 30001.
        QTest::keyClicks(field(0, 1), u"1"_s);
        // 30001 in debit less 3000 in credit is 27001.
        QCOMPARE(text(u"voucher_balance"_s), u"差额 27001.00"_s);
        QCOMPARE(balance->palette().color(balance->foregroundRole()), AppColors::kError);
    }

    void unbalancedIsRefusedWithoutSending() {
        QVERIFY(open(std::nullopt));
        // Neither row has a subject. The toast below is about the difference all the same, so the
        // balance is judged before missing subjects are.
        QTest::keyClicks(field(0, 1), u"100"_s);
        QTest::keyClicks(field(1, 2), u"99.995"_s);
        QCOMPARE(text(u"voucher_balance"_s), u"差额 0.01"_s);
        clickSave();
        // Waiting for the toast first gives the count after it a meaning: by then the save has
        // already been turned down.
        QTRY_COMPARE(bed_->toastText(), u"借贷不平衡，差额 0.01，请调整后保存"_s);
        QCOMPARE(service().countOf("POST", kAcctVoucherEditorSave), 0);
    }

    // The first save of a new voucher: its number comes back through the reload.
    void firstSaveReloadsWithTheNumber() {
        QVERIFY(open(std::nullopt));
        service().on("GET", kAcctVoucherEditorPeriods, periods(0));
        // The reply is held back under the key "save" until release() is called, which keeps the
        // save running while further presses are made.
        service().on("POST", kAcctVoucherEditorSave,
                     FakeReply::envelope(1000, Json{{"voucher_id", 31}, {"created", true}}).held(u"save"_s));
        // A new voucher has no detail to load when it opens; this reply is for the reload that
        // follows the save.
        service().on("GET", kAcctVoucherEditorVoucher, FakeReply::envelope(1000, detail()));
        // The subject is chosen by looking up its code with findData(), so the test does not
        // depend on the order of the entries in the box.
        page_->findChild<QFrame*>(u"voucher-entry-0"_s)
            ->findChild<QComboBox*>()
            ->setCurrentIndex(
                page_->findChild<QFrame*>(u"voucher-entry-0"_s)->findChild<QComboBox*>()->findData(u"504"_s));
        page_->findChild<QFrame*>(u"voucher-entry-1"_s)
            ->findChild<QComboBox*>()
            ->setCurrentIndex(
                page_->findChild<QFrame*>(u"voucher-entry-1"_s)->findChild<QComboBox*>()->findData(u"101"_s));
        QTest::keyClicks(field(0, 1), u"3000"_s);
        QTest::keyClicks(field(1, 2), u"3000"_s);
        clickSave();
        QTRY_COMPARE(service().countOf("POST", kAcctVoucherEditorSave), 1);
        // Presses while it runs are ignored.
        spawn(page_->save(), u"test"_s);
        clickSave();
        QCOMPARE(service().release(u"save"_s), 1);
        QTRY_COMPARE(bed_->toastText(), u"已保存草稿（可继续编辑，或返回凭证列表）"_s);
        // Counted again after the save has ended, when a press that was queued and not ignored
        // would have sent a second request.
        QCOMPARE(service().countOf("POST", kAcctVoucherEditorSave), 1);
        // The reply to the save carries only the id. The number in the title can therefore come
        // only from the detail read afterwards.
        QCOMPARE(bed_->find<AppBar>()->title(), u"凭证 记-202403-0002"_s);
        QCOMPARE(page_->voucherId(), std::optional<qint64>(31));
        QCOMPARE(page_->rows()[0].debitText, u"3000"_s);
        const Json sent = service().requestsTo(kAcctVoucherEditorSave).first().json();
        // The voucher had no id when the body was built, so null was sent.
        QCOMPARE(sent["voucher_id"], Json());
        QCOMPARE(sent["entries"][0]["subject_code"], Json("504"));
        QCOMPARE(sent["entries"][0]["debit"], Json(3000));
        QCOMPARE(service().requestsTo(kAcctVoucherEditorVoucher).first().queryValue(u"voucher_id"_s),
                 u"31"_s);
    }

    // Scrolling the editor with the pointer over a subject it passes leaves the subject as it is.
    void wheelOverASubjectScrollsThePage() {
        service().on("GET", kAcctVoucherEditorVoucher, FakeReply::envelope(1000, detail()));
        QVERIFY(open(Json{{"id", 31}}));
        auto* subject = page_->findChild<QFrame*>(u"voucher-entry-0"_s)->findChild<QComboBox*>();
        QCOMPARE(subject->currentData().toString(), u"504"_s);
        QScrollArea* area = nullptr;
        // Climbs from the box through its parents to the nearest scroll area around it.
        for (QWidget* w = subject; w && !area; w = w->parentWidget()) area = qobject_cast<QScrollArea*>(w);
        QVERIFY(area);
        // Without room to scroll the last check could not succeed, and the range is only known
        // once the layout is done.
        QTRY_VERIFY(area->verticalScrollBar()->maximum() > 0);
        const QPoint middle = subject->rect().center();
        // The point turned over must lie in the visible part of the page, or this would not be
        // what a user can do.
        QVERIFY(area->viewport()->rect().contains(subject->mapTo(area->viewport(), middle)));
        const int before = area->verticalScrollBar()->value();

        turnWheel(subject, middle);
        QCOMPARE(subject->currentData().toString(), u"504"_s);
        QCOMPARE(page_->rows()[0].subjectCode, u"504"_s);
        // The unchanged subject alone would also be seen if the turn were swallowed. The moved
        // scroll bar shows that it reached the page.
        QVERIFY(area->verticalScrollBar()->value() > before);
    }

    void closedMonthRefusesTheSave() {
        service().on("GET", kAcctVoucherEditorVoucher, FakeReply::envelope(1000, detail()));
        QVERIFY(open(Json{{"id", 31}}));
        QCOMPARE(page_->rows().size(), 2);
        QCOMPARE(page_->rows()[1].subjectCode, u"10201"_s);
        // 10201 sits under 102: the fund reminder on a draft.
        QTRY_VERIFY(page_->findChild<QLabel*>(u"fund_confirm_hint_1"_s)->isVisibleTo(page_));
        // 504 is no fund subject and has no parent, so row 0 shows no reminder.
        QVERIFY(!page_->findChild<QLabel*>(u"fund_confirm_hint_0"_s)->isVisibleTo(page_));
        // Closes March, the month of the voucher's date.
        service().on("GET", kAcctVoucherEditorPeriods, periods(3));
        clickSave();
        QTRY_COMPARE(bed_->toastText(),
                     u"2024 年 3 月已结账，本月不能再新增或修改凭证；请在凭证列表切换到未结账期间后再录入"_s);
        QCOMPARE(service().requestsTo(kAcctVoucherEditorPeriods).first().queryValue(u"year"_s), u"2024"_s);
        // The refusal is the page's own: the closed month is noticed before anything is posted.
        QCOMPARE(service().countOf("POST", kAcctVoucherEditorSave), 0);
    }

    void closedMonthRefusesThePickedDate() {
        service().on("GET", kAcctVoucherEditorVoucher, FakeReply::envelope(1000, detail()));
        QVERIFY(open(Json{{"id", 31}}));
        service().on("GET", kAcctVoucherEditorPeriods, periods(3));
        // Started without waiting for its end, since the task goes on only when the lines below
        // have worked the picker.
        spawn(page_->pickDate(), u"test"_s);
        QCalendarWidget* calendar = nullptr;
        // The assignment inside the condition is repeated with each try, so the pointer is set as
        // soon as the calendar exists.
        QTRY_VERIFY((calendar = bed_->find<QCalendarWidget>(u"datePickerCalendar"_s)));
        calendar->setSelectedDate(QDate(2024, 3, 20));
        bed_->find<QPushButton>(u"datePickerConfirm"_s)->click();
        QTRY_COMPARE(bed_->toastText(), u"2024 年 3 月已结账，不能把凭证日期切换到该期间"_s);
        // The day picked was the 20th, and the voucher keeps the 15th.
        QCOMPARE(page_->voucherDate(), u"2024-03-15"_s);

        spawn(page_->pickDate(), u"test"_s);
        // Visibility is asked for as well this time, because the calendar of the first picker may
        // still be found while it is being taken down.
        QTRY_VERIFY((calendar = bed_->find<QCalendarWidget>(u"datePickerCalendar"_s)) &&
                    calendar->isVisible());
        // periods(3) leaves April open, so this day is accepted.
        calendar->setSelectedDate(QDate(2024, 4, 2));
        bed_->find<QPushButton>(u"datePickerConfirm"_s)->click();
        QTRY_COMPARE(page_->voucherDate(), u"2024-04-02"_s);
    }

    // The tip's example is posted to the books' own subjects: SIMPLE books have no 504 or 102.
    void tipNamesTheBooksOwnSubjects_data() {
        QTest::addColumn<QString>("bookType");
        QTest::addColumn<QString>("example");
        QTest::newRow("FULL") << u"FULL"_s << u"例：房租 → 借 504 营业费用 / 贷 102 银行存款。"_s;
        QTest::newRow("SIMPLE") << u"SIMPLE"_s << u"例：房租 → 借 32 营业费用 / 贷 01 现金及存款。"_s;
    }
    void tipNamesTheBooksOwnSubjects() {
        QFETCH(QString, bookType);
        QFETCH(QString, example);
        service().on("GET", kAcctVoucherEditorProfile, profile(bookType, 2024, 1));
        QVERIFY(open(std::nullopt));
        // open() does not wait for the profile, so the tip has to be awaited until it names the
        // subjects of this book type.
        QTRY_VERIFY(text(u"acctGuideBody"_s).endsWith(example));
        QVERIFY(text(u"acctGuideBody"_s).startsWith(u"借/贷只是记账方向"_s));
    }

    // A day before the month the books start in is refused where it is picked, with the words the
    // service refuses it with; the date stays. A day from the start on is taken and the refusal goes.
    void dateBeforeTheStartIsRefusedAtThePicker() {
        // The books start in June and the voucher lies in July, so both days picked below are
        // changes and fall on either side of the start.
        service().on("GET", kAcctVoucherEditorProfile, profile(u"SIMPLE"_s, 2024, 6));
        Json july = detail();
        july["voucher_date"] = "2024-07-15";
        service().on("GET", kAcctVoucherEditorVoucher, FakeReply::envelope(1000, july));
        // No month is closed, which leaves the starting month as the only ground for refusing a
        // day.
        service().on("GET", kAcctVoucherEditorPeriods, periods(0));
        QVERIFY(open(Json{{"id", 31}}, 2024, 7));
        QTRY_COMPARE(service().countOf("GET", kAcctVoucherEditorProfile), 1);
        // A request that was counted need not have been answered. The tip naming 32 shows that the
        // profile has been applied, and the picker needs the starting month from it.
        QTRY_VERIFY(text(u"acctGuideBody"_s).contains(u"32 营业费用"_s));
        QLabel* error = page_->findChild<QLabel*>(u"voucher_date_error"_s);
        QVERIFY(error && !error->isVisibleTo(page_));

        // Ends only when the calendar is gone or hidden, so that the next pick does not take hold
        // of the old one. A QVERIFY that fails in here leaves just the lambda: the failure is
        // recorded, but the test goes on after the call.
        const auto pick = [this](const QDate& day) {
            QTest::mouseClick(page_->findChild<QPushButton*>(u"voucher_date_line"_s), Qt::LeftButton);
            QCalendarWidget* calendar = nullptr;
            QVERIFY(QTest::qWaitFor(
                [&] {
                    return (calendar = bed_->find<QCalendarWidget>(u"datePickerCalendar"_s)) &&
                           calendar->isVisible();
                },
                5000));
            calendar->setSelectedDate(day);
            QTest::mouseClick(bed_->find<QPushButton>(u"datePickerConfirm"_s), Qt::LeftButton);
            QVERIFY(QTest::qWaitFor(
                [this] {
                    QCalendarWidget* open = bed_->find<QCalendarWidget>(u"datePickerCalendar"_s);
                    return !open || !open->isVisible();
                },
                5000));
        };
        // The last day before the start.
        pick(QDate(2024, 5, 31));
        QTRY_VERIFY(error->isVisibleTo(page_));
        QCOMPARE(error->text(), u"账套自 2024 年 6 月启用，此前日期的凭证不能录入"_s);
        QCOMPARE(page_->voucherDate(), u"2024-07-15"_s);

        // The starting month itself is allowed from its first day.
        pick(QDate(2024, 6, 1));
        QTRY_COMPARE(page_->voucherDate(), u"2024-06-01"_s);
        QVERIFY(!error->isVisibleTo(page_));
    }

    // The service's refusal of a date (its reply as it sends it) is shown under the date as well.
    void serviceRefusalOfTheDateShownAtTheDate() {
        service().on("GET", kAcctVoucherEditorVoucher, FakeReply::envelope(1000, detail()));
        service().on("GET", kAcctVoucherEditorPeriods, periods(0));
        // The test scripts no profile and leaves all months open, so the save gets as far as the
        // service and the refusal comes from this reply.
        service().on(
            "POST", kAcctVoucherEditorSave,
            FakeReply::json(Json::parse(
                R"({"code":3812,"message":"账套自 2024 年 6 月启用，此前日期的凭证不能录入","data":null})")));
        QVERIFY(open(Json{{"id", 31}}));
        clickSave();
        // The toast and the label under the date carry the message word for word as the service
        // sent it.
        QTRY_COMPARE(bed_->toastText(), u"账套自 2024 年 6 月启用，此前日期的凭证不能录入"_s);
        QLabel* error = page_->findChild<QLabel*>(u"voucher_date_error"_s);
        QVERIFY(error && error->isVisibleTo(page_));
        QCOMPARE(error->text(), u"账套自 2024 年 6 月启用，此前日期的凭证不能录入"_s);
    }

    // A voucher whose detail could not be read is never saved with the fallback rows.
    void failedDetailBlocksTheSave() {
        service().on("GET", kAcctVoucherEditorVoucher, FakeReply::envelope(4001, nullptr, u"凭证不存在"_s));
        // open() succeeds although the detail is refused, because a failed load ends the loading
        // too. The failure is read from detailFailed().
        QVERIFY(open(Json{{"id", 31}, {"status", "DRAFT"}}));
        QVERIFY(page_->detailFailed());
        QCOMPARE(text(u"acctVoucherFailure"_s), u"凭证不存在"_s);
        // A region that is not empty means part of the label can really be seen; a label scrolled
        // out of view would have none.
        QVERIFY(!page_->findChild<QLabel*>(u"acctVoucherFailure"_s)->visibleRegion().isEmpty());
        // An open year is scripted so that a save that wrongly went ahead would not be stopped by
        // a closed month instead.
        service().on("GET", kAcctVoucherEditorPeriods, periods(0));
        // Runs the save to its end, so the two counts below are final and no request can follow
        // them.
        awaitTask(page_->save());
        QCOMPARE(service().countOf("POST", kAcctVoucherEditorSave), 0);
        // Not even the period is asked for: the save ends before its first request of this kind.
        QCOMPARE(service().countOf("GET", kAcctVoucherEditorPeriods), 0);
    }

    // A hand-made draft without paper is stopped before sending; a depreciation draft, made by the
    // service from the asset's schedule, goes out and its card warns of no missing paper.
    void submitWithoutAttachment_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("sent");
        QTest::newRow("manual") << u"manual"_s << false;
        QTest::newRow("depreciation") << u"depreciation"_s << true;
    }
    void submitWithoutAttachment() {
        QFETCH(QString, source);
        QFETCH(bool, sent);
        const QString submit = u"/mosstally/api/acct/voucher/submit"_s;
        Json data = detail();
        data["source"] = source.toStdString();
        service().on("GET", kAcctVoucherEditorVoucher, FakeReply::envelope(1000, data));
        service().on("POST", submit, FakeReply::envelope(1000, Json::object()));
        QVERIFY(open(Json{{"id", 31}}));
        // The warning of missing paper shows exactly for the draft that will be stopped.
        QCOMPARE(page_->findChild<QLabel*>(u"voucherAttachmentNone"_s)->isVisibleTo(page_), !sent);
        // The button is enabled for the manual draft as well. The refusal comes on pressing it,
        // with words that say what is missing.
        QVERIFY(page_->findChild<QPushButton*>(u"voucher_submit"_s)->isEnabled());
        QVERIFY(!page_->findChild<QPushButton*>(u"voucher_post"_s)->isEnabled());
        QTest::mouseClick(page_->findChild<QPushButton*>(u"voucher_submit"_s), Qt::LeftButton);
        if (!sent) {
            QTRY_COMPARE(bed_->toastText(),
                         u"本张凭证还没有原始凭证附件，请先「上传新附件」或「引用现有附件」后再提交审核"_s);
            QCOMPARE(service().countOf("POST", submit), 0);
            return;
        }
        QTRY_COMPARE(service().countOf("POST", submit), 1);
        QTRY_COMPARE(bed_->toastText(), u"操作成功"_s);
        // The page closes after a submit. Only its address is compared here, and the pointer is
        // dropped right after because the page may be gone.
        QTRY_VERIFY(bed_->top<AcctVoucherEditPage>() != page_);
        page_ = nullptr;
    }

    // The reason is required: a blank one keeps the dialog; cancelling sends nothing; a reason is
    // sent trimmed and the editor closes.
    void reverseAsksForAReason() {
        service().on("GET", kAcctVoucherEditorVoucher, FakeReply::envelope(1000, detail("POSTED")));
        QVERIFY(open(Json{{"id", 31}}));
        const QString reverse = u"/mosstally/api/acct/voucher/reverse"_s;
        service().on("POST", reverse, FakeReply::envelope(1000, Json{{"voucher_id", 32}}));
        page_->findChild<QPushButton*>(u"voucher_reverse"_s)->click();
        QTRY_VERIFY(bed_->find<QLineEdit>(u"voucher_reverse_reason"_s));
        // Nothing has been typed yet, so this press must bring up the error and leave the dialog
        // open.
        bed_->find<QPushButton>(u"voucher_reverse_confirm"_s)->click();
        QTRY_VERIFY(bed_->find<QLabel>(u"formFieldError"_s) &&
                    bed_->find<QLabel>(u"formFieldError"_s)->text() == u"请填写红冲原因"_s);
        bed_->find<QPushButton>(u"dialogCancel"_s)->click();
        QTRY_VERIFY(!bed_->find<QLineEdit>(u"voucher_reverse_reason"_s));
        // Covers both attempts so far, the blank confirmation and the cancel.
        QCOMPARE(service().countOf("POST", reverse), 0);
        QCOMPARE(bed_->top<AcctVoucherEditPage>(), page_);

        page_->findChild<QPushButton*>(u"voucher_reverse"_s)->click();
        QTRY_VERIFY(bed_->find<QLineEdit>(u"voucher_reverse_reason"_s));
        // The spaces around the reason are there to show the trimming; the body compared below has
        // none.
        bed_->find<QLineEdit>(u"voucher_reverse_reason"_s)->setText(u"  金额录错 "_s);
        bed_->find<QPushButton>(u"voucher_reverse_confirm"_s)->click();
        QTRY_COMPARE(service().countOf("POST", reverse), 1);
        // The whole body is compared, so a field too many would fail the test as well as a wrong
        // one.
        QCOMPARE(service().requestsTo(reverse).first().json(),
                 Json::parse(R"({"phone":"13800138000","ledger_id":7,"voucher_id":31,"reason":"金额录错"})"));
        QTRY_COMPARE(bed_->toastText(), u"操作成功"_s);
        QTRY_VERIFY(bed_->top<AcctVoucherEditPage>() != page_);
        page_ = nullptr;
    }

    // The note under the actions: plain on a voucher that can still be acted on, in a padded box on
    // one without actions, also when the box comes with the voucher's detail after the page opened.
    void actionNoteBox_data() {
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<int>("inset");
        QTest::newRow("audited") << QByteArray("AUDITED") << 0;
        QTest::newRow("reversed") << QByteArray("REVERSED") << 10;
    }
    void actionNoteBox() {
        QFETCH(QByteArray, status);
        QFETCH(int, inset);
        service().on("GET", kAcctVoucherEditorVoucher, FakeReply::envelope(1000, detail(status.constData())));
        QVERIFY(open(Json{{"id", 31}}));
        auto* note = page_->findChild<QLabel*>(u"voucher_action_note"_s);
        QVERIFY(note->isVisibleTo(page_));
        // Inset 0 lets the text use the whole label. Inset 10 takes 10 pixels off each side, so a
        // label of 200 by 60 would keep 180 by 40 for its text.
        QCOMPARE(note->contentsRect(), note->rect().adjusted(inset, inset, -inset, -inset));
    }

    void postedIsReadOnly() {
        service().on("GET", kAcctVoucherEditorVoucher, FakeReply::envelope(1000, detail("POSTED")));
        QVERIFY(open(Json{{"id", 31}}));
        QVERIFY(page_->isReadOnly());
        QCOMPARE(text(u"voucher_readonly_chip"_s), u"已记账不可修改"_s);
        QVERIFY(!field(0, 1)->isEnabled());
        QVERIFY(!page_->findChild<QPushButton*>(u"voucher_add_row"_s)->isEnabled());
        QVERIFY(!page_->findChild<QPushButton*>(u"voucher_date_line"_s)->isEnabled());
        // Row 1 still holds 10201, but the reminder belongs to drafts and this voucher is posted.
        QVERIFY(!page_->findChild<QLabel*>(u"fund_confirm_hint_1"_s)->isVisibleTo(page_));
        // Saving is taken away altogether, while the fields and the other two buttons stay in
        // place disabled.
        QVERIFY(!page_->findChild<QPushButton*>(u"voucher_save_draft"_s)->isVisibleTo(page_));
    }
};

MOSS_TEST(TestAcctVoucherEditorRules, unit)
MOSS_GUI_TEST(TestAcctVoucherEditPage, ui)

#include "test_acct_voucher_editor.moc"
