/*
 * Works the handover dialogs from the year-end page as a user would: open the page, click an entry
 * button, fill in the form or pick a record, and read the outcome. Widgets are found by object
 * name, and outcomes are checked both on screen (error label or toast) and in the JSON the service
 * received. The clock is fixed before the page is built, because the form's default date and its
 * future-date check both depend on today. Replies are scripted in init() and replaced inside a
 * test where another answer is needed.
 */
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/acct/close/acct_year_end_page.h"
#include "ui/kit/app_toast.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kAcctHandoverDialogsRecords = u"/mosstally/api/acct/archive/records"_s;
const QString kCreate = u"/mosstally/api/acct/archive/handover"_s;
const QString kAcctHandoverDialogsList = u"/mosstally/api/acct/archive/handovers"_s;
const QString kReceipt = u"/mosstally/api/acct/archive/handover/receipt"_s;

// The keep-until values cover a plain date, 9999-12-31 (shown as permanent) and an empty one
// (shown as unknown). The last record has no id, and no test picks it.
const char* kAcctHandoverDialogsArchive = R"([
    {"id":1,"title":"2025 年度会计凭证","kind":"VOUCHER","keep_until":"2055-12-31"},
    {"id":2,"title":"2025 年度财务报表","kind":"REPORT_YEAR","keep_until":"9999-12-31"},
    {"id":3,"title":"2025 年度会计账簿","kind":"BOOK","keep_until":""},
    {"title":"无编号","kind":"TAX","keep_until":"2035-12-31"}
])";

}  // namespace

// The handover dialogs of the year-end screen against a scripted service: the form's checks in
// order, a registration without a receipt link, the records dialog in regenerate mode.
class TestAcctHandoverDialogs : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    // Cleared in cleanup() before the bed goes, so a later test cannot reach the previous page.
    AcctYearEndPage* page_ = nullptr;
    // Today is 2026-12-14.
    FakeClock clock_;
    // The clock that was installed before the test. It has to be put back, since the fake one is a
    // member and dies with this object.
    Clock* realClock_ = nullptr;

    FakeService& service() { return bed_->service(); }
    // Returns true once the first load has ended, whether it succeeded or failed, and false if
    // that takes over five seconds.
    bool open() {
        page_ = new AcctYearEndPage(u"13800138000"_s, 42, false, 2026);
        if (!bed_->open(page_)) return false;
        return QTest::qWaitFor([this] { return !page_->yearEnd().isLoading(); }, 5000);
    }
    // Polls for up to five seconds and returns null on timeout, so callers verify the result
    // before using the dialog.
    template <class W>
    W* wait(const QString& name) {
        W* w = nullptr;
        (void)QTest::qWaitFor([&] { return (w = bed_->find<W>(name)) != nullptr; }, 5000);
        return w;
    }
    // Replaces the whole text. The field must already exist, as the lookup result is used
    // directly.
    void type(const QString& name, const QString& text) { bed_->find<QLineEdit>(name)->setText(text); }
    void submit() { QTest::mouseClick(bed_->find<QPushButton>(u"handover_submit"_s), Qt::LeftButton); }
    QString error() { return bed_->find<QLabel>(u"handover_form_error"_s)->text(); }
    // Valid values for all three people; also used to undo the over-long names.
    void fillNames() {
        type(u"handover_person"_s, u"张三"_s);
        type(u"handover_receiver"_s, u"李四"_s);
        type(u"handover_supervisor"_s, u"王五"_s);
    }

private slots:
    void init() {
        bed_.emplace();
        clock_.set(QDateTime(QDate(2026, 12, 14), QTime(9, 30)));
        realClock_ = Clock::setInstance(&clock_);
        service().on("GET", kAcctHandoverDialogsRecords,
                     FakeReply::envelope(1000, {{"list", Json::parse(kAcctHandoverDialogsArchive)}}));
        // The reply carries a receipt number but no download link, which is the case
        // registrationWithoutLink() needs.
        service().on("POST", kCreate, FakeReply::envelope(1000, Json{{"receipt_no", "YJ20261214-001"}}));
    }
    // The bed goes first, so the page and its dialogs are gone before the real clock returns.
    void cleanup() {
        page_ = nullptr;
        bed_.reset();
        Clock::setInstance(realClock_);
    }

    // Each step repairs one fault and submits again, so the next check in line reports: date
    // format, future date, missing names, name length, then an empty selection.
    void formErrorsInOrder() {
        QVERIFY(open());
        QTest::mouseClick(bed_->find<QPushButton>(u"handover_entry_create"_s), Qt::LeftButton);
        QVERIFY(wait<QPushButton>(u"handover_submit"_s));
        // The form reads the archives with no year value, although the page was opened for 2026.
        QCOMPARE(service().requestsTo(kAcctHandoverDialogsRecords).last().queryValue(u"year"_s), QString());
        QCOMPARE(bed_->find<QLineEdit>(u"handover_date"_s)->text(), u"2026-12-14"_s);
        QVERIFY(!bed_->find<QCheckBox>(u"handover_pick_1"_s)->isChecked());
        type(u"handover_date"_s, u"2024/01/05"_s);
        submit();
        QCOMPARE(error(), u"移交日期格式不正确，请按 yyyy-MM-dd 填写"_s);
        // One day past the fixed today is refused; today itself, set next, passes and lets the
        // names check report.
        type(u"handover_date"_s, u"2026-12-15"_s);
        submit();
        QCOMPARE(error(), u"移交日期不能晚于今天"_s);
        type(u"handover_date"_s, u"2026-12-14"_s);
        submit();
        QCOMPARE(error(), u"请填写移交人、接收人与监督人"_s);
        fillNames();
        // 51 characters is one over the limit. Both names are too long, yet the message names the
        // first, which fixes the order in which fields are checked.
        type(u"handover_person"_s, QString(51, u'甲'));
        type(u"handover_receiver"_s, QString(51, u'乙'));
        submit();
        QCOMPARE(error(), u"移交人不能超过 50 字"_s);
        fillNames();
        // Editing leaves the message until the next submit.
        QCOMPARE(error(), u"移交人不能超过 50 字"_s);
        submit();
        QCOMPARE(error(), u"请选择要移交的会计档案"_s);
        // None of the five submits above reached the service.
        QCOMPARE(service().countOf("POST", kCreate), 0);
    }

    // Every archive row shows its title and its kind with the keep-until date whole, however its
    // lines wrap.
    void picksShowTheirWholeLines() {
        QVERIFY(open());
        QTest::mouseClick(bed_->find<QPushButton>(u"handover_entry_create"_s), Qt::LeftButton);
        QVERIFY(wait<QPushButton>(u"handover_submit"_s));
        for (const QString& key : {u"handover_pick_1"_s, u"handover_pick_2"_s, u"handover_pick_3"_s}) {
            // The tick box and its two labels, title then kind line, share one parent, which is
            // the row.
            QWidget* row = bed_->find<QCheckBox>(key)->parentWidget();
            const QList<QLabel*> lines = row->findChildren<QLabel*>();
            QCOMPARE(lines.size(), 2);
            for (const QLabel* line : lines) {
                // heightForWidth() gives the height the wrapped text needs at the label's actual
                // width; a smaller label would cut off its last line.
                QVERIFY2(line->isVisible() && line->height() >= line->heightForWidth(line->width()),
                         qPrintable(line->text()));
                // The label's rectangle is mapped into row coordinates, so a label that is tall
                // enough but spills out of the row also fails.
                QVERIFY2(row->rect().contains(QRect(line->mapTo(row, QPoint()), line->size())),
                         qPrintable(line->text()));
            }
        }
        QCOMPARE(
            bed_->find<QCheckBox>(u"handover_pick_1"_s)->parentWidget()->findChildren<QLabel*>()[1]->text(),
            u"会计凭证（原始凭证、记账凭证）　保管至：2055-12-31"_s);
    }

    // Ticking three and unticking the second sends the other two in ticking order; a reply without
    // a link still counts as registered and the ledger is read again.
    void registrationWithoutLink() {
        QVERIFY(open());
        QTest::mouseClick(bed_->find<QPushButton>(u"handover_entry_create"_s), Qt::LeftButton);
        QVERIFY(wait<QPushButton>(u"handover_submit"_s));
        QCOMPARE(
            bed_->find<QCheckBox>(u"handover_pick_3"_s)->parentWidget()->findChildren<QLabel*>()[1]->text(),
            u"会计账簿（总账、明细账、日记账等）　保管至：未知"_s);
        QCOMPARE(
            bed_->find<QCheckBox>(u"handover_pick_2"_s)->parentWidget()->findChildren<QLabel*>()[1]->text(),
            u"年度财务报表　保管至：永久"_s);
        fillNames();
        // Ticked 3, 2, 1 and then 2 removed, so the body must carry [3,1] and not the list order
        // [1,3].
        bed_->find<QCheckBox>(u"handover_pick_3"_s)->setChecked(true);
        bed_->find<QCheckBox>(u"handover_pick_2"_s)->setChecked(true);
        bed_->find<QCheckBox>(u"handover_pick_1"_s)->setChecked(true);
        bed_->find<QCheckBox>(u"handover_pick_2"_s)->setChecked(false);
        // Counted after the dialog has opened, so the later +1 stands for the read that follows
        // registration.
        const int reads = service().countOf("GET", kAcctHandoverDialogsRecords);
        submit();
        QTRY_COMPARE(
            bed_->toastText(),
            u"移交已登记（清册编号 YJ20261214-001），但暂时无法获取清册下载文件，请到「移交记录」重新生成清册"_s);
        // Optional fields left blank are sent as empty strings, not omitted, and the untouched
        // date goes out as the default.
        QCOMPARE(
            service().requestsTo(kCreate).first().json(),
            Json::parse(
                R"({"phone":"13800138000","ledger_id":42,"handover_date":"2026-12-14","handover_person":"张三",
                     "receiver":"李四","supervisor":"王五","handover_unit":"","receiver_unit":"","remark":"","archive_ids":[3,1]})"));
        QTRY_COMPARE(service().countOf("GET", kAcctHandoverDialogsRecords), reads + 1);
    }

    // The button name and the posted handover_id both come from the record's id, 7. The reply
    // again lacks a link, so the toast asks to retry. Regenerating registers nothing new, and the
    // archive records are not read again.
    void regenerateMode() {
        service().on("GET", kAcctHandoverDialogsList, FakeReply::envelope(1000, {{"list", Json::parse(R"([
            {"id":7,"receipt_no":"YJ20261201-001","handover_date":"2026-12-01","handover_person":"张三","receiver":"李四",
             "supervisor":"王五","receiver_unit":"某代账公司","archive_count":2,"keep_until":"2056-12-31"}])")}}));
        service().on("POST", kReceipt, FakeReply::envelope(1000, Json{{"receipt_no", "YJ20261201-001"}}));
        QVERIFY(open());
        QTest::mouseClick(bed_->find<QPushButton>(u"handover_entry_regenerate"_s), Qt::LeftButton);
        QPushButton* again = wait<QPushButton>(u"handover_regenerate_7"_s);
        QVERIFY(again);
        QCOMPARE(bed_->find<QLabel>(u"dialogTitle"_s)->text(), u"重新生成移交清册"_s);
        const int reads = service().countOf("GET", kAcctHandoverDialogsRecords);
        QTest::mouseClick(again, Qt::LeftButton);
        QTRY_COMPARE(bed_->toastText(), u"暂时无法获取清册下载文件，请稍后重试"_s);
        QCOMPARE(service().requestsTo(kReceipt).first().json(),
                 Json::parse(R"({"phone":"13800138000","ledger_id":42,"handover_id":7})"));
        QCOMPARE(service().countOf("GET", kAcctHandoverDialogsRecords), reads);
    }

    void failedReads() {
        service().on("GET", kAcctHandoverDialogsList, FakeReply::envelope(3816, nullptr, u"未启用"_s));
        QVERIFY(open());
        QTest::mouseClick(bed_->find<QPushButton>(u"handover_entry_records"_s), Qt::LeftButton);
        QTRY_COMPARE(bed_->toastText(), u"读取移交记录失败：未启用"_s);
        // Replaced only after the page has loaded, so the failure hits the create dialog's own
        // read and not the page's.
        service().on("GET", kAcctHandoverDialogsRecords, FakeReply::envelope(3816, nullptr, u"未启用"_s));
        QTest::mouseClick(bed_->find<QPushButton>(u"handover_entry_create"_s), Qt::LeftButton);
        QTRY_COMPARE(bed_->toastText(), u"读取归档台账失败：未启用"_s);
    }
};

MOSS_GUI_TEST(TestAcctHandoverDialogs, ui)
#include "test_acct_handover_dialogs.moc"
