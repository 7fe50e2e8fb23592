/*
 * Drives the year-end page with real clicks while a scripted service answers its requests and a
 * fake clock supplies the date. Each test scripts the replies it needs, opens the page, then
 * compares the visible texts and the requests that were sent. A reply must be registered before
 * the action that triggers the read, and registering the same route again replaces the earlier
 * reply. Since replies arrive later, checks after a click poll with the QTRY macros before the
 * plain comparisons follow.
 */
#include "support/choice_clicks.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/acct/close/acct_year_end_page.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/dialogs.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kAcctYearEndPageRecords = u"/mosstally/api/acct/archive/records"_s;
const QString kDestroy = u"/mosstally/api/acct/archive/destroy"_s;
const QString kCarry = u"/mosstally/api/acct/year-end/carry-forward"_s;
const QString kAcctYearEndPagePeriods = u"/mosstally/api/acct/period"_s;

// Wraps a JSON array as the list of a successful reply. The text must be valid JSON; it serves for
// the period list as well as for archive records, since both have the same outer shape.
FakeReply acctYearEndPageRecords(const char* list) {
    return FakeReply::envelope(1000, {{"list", Json::parse(list)}});
}

// Today is 2026-12-14: a record kept until 2026-12-13 may be destroyed, one until today may not.
const char* kAcctYearEndPageLedger = R"([
    {"id":1,"title":"2024 年度会计账簿","kind":"BOOK","keep_until":"9999-12-31","created_at":"2025-01-05 10:00:00","status":"KEPT"},
    {"id":2,"scope":"2016 年度涉税资料","kind":"TAX","keep_until":"2026-12-13","status":"KEPT","attachment_count":0,"missing_attachments":2},
    {"id":3,"title":"2016 年 03 月财务报表","kind":"REPORT_MONTH","keep_until":"2026-12-14","status":"DESTROY_REQUESTED"},
    {"id":4,"title":"无期限","kind":"BANK"},
    {"id":5,"title":"移交清册","kind":"HANDOVER","keep_until":"2056-12-31","status":"KEPT","attachment_count":3}
])";

}  // namespace

// The year-end screen against a scripted service: its parts and tabs, the year it works on, the
// retention groups with their cards, the destruction dialog's checks and the carry forward.
class TestAcctYearEndPage : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    // Set by open() and cleared in cleanup() before the bed goes away, so no test can reach the
    // page of an earlier one. It is not deleted here.
    AcctYearEndPage* page_ = nullptr;
    // Outlives each page, because it belongs to the test object and is installed as the global
    // clock for the length of one test.
    FakeClock clock_;
    // The clock that was installed before, kept so that cleanup() can put it back for the other
    // tests in the process.
    Clock* realClock_ = nullptr;

    FakeService& service() { return bed_->service(); }
    // Opening the page starts its first reads, so replies and clock must be set beforehand.
    // Passing nullopt as the year leaves the choice to the page. The result is false if the bed
    // cannot open the page or if loading takes longer than five seconds.
    bool open(bool carry, std::optional<int> year = 2026) {
        page_ = new AcctYearEndPage(u"13800138000"_s, 42, carry, year);
        if (!bed_->open(page_)) return false;
        return QTest::qWaitFor([this] { return !page_->yearEnd().isLoading(); }, 5000);
    }
    // The texts of the labels on the page now (a part that was rebuilt has left it).
    QStringList shown() {
        QStringList out;
        for (QLabel* label : page_->findChildren<QLabel*>())
            if (!label->text().isEmpty()) out << label->text();
        return out;
    }
    // A label that does not exist gives an empty string, which lets QTRY_COMPARE keep polling
    // while a part of the page is being rebuilt.
    QString labelText(const QString& name) {
        QLabel* label = bed_->find<QLabel>(name);
        return label ? label->text() : QString();
    }
    QWidget* card(int id) { return bed_->find<QWidget>(u"archive_record_%1"_s.arg(id)); }
    // The card must exist, as its pointer is not checked. Unlike shown(), empty texts are kept, so
    // the comparisons below cover the complete set of labels in a card.
    QStringList cardTexts(int id) {
        QStringList out;
        for (QLabel* label : card(id)->findChildren<QLabel*>()) out << label->text();
        return out;
    }

private slots:
    // Runs before every test and every data row. The clock is fixed before a page exists, since
    // the destruction entries and the default appraisal date depend on today.
    void init() {
        bed_.emplace();
        clock_.set(QDateTime(QDate(2026, 12, 14), QTime(9, 30)));
        realClock_ = Clock::setInstance(&clock_);
        service().on("GET", kAcctYearEndPageRecords, acctYearEndPageRecords(kAcctYearEndPageLedger));
        service().on("POST", kDestroy, FakeReply::envelope(1000, Json::object()));
    }
    // The page goes first and the real clock returns last, so the page sees the fake date for as
    // long as it lives.
    void cleanup() {
        page_ = nullptr;
        bed_.reset();
        Clock::setInstance(realClock_);
    }

    void archiveOnly() {
        // Without the carry forward the page has a single part: no tab bar, none of the carry
        // texts and no button to generate a voucher. The year passed by the opener must still
        // reach the records request.
        QVERIFY(open(false));
        QVERIFY(!bed_->find<QTabBar>(u"year_end_tabs"_s));
        const QStringList texts = shown();
        QVERIFY(texts.contains(u"会计资料要按年限保管好"_s));
        QVERIFY(!texts.contains(u"年底要做两件事：结转 + 归档"_s));
        QVERIFY(!bed_->find<QPushButton>(u"carry_forward_generate"_s));
        QCOMPARE(service().requestsTo(kAcctYearEndPageRecords).last().queryValue(u"year"_s), u"2026"_s);
    }

    void tabsSwitchParts() {
        QVERIFY(open(true));
        QVERIFY(bed_->find<QTabBar>(u"year_end_tabs"_s));
        QVERIFY(shown().contains(u"年底要做两件事：结转 + 归档"_s));
        QVERIFY(shown().contains(u"期末结转（2026 年度）"_s));
        QCOMPARE(bed_->find<QPushButton>(u"open_carry_voucher_list"_s)->text(),
                 u"查看 2026 年 12 月的记账凭证"_s);
        auto* tabs = bed_->find<QTabBar>(u"year_end_tabs"_s);
        // Clicks the middle of the second tab's rectangle, so the switch goes through the tab
        // bar's own mouse handling and not through a call to the page.
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
        QTRY_VERIFY(shown().contains(u"档案保存年限（默认按最长期限保管，避免合规风险）"_s));
        // Checked after the archive text has appeared; before that the first part could still be
        // on the page and this would fail for timing alone.
        QVERIFY(!shown().contains(u"年底要做两件事：结转 + 归档"_s));
        // Books with subjects and a carry forward get no tip that speaks of third-tier books.
        QVERIFY(!shown().contains(u"会计资料要按年限保管好"_s));
        for (const QString& text : shown()) QVERIFY2(!text.contains(u"第三档账册"_s), qPrintable(text));
    }

    void groupsAndCards() {
        QVERIFY(open(false));
        // The counts 3 + 1 + 1 add up to the five scripted records, so none is dropped and none is
        // counted in two groups.
        QCOMPARE(bed_->find<QLabel>(u"archive_group_10 年"_s)->text(), u"10 年（3 项）"_s);
        QCOMPARE(bed_->find<QLabel>(u"archive_group_30 年"_s)->text(), u"30 年（1 项）"_s);
        QCOMPARE(bed_->find<QLabel>(u"archive_group_长期"_s)->text(), u"长期（1 项）"_s);
        // The date 9999-12-31 is shown as permanent and not as a day, although the legal period
        // named in the same card is 30 years. With no attachment fields in the record, the card
        // has no attachment line.
        QCOMPARE(
            cardTexts(1),
            (QStringList{
                u"2024 年度会计账簿"_s, u"分档：会计账簿（总账、明细账、日记账等）（法定保管期限 30 年）"_s,
                u"归档时间：2025-01-05 10:00:00"_s, u"保管至：永久"_s, u"状态：保管中"_s, u"永久保管"_s}));
        // This record has no title, so its scope becomes the heading, and the absent creation time
        // leaves nothing after the colon. An attachment count of 0 is still shown because the
        // field is there, with the 2 missing ones in brackets.
        QCOMPARE(cardTexts(2),
                 (QStringList{u"2016 年度涉税资料"_s,
                              u"分档：涉税资料（纳税申报表、完税凭证、发票）（法定保管期限 10 年）"_s,
                              u"归档时间："_s, u"保管至：2026-12-13"_s, u"状态：保管中"_s,
                              u"随包原始凭证附件：0 份（缺失 2 份）"_s}));
        QVERIFY(card(2)->findChild<QPushButton*>(u"archive_destroy_request"_s));
        // Kept until today: the entry opens tomorrow.
        QCOMPARE(card(3)->findChild<QLabel*>(u"archive_destroy_blocked"_s)->text(), u"保管期未满"_s);
        // A record without a keep-until date cannot be shown to have expired, so destruction stays
        // blocked, with a different reason from a period that is still running.
        QVERIFY(cardTexts(4).contains(u"保管至：未知"_s));
        QCOMPARE(card(4)->findChild<QLabel*>(u"archive_destroy_blocked"_s)->text(), u"保管期限待核实"_s);
        QVERIFY(cardTexts(5).contains(u"仅作记录，平台不保管档案本体"_s));
        // The list must contain this exact text, so it also proves that the bracket with missing
        // attachments is left out when the record names none.
        QVERIFY(cardTexts(5).contains(u"随包原始凭证附件：3 份"_s));
    }

    void emptyGroupsAndEmptyLedger() {
        service().on("GET", kAcctYearEndPageRecords,
                     acctYearEndPageRecords(R"([{"id":1,"kind":"VOUCHER","keep_until":"2056-12-31"}])"));
        QVERIFY(open(false));
        // One voucher record fills one of the three groups, and the other two show the
        // placeholder: 3 − 1 = 2.
        QCOMPARE(shown().count(u"暂无记录"_s), 2);
        service().on("GET", kAcctYearEndPageRecords, acctYearEndPageRecords("[]"));
        // The year list runs newest first, so index 1 is 2025. The empty list is scripted before
        // the choice, because changing the year is what starts the new read.
        QVERIFY(chooseComboEntry(bed_->find<QComboBox>(u"year_end_year"_s), 1));
        QTRY_COMPARE(labelText(u"archive_empty"_s), u"暂无归档记录"_s);
        QCOMPARE(service().requestsTo(kAcctYearEndPageRecords).last().queryValue(u"year"_s), u"2025"_s);
        // A refused read must show the service's message in the error label; showing the text for
        // an empty archive would hide the reason.
        service().on("GET", kAcctYearEndPageRecords,
                     FakeReply::envelope(3816, nullptr, u"该账本尚未启用合规记账"_s));
        QVERIFY(chooseComboEntry(bed_->find<QComboBox>(u"year_end_year"_s), 2));
        QTRY_COMPARE(labelText(u"archive_error"_s), u"该账本尚未启用合规记账"_s);
    }

    void destroyDialogChecks_data() {
        QTest::addColumn<QString>("conclusion");
        QTest::addColumn<QString>("appraiser");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("toast");
        // The appraiser is a single space, so this row holds the page to treating blank text as
        // not filled in.
        QTest::newRow("no appraiser") << u"确无保存价值"_s << u" "_s << u"2026-12-14"_s
                                      << u"请先完成鉴定：填写鉴定意见、鉴定人与鉴定日期"_s;
        // The fifth of March 2024 is a real day, but 2024-3-5 lacks the leading zeros of
        // yyyy-MM-dd and is refused for its form.
        QTest::newRow("one-digit month") << u"确无保存价值"_s << u"张三"_s << u"2024-3-5"_s
                                         << u"鉴定日期格式不正确，请按 yyyy-MM-dd 填写"_s;
        QTest::newRow("sent") << u"确无保存价值"_s << u"张三"_s << u"2026-12-14"_s << u"已提交销毁申请"_s;
    }
    void destroyDialogChecks() {
        QFETCH(QString, conclusion);
        QFETCH(QString, appraiser);
        QFETCH(QString, date);
        QFETCH(QString, toast);
        QVERIFY(open(false));
        QTest::mouseClick(card(2)->findChild<QPushButton*>(u"archive_destroy_request"_s), Qt::LeftButton);
        QTRY_VERIFY(bed_->find<QPushButton>(u"archive_destroy_submit"_s));
        // The dialog offers the fake clock's day as the appraisal date, before the row's own value
        // replaces it.
        QCOMPARE(bed_->find<QLineEdit>(u"archive_appraisal_date"_s)->text(), u"2026-12-14"_s);
        bed_->find<QPlainTextEdit>(u"archive_appraisal_conclusion"_s)->setPlainText(conclusion);
        bed_->find<QLineEdit>(u"archive_appraiser"_s)->setText(appraiser);
        bed_->find<QLineEdit>(u"archive_appraisal_date"_s)->setText(date);
        // Taken before the submit, so that the reload after a successful request shows up as
        // exactly one more read.
        const int reads = service().countOf("GET", kAcctYearEndPageRecords);
        QTest::mouseClick(bed_->find<QPushButton>(u"archive_destroy_submit"_s), Qt::LeftButton);
        QTRY_COMPARE(bed_->toastText(), toast);
        const bool sent = toast == u"已提交销毁申请"_s;
        // By now the toast has appeared, so the submit has been handled. A refused form must not
        // have sent anything; a valid one must have sent a single request.
        QCOMPARE(service().countOf("POST", kDestroy), sent ? 1 : 0);
        if (sent) {
            // Compares the complete body. The reason was not filled in and is sent as an empty
            // string, and the archive id is that of the card whose button was clicked.
            QCOMPARE(service().requestsTo(kDestroy).first().json(),
                     Json::parse(R"({"phone":"13800138000","ledger_id":42,"archive_id":2,"reason":"",
                         "appraisal_conclusion":"确无保存价值","appraiser":"张三","appraisal_date":"2026-12-14"})"));
            QTRY_COMPARE(service().countOf("GET", kAcctYearEndPageRecords), reads + 1);
        }
    }

    void destroyCancelledSendsNothing() {
        QVERIFY(open(false));
        QTest::mouseClick(card(2)->findChild<QPushButton*>(u"archive_destroy_request"_s), Qt::LeftButton);
        QTRY_VERIFY(bed_->find<QPushButton>(u"archive_destroy_submit"_s));
        QTest::mouseClick(bed_->find<QPushButton>(u"dialogCancel"_s), Qt::LeftButton);
        // Waits for the dialog to leave before counting the requests, so the count is taken after
        // the cancel has taken effect.
        QTRY_VERIFY(!bed_->find<QPushButton>(u"archive_destroy_submit"_s));
        QCOMPARE(service().countOf("POST", kDestroy), 0);
    }

    // One confirmation; the voucher number shows in the toast and the status line.
    void carryForward_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<QString>("status");
        QTest::newRow("numbered")
            << QByteArray(R"({"voucher_no":"记-202612-0031"})")
            << u"已生成期末结转凭证 记-202612-0031（2026 年 12 月，已记账）：可在「记账凭证」把年月切到 12 月查看"_s
            << u"本次生成的结转凭证：记-202612-0031（2026 年 12 月，已记账）。"_s;
        // A successful reply without a voucher number is still a success; toast and status line
        // then fall back to general wording that names no voucher.
        QTest::newRow("nothing to carry")
            << QByteArray("{}") << u"已生成期末结转凭证：损益类转入本年应税所得，税后列支费用转入留存利润"_s
            << u"生成的结转凭证落在 2026 年 12 月、状态为「已记账」；在「记账凭证」页把年月切到 12 月即可看到。"_s;
    }
    void carryForward() {
        QFETCH(QByteArray, data);
        QFETCH(QString, toast);
        QFETCH(QString, status);
        service().on("POST", kCarry, FakeReply::envelope(1000, Json::parse(data)));
        QVERIFY(open(true));
        QTest::mouseClick(bed_->find<QPushButton>(u"carry_forward_generate"_s), Qt::LeftButton);
        QTRY_VERIFY(bed_->find<QPushButton>(u"carry_forward_confirm"_s));
        // The first click just opens the confirmation. A request at this point would mean that the
        // voucher is generated without being confirmed.
        QCOMPARE(service().countOf("POST", kCarry), 0);
        QTest::mouseClick(bed_->find<QPushButton>(u"carry_forward_confirm"_s), Qt::LeftButton);
        QTRY_COMPARE(bed_->toastText(), toast);
        // The year in the body is the one the page was opened with, so the request follows the
        // page's selected year.
        QCOMPARE(service().requestsTo(kCarry).first().json(),
                 Json::parse(R"({"phone":"13800138000","ledger_id":42,"year":2026})"));
        QTRY_COMPARE(bed_->find<QLabel>(u"carry_forward_status"_s)->text(), status);
    }
    void carryForwardRefused() {
        // The refusal carries its reason in the message, and the page must pass it on behind its
        // own prefix so that the user learns what to settle first.
        service().on("POST", kCarry, FakeReply::envelope(2003, nullptr, u"请先处理 2 张未记账凭证"_s));
        QVERIFY(open(true));
        QTest::mouseClick(bed_->find<QPushButton>(u"carry_forward_generate"_s), Qt::LeftButton);
        QTRY_VERIFY(bed_->find<QPushButton>(u"carry_forward_confirm"_s));
        QTest::mouseClick(bed_->find<QPushButton>(u"carry_forward_confirm"_s), Qt::LeftButton);
        QTRY_COMPARE(bed_->toastText(), u"结转失败：请先处理 2 张未记账凭证"_s);
    }

    // Texts true for the book type: simple books close 营业收入 and 营业费用 only; the archive tip
    // about third-tier books shows for them alone, and while the book type is unknown.
    void textsByBookType_data() {
        QTest::addColumn<bool>("carry");
        QTest::addColumn<QString>("bookType");
        QTest::addColumn<QString>("note");
        QTest::addColumn<bool>("archiveTip");
        const QString fullNote =
            u"将营业收入、营业成本、营业税金、营业费用、营业外收支转入“本年应税所得”，将“税后列支费用”转入“留"
            u"存利润”。"
            "结转后损益类科目应无余额。"_s;
        QTest::newRow("simple") << true << u"SIMPLE"_s
                                << u"将营业收入、营业费用转入“本年应税所得”。结转后损益类科目应无余额。"_s
                                << false;
        QTest::newRow("full") << true << u"FULL"_s << fullNote << false;
        // The note is not compared when the carry forward is off, so its column stays empty in the
        // archive-only rows.
        QTest::newRow("basic, archive only") << false << u"BASIC"_s << QString() << true;
        QTest::newRow("unknown, archive only") << false << QString() << QString() << true;
        // Every opener offers the carry forward unless the books are third-tier.
        QTest::newRow("unknown, both tabs") << true << QString() << fullNote << false;
    }
    void textsByBookType() {
        QFETCH(bool, carry);
        QFETCH(QString, bookType);
        QFETCH(QString, note);
        QFETCH(bool, archiveTip);
        // An empty book type is turned into a failed profile request with HTTP status 500, which
        // leaves the page without knowledge of the type. The other rows get a complete profile
        // with books started in 2020.
        service().on("GET", u"/mosstally/api/acct/profile"_s,
                     bookType.isEmpty()
                         ? FakeReply::json({{"code", 5000}}, 500)
                         : FakeReply::envelope(1000, Json{{"registered", true},
                                                          {"enabled", true},
                                                          {"book_type", bookType.toStdString()},
                                                          {"start_year", 2020}}));
        QVERIFY(open(carry));
        // The note sits on the first tab and is checked there. The page is then switched to the
        // archive part, so that the tip below is looked for in the same part whether or not there
        // are tabs.
        if (carry) {
            QVERIFY(shown().contains(note));
            page_->selectTab(1);
        }
        QCOMPARE(shown().contains(u"会计资料要按年限保管好"_s), archiveTip);
    }

    // Without a year from the opener: the previous year while it is a year of the books and its
    // December is open; the list holds only years of the books. Both tabs and the archive screen
    // alone (third-tier books) follow the same rule.
    void yearChosen_data() {
        QTest::addColumn<bool>("carry");
        QTest::addColumn<QByteArray>("december");
        QTest::addColumn<int>("startYear");
        QTest::addColumn<int>("year");
        QTest::addColumn<QStringList>("options");
        // Six years, newest first, ending at 2026 − 5 = 2021. A start in 2020 lies before that
        // range and therefore shortens nothing.
        const QStringList sixYears{u"2026 年"_s, u"2025 年"_s, u"2024 年"_s, u"2023 年"_s, u"2022 年"_s, u"2021 年"_s};
        const QByteArray open(R"([{"month":12,"status":"OPEN"}])");
        const QByteArray closed(R"([{"month":12,"status":"CLOSED"}])");
        QTest::newRow("december open") << true << open << 2020 << 2025 << sixYears;
        QTest::newRow("december closed") << true << closed << 2020 << 2026 << sixYears;
        // December is reported as open, yet 2025 lies before the books' start in 2026, so the page
        // must settle on 2026.
        QTest::newRow("books start this year") << true << open << 2026 << 2026 << QStringList{u"2026 年"_s};
        QTest::newRow("archive alone, books start this year")
            << false << open << 2026 << 2026 << QStringList{u"2026 年"_s};
        // Here 2025 is the first year of the books, so it is both the choice and the last entry of
        // the list.
        QTest::newRow("books started last year") << true << open << 2025 << 2025
                                                 << QStringList{u"2026 年"_s, u"2025 年"_s};
        // A start year of 0 makes the profile request fail below. With no known start the page
        // keeps the previous year and the full list of six.
        QTest::newRow("start unknown") << true << open << 0 << 2025 << sixYears;
    }
    void yearChosen() {
        QFETCH(bool, carry);
        QFETCH(QByteArray, december);
        QFETCH(int, startYear);
        QFETCH(int, year);
        QFETCH(QStringList, options);
        // Replaces the December date set in init() and has to come before open(). On 2026-01-03
        // the previous year is 2025, the year whose December decides the choice.
        clock_.set(QDateTime(QDate(2026, 1, 3), QTime(9, 0)));
        service().on("GET", kAcctYearEndPagePeriods, acctYearEndPageRecords(december.constData()));
        service().on("GET", u"/mosstally/api/acct/profile"_s,
                     startYear ? FakeReply::envelope(1000, Json{{"registered", true}, {"enabled", true},
                                                                {"start_year", startYear}, {"start_month", 1}})
                               : FakeReply::json({{"code", 5000}}, 500));
        QVERIFY(open(carry, std::nullopt));
        // A year before the books is not even asked about.
        QCOMPARE(service().countOf("GET", kAcctYearEndPagePeriods), startYear == 2026 ? 0 : 1);
        QCOMPARE(page_->yearEnd().year(), year);
        // The archive must be read for the year the page chose, so that the list of records and
        // the year shown in the box belong together.
        QCOMPARE(service().requestsTo(kAcctYearEndPageRecords).last().queryValue(u"year"_s),
                 QString::number(year));
        auto* years = bed_->find<QComboBox>(u"year_end_year"_s);
        QStringList shownYears;
        // Collects the entries in display order, so the comparison covers their order as well as
        // which years are offered.
        for (int i = 0; i < years->count(); ++i) shownYears << years->itemText(i);
        QCOMPARE(shownYears, options);
        QCOMPARE(years->currentText(), u"%1 年"_s.arg(year));
    }
};

MOSS_GUI_TEST(TestAcctYearEndPage, ui)
#include "test_acct_year_end_page.moc"
