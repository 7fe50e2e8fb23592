/*
 * Drives the voucher list and the voucher editor against a service process that is started once
 * and shared by both tests, while each test gets a page bed of its own. The vouchers therefore
 * outlive a test and the pages do not. A step usually opens a row with openRow, clicks in the
 * editor, waits for the toast, then calls backAtTheList and compares the subtitles of the listed
 * rows. Steps that have no page here, such as binding an uploaded document or closing a month, go
 * through the service's calls or its database. The audit text is read from the database at the
 * end.
 */
#include "base/clock.h"
#include "core/acct/acct_service.h"
#include "core/foundation/net/http_service.h"
#include "support/await_task.h"
#include "support/key_typing.h"
#include "support/page_test_bed.h"
#include "support/service_test_bed.h"
#include "support/test_registry.h"
#include "ui/acct/vouchers/acct_voucher_edit_page.h"
#include "ui/acct/vouchers/acct_voucher_list_page.h"
#include "ui/acct/vouchers/acct_voucher_list_view.h"
#include "ui/kit/navigator.h"
#include "ui/kit/ui_kit.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kAcctVoucherListE2ePhone = u"13600000078"_s;

}  // namespace

// A voucher's whole life through the list and the editor on the real local service: saved,
// refused without an original document, bound to one, submitted, posted and reversed; the red
// voucher and the reversed original listed with their subtitles; a post into a closed month; the
// audit rows of each step.
class TestAcctVoucherListE2e : public QObject {
    Q_OBJECT

    ServiceTestBed service_;
    // Optional so that init can build a bed for each test and cleanup can destroy it while the
    // service is still running.
    std::optional<PageTestBed> bed_;
    QString token_;
    qint64 ledger_ = 0;
    QTemporaryDir files_;
    // The number of list requests already accounted for by backAtTheList. It goes back to 0 in
    // init together with the new bed.
    int reads_ = 0;

    // Gives no page while an editor is on top, so the waits below test it for null. Other uses
    // come after a successful backAtTheList.
    AcctVoucherListPage* list() const { return bed_->top<AcctVoucherListPage>(); }
    // Reads the text through the model's role and in row order, so comparing with a whole
    // QStringList checks the count and the order of the rows too.
    QStringList subtitles(AcctVoucherListPage* page) const {
        QStringList out;
        for (int i = 0; i < page->model()->rowCount(); ++i)
            out.append(page->model()->index(i, 0).data(AcctVoucherListModel::kSubtitleRole).toString());
        return out;
    }
    // Whether a listed row carries the draft's menu "voucher_more_" + id.
    bool hasMenu(AcctVoucherListPage* page, qint64 id) const {
        for (int i = 0; i < page->model()->rowCount(); ++i)
            if (page->model()->index(i, 0).data(AcctVoucherListModel::kMenuKeyRole) ==
                u"voucher_more_%1"_s.arg(id))
                return true;
        return false;
    }
    // Taps the listed row of the voucher and waits for its editor to be read.
    AcctVoucherEditPage* openRow(qint64 id) {
        QListView* view = nullptr;
        if (!QTest::qWaitFor(
                [&] {
                    // The order matters: the row is looked up only on a page that exists, and view
                    // is set only once the row is listed. When the wait succeeds, view cannot be
                    // null.
                    return list() && list()->indexOf(id).isValid() &&
                           (view = list()->listView())->isVisible();
                },
                5000))
            return nullptr;
        // Enter taps a row as a click does (a click could land on a toast still shown).
        view->setFocus();
        // The Return key acts on the current index, so the index has to be set before the key is
        // sent.
        view->setCurrentIndex(list()->indexOf(id));
        QTest::keyClick(view, Qt::Key_Return);
        AcctVoucherEditPage* editor = nullptr;
        if (!QTest::qWaitFor(
                [&] {
                    // Both reads must be over, the voucher's and the subjects'. The assignment
                    // sits inside the condition so that each try looks at the page then on top.
                    return (editor = bed_->top<AcctVoucherEditPage>()) && !editor->isLoading() &&
                           editor->subjectsLoaded();
                },
                5000))
            return nullptr;
        return editor;
    }
    // The list on top again, read once more since the last time it was looked at.
    bool backAtTheList() {
        const QString vouchers = u"/mosstally/api/acct/vouchers"_s;
        // Asking only whether the list is idle would also pass on rows from before the last step.
        // Requiring more requests than reads_ proves a newer read: with reads_ at 1, the wait
        // holds until a second request was sent and has finished loading.
        const bool read = QTest::qWaitFor(
            [&] { return list() && bed_->sentCount(vouchers) > reads_ && !list()->list().isLoading(); },
            5000);
        // Updated even when the wait failed, so the next call asks for a request newer than this
        // moment.
        reads_ = bed_->sentCount(vouchers);
        return read;
    }
    QString audit(qint64 voucherId) const {
        // The inner query sorts by id before the rows are joined, because the first test compares
        // positions inside this text. Each row becomes "action detail", with " | " between rows.
        // The voucher's id is bound as text.
        return service_
            .queryValue(
                u"SELECT group_concat(action || ' ' || detail, ' | ') FROM (SELECT action, detail FROM "
                "acct_audit_logs WHERE ledger_id = ? AND target_id = ? ORDER BY id)"_s,
                {ledger_, QString::number(voucherId)})
            .toString();
    }

private slots:
    void initTestCase() {
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        const TestBooksLedger books =
            service_.signInWithBooks(kAcctVoucherListE2ePhone, {.straightIntoDatabase = true});
        QVERIFY2(books.failure.isEmpty(), qPrintable(books.failure));
        token_ = books.token;
        ledger_ = books.id;
        QVERIFY(files_.isValid());
    }
    void cleanupTestCase() { awaitTask(service_.stop()); }
    void init() {
        reads_ = 0;
        bed_.emplace();
        bed_->pointAt(service_);
        // The provider reads token_ at the time of the call, so it needs no sign-in per test.
        HttpService::accessTokenProvider = [this] { return std::optional<QString>(token_); };
    }
    void cleanup() { bed_.reset(); }

    void fromDraftToRedVoucher() {
        // Taken once, so that the expected title, the voucher number and the month selected later
        // all come from the same day.
        const QDate today = Clock::instance().now().date();
        QVERIFY(bed_->open());
        // Pushed without a year and month, so the page picks the month itself; the title below
        // must show the current one.
        bed_->push(new AcctVoucherListPage(kAcctVoucherListE2ePhone, ledger_));
        QVERIFY(backAtTheList());
        QCOMPARE(bed_->find<AppBar>()->title(), u"记账凭证 "_s + today.toString(u"yyyy-MM"_s));

        // A new voucher, saved on the editor.
        list()->findChild<QPushButton*>(u"voucher_new"_s)->click();
        AcctVoucherEditPage* editor = nullptr;
        QTRY_VERIFY((editor = bed_->top<AcctVoucherEditPage>()) && editor->subjectsLoaded());
        // Finds the entry by the subject code kept as the combo box's item data, so the visible
        // wording of a subject does not matter.
        const auto pick = [&](int row, const QString& code) {
            auto* combo = editor->findChild<QFrame*>(u"voucher-entry-%1"_s.arg(row))->findChild<QComboBox*>();
            combo->setCurrentIndex(combo->findData(code));
        };
        // Line edits are counted in child order within the row: 0 is the summary, 1 the debit and
        // 2 the credit. Another line edit placed before them would shift these numbers.
        const auto field = [&](int row, int which) {
            return editor->findChild<QFrame*>(u"voucher-entry-%1"_s.arg(row))
                ->findChildren<QLineEdit*>()
                .value(which);
        };
        pick(0, u"504"_s);
        pick(1, u"101"_s);
        // Chinese text is set directly, as QTest::keyClicks works on Latin characters; the amounts
        // below are typed key by key.
        field(0, 0)->setText(u"十二月房租"_s);
        QTest::keyClicks(field(0, 1), u"3000"_s);
        // The credit of row 1 equals the debit of row 0, 3000 each, so the voucher balances.
        QTest::keyClicks(field(1, 2), u"3000"_s);
        editor->findChild<QPushButton*>(u"voucher_save_draft"_s)->click();
        QTRY_COMPARE(bed_->toastText(), u"已保存草稿（可继续编辑，或返回凭证列表）"_s);
        // The id is dereferenced only after the toast has told that the draft was saved; a new
        // voucher has none before that.
        const qint64 id = *editor->voucherId();
        // Month and running number: a first voucher saved in March 2024 would be 记-202403-0001.
        // The 0001 holds because this is the first voucher the ledger saves in the current month.
        const QString number = u"记-%1-0001"_s.arg(today.toString(u"yyyyMM"_s));

        // Without an original document the submit is refused: on the screen, and by the service.
        editor->findChild<QPushButton*>(u"voucher_submit"_s)->click();
        QTRY_COMPARE(bed_->toastText(),
                     u"本张凭证还没有原始凭证附件，请先「上传新附件」或「引用现有附件」后再提交审核"_s);
        const Json body{
            {"phone", kAcctVoucherListE2ePhone.toStdString()}, {"ledger_id", ledger_}, {"voucher_id", id}};
        // Sent past the editor, so that the service's own check is reached and not just the one on
        // the screen.
        const AcctResult bare = awaitTask(AcctService::submitVoucher(body));
        QCOMPARE(bare.code(), 2003);
        QVERIFY(bare.message().startsWith(u"本张凭证还没有原始凭证附件"_s));
        // A refused submit leaves the editor open, so the test goes back by itself.
        bed_->navigator()->pop();
        QVERIFY(backAtTheList());
        // Still one row and still a draft: neither refused submit changed the voucher.
        QCOMPARE(subtitles(list()), QStringList{u"草稿 · 附件 0"_s});

        // One document uploaded into the library and bound.
        QFile pdf(files_.filePath(u"发票.pdf"_s));
        QVERIFY(pdf.open(QIODevice::WriteOnly));
        pdf.write("%PDF-1.4 invoice");
        // Closed before the upload, which opens the file by its name and needs the bytes written
        // out.
        pdf.close();
        const HttpReply uploaded =
            awaitTask(HttpService::uploadFile(u"/mosstally/attachment/library/upload"_s,
                                              {{u"name"_s, u"发票.pdf"_s}}, u"file"_s, pdf.fileName()));
        // A reply that cannot be parsed, or has no id, ends up as 0 and fails the check below
        // instead of being bound.
        const qint64 attachment = json::integerOr(
            json::member(json::parse(uploaded.body).value_or(Json::object()), "data"), "id", 0);
        QVERIFY(attachment > 0);
        // A copy that keeps the phone, ledger and voucher id of the submit body and adds what the
        // bind needs.
        Json bind = body;
        bind["attachment_ids"] = Json::array({attachment});
        bind["action"] = "bind";
        QVERIFY(awaitTask(AcctService::bindVoucherAttachment(bind)).success());
        // The bind did not go through a page, so nothing tells the list about it. Selecting the
        // same month again makes it send the new read that backAtTheList waits for.
        list()->selectMonth(today.month());
        QVERIFY(backAtTheList());
        QCOMPARE(subtitles(list()), QStringList{u"草稿 · 附件 1"_s});

        // Submitted: approved at once.
        QVERIFY((editor = openRow(id)));
        editor->findChild<QPushButton*>(u"voucher_submit"_s)->click();
        QTRY_COMPARE(bed_->toastText(), u"操作成功"_s);
        // No pop here: after a successful submit the list has to come back on top and be read
        // again without the test's help.
        QVERIFY(backAtTheList());
        QCOMPARE(subtitles(list()), QStringList{u"已审核 · 附件 1"_s});

        // Posted, after the one question.
        QVERIFY((editor = openRow(id)));
        editor->findChild<QPushButton*>(u"voucher_post"_s)->click();
        QPushButton* confirm = nullptr;
        // The question is looked up until it shows; posting goes on only from its confirm button.
        QTRY_VERIFY((confirm = bed_->find<QPushButton>(u"voucher_post_confirm"_s)));
        confirm->click();
        QTRY_COMPARE(bed_->toastText(), u"操作成功"_s);
        QVERIFY(backAtTheList());
        // The toast has the same words as the one after the submit, so it is the changed subtitle
        // that tells the voucher was posted.
        QCOMPARE(subtitles(list()), QStringList{u"已记账 · 附件 1"_s});

        // Reversed with a reason: the red voucher is listed beside the original.
        QVERIFY((editor = openRow(id)));
        editor->findChild<QPushButton*>(u"voucher_reverse"_s)->click();
        QLineEdit* reason = nullptr;
        QTRY_VERIFY((reason = bed_->find<QLineEdit>(u"voucher_reverse_reason"_s)));
        typeText(reason, u"科目选错"_s);
        bed_->find<QPushButton>(u"voucher_reverse_confirm"_s)->click();
        QTRY_COMPARE(bed_->toastText(), u"操作成功"_s);
        QVERIFY(backAtTheList());
        QCOMPARE(list()->list().rows().size(), 2);
        // The original stays in row 0 and the red voucher follows it in row 1; the subtitles below
        // rely on the same order.
        const AcctVoucherListRow& original = list()->list().rows()[0];
        const AcctVoucherListRow& red = list()->list().rows()[1];
        QCOMPARE(original.id, id);
        QCOMPARE(acctVoucherRowSubtitle(original), u"已红冲（原件保留） · 附件 1"_s);
        QCOMPARE(red.source, u"reverse"_s);
        // The red voucher carries the original's amount with its sign turned: 3000 becomes
        // -3000.00.
        QCOMPARE(red.amountText, u"-3000.00"_s);
        QCOMPARE(subtitles(list()), (QStringList{u"已红冲（原件保留） · 附件 1"_s,
                                                 u"红字凭证（已记账） · 附件 0（原件留在被红冲凭证上）"_s}));
        // Neither offers the draft's menu.
        QVERIFY(!hasMenu(list(), id));
        QVERIFY(!hasMenu(list(), red.id));

        // Each step wrote its audit row with its detail.
        const QString originalAudit = audit(id);
        QVERIFY2(originalAudit.contains(u"VOUCHER_SUBMIT voucher_no=%1"_s.arg(number)),
                 qPrintable(originalAudit));
        // The test never audits by hand: the submit itself writes this second row, with 自动审核 as
        // the opinion.
        QVERIFY2(originalAudit.contains(u"VOUCHER_AUDIT_PASS voucher_no=%1;opinion=自动审核"_s.arg(number)),
                 qPrintable(originalAudit));
        QVERIFY2(originalAudit.contains(u"VOUCHER_POST voucher_no=%1"_s.arg(number)),
                 qPrintable(originalAudit));
        // reversal_no ties the original's row to the number of the red voucher.
        QVERIFY2(originalAudit.contains(u"VOUCHER_REVERSE voucher_no=%1;reason=科目选错;reversal_no=%2"_s.arg(
                     number, red.voucherNo)),
                 qPrintable(originalAudit));
        const int submit = originalAudit.indexOf(u"VOUCHER_SUBMIT"_s);
        // indexOf gives -1 for a missing action. As the first position must be at least 0 and each
        // later one greater, the chain proves both that the four actions are present and that they
        // come in this order.
        QVERIFY(submit >= 0 && submit < originalAudit.indexOf(u"VOUCHER_AUDIT_PASS"_s) &&
                originalAudit.indexOf(u"VOUCHER_AUDIT_PASS"_s) < originalAudit.indexOf(u"VOUCHER_POST"_s) &&
                originalAudit.indexOf(u"VOUCHER_POST"_s) < originalAudit.indexOf(u"VOUCHER_REVERSE"_s));
        // The reversal is also recorded under the red voucher's own id, and there voucher_no is
        // the red voucher's number.
        QVERIFY2(
            audit(red.id).contains(u"VOUCHER_REVERSE voucher_no=%1;reason=科目选错"_s.arg(red.voucherNo)),
            qPrintable(audit(red.id)));
    }

    // A voucher of a month closed after it was audited cannot be posted: the service's message, and
    // the editor stays open.
    void postIntoAClosedMonth() {
        // Saved without a page. The null voucher_id asks for a new voucher, and the two entries
        // balance at 10 each.
        const AcctResult saved = awaitTask(AcctService::saveVoucher(Json{
            {"phone", kAcctVoucherListE2ePhone.toStdString()},
            {"ledger_id", ledger_},
            {"voucher_id", nullptr},
            {"voucher_date", "2025-01-10"},
            {"year", 2025},
            {"month", 1},
            {"entries",
             Json::array(
                 {Json{{"summary", "更正上月房租"}, {"subject_code", "504"}, {"debit", 10}, {"credit", 0}},
                  Json{{"summary", "更正上月房租"},
                       {"subject_code", "101"},
                       {"debit", 0},
                       {"credit", 10}}})}}));
        QVERIFY2(saved.success(), qPrintable(saved.message()));
        const qint64 id = json::integerOr(saved.data(), "voucher_id", 0);
        const Json body{
            {"phone", kAcctVoucherListE2ePhone.toStdString()}, {"ledger_id", ledger_}, {"voucher_id", id}};
        // Must come before the month is closed below, since the case needs a voucher that is
        // already audited. It is accepted with no document bound, as the subtitle 附件 0 shows
        // later.
        QVERIFY(awaitTask(AcctService::submitVoucher(body)).success());
        // The closed period is written straight into the database, which the test bed does while
        // the service is stopped. The service is started again before a page is opened.
        awaitTask(service_.stop());
        QVERIFY(service_.execWhileStopped(
            u"INSERT INTO acct_periods (ledger_id, year, month, closed) VALUES (?, 2025, 1, 1)"_s,
            {ledger_}));
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));

        QVERIFY(bed_->open());
        // Year and month are given because the list would otherwise open on the current month,
        // where this voucher is not listed.
        bed_->push(new AcctVoucherListPage(kAcctVoucherListE2ePhone, ledger_, 2025, 1));
        QVERIFY(backAtTheList());
        QCOMPARE(subtitles(list()), QStringList{u"已审核 · 附件 0"_s});
        AcctVoucherEditPage* editor = openRow(id);
        QVERIFY(editor);
        editor->findChild<QPushButton*>(u"voucher_post"_s)->click();
        QPushButton* confirm = nullptr;
        QTRY_VERIFY((confirm = bed_->find<QPushButton>(u"voucher_post_confirm"_s)));
        confirm->click();
        // Waits for some toast first; its wording is compared further down with the message the
        // service gives to the same request.
        QTRY_VERIFY(!bed_->toastText().isEmpty());
        // Compares pointers, so it must be the very editor opened above and not a new one.
        QCOMPARE(bed_->top<AcctVoucherEditPage>(), editor);
        const AcctResult refused = awaitTask(AcctService::postVoucher(body));
        QCOMPARE(refused.code(), 3812);
        QCOMPARE(bed_->toastText(), refused.message());
        // Looked up after both attempts, the page's and the direct one, so neither may have left a
        // posting row.
        QVERIFY2(!audit(id).contains(u"VOUCHER_POST"_s), qPrintable(audit(id)));
    }
};

MOSS_GUI_TEST(TestAcctVoucherListE2e, e2e)

#include "test_acct_voucher_list_e2e.moc"
