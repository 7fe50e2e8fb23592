/*
 * Checks the functions that turn a raw audit-log row into readable Chinese text and that filter
 * loaded rows, without a window or a service. A row's detail string is split into key and value
 * fields, and these feed both the detail lines and the name of the object concerned. Titles and
 * groups are derived from the action code, and the filter searches these readable texts too. Most
 * cases are table rows, so a new rule is pinned down by adding one row.
 */
#include "core/acct/archives/acct_audit_filter.h"
#include "core/acct/archives/acct_audit_filter_wire.h"
#include "core/acct/archives/acct_audit_view.h"
#include "core/acct/archives/acct_audit_view_wire.h"
#include "support/test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

Json acctAuditViewRow(const char* text) {
    return Json::parse(text);
}

}  // namespace

// One audit-log row as a user reads it, and the client-side filter over loaded rows.
class TestAcctAuditView : public QObject {
    Q_OBJECT

private slots:
    void voucherPostRow() {
        const AcctAuditView view =
            acctBuildAuditView(acctAuditViewRow(R"({"action":"VOUCHER_POST","target_type":"voucher",
            "target_id":"7","detail":"voucher_no=记-12;entries=2","created_at":"2024-05-01 08:30:15",
            "actor_phone_masked":"13800138000"})"));
        QCOMPARE(view.title, u"凭证已记账"_s);
        // The number comes from voucher_no in the detail. The target_id of 7 is an internal id and
        // does not appear.
        QCOMPARE(view.objectText, u"记账凭证 记-12"_s);
        QCOMPARE(view.detailLines, QStringList({u"凭证号：记-12"_s, u"分录条数：2 条"_s}));
        QCOMPARE(view.detailText(), u"凭证号：记-12；分录条数：2 条"_s);
        QCOMPARE(view.group, u"voucher"_s);
        // The seconds are cut off, not rounded: 08:30:15 is shown as 08:30.
        QCOMPARE(view.timeText, u"2024-05-01 08:30"_s);
        // The row carries the full number although its field is called masked, so the view masks
        // it again before it is shown.
        QCOMPARE(view.actorText, u"138****8000"_s);
        QVERIFY(view.hasActor());
        // A row with nothing but an action must still build a view; fields that are absent count
        // as empty.
        QVERIFY(!acctBuildAuditView(acctAuditViewRow(R"({"action":"X"})")).hasActor());
    }

    void titlesAndGroups_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("group");
        // Title and group are found independently. This code has no title of its own and gets the
        // general one, while its VOUCHER_ prefix still puts it into the voucher group.
        QTest::newRow("untitled voucher code") << u"VOUCHER_ARCHIVE"_s << u"其他合规操作"_s << u"voucher"_s;
        QTest::newRow("subject") << u"SUBJECT_DELETE"_s << u"删除会计科目"_s << u"setting"_s;
        QTest::newRow("category map prefix") << u"CATEGORY_MAP_X"_s << u"其他合规操作"_s << u"setting"_s;
        QTest::newRow("asset") << u"FIXED_ASSET_DISPOSE"_s << u"处置固定资产"_s << u"asset"_s;
        QTest::newRow("period") << u"YEAR_END_CARRY_FORWARD"_s << u"年末损益结转"_s << u"period"_s;
        QTest::newRow("profile") << u"BOOK_TYPE_CHANGED"_s << u"变更建账类型"_s << u"setting"_s;
        QTest::newRow("bank") << u"BANK_RECONCILIATION_SAVE"_s << u"保存银行余额调节表"_s << u"bank"_s;
        QTest::newRow("tax") << u"DOCUMENT_VOID"_s << u"台账记录标记为已废弃"_s << u"tax"_s;
        QTest::newRow("report") << u"EXPORT_DOWNLOAD"_s << u"下载导出文件"_s << u"report"_s;
        QTest::newRow("archive") << u"ARCHIVE_HANDOVER"_s << u"登记会计档案移交"_s << u"archive"_s;
        QTest::newRow("backup") << u"BACKUP_RESTORE"_s << u"恢复账套备份"_s << u"backup"_s;
        QTest::newRow("book") << u"SIMPLE_BOOK_UPDATE"_s << u"账册自动同步"_s << u"book"_s;
        // Every action the service writes has a title of its own.
        QTest::newRow("new hand row") << u"SIMPLE_BOOK_CREATE"_s << u"账册手工登记"_s << u"book"_s;
        QTest::newRow("register attachment")
            << u"DOCUMENT_ATTACHMENT_BIND"_s << u"台账记录挂接附件"_s << u"tax"_s;
        QTest::newRow("close reports recomputed")
            << u"REPORT_SNAPSHOT_RECOMPUTE"_s << u"重算结账报表"_s << u"report"_s;
        QTest::newRow("reminder") << u"REMINDER_DONE"_s << u"完成合规提醒事项"_s << u"reminder"_s;
        // Codes are compared by exact case, so the lower-case form of a known action gets neither
        // its title nor its group.
        QTest::newRow("case-sensitive") << u"voucher_post"_s << u"其他合规操作"_s << u"other"_s;
    }
    void titlesAndGroups() {
        QFETCH(QString, action);
        QFETCH(QString, title);
        QFETCH(QString, group);
        QCOMPARE(acctAuditActionTitle(action), title);
        QCOMPARE(acctAuditGroupOf(action), group);
    }

    void detailLines_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QStringList>("lines");
        // Both sides of the arrow are formatted on their own, with two decimals and the unit:
        // 120.5 becomes 120.50 元.
        QTest::newRow("amount change")
            << u"X"_s << u"amount=100->120.5"_s << QStringList{u"金额：100.00 元 → 120.50 元"_s};
        // A change with one empty side names the empty side, whereas the next case, with both
        // sides empty, shrinks to a single dash.
        QTest::newRow("amount from nothing")
            << u"X"_s << u"amount=->50"_s << QStringList{u"金额：（空） → 50.00 元"_s};
        QTest::newRow("empty change") << u"X"_s << u"name=->"_s << QStringList{u"名称：—"_s};
        QTest::newRow("residual rates")
            << u"X"_s << u"residual_rate=0.05->0.1"_s << QStringList{u"预计残值率：5% → 10%"_s};
        // Whole percentages have no decimals, others have two. 0.07 * 100 is slightly more than 7
        // in binary floating point, so the value has to be tested for wholeness with some
        // tolerance or it would read 7.00%.
        QTest::newRow("residual rate with decimals")
            << u"X"_s << u"residual_rate=0.055->0.07"_s << QStringList{u"预计残值率：5.50% → 7%"_s};
        QTest::newRow("useful life") << u"X"_s << u"useful_life=5->8"_s
                                     << QStringList{u"折旧年限：5 年 → 8 年"_s};
        QTest::newRow("direction change")
            << u"X"_s << u"direction=EXPENSE->INCOME"_s << QStringList{u"收支方向：支出 → 收入"_s};
        // Exactly one arrow marks a change. With two it is unclear where the old value ends, so
        // the text stays as written.
        QTest::newRow("two arrows stay as text")
            << u"X"_s << u"summary=a->b->c"_s << QStringList{u"摘要：a->b->c"_s};
        // For this action a detail without any field is one free text, the reason, and its
        // full-width semicolon is part of that text.
        QTest::newRow("destroy free texts")
            << u"ARCHIVE_DESTROY_REQUEST"_s << u"过期；已鉴定"_s << QStringList{u"销毁原因：过期；已鉴定"_s};
        // As soon as one piece has the form key=value the detail is split, at the full-width
        // semicolon as well as the plain one, and the free pieces become lines without a label.
        QTest::newRow("destroy with a field") << u"ARCHIVE_DESTROY_REQUEST"_s << u"过期；已鉴定;x=1"_s
                                              << QStringList{u"过期"_s, u"已鉴定"_s, u"其他信息：1"_s};
        QTest::newRow("audit opinion")
            << u"VOUCHER_AUDIT_REJECT"_s << u"摘要不清"_s << QStringList{u"审核意见：摘要不清"_s};
        // The opinion stays one line, but its plain semicolon is shown as a full-width one.
        QTest::newRow("audit pass") << u"VOUCHER_AUDIT_PASS"_s << u"好;可以"_s
                                    << QStringList{u"审核意见：好；可以"_s};
        QTest::newRow("reminder") << u"REMINDER_DONE"_s << u"申报个税"_s
                                  << QStringList{u"提醒事项：申报个税"_s};
        QTest::newRow("other action keeps texts apart")
            << u"VOUCHER_POST"_s << u"a; b"_s << QStringList{u"a"_s, u"b"_s};
        QTest::newRow("Chinese key") << u"X"_s << u"备注=见附件"_s << QStringList{u"备注：见附件"_s};
        // A key written in Chinese serves as its own label, as in the case above. An unknown Latin
        // key is a code the user cannot read, so a general label replaces it and the value is
        // kept.
        QTest::newRow("Latin key") << u"X"_s << u"foo=bar"_s << QStringList{u"其他信息：bar"_s};
        // The value 3 replaces the earlier 1, but the line keeps the place where the key first
        // appeared, ahead of the amount.
        QTest::newRow("later key replaces in place")
            << u"X"_s << u"rows=1;amount=2;rows=3"_s << QStringList{u"录入行数：3 条"_s, u"金额：2.00 元"_s};
        // Pieces whose key is blank or missing are dropped whole, so neither 1 nor 2 shows up as a
        // line.
        QTest::newRow("blank key and leading equals dropped")
            << u"X"_s << u" =1;=2;rows=4"_s << QStringList{u"录入行数：4 条"_s};
        // Sizes step at 1024: 2048 / 1024 gives 2.0 KB, and 1023 stays in bytes. size_x gets the
        // general label, because keys must match in full and not by their beginning.
        QTest::newRow("sizes") << u"X"_s << u"size=2048;zip=1023;size_x=1"_s
                               << QStringList{u"文件大小：2.0 KB"_s, u"整包大小：1023 字节"_s,
                                              u"其他信息：1"_s};
        QTest::newRow("megabytes") << u"X"_s << u"zip=1048576"_s << QStringList{u"整包大小：1.0 MB"_s};
        QTest::newRow("kinds") << u"X"_s << u"kind=archive;book_type=basic"_s
                               << QStringList{u"类型：会计档案归档包"_s, u"建账类型：第三档账册"_s};
        // Blanks around a value are removed before it is looked up.
        QTest::newRow("archive kind")
            << u"X"_s << u"kind= report_year "_s << QStringList{u"类型：年度财务报表"_s};
        // The unit is added to numbers only; x is no number and is shown as it is.
        QTest::newRow("counts") << u"X"_s << u"items=3;archives=x;attachments=2"_s
                                << QStringList{u"文件件数：3 件"_s, u"移交档案份数：x"_s,
                                               u"随包原始凭证附件：2 份"_s};
        QTest::newRow("voucher flag") << u"X"_s << u"voucher=0"_s << QStringList{u"凭证：未生成"_s};
        // The new record's id is not shown, just the fact that there is one. A plain field with an
        // empty value gives no line, unlike an empty side in a change.
        QTest::newRow("new id shown, empty hidden")
            << u"X"_s << u"new_id=12;summary="_s << QStringList{u"更正后的记录：已登记"_s};
        QTest::newRow("period and format")
            << u"X"_s << u"period=2024-5;format=HTML"_s
            << QStringList{u"所属期：2024 年 5 月"_s, u"文件格式：可打印网页"_s};
        QTest::newRow("sources and flags")
            << u"X"_s << u"source=AI;enabled=是;applied=0"_s
            << QStringList{u"判定来源：智能判定"_s, u"合规记账：已启用"_s, u"是否已保存：仅建议未保存"_s};
        QTest::newRow("disposal type") << u"X"_s << u"type=scrap"_s << QStringList{u"处置方式：报废"_s};
        // Separators and blanks alone give an empty list, not a list of empty lines.
        QTest::newRow("nothing") << u"X"_s << u" ; ；"_s << QStringList{};
        // Every key the service writes reads as words, never as its raw code.
        QTest::newRow("month close") << u"PERIOD_CLOSE"_s << u"year=2026;month=1"_s
                                     << QStringList{u"年度：2026"_s, u"月份：1 月"_s};
        // The reminder's title says what was done, so the code beside it is left out.
        QTest::newRow("reminder done") << u"REMINDER_DONE"_s << u"code=SETUP_BOOKS;title=完成建账设置"_s
                                       << QStringList{u"提醒事项：完成建账设置"_s};
        QTest::newRow("disposal") << u"FIXED_ASSET_DISPOSE"_s
                                  << u"name=旧电脑;dispose_type=SCRAP;dispose_date=2026-03-15;income=0.00"_s
                                  << QStringList{u"名称：旧电脑"_s, u"处置方式：报废"_s,
                                                 u"处置日期：2026-03-15"_s, u"清理收入：0.00 元"_s};
        QTest::newRow("new asset")
            << u"FIXED_ASSET_CREATE"_s
            << u"original_value=6000.00;start_date=2026-01-05;useful_life=3;residual_rate=0.05"_s
            << QStringList{u"原值：6000.00 元"_s, u"启用日期：2026-01-05"_s, u"折旧年限：3 年"_s,
                           u"预计残值率：5%"_s};
        QTest::newRow("voucher states") << u"VOUCHER_SUBMIT"_s << u"voucher_no=记-1;status_from=DRAFT"_s
                                        << QStringList{u"凭证号：记-1"_s, u"原状态：草稿"_s};
        // The same action treats a detail without fields as one opinion, as tested further up.
        // Here the fields are read one by one and opinion has its own label.
        QTest::newRow("auto audit") << u"VOUCHER_AUDIT_PASS"_s << u"status_from=AUDITED;opinion=自动审核"_s
                                    << QStringList{u"原状态：已审核"_s, u"审核意见：自动审核"_s};
        QTest::newRow("voucher saved")
            << u"VOUCHER_CREATE"_s << u"entries=2;subjects=1001,504;voucher_date=2026-03-01"_s
            << QStringList{u"分录条数：2 条"_s, u"涉及科目：1001、504"_s, u"凭证日期：2026-03-01"_s};
        QTest::newRow("reversal") << u"VOUCHER_REVERSE"_s << u"reason=金额错误;reversal_no=记-9"_s
                                  << QStringList{u"红冲原因：金额错误"_s, u"红字凭证号：记-9"_s};
        QTest::newRow("tax adjustment") << u"TAX_ADJUST_SAVE"_s << u"year=2026;taxable_income=1200.5"_s
                                        << QStringList{u"年度：2026"_s, u"应纳税所得额：1200.50 元"_s};
        // A value with several codes is split at the commas, each code is translated and the names
        // are joined with "、".
        QTest::newRow("report export") << u"REPORT_EXPORT"_s << u"report_types=BALANCE_SHEET,TAXABLE_INCOME"_s
                                       << QStringList{u"报表：资产负债表、应税所得表"_s};
        QTest::newRow("register voided")
            << u"DOCUMENT_VOID"_s << u"kind=invoice;no=1;reason=重开"_s
            << QStringList{u"类型：发票台账"_s, u"票号：1"_s, u"废弃原因：重开"_s};
        QTest::newRow("book map") << u"CATEGORY_MAP_SAVE"_s << u"rows=3;kind=book"_s
                                  << QStringList{u"录入行数：3 条"_s, u"类型：类别账册映射"_s};
        // The label of enabled depends on the action: here it is the state of a subject, while the
        // case with sources and flags above reads the same key as the bookkeeping switch. The
        // words true and false are translated on both sides of the arrow.
        QTest::newRow("subject disabled") << u"SUBJECT_DISABLE"_s << u"enabled=true->false"_s
                                          << QStringList{u"科目状态：已启用 → 未启用"_s};
        // The service records that the description changed, not the text itself, so the word
        // changed is translated.
        QTest::newRow("subject described")
            << u"SUBJECT_EDIT"_s << u"description=changed"_s << QStringList{u"科目说明：已修改"_s};
        QTest::newRow("restore") << u"BACKUP_RESTORE"_s << u"file=a.zip;snapshot=b.zip"_s
                                 << QStringList{u"文件：a.zip"_s, u"恢复前自动备份：b.zip"_s};
        QTest::newRow("archive package") << u"ARCHIVE_EXPORT"_s << u"attachments=3;missing_attachments=1"_s
                                         << QStringList{u"随包原始凭证附件：3 份"_s, u"缺失附件：1 份"_s};
        QTest::newRow("handover") << u"ARCHIVE_HANDOVER"_s << u"receipt_no=YJ-1;count=2"_s
                                  << QStringList{u"移交清册编号：YJ-1"_s, u"移交档案份数：2 份"_s};
        QTest::newRow("carry forward") << u"YEAR_END_CARRY_FORWARD"_s << u"voucher_no=记-3;lines=4"_s
                                       << QStringList{u"凭证号：记-3"_s, u"分录条数：4 条"_s};
    }
    void detailLines() {
        QFETCH(QString, action);
        QFETCH(QString, detail);
        QFETCH(QStringList, lines);
        QCOMPARE(acctAuditDetailLines(action, detail), lines);
    }

    void objectTexts_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("text");
        // A new voucher without a voucher_no is called a draft; with the same empty detail a
        // deletion just says voucher.
        QTest::newRow("draft") << u"VOUCHER_CREATE"_s << u"voucher"_s << u"3"_s << u""_s << u"记账凭证草稿"_s;
        QTest::newRow("voucher") << u"VOUCHER_DELETE"_s << u"voucher"_s << u"3"_s << u""_s << u"记账凭证"_s;
        QTest::newRow("period") << u"PERIOD_CLOSE"_s << u"period"_s << u"2024-05"_s << u""_s
                                << u"会计期间 2024 年 5 月"_s;
        // A file name that begins with acct_ is one made by the system and says little to a user,
        // so the text is built from the year in the id. The next case has a name of its own, which
        // is used without its extension.
        QTest::newRow("report by acct_ file and year")
            << u"REPORT_EXPORT"_s << u"export"_s << u"2024"_s << u"file=acct_report_2024.pdf"_s
            << u"2024 年度报表"_s;
        QTest::newRow("report by own name")
            << u"REPORT_EXPORT"_s << u"export"_s << u"2024"_s << u"file=年度报表.pdf"_s << u"年度报表"_s;
        QTest::newRow("name when no file")
            << u"EXPORT_DOWNLOAD"_s << u"export"_s << u""_s << u"name=明细.XLSX"_s << u"明细"_s;
        QTest::newRow("archive by period") << u"ARCHIVE_EXPORT"_s << u"export"_s << u"2024-05"_s << u""_s
                                           << u"2024 年 5 月的会计档案归档包"_s;
        // The acct_ prefix is recognised in capitals too, so this file name is passed over and the
        // year in the id is used.
        QTest::newRow("archive by year") << u"ARCHIVE_EXPORT"_s << u"export"_s << u"2024"_s
                                         << u"file=ACCT_x.zip"_s << u"2024 年度的会计档案归档包"_s;
        QTest::newRow("report by period")
            << u"REPORT_EXPORT"_s << u"export"_s << u"2024-5"_s << u""_s << u"2024 年 5 月的报表"_s;
        QTest::newRow("archive without id")
            << u"ARCHIVE_EXPORT"_s << u"export"_s << u"x"_s << u""_s << u"会计档案归档包"_s;
        // Nothing is left of ".pdf" once the extension is removed, and there is no id either, so
        // the general word for an export file remains.
        QTest::newRow("export without id")
            << u"EXPORT_DOWNLOAD"_s << u"export"_s << u""_s << u"file=.pdf"_s << u"导出文件"_s;
        QTest::newRow("opening") << u"OPENING_SAVE"_s << u"opening"_s << u"2024"_s << u""_s
                                 << u"2024 年度期初余额"_s;
        // A rename is shown under the old name, the part before the arrow, with the blanks around
        // it removed.
        QTest::newRow("asset renamed") << u"FIXED_ASSET_UPDATE"_s << u"fixed_asset"_s << u"1"_s
                                       << u"name=货车 -> 小货车"_s << u"固定资产「货车」"_s;
        QTest::newRow("asset unnamed")
            << u"FIXED_ASSET_UPDATE"_s << u"fixed_asset"_s << u"1"_s << u""_s << u"固定资产卡片"_s;
        QTest::newRow("subject") << u"SUBJECT_EDIT"_s << u"subject"_s << u"1001"_s << u"name=现金"_s
                                 << u"会计科目 1001 现金"_s;
        QTest::newRow("subject unnamed")
            << u"SUBJECT_EDIT"_s << u"subject"_s << u"1001"_s << u""_s << u"会计科目 1001"_s;
        QTest::newRow("tax payment") << u"TAX_PAYMENT_CREATE"_s << u"tax_payment"_s << u"1"_s
                                     << u"tax_type=个税;period=2024-03"_s << u"个税完税凭证 2024 年 3 月"_s;
        QTest::newRow("tax payment bare")
            << u"TAX_PAYMENT_CREATE"_s << u"tax_payment"_s << u"1"_s << u""_s << u"完税凭证记录"_s;
        QTest::newRow("simple book") << u"SIMPLE_BOOK_CORRECT"_s << u"simple_book"_s << u"4"_s
                                     << u"book=经营收入账"_s << u"账册「经营收入账」"_s;
        QTest::newRow("tax device") << u"X"_s << u"simple_ledger"_s << u"4"_s << u""_s << u"税控装置记录"_s;
        QTest::newRow("handover") << u"ARCHIVE_HANDOVER"_s << u"handover"_s << u"HJ-1"_s << u""_s
                                  << u"会计档案移交清册 HJ-1"_s;
        QTest::newRow("category map")
            << u"CATEGORY_MAP_SAVE"_s << u"category_map"_s << u""_s << u""_s << u"类别科目映射"_s;
        // An unknown target type gives an empty text, and no guess from the action or the id.
        QTest::newRow("unknown type") << u"X"_s << u"whatever"_s << u"1"_s << u""_s << u""_s;
    }
    void objectTexts() {
        QFETCH(QString, action);
        QFETCH(QString, type);
        QFETCH(QString, id);
        QFETCH(QString, detail);
        QFETCH(QString, text);
        // The object text works on parsed fields, so the detail goes through
        // acctAuditDetailFields() first, and these rows test that parsing along with it.
        QCOMPARE(acctAuditObjectText(action, acctAuditDetailFields(detail), id, type), text);
    }

    void smallFormatters() {
        QCOMPARE(acctFormatPeriodText(u" 2024-5 "_s), u"2024 年 5 月"_s);
        // A full date is no period, so it comes back unchanged.
        QCOMPARE(acctFormatPeriodText(u"2024-05-01"_s), u"2024-05-01"_s);
        // The time is shown as written. The offset is dropped without converting, so the result is
        // the same in any time zone the test runs in.
        QCOMPARE(acctFormatAuditTime(u"2024-05-01T08:30:15+08:00"_s), u"2024-05-01 08:30"_s);
        QCOMPARE(acctFormatAuditTime(u"昨天"_s), u"昨天"_s);
        QCOMPARE(acctMaskAuditActor(u"13800138000"_s), u"138****8000"_s);
        // Separators are removed before masking, which makes this the same 11 digits as above. A
        // number that is already masked or too short, as in the next two checks, is left alone.
        QCOMPARE(acctMaskAuditActor(u"138-0013-8000"_s), u"138****8000"_s);
        QCOMPARE(acctMaskAuditActor(u"138****8000"_s), u"138****8000"_s);
        QCOMPARE(acctMaskAuditActor(u"12345"_s), u"12345"_s);
        QCOMPARE(acctMaskAuditActor(u"  "_s), QString());
        QCOMPARE(acctFormatFileSize(1023), u"1023 字节"_s);
        QCOMPARE(acctFormatFileSize(2048), u"2.0 KB"_s);
        QCOMPARE(acctFormatFileSize(1048576), u"1.0 MB"_s);
        // 1.005 is stored as a binary value slightly below it, and plain two-decimal formatting
        // would give 1.00. The expected 1.01 needs rounding that makes up for this.
        QCOMPARE(acctFormatAmountText(1.005), u"1.01 元"_s);
        // A blank source counts as not given and gets a dash; a filled but unknown one gets a
        // general word.
        QCOMPARE(acctAuditSourceText(u" "_s), u"—"_s);
        QCOMPARE(acctAuditSourceText(u"robot"_s), u"其他来源"_s);
    }

    void subjectFilterMatchesWholeCodes() {
        const Json rows = Json::parse(R"([
            {"action":"SUBJECT_EDIT","target_type":"subject","target_id":"1011","detail":"name=现金"},
            {"action":"VOUCHER_POST","target_type":"voucher","detail":"说明：调整科目101。"},
            {"action":"VOUCHER_POST","target_type":"voucher","detail":"subjects=101.01,504"},
            {"action":"SUBJECT_PAIRING_SAVE","target_type":"subject_pairing","target_id":"9","detail":"code=101"}
        ])");
        AcctAuditFilter filter;
        filter.subjectCode = u" 101 "_s;
        const Json kept = acctAuditFilterLogs(rows, filter);
        // 101 must stand alone as a code. 1011 and 101.01 are other subjects, so rows 0 and 2 are
        // out, while row 1 has 101 in running text and row 3 has it as a field.
        QCOMPARE(kept.size(), size_t(2));
        QCOMPARE(kept[0], rows[1]);
        QCOMPARE(kept[1], rows[3]);
        // Sorted as text, so "101.01" precedes "1011" because the dot sorts before the digit 1.
        // The 101 found in free text or in a pairing row can be searched for but is not offered as
        // a choice.
        QCOMPARE(acctAuditSubjectOptions(rows), QStringList({u"101.01"_s, u"1011"_s, u"504"_s}));
    }

    // The choices come from subject rows and the "subjects" voucher rows carry, never from a
    // reminder's code.
    void subjectOptionsOfVouchersAndNotReminders() {
        const Json rows = Json::parse(R"([
            {"action":"VOUCHER_POST","target_type":"voucher","target_id":"7","detail":"voucher_no=记-1;entries=2;subjects=1001,504"},
            {"action":"VOUCHER_CREATE","target_type":"voucher","target_id":"8","detail":"subjects=102,504"},
            {"action":"REMINDER_DONE","target_type":"reminder","target_id":"SETUP_BOOKS","detail":"code=SETUP_BOOKS;title=建账"},
            {"action":"SUBJECT_CREATE","target_type":"subject","target_id":"50101","detail":"code=50101;name=房租"}
        ])");
        // 504 appears in two rows but is offered once. The order is that of text and not of
        // numbers, which puts 1001 before 102.
        QCOMPARE(acctAuditSubjectOptions(rows), QStringList({u"1001"_s, u"102"_s, u"50101"_s, u"504"_s}));
        AcctAuditFilter filter;
        filter.subjectCode = u"504"_s;
        QCOMPARE(acctAuditFilterLogs(rows, filter).size(), size_t(2));
    }

    void keywordAndAction() {
        const Json rows = Json::parse(R"([
            {"action":"VOUCHER_POST","target_type":"voucher","detail":"voucher_no=记-1"},
            {"action":"PERIOD_CLOSE","target_type":"period","target_id":"2024-05"},
            {"action":"VOUCHER_DELETE","target_type":"voucher","detail":"voucher_no=记-2;reason=Duplicate"}
        ])");
        AcctAuditFilter byTitle;
        // These characters occur in none of the rows; they are part of the title 月末结账 that
        // PERIOD_CLOSE is shown under. The keyword therefore searches the readable text too.
        byTitle.keyword = u"月末"_s;
        QCOMPARE(acctAuditFilterLogs(rows, byTitle), Json::array({rows[1]}));
        AcctAuditFilter byValue;
        // Blanks around the keyword are removed and case is ignored, so it finds the value
        // Duplicate.
        byValue.keyword = u"  DUPLICATE "_s;
        QCOMPARE(acctAuditFilterLogs(rows, byValue), Json::array({rows[2]}));
        AcctAuditFilter byAction;
        byAction.action = u"VOUCHER_POST"_s;
        QCOMPARE(acctAuditFilterLogs(rows, byAction), Json::array({rows[0]}));
        // A keyword of blanks counts as no filter, whereas a single date bound is enough to make
        // one.
        QVERIFY(AcctAuditFilter{.keyword = u" "_s}.isEmpty());
        QVERIFY(!AcctAuditFilter{.endDate = QDate(2024, 1, 1)}.isEmpty());
        // An empty filter hands back the rows unchanged and in their order.
        QCOMPARE(acctAuditFilterLogs(rows, {}), rows);
        // Sorted by title: 凭证已记账 < 删除凭证草稿 < 月末结账 in code units.
        QCOMPARE(acctAuditActionOptions(rows),
                 QStringList({u"VOUCHER_POST"_s, u"VOUCHER_DELETE"_s, u"PERIOD_CLOSE"_s}));
    }

    void dateBounds_data() {
        QTest::addColumn<QString>("createdAt");
        QTest::addColumn<bool>("kept");
        QTest::newRow("start day at midnight") << u"2024-05-01 00:00:00"_s << true;
        QTest::newRow("before the start") << u"2024-04-30 23:59:59"_s << false;
        // Both bounds are whole days and belong to the range, so the last day counts up to its
        // end. A time without seconds is readable as well.
        QTest::newRow("end day late") << u"2024-05-31 23:59"_s << true;
        QTest::newRow("after the end day") << u"2024-06-01 00:00:00"_s << false;
        QTest::newRow("T form") << u"2024-05-10T12:00:00"_s << true;
        // Once a date bound is set, a row whose time cannot be read or is absent is left out,
        // because it cannot be placed inside the range.
        QTest::newRow("unreadable time") << u"五月"_s << false;
        QTest::newRow("no time") << u""_s << false;
    }
    void dateBounds() {
        QFETCH(QString, createdAt);
        QFETCH(bool, kept);
        Json rows = Json::array({Json{{"action", "X"}, {"created_at", createdAt.toStdString()}}});
        // One fixed range, 1 to 31 May 2024, serves for the whole table. The single row carries
        // nothing but an action and its time, so the dates alone decide.
        const AcctAuditFilter filter{.startDate = QDate(2024, 5, 1), .endDate = QDate(2024, 5, 31)};
        QCOMPARE(acctAuditFilterLogs(rows, filter).size(), size_t(kept ? 1 : 0));
    }

    void logTimes() {
        const auto at = [](const char* text) { return acctAuditLogTime(Json{{"created_at", text}}); };
        // A time without an offset is taken as local time, so the expected value is built as local
        // time too.
        QCOMPARE(at("2024-05-01 08:30:15"), std::optional(QDateTime(QDate(2024, 5, 1), QTime(8, 30, 15))));
        const std::optional<QDateTime> zoned = at("2024-05-01T08:30:15+08:00");
        QVERIFY(zoned);
        // Compared in UTC so that the machine's own zone plays no part: 08:30:15 at +08:00 is
        // 00:30:15 UTC.
        QCOMPARE(zoned->toUTC(), QDateTime(QDate(2024, 5, 1), QTime(0, 30, 15), Qt::UTC));
        // A month of 13 gives no time at all and is not rolled over into the next year. Blank text
        // likewise gives none.
        QVERIFY(!at("2024-13-01 00:00:00"));
        QVERIFY(!at(" "));
    }
};

// Registered with MOSS_TEST under unit, not with the GUI macro, as these tests open no window.
MOSS_TEST(TestAcctAuditView, unit)
#include "test_acct_audit_view.moc"
