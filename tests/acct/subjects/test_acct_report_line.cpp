/*
 * Checks short explanatory texts derived from JSON or from a direction word: which report line a
 * subject feeds, which subjects fell outside the statutory lines, why a report row is left blank,
 * and on which side a voucher amount belongs. An empty result means there is nothing to show, and
 * several cases feed malformed input to pin that down. The tests are independent of each other and
 * compare the full wording.
 */
#include "core/acct/reports/acct_report_blank_note.h"
#include "core/acct/subjects/acct_report_line.h"
#include "core/acct/vouchers/acct_voucher_hint.h"
#include "support/test_registry.h"

#include <QTest>

// The report-line hint of a subject, the notice of unclassified subjects, blank-row notes and the
// voucher line hint.
class TestAcctReportLine : public QObject {
    Q_OBJECT

private slots:
    // The title is trimmed and decides first: when it is blank the result is empty even if the
    // fallback flag is set. The flag counts only as a JSON boolean, so the text "true" gives the
    // ordinary wording.
    void subjectReportLines_data() {
        QTest::addColumn<QByteArray>("subject");
        QTest::addColumn<QString>("text");
        QTest::newRow("statutory line")
            << QByteArray(R"({"report_item_title":" 货币资金 "})") << "计入报表：货币资金";
        QTest::newRow("fallback line")
            << QByteArray(R"({"report_item_title":"其他资产（兜底行）","is_fallback_report_line":true})")
            << "未归属法定报表行，将计入其他资产（兜底行）";
        QTest::newRow("\"true\" as text is no fallback")
            << QByteArray(R"({"report_item_title":"存货","is_fallback_report_line":"true"})")
            << "计入报表：存货";
        QTest::newRow("blank title, even on a fallback")
            << QByteArray(R"({"report_item_title":"  ","is_fallback_report_line":true})") << "";
        QTest::newRow("no title") << QByteArray(R"({})") << "";
        QTest::newRow("null subject") << QByteArray("null") << "";
    }
    void subjectReportLines() {
        QFETCH(QByteArray, subject);
        QFETCH(QString, text);
        QCOMPARE(acctSubjectReportLineText(Json::parse(subject)), text);
    }

    // A non-empty list at the top level is returned as it is. Otherwise the failures are searched
    // in order.
    void unclassifiedComesFromEitherPlace() {
        const Json direct = Json::parse(R"({"unclassified":[{"code":"191"}],"failures":[]})");
        QCOMPARE(acctUnclassifiedOf(direct), Json::parse(R"([{"code":"191"}])"));
        // The string "x" and the failure with an empty list are passed over, and 291 is returned
        // from the first failure that has entries. 391 from the later one is not merged in.
        const Json viaFailures =
            Json::parse(R"({"unclassified":[],"failures":["x",{"details":{"unclassified":[]}},
            {"details":{"unclassified":[{"code":"291"}]}},{"details":{"unclassified":[{"code":"391"}]}}]})");
        QCOMPARE(acctUnclassifiedOf(viaFailures), Json::parse(R"([{"code":"291"}])"));
        QCOMPARE(acctUnclassifiedOf(Json::parse(R"({"failures":{}})")), Json::array());
    }

    // Subjects are grouped by fallback title. The title wins over fallback_item, which is used
    // when there is no title, as for 391; with neither, a general name is used. Numeric amounts
    // get two decimals, so 12.5 becomes 12.50, while an amount sent as text is shown unchanged.
    // The trailing 7 is no subject and is skipped.
    void unclassifiedNotice() {
        const Json list = Json::parse(R"([
            {"code":"191","name":"押金","amount":12.5,"fallback_item_title":"其他资产"},
            {"code":"192","name":"保证金","amount":"12.5","fallback_item":"ignored","fallback_item_title":"其他资产"},
            {"code":"291","amount":3},
            {"code":"391","name":"","fallback_item":"其他权益"},
            7
        ])");
        QCOMPARE(acctUnclassifiedNoticeText(list),
                 QStringLiteral("以下科目未归属法定报表行，已计入其他资产：191 押金 12.50、192 保证金 "
                                "12.5；已计入其他：291 3.00；"
                                "已计入其他权益：391；请到「会计科目」检查科目类别"));
        QCOMPARE(acctUnclassifiedNoticeText(Json::array()), QString());
        QCOMPARE(acctUnclassifiedNoticeText(Json::parse("[1, \"x\"]")), QString());
    }

    // The item is trimmed before it is matched, and a blank row without an item gets the general
    // note. A row whose blank value is the text "true" is not treated as blank and gets no note.
    void blankNotes_data() {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("note");
        QTest::newRow("loss offset") << QByteArray(R"({"blank":true,"item":" EQUITY_LOSS_OFFSET "})")
                                     << "本年应税所得为正数或零，按会个体01表编制说明 18「本项目空置不填」";
        QTest::newRow("taxable income") << QByteArray(R"({"blank":true,"item":"TAXABLE_INCOME"})")
                                        << "本年为经营亏损，按会个体03表编制说明 1「本项目空置不填」";
        QTest::newRow("payable tax")
            << QByteArray(R"({"blank":true,"item":"SUP_PAYABLE_TAX"})")
            << "本年应税所得为负数（亏损），按简易会计制度应税所得表编制说明 9「本项目空置不填」";
        QTest::newRow("no item") << QByteArray(R"({"blank":true})")
                                 << "按财会字〔1997〕19号 附录编制说明要求，本项目空置不填";
        QTest::newRow("not blank") << QByteArray(R"({"blank":"true","item":"TAXABLE_INCOME"})") << "";
    }
    void blankNotes() {
        QFETCH(QByteArray, row);
        QFETCH(QString, note);
        QCOMPARE(acctReportBlankNote(Json::parse(row)), note);
    }

    void voucherHints() {
        QCOMPARE(acctVoucherDirectionText(QStringLiteral("DEBIT"), false, QStringLiteral("101 现金")),
                 QStringLiteral("101 现金 是借方余额科目 → 本行金额填「借方」。"));
        QCOMPARE(
            acctVoucherDirectionText(QStringLiteral("CREDIT"), true, QStringLiteral("501 营业收入")),
            QStringLiteral(
                "501 营业收入 平时的余额在贷方，现在金额填在另一列：如果确实是冲减（红字冲销、销货退回），"
                "可以这样填；否则请改填到「贷方」。"));
        // Same arguments as the first check except for the case of the direction: lower case gives
        // no hint here, unlike acctOpeningRowHint, which accepts "credit".
        QCOMPARE(acctVoucherDirectionText(QStringLiteral("debit"), false, QStringLiteral("101 现金")),
                 QString());
    }
};

MOSS_TEST(TestAcctReportLine, unit)
#include "test_acct_report_line.moc"
