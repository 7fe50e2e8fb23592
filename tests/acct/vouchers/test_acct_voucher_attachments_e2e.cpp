/*
 * Drives one voucher from draft through posting to reversal and checks each attachment change from
 * three sides: the toast and list on the page, the reference count in the database, and the audit
 * rows. Service and ledger are set up once for the class, while the page bed is rebuilt around
 * each test function. Uploads and binding changes go through the page; saving, submitting, posting
 * and reversing go straight to AcctService, so the page has to be reloaded after them. The steps
 * form one sequence, each relying on the state left by the one before.
 */
#include "base/clock.h"
#include "core/acct/acct_service.h"
#include "core/foundation/net/http_service.h"
#include "support/await_task.h"
#include "support/page_test_bed.h"
#include "support/service_test_bed.h"
#include "support/test_registry.h"
#include "ui/acct/vouchers/acct_voucher_edit_page.h"
#include "ui/kit/ui_kit.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kAcctVoucherAttachmentsE2ePhone = u"13600000079"_s;

}  // namespace

// A voucher's original documents through the editor on the real local service: two files uploaded
// into the library and bound, one unbound on the draft, a supplement after posting, the original
// kept, and a reversed voucher that takes no change; the reference counts and the audit rows of
// each step.
class TestAcctVoucherAttachmentsE2e : public QObject {
    Q_OBJECT

    ServiceTestBed service_;
    // Optional so that init() can build a new bed and cleanup() can destroy it while service_
    // keeps running.
    std::optional<PageTestBed> bed_;
    QString token_;
    qint64 ledger_ = 0;

    // Reads the count from the database, not from the page. A null value converts to 0, so a zero
    // here does not by itself prove that the file is still in the library.
    qint64 refs(const QString& name) const {
        return service_.queryValue(u"SELECT voucher_ref_count FROM attachments WHERE name = ?"_s, {name})
            .toLongLong();
    }
    qint64 idOf(const QString& name) const {
        return service_.queryValue(u"SELECT id FROM attachments WHERE name = ?"_s, {name}).toLongLong();
    }
    // The inner query sorts by id before group_concat joins the rows, which puts the actions in
    // the order they were recorded. The ' | ' separator has to match the join in the final
    // comparison.
    QString audit() const {
        return service_
            .queryValue(
                u"SELECT group_concat(action || ' ' || detail, ' | ') FROM (SELECT action, detail FROM "
                "acct_audit_logs WHERE ledger_id = ? AND action LIKE 'VOUCHER_ATTACHMENT_%' ORDER BY id)"_s,
                {ledger_})
            .toString();
    }
    // Writes into the bed's home directory, so bed_ must be engaged. The QFile closes on return,
    // so the content is flushed before the caller uses the path.
    QString writeFile(const QString& name, const QByteArray& bytes) const {
        const QString path = QDir(bed_->home().path()).filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) qFatal("cannot write");
        return path;
    }
    QStringList names(AcctVoucherEditPage* page) const {
        QStringList out;
        for (const AcctBoundAttachment& attachment : page->attachments()) out << attachment.title;
        return out;
    }

private slots:
    void initTestCase() {
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        const TestBooksLedger books =
            service_.signInWithBooks(kAcctVoucherAttachmentsE2ePhone, {.straightIntoDatabase = true});
        QVERIFY2(books.failure.isEmpty(), qPrintable(books.failure));
        token_ = books.token;
        ledger_ = books.id;
    }
    void cleanupTestCase() { awaitTask(service_.stop()); }
    void init() {
        bed_.emplace();
        bed_->pointAt(service_);
        // The lambda captures this and reads token_ at each call, so it depends on initTestCase()
        // having signed in and on this object still being alive.
        HttpService::accessTokenProvider = [this] { return std::optional<QString>(token_); };
    }
    void cleanup() { bed_.reset(); }

    void throughTheLifeOfAVoucher() {
        const QDate today = Clock::instance().now().date();
        const QString day = today.toString(u"yyyy-MM-dd"_s);
        const Json scope{{"phone", kAcctVoucherAttachmentsE2ePhone.toStdString()}, {"ledger_id", ledger_}};
        Json save = scope;
        save["voucher_id"] = nullptr;
        save["voucher_date"] = day.toStdString();
        save["year"] = today.year();
        save["month"] = today.month();
        // 50 debit on 504 against 50 credit on 101 keeps the voucher balanced. The same order of
        // subjects comes back in the audit detail as "504,101".
        save["entries"] =
            Json::array({Json{{"summary", "房租"}, {"subject_code", "504"}, {"debit", 50}, {"credit", 0}},
                         Json{{"summary", "房租"}, {"subject_code", "101"}, {"debit", 0}, {"credit", 50}}});
        const AcctResult saved = awaitTask(AcctService::saveVoucher(save));
        QVERIFY2(saved.success(), qPrintable(saved.message()));
        const qint64 id = json::integerOr(saved.data(), "voucher_id", 0);

        auto* page = new AcctVoucherEditPage(kAcctVoucherAttachmentsE2ePhone, ledger_,
                                             AcctVoucherOpening{.id = id}, today.year(), today.month());
        QVERIFY(bed_->open(page));
        // Opening the page does not mean its data is there; both the voucher and the subjects must
        // have loaded before attachments are changed.
        QTRY_VERIFY(!page->isLoading() && page->subjectsLoaded());

        // Two files into the library, each bound as it arrives.
        awaitTask(AcctVoucherEditPage::uploadAndBindBatch(
            page,
            {writeFile(u"发票.pdf"_s, "%PDF-1.4 invoice"), writeFile(u"收据.pdf"_s, "%PDF-1.4 receipt")}));
        QCOMPARE(bed_->toastText(), u"已上传并绑定 2 个附件"_s);
        // Polled, because the list may refresh only after the batch has finished.
        QTRY_COMPARE(names(page), (QStringList{u"发票.pdf"_s, u"收据.pdf"_s}));
        QCOMPARE(refs(u"发票.pdf"_s), 1);
        QCOMPARE(refs(u"收据.pdf"_s), 1);

        // One let go on the draft: it stays in the library.
        awaitTask(page->changeAttachment(QString::number(idOf(u"收据.pdf"_s)), false));
        QCOMPARE(bed_->toastText(), u"已解除绑定原始凭证"_s);
        QCOMPARE(names(page), QStringList{u"发票.pdf"_s});
        QCOMPARE(refs(u"收据.pdf"_s), 0);
        // Tells an unbound file from a deleted one, which the zero count above cannot do.
        QVERIFY(idOf(u"收据.pdf"_s) > 0);

        // Posted; the receipt comes back as a supplement.
        Json act = scope;
        act["voucher_id"] = id;
        QVERIFY(awaitTask(AcctService::submitVoucher(act)).success());
        QVERIFY(awaitTask(AcctService::postVoucher(act)).success());
        // Submit and post bypassed the page, which would otherwise still hold the draft state.
        awaitTask(page->reload());
        awaitTask(page->changeAttachment(QString::number(idOf(u"收据.pdf"_s)), true));
        QCOMPARE(bed_->toastText(), u"已挂接原始凭证"_s);
        QCOMPARE(refs(u"收据.pdf"_s), 1);
        QStringList kinds;
        for (QLabel* label : page->findChildren<QLabel*>(u"voucher_attachment_kind"_s))
            kinds << label->text();
        // The kind follows the moment of binding: the invoice, bound on the draft, is an original,
        // while the receipt, bound again after posting, is a supplement.
        QCOMPARE(kinds, (QStringList{u"凭证页上传 · 原始凭证（原件） · application/pdf"_s,
                                     u"凭证页上传 · 补充材料 · application/pdf"_s}));

        // The original stays with the posted voucher.
        awaitTask(page->changeAttachment(QString::number(idOf(u"发票.pdf"_s)), false));
        QCOMPARE(bed_->toastText(), u"解除绑定失败：已记账凭证不能解绑原始凭证"_s);
        QCOMPARE(refs(u"发票.pdf"_s), 1);

        // Reversed: no change at all, and the card offers none.
        act["reason"] = "金额录错";
        QVERIFY(awaitTask(AcctService::reverseVoucher(act)).success());
        awaitTask(page->reload());
        // Index 0 is the first row, so its absence shows that the reversed voucher's list starts
        // without an unbind control.
        QVERIFY(!page->findChild<QWidget*>(u"voucher_attachment_unbind_0"_s));
        // Calls the page's method directly, past the missing control, to show that the change
        // itself is refused too.
        awaitTask(page->changeAttachment(QString::number(idOf(u"收据.pdf"_s)), false));
        QCOMPARE(bed_->toastText(), u"已红冲凭证不能再补件或解绑"_s);
        QCOMPARE(refs(u"收据.pdf"_s), 1);
        QCOMPARE(refs(u"发票.pdf"_s), 1);

        // The number is read back because the test never chose one, and the audit details contain
        // it.
        const QString number =
            json::text(awaitTask(AcctService::voucher(kAcctVoucherAttachmentsE2ePhone, ledger_, id)).data(),
                       "voucher_no");
        // Four rows for six attempted changes: bind, bind, unbind, bind. The two refused unbinds
        // leave no row, and the receipt's count goes 1, 0, 1 along the way.
        QCOMPARE(
            audit(),
            (QStringList{
                 u"VOUCHER_ATTACHMENT_BIND voucher_no=%1;attachment=发票.pdf;subjects=504,101"_s.arg(number),
                 u"VOUCHER_ATTACHMENT_BIND voucher_no=%1;attachment=收据.pdf;subjects=504,101"_s.arg(number),
                 u"VOUCHER_ATTACHMENT_UNBIND voucher_no=%1;attachment=收据.pdf;subjects=504,101"_s.arg(
                     number),
                 u"VOUCHER_ATTACHMENT_BIND voucher_no=%1;attachment=收据.pdf;subjects=504,101"_s.arg(number)})
                .join(u" | "_s));
    }
};

// The .moc include below is needed because the Q_OBJECT class is defined in a .cpp file.
MOSS_GUI_TEST(TestAcctVoucherAttachmentsE2e, e2e)

#include "test_acct_voucher_attachments_e2e.moc"
