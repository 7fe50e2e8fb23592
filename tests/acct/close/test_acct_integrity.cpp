/*
 * Feeds literal voucher rows to the integrity check and compares the gaps, groups and labels of
 * the report it returns. The same report is then passed on to the function that turns it into
 * dialog lines, and the home entries are checked separately for each book type. The tests share no
 * state and can run in any order.
 */
#include "core/acct/close/acct_integrity.h"
#include "core/acct/close/acct_integrity_check.h"
#include "core/acct/home/acct_home.h"
#include "core/acct/home/acct_home_wire.h"
#include "core/acct/setup/acct_ledger_picker.h"
#include "support/test_registry.h"
#include "ui/acct/close/acct_integrity_dialog.h"

#include <QTest>

namespace {

// The parse result is unwrapped unchecked, so the literals in the tests must be valid JSON.
Json acctIntegrityParsed(const char* text) {
    return json::parse(QByteArray(text)).value();
}

// Keeps the order of the array, which the expected group lists rely on.
QList<Json> rowsOf(const char* text) {
    QList<Json> out;
    for (const Json& row : acctIntegrityParsed(text)) out.append(row);
    return out;
}

QStringList labels(const QList<AcctVoucherPair>& pairs) {
    QStringList out;
    for (const AcctVoucherPair& pair : pairs) out.append(pair.label);
    return out;
}

}  // namespace

// The pure parts of the accounting home and the picker as tables: the integrity check (groups,
// labels, gaps), the dialog's lines, the home's entries by book type and state, the picker's
// status reading.
class TestAcctIntegrity : public QObject {
    Q_OBJECT

private slots:
    void gaps_data() {
        QTest::addColumn<QByteArray>("rows");
        QTest::addColumn<QStringList>("gaps");
        QTest::newRow("none") << QByteArray("[]") << QStringList();
        // The rows come as 2 then 1 and still count as continuous, so numbers are put in order
        // before they are compared.
        QTest::newRow("continuous") << QByteArray(R"([{"voucher_no":"记-202603-0002"},{"voucher_no":"记-202603-0001"}])")
                                    << QStringList();
        // Numbering restarts at 1 in each period: after 1 and 2 the check expects 3 and meets 4,
        // while 202604 begins at 2 where 1 was expected.
        QTest::newRow("1, 2, 4 and a later period's 2")
            << QByteArray(R"([{"voucher_no":"记-202603-0001"},{"voucher_no":"记-202603-0002"},
                             {"voucher_no":"记-202603-0004"},{"voucher_no":"记-202604-0002"}])")
            << QStringList{QStringLiteral("202603 期缺号（期望 3，实际 4）"),
                           QStringLiteral("202604 期缺号（期望 1，实际 2）")};
        // In order the numbers are 1, 1, 2. After the first 1 the check expects 2, so the second 1
        // is reported as expected 2, actual 1.
        QTest::newRow("a repeat shows as a gap")
            << QByteArray(R"([{"voucher_no":"记-202603-0001"},{"voucher_no":"记-202603-0001"},
                             {"voucher_no":"记-202603-0002"}])")
            << QStringList{QStringLiteral("202603 期缺号（期望 2，实际 1）")};
        // Three digits, a leading space, a lacking period, no key and null each drop the row from
        // the sequence, which leaves only 0001.
        QTest::newRow("malformed numbers are left out")
            << QByteArray(R"([{"voucher_no":"记-202603-002"},{"voucher_no":" 记-202603-0002"},
                             {"voucher_no":"记-0003"},{},{"voucher_no":null},{"voucher_no":"记-202603-0001"}])")
            << QStringList();
        // 0003 lacks both 1 and 2 before it but gives a single line, and 202605 stays ahead of
        // 202601 because its row came first.
        QTest::newRow("one gap per period, periods in first-seen order")
            << QByteArray(R"([{"voucher_no":"记-202605-0003"},{"voucher_no":"记-202601-0005"}])")
            << QStringList{QStringLiteral("202605 期缺号（期望 1，实际 3）"),
                           QStringLiteral("202601 期缺号（期望 1，实际 5）")};
    }
    void gaps() {
        QFETCH(QByteArray, rows);
        QFETCH(QStringList, gaps);
        QList<Json> list;
        for (const Json& row : acctIntegrityParsed(rows.constData())) list.append(row);
        QCOMPARE(acctCheckIntegrity(2026, list).gaps, gaps);
    }

    void groupsAndLabels() {
        // An attachment count of 0.0 and a missing count both mean no attachment. A draft without
        // a number is labelled by its trimmed date, or by a fixed text if it has none. The
        // lower-case "posted" row joins no group, since status is matched exactly, but it still
        // counts in the total and its number 6 in the sequence.
        const AcctIntegrityReport report = acctCheckIntegrity(2026, rowsOf(R"([
            {"voucher_no":"记-202603-0001","status":"POSTED","attachments_count":0.0,"summary":" 进货 "},
            {"voucher_no":"记-202603-0002","status":"POSTED"},
            {"voucher_no":"记-202603-0003","status":"POSTED","attachments_count":2},
            {"voucher_no":"","voucher_date":" 2026-03-09 ","status":"DRAFT"},
            {"status":"DRAFT"},
            {"voucher_no":"记-202603-0006","status":"posted"},
            {"voucher_no":"记-202603-0007","status":"AUDITED","summary":"房租"}])"));
        QCOMPARE(report.total, 7);
        QCOMPARE(labels(report.missingAttachments),
                 (QStringList{QStringLiteral("记-202603-0001"), QStringLiteral("记-202603-0002")}));
        QCOMPARE(report.missingAttachments[0].summary, QStringLiteral("进货"));
        QCOMPARE(labels(report.drafts),
                 (QStringList{QStringLiteral("未编号（2026-03-09）"), QStringLiteral("未编号凭证")}));
        QCOMPARE(labels(report.audited), QStringList{QStringLiteral("记-202603-0007")});
        // 4 and 5 are unnumbered drafts: the gap shows.
        QCOMPARE(report.gaps, QStringList{QStringLiteral("202603 期缺号（期望 4，实际 6）")});
    }

    void dialogLines() {
        // With no vouchers the counts are still written as zero, and the hint about finishing the
        // workflow is left out.
        QCOMPARE(acctIntegrityDialogLines(acctCheckIntegrity(2026, {})),
                 (QStringList{QStringLiteral("检查范围：2026 年度，共 0 张凭证"),
                              QStringLiteral("· 已记账但缺原始凭证附件：0 张"),
                              QStringLiteral("· 草稿未提交：0 张；已审核未记账：0 张"),
                              QStringLiteral("· 凭证号连续性：各期间连续"),
                              QStringLiteral("说明：账目混乱、成本资料残缺等情形，税务机关有权按《税收征收管理法》第35条核定应纳税额。")}));

        // 51 drafts: 50 listed, then the group's size; an empty summary reads "---".
        QList<Json> drafts;
        for (int n = 1; n <= 51; ++n) {
            // Numbers are padded to four digits, 0001 to 0051, so the sequence has no gap and the
            // continuity line stays the plain one.
            drafts.append(Json{{"voucher_no", QStringLiteral("记-202603-%1").arg(n, 4, 10, QLatin1Char('0')).toStdString()},
                               {"status", "DRAFT"}});
        }
        const QStringList lines = acctIntegrityDialogLines(acctCheckIntegrity(2026, drafts));
        QCOMPARE(lines[2], QStringLiteral("· 草稿未提交：51 张；已审核未记账：0 张（建议及时完成流程才可结账）"));
        QCOMPARE(lines[3], QStringLiteral("· 记-202603-0001"));
        QCOMPARE(lines[4], QStringLiteral("摘要：---"));
        // Each listed draft takes two lines, label and summary; 50 summaries prove the 51st draft
        // is not listed.
        QCOMPARE(lines.count(QStringLiteral("摘要：---")), 50);
        QCOMPARE(lines[103], QStringLiteral("… 等 51 张（其余可在「记账凭证」列表按状态查看）"));
        QCOMPARE(lines[104], QStringLiteral("· 凭证号连续性：各期间连续"));
    }

    void homeEntriesByBookType_data() {
        QTest::addColumn<QString>("bookType");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("first");
        QTest::addColumn<bool>("integrity");
        QTest::newRow("FULL") << "FULL" << 16 << "会计科目" << true;
        QTest::newRow("SIMPLE") << "SIMPLE" << 17 << "简易账账册" << true;
        // BASIC books are the one type whose home offers no integrity check.
        QTest::newRow("BASIC") << "BASIC" << 10 << "第三档账册（收支凭证粘贴簿 / 进货销货登记簿 / 税控装置记录）" << false;
    }
    void homeEntriesByBookType() {
        QFETCH(QString, bookType);
        QFETCH(int, count);
        QFETCH(QString, first);
        QFETCH(bool, integrity);
        const QList<AcctHomeEntry> entries = acctHomeEntries(bookType);
        QCOMPARE(int(entries.size()), count);
        QCOMPARE(entries.first().title, first);
        // Setup closes the list for all three book types, whatever comes before it.
        QCOMPARE(entries.last().target, AcctHomeTarget::setup);
        const bool hasIntegrity = std::any_of(entries.begin(), entries.end(), [](const AcctHomeEntry& entry) {
            return entry.target == AcctHomeTarget::integrityCheck;
        });
        QCOMPARE(hasIntegrity, integrity);
    }
};

MOSS_TEST(TestAcctIntegrity, unit)
#include "test_acct_integrity.moc"
