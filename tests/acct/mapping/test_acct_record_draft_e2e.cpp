/*
 * Drives the client's draft and bookkeeping calls against a running local service, then reads the
 * service's tables with SQL to see what was stored. The fixture seeds the store in two rounds of
 * stopping the service, running SQL and starting it again, because later rows need the ids of
 * records saved in between. Records are saved as posted through the HTTP route first, and the
 * tests then hand matching entries to the draft service, often with a changed amount, date or
 * posted flag. Qt Test runs the slots in the order they are declared, and these tests rely on it:
 * the draft made by the first is looked up in the closed-month test and removed in the unposting
 * test. A data table at the end sends bad requests and checks that row counts stay the same.
 */
#include "base/result_codes.h"
#include "core/acct/mapping/acct_record_draft.h"
#include "core/acct/acct_service.h"
#include "core/attachment/attachment_library.h"
#include "core/foundation/net/http_service.h"
#include "core/foundation/security/password_hasher.h"
#include "support/await_task.h"
#include "support/service_process.h"
#include "support/service_test_bed.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

// Two accounts are needed so that ownership checks can be tried: the first signs the requests
// under test, and the second owns the ledger, record, voucher and attachment that those requests
// must not reach.
const QString kAcctRecordDraftE2ePhone = QStringLiteral("13600000023");
const QString kAcctRecordDraftE2eOtherPhone = QStringLiteral("13600000024");

// Gives the two fields that name the account and ledger in a bookkeeping request; callers add the
// fields of their own route to the returned object.
Json acctRecordDraftE2eScopeBody(const QString& phone, qint64 ledgerId) {
    Json body = Json::object();
    body["phone"] = json::str(phone);
    body["ledger_id"] = ledgerId;
    return body;
}

}  // namespace

// Voucher drafts and register entries of saved records, from the client's draft service through
// the real local service into its store: one draft per record, refreshed in place, attachments
// bound and counted, closed months, third-tier registers, removal of drafts only, and the refusals
// of every new route.
class TestAcctRecordDraftE2e : public QObject {
    Q_OBJECT

    ServiceTestBed service_;
    // Made anew for every test and data row by init() and dropped by cleanup(). uploadTo() writes
    // into its home directory, so it works only between those two calls.
    std::unique_ptr<TestEnvironment> environment_;
    // Built from service_ after environment_ exists, and released before it, so the two are taken
    // down in the reverse order of their making.
    std::unique_ptr<ServiceProcessSettings> settings_;
    // The first account's token. The provider lambda reads this member at the time of each call,
    // so client calls are made as the first account; direct calls on service_ pass a token
    // themselves.
    QString token_;
    QString otherToken_;
    qint64 business_ = 0;  // "个体户", double-entry books
    qint64 basic_ = 0;     // "三档", third-tier books
    // The second account's double-entry ledger. It has an enabled profile too, so a request
    // refused on it is refused for its owner and not for lacking books.
    qint64 otherBusiness_ = 0;
    // Records of kAcctRecordDraftE2ePhone.
    qint64 meal_ = 0;         // 个体户, posted, 2026-03-05
    qint64 januaryMeal_ = 0;  // 个体户, in the closed month 2026-01
    qint64 postedMeal_ = 0;   // 个体户, its voucher already posted
    qint64 purchase_ = 0;     // 三档, 进货
    qint64 otherRecord_ = 0;  // kAcctRecordDraftE2eOtherPhone's
    qint64 otherVoucher_ = 0;
    qint64 otherAttachment_ = 0;

    // Saves a posted expense through the HTTP route and returns its id, or 0 when the reply
    // carries none, which initTestCase() then catches with its "> 0" check. It does not go through
    // AcctRecordDraftService, so any draft seen later comes from a sync() call.
    qint64 saveRecord(const QString& token, const QString& phone, const QString& ledger,
                      const QString& category, double amount, const QString& date) {
        // The counter is shared by all calls in the process, so each save sends its own
        // client_request_id: "draft-e2e-1", "draft-e2e-2" and so on.
        static int sequence = 0;
        Json body = Json::object();
        body["phone"] = json::str(phone);
        body["category"] = json::str(category);
        body["amount"] = amount;
        body["description"] = "";
        body["is_expense"] = true;
        body["is_posted"] = true;
        body["record_date"] = json::str(date);
        body["record_time"] = "12:00";
        body["client_request_id"] = json::str(QStringLiteral("draft-e2e-%1").arg(++sequence));
        body["ledger"] = json::str(ledger);
        return json::integerOr(
            awaitTask(service_.post(QStringLiteral("/mosstally/record/save"), body, token)).data(), "id", 0);
    }

    // Builds the client-side entry in memory without saving it, so a test can pass an amount, day
    // or posted flag that differs from what the service holds for the same id.
    RecordEntry record(qint64 id, const QString& ledger, const QString& category, const char* amount,
                       QDate day, bool posted = true) const {
        RecordEntry entry;
        entry.id = id;
        entry.category = category;
        // The amount comes as text so that a value such as 2.675 reaches Money without first
        // becoming a binary double. The parse result is dereferenced unchecked, so callers must
        // pass a valid decimal.
        entry.amount = *Money::parse(QString::fromLatin1(amount));
        entry.date = QDateTime(day, QTime(12, 0));
        entry.isPosted = posted;
        entry.ledger = ledger;
        return entry;
    }

    // Runs the code under test for the first account and waits for it. The tests read outcome for
    // an entry that is posted and removal for one that is not.
    AcctRecordSync sync(const RecordEntry& entry) {
        return awaitTask(AcctRecordDraftService::syncRecord(kAcctRecordDraftE2ePhone, entry));
    }

    int count(const QString& sql, const QVariantList& binds) const {
        return service_.queryValue(sql, binds).toInt();
    }

    // Counts vouchers in any status and any ledger that name the record as their source, so 1
    // proves there is no duplicate and 0 proves nothing was drafted.
    int vouchersOf(qint64 recordId) const {
        return count(QStringLiteral("SELECT COUNT(*) FROM acct_vouchers WHERE source_record_id = ?"),
                     {recordId});
    }

    // Reads the counter stored on the attachment row itself; the rows of acct_voucher_attachments
    // are checked separately, as the two could drift apart.
    int voucherRefs(qint64 attachmentId) const {
        return count(QStringLiteral("SELECT voucher_ref_count FROM attachments WHERE id = ?"),
                     {attachmentId});
    }

    // The entries of a voucher as "code debit/credit" in micros, in order.
    QStringList entriesOf(qint64 voucherId) const {
        // Walks positions from 0 until a query finds no row, which shows as an invalid QVariant. A
        // voucher without entries gives an empty list, and a gap in the positions would end the
        // list early, so a comparison also checks the numbering.
        QStringList out;
        for (int position = 0;; ++position) {
            const QVariant code = service_.queryValue(
                QStringLiteral("SELECT subject_code || ' ' || debit_micros || '/' || credit_micros "
                               "FROM acct_voucher_entries WHERE voucher_id = ? AND position = ?"),
                {voucherId, position});
            if (!code.isValid()) return out;
            out.append(code.toString());
        }
    }

    // Writes a small file and uploads it through the client, tied to the record. Returns the new
    // attachment id, or 0 if the file cannot be opened or the reply is not JSON with a data.id, so
    // callers must check for more than 0.
    qint64 uploadTo(qint64 recordId, const QString& name) {
        const QString path = QDir(environment_->home().path()).filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) return 0;
        // The name is part of the content, so files uploaded under different names also differ in
        // their bytes.
        file.write("%PDF-1.4 " + name.toUtf8());
        file.close();
        const HttpReply reply = awaitTask(uploadAttachmentWithRetry(path, std::nullopt, name, recordId));
        // A body that cannot be parsed becomes an empty Json here, which leads to the fallback id
        // 0 and not to an exception in the middle of a test.
        return json::integerOr(json::member(json::parse(reply.body).value_or(Json()), "data"), "id", 0);
    }

private slots:
    void initTestCase() {
        Logger::instance().setConsoleWriter([](const QString&) {});
        // The service's own output is the failure message, since a start that fails leaves nothing
        // else to look at.
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        // Both sign-ins must come before the SQL below, which finds the user rows by phone.
        token_ = service_.signIn(kAcctRecordDraftE2ePhone);
        otherToken_ = service_.signIn(kAcctRecordDraftE2eOtherPhone);
        QVERIFY(!token_.isEmpty() && !otherToken_.isEmpty());

        // What no endpoint makes yet: a third-tier ledger, profiles, a register map, a closed month.
        awaitTask(service_.stop());
        // Runs one statement while the service is down and shows the SQL text if it fails. It may
        // be used only between stop() and start().
        const auto exec = [this](const char* sql, const QVariantList& binds) {
            QVERIFY2(service_.execWhileStopped(QString::fromUtf8(sql), binds), sql);
        };
        // The user id is selected by phone, so without a matching user row this would insert
        // nothing. Only 三档 is added here; the 个体户 ledgers looked up next are already there after
        // sign-in.
        exec(
            "INSERT INTO ledgers (user_id, name, ledger_type, is_system, created_at) "
            "SELECT id, '三档', 'business', 0, '2026-01-01 00:00:00' FROM users WHERE phone = ?",
            {kAcctRecordDraftE2ePhone});
        business_ = service_.ledgerIdOf(kAcctRecordDraftE2ePhone, QStringLiteral("个体户"));
        basic_ = service_.ledgerIdOf(kAcctRecordDraftE2ePhone, QStringLiteral("三档"));
        otherBusiness_ = service_.ledgerIdOf(kAcctRecordDraftE2eOtherPhone, QStringLiteral("个体户"));
        // The book type decides the path a record takes: FULL ledgers get vouchers, BASIC ones get
        // register rows. The ledger 私人 gets no profile, which the "a ledger without books" row
        // depends on.
        const char* addProfile = "INSERT INTO acct_profiles (ledger_id, book_type, enabled) VALUES (?, ?, 1)";
        exec(addProfile, {business_, QStringLiteral("FULL")});
        exec(addProfile, {basic_, QStringLiteral("BASIC")});
        exec(addProfile, {otherBusiness_, QStringLiteral("FULL")});
        // Maps the category 进货 to the register 进货销货登记簿. This is where the register name expected
        // by thirdTierRecordGoesToItsRegister() comes from.
        exec(
            "INSERT INTO acct_category_books (ledger_id, position, category, is_expense, is_system, book) "
            "VALUES (?, 0, '进货', 1, 1, '进货销货登记簿')",
            {basic_});
        // January 2026 is closed in both ledgers, so the refusal can be checked for vouchers and
        // for register rows alike.
        for (const qint64 ledger : {business_, basic_})
            exec("INSERT INTO acct_periods (ledger_id, year, month, closed) VALUES (?, 2026, 1, 1)",
                 {ledger});
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));

        meal_ = saveRecord(token_, kAcctRecordDraftE2ePhone, QStringLiteral("个体户"), QStringLiteral("餐饮"),
                           32.5, QStringLiteral("2026-03-05"));
        // Saving a record dated in the closed month is expected to work, as the check below wants
        // an id above 0; only its draft is refused later. This record also stays without voucher
        // and attachment, which later tests rely on.
        januaryMeal_ = saveRecord(token_, kAcctRecordDraftE2ePhone, QStringLiteral("个体户"),
                                  QStringLiteral("餐饮"), 10, QStringLiteral("2026-01-10"));
        postedMeal_ = saveRecord(token_, kAcctRecordDraftE2ePhone, QStringLiteral("个体户"),
                                 QStringLiteral("餐饮"), 20, QStringLiteral("2026-03-06"));
        // Three decimals are chosen on purpose, to tell apart a store that keeps the amount from
        // one that rounds it to cents.
        purchase_ = saveRecord(token_, kAcctRecordDraftE2ePhone, QStringLiteral("三档"),
                               QStringLiteral("进货"), 12.345, QStringLiteral("2026-03-07"));
        otherRecord_ = saveRecord(otherToken_, kAcctRecordDraftE2eOtherPhone, QStringLiteral("个体户"),
                                  QStringLiteral("餐饮"), 5, QStringLiteral("2026-03-05"));
        QVERIFY(meal_ > 0 && januaryMeal_ > 0 && postedMeal_ > 0 && purchase_ > 0 && otherRecord_ > 0);

        // A voucher already posted, and the other user's voucher and attachment.
        awaitTask(service_.stop());
        // These vouchers are written straight into the table because they need the record ids just
        // obtained, and because one of them must already be POSTED. They have no entries; the
        // tests look only at their status, owner and number.
        const char* addVoucher =
            "INSERT INTO acct_vouchers (ledger_id, voucher_no, voucher_date, year, month, status, source, "
            "source_record_id) VALUES (?, ?, '2026-03-06', 2026, 3, ?, 'record', ?)";
        exec(addVoucher, {business_, QStringLiteral("记-0900"), QStringLiteral("POSTED"), postedMeal_});
        // Kept as a DRAFT, so that when the first account tries to delete it, a posted status
        // cannot be the reason for the refusal.
        exec(addVoucher, {otherBusiness_, QStringLiteral("记-0001"), QStringLiteral("DRAFT"), otherRecord_});
        exec(
            "INSERT INTO attachments (user_id, name, name_key, storage_key, content_type, file_size, "
            "created_at) "
            "SELECT id, '别人的票', '别人的票', 'other-key', 'application/pdf', 1, '' FROM users WHERE phone "
            "= ?",
            {kAcctRecordDraftE2eOtherPhone});
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        // The voucher inserted above is the only one in this ledger, so the ledger id is enough to
        // find it.
        otherVoucher_ = service_
                            .queryValue(QStringLiteral("SELECT id FROM acct_vouchers WHERE ledger_id = ?"),
                                        {otherBusiness_})
                            .toLongLong();
        otherAttachment_ =
            service_.queryValue(QStringLiteral("SELECT id FROM attachments WHERE storage_key = 'other-key'"))
                .toLongLong();

        // The map of the double-entry ledger, saved through the client.
        environment_ = std::make_unique<TestEnvironment>();
        Logger::instance().setConsoleWriter([](const QString&) {});
        // The settings and the token provider must be in place before any AcctService call, as the
        // client has to reach this service and sign in as the first account.
        settings_ = std::make_unique<ServiceProcessSettings>(service_);
        HttpService::accessTokenProvider = [this] { return token_; };
        Json map = acctRecordDraftE2eScopeBody(kAcctRecordDraftE2ePhone, business_);
        // An expense in 餐饮 is debited to 504 and credited to 101. The entries expected later
        // follow from this row: 32.5 gives "504 32500000/0" and then "101 0/32500000".
        map["rows"] = Json::parse(R"([
            {"category": "餐饮", "is_expense": 1, "subject_code": "504", "counter_subject_code": "101"}])");
        QVERIFY(awaitTask(AcctService::saveCategoryMap(map)).success());
        // Dropped here because init() makes a fresh pair before each test.
        settings_.reset();
        environment_.reset();
    }

    void cleanupTestCase() { awaitTask(service_.stop()); }

    // Qt Test calls this before every test function and before every row of refusals(), so client
    // state from one row does not reach the next. The service and its store are kept, and with
    // them whatever earlier tests wrote.
    void init() {
        environment_ = std::make_unique<TestEnvironment>();
        Logger::instance().setConsoleWriter([](const QString&) {});
        settings_ = std::make_unique<ServiceProcessSettings>(service_);
        HttpService::accessTokenProvider = [this] { return token_; };
    }
    void cleanup() {
        settings_.reset();
        environment_.reset();
    }

    // Saving a posted record leaves exactly one draft; saving it again refreshes that draft, and
    // its attachment is bound and counted once.
    void postedRecordLeavesOneDraftAndRefreshesIt() {
        // The upload comes before the first sync, so the attachment already belongs to the record
        // when the draft is made and can be bound along with it.
        const qint64 attachment = uploadTo(meal_, QStringLiteral("午饭小票.pdf"));
        QVERIFY(attachment > 0);

        const AcctRecordSync first =
            sync(record(meal_, QStringLiteral("个体户"), QStringLiteral("餐饮"), "32.5", QDate(2026, 3, 5)));
        QVERIFY(first.outcome);
        QCOMPARE(first.outcome->status, AcctRecordDraftStatus::created);
        const qint64 voucherId = first.outcome->voucherId.value_or(0);
        QVERIFY(voucherId > 0);
        QCOMPARE(vouchersOf(meal_), 1);
        // Amounts are stored in millionths: 32.5 becomes 32500000, on the debit side of 504 and on
        // the credit side of 101.
        QCOMPARE(entriesOf(voucherId), QStringList({"504 32500000/0", "101 0/32500000"}));
        // The summary is the category followed by 支出 for an expense.
        QCOMPARE(
            service_.queryValue(QStringLiteral("SELECT status || ' ' || voucher_date || ' ' || summary FROM "
                                               "acct_vouchers WHERE id = ?"),
                                {voucherId}),
            QVariant(QStringLiteral("DRAFT 2026-03-05 餐饮支出")));
        QCOMPARE(voucherRefs(attachment), 1);
        const AcctResult bySource =
            awaitTask(AcctService::voucherBySource(kAcctRecordDraftE2ePhone, business_, meal_));
        QCOMPARE(bySource.data(), Json({{"voucher_id", voucherId}, {"status", "DRAFT"}}));

        // The record changed: a new amount and another month.
        const AcctRecordSync second =
            sync(record(meal_, QStringLiteral("个体户"), QStringLiteral("餐饮"), "2.675", QDate(2026, 4, 2)));
        // The same voucher id must come back with an empty message; a new id would mean the old
        // draft had been replaced instead of updated.
        QCOMPARE(second.outcome,
                 std::optional<AcctRecordDraftOutcome>({AcctRecordDraftStatus::refreshed, voucherId, ""}));
        QCOMPARE(vouchersOf(meal_), 1);
        // Voucher amounts are rounded to cents with the half going up: 2.675 becomes 2.68, stored
        // as 2680000. A binary double of 2.675 lies just below the half and would round to 2.67,
        // so this value shows that the rounding is done in decimal.
        QCOMPARE(entriesOf(voucherId), QStringList({"504 2680000/0", "101 0/2680000"}));
        // Year and month are columns of their own beside the date, so all three have to move from
        // March to April together.
        QCOMPARE(service_.queryValue(QStringLiteral("SELECT voucher_date || ' ' || year || '-' || month FROM "
                                                    "acct_vouchers WHERE id = ?"),
                                     {voucherId}),
                 QVariant(QStringLiteral("2026-04-02 2026-4")));
        // The second sync meets an attachment that is already bound, so the counter must stay at 1
        // and not rise to 2.
        QCOMPARE(voucherRefs(attachment), 1);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM acct_voucher_attachments WHERE voucher_id = ?"),
                       {voucherId}),
                 1);
        // Held by a voucher, the attachment cannot go.
        const ServiceReply deleted = awaitTask(
            service_.post(QStringLiteral("/mosstally/attachment/delete"), {{"id", attachment}}, token_));
        // The refusal also keeps the attachment in place for unpostedRecordRemovesOnlyDrafts(),
        // which looks it up through its binding.
        QCOMPARE(deleted.code(), codes::kAttachmentReferencedByVouchers);
    }

    // A month the period table marks closed takes no draft and no register entry, and a draft
    // cannot move into it.
    void closedMonthIsReported() {
        const AcctRecordSync january = sync(
            record(januaryMeal_, QStringLiteral("个体户"), QStringLiteral("餐饮"), "10", QDate(2026, 1, 10)));
        QCOMPARE(january.outcome->status, AcctRecordDraftStatus::periodClosed);
        // The message has to name the month, so the user can tell which period stopped the draft.
        QVERIFY(january.outcome->message.contains(QStringLiteral("2026-01")));
        QCOMPARE(vouchersOf(januaryMeal_), 0);

        // Here the record already has a draft, dated 2026-04-02 by the previous test. The target
        // month is closed, so the refresh is refused as a whole and the old date must still be
        // there.
        const AcctRecordSync moved =
            sync(record(meal_, QStringLiteral("个体户"), QStringLiteral("餐饮"), "32.5", QDate(2026, 1, 20)));
        QCOMPARE(moved.outcome->status, AcctRecordDraftStatus::periodClosed);
        QCOMPARE(service_.queryValue(QStringLiteral("SELECT voucher_date FROM acct_vouchers WHERE "
                                                    "source_record_id = ?"),
                                     {meal_}),
                 QVariant(QStringLiteral("2026-04-02")));

        // The saved record is dated in March; the January day is given only in this entry, so it
        // is the entry's date that is held against the closed periods.
        const AcctRecordSync entry = sync(
            record(purchase_, QStringLiteral("三档"), QStringLiteral("进货"), "12.345", QDate(2026, 1, 7)));
        QCOMPARE(entry.outcome->status, AcctRecordDraftStatus::periodClosed);
        QCOMPARE(
            count(QStringLiteral("SELECT COUNT(*) FROM acct_register_rows WHERE record_id = ?"), {purchase_}),
            0);
    }

    // Third-tier books: the record goes into its register, unrounded, once.
    void thirdTierRecordGoesToItsRegister() {
        // Two syncs of one record with different amounts: the first adds the row and the second
        // must overwrite it, so a single row with 15 is left.
        for (const char* amount : {"12.345", "15"}) {
            const AcctRecordSync entry = sync(
                record(purchase_, QStringLiteral("三档"), QStringLiteral("进货"), amount, QDate(2026, 3, 7)));
            // No voucher id is expected for a register entry, and the message carries the name of
            // the register that took it.
            QCOMPARE(entry.outcome,
                     std::optional<AcctRecordDraftOutcome>(
                         {AcctRecordDraftStatus::registeredToBasicBook, {}, "进货销货登记簿"}));
        }
        QCOMPARE(
            count(QStringLiteral("SELECT COUNT(*) FROM acct_register_rows WHERE record_id = ?"), {purchase_}),
            1);
        // The row holds the second amount, 15, as 15000000, and the direction EXPENSE.
        QCOMPARE(service_.queryValue(
                     QStringLiteral("SELECT book || ' ' || entry_date || ' ' || amount_micros || ' ' "
                                    "|| direction || ' ' || summary FROM acct_register_rows "
                                    "WHERE record_id = ?"),
                     {purchase_}),
                 QVariant(QStringLiteral("进货销货登记簿 2026-03-07 15000000 EXPENSE 进货支出")));
        QCOMPARE(vouchersOf(purchase_), 0);

        // Unrounded amounts are kept as sent.
        Json body = acctRecordDraftE2eScopeBody(kAcctRecordDraftE2ePhone, basic_);
        body["book"] = "进货销货登记簿";
        body["date"] = "2026-03-07";
        body["summary"] = "进货";
        body["amount"] = 12.345;
        body["direction"] = "EXPENSE";
        body["source"] = "record";
        body["record_id"] = purchase_;
        // Goes to the route directly, so the amount tested is the one in the body, with no client
        // step in between.
        const AcctResult stored =
            awaitTask(AcctService::rawPost(QStringLiteral("/mosstally/api/acct/simple-ledger"), body));
        QVERIFY2(stored.success(), qPrintable(stored.message()));
        // The record already has its row from the loop above, so the service reports an update and
        // not a new row.
        QCOMPARE(stored.data()["created"], Json(false));
        // 12.345 is kept as 12345000. A voucher amount would have been rounded to cents, as 2.675
        // was in the first test.
        QCOMPARE(
            service_.queryValue(QStringLiteral("SELECT amount_micros FROM acct_register_rows WHERE id = ?"),
                                {qint64(json::integerOr(stored.data(), "id", 0))}),
            QVariant(qint64(12345000)));
    }

    // An unposted record loses its draft, and its attachments are let go; a posted voucher stays.
    void unpostedRecordRemovesOnlyDrafts() {
        // Finds the draft left by the earlier tests. The id is taken now because the voucher row
        // will be gone when its entries are checked below.
        const qint64 voucherId =
            service_
                .queryValue(QStringLiteral("SELECT id FROM acct_vouchers WHERE source_record_id = ?"),
                            {meal_})
                .toLongLong();
        QVERIFY(voucherId > 0);
        const qint64 attachment =
            service_
                .queryValue(
                    QStringLiteral("SELECT attachment_id FROM acct_voucher_attachments WHERE voucher_id = ?"),
                    {voucherId})
                .toLongLong();
        QCOMPARE(voucherRefs(attachment), 1);

        // The last argument marks the entry as not posted, which turns the sync from drafting into
        // removing.
        const AcctRecordSync removed = sync(record(meal_, QStringLiteral("个体户"), QStringLiteral("餐饮"),
                                                   "32.5", QDate(2026, 4, 2), false));
        QCOMPARE(removed.removal, AcctRecordDraftRemoval::removed);
        QCOMPARE(vouchersOf(meal_), 0);
        // Entries are looked up by the old voucher id, so rows left behind without a voucher would
        // show here.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM acct_voucher_entries WHERE voucher_id = ?"),
                       {voucherId}),
                 0);
        QCOMPARE(voucherRefs(attachment), 0);
        // A record without a voucher is answered with an empty object, not with an error.
        QCOMPARE(awaitTask(AcctService::voucherBySource(kAcctRecordDraftE2ePhone, business_, meal_)).data(),
                 Json::object());

        // The same request against a POSTED voucher reports notAllowed and leaves the row alone.
        const AcctRecordSync kept = sync(record(postedMeal_, QStringLiteral("个体户"), QStringLiteral("餐饮"),
                                                "20", QDate(2026, 3, 6), false));
        QCOMPARE(kept.removal, AcctRecordDraftRemoval::notAllowed);
        QCOMPARE(vouchersOf(postedMeal_), 1);
        // Asked directly, the service refuses to delete it or to redraft it.
        Json body = acctRecordDraftE2eScopeBody(kAcctRecordDraftE2ePhone, business_);
        body["voucher_id"] =
            service_
                .queryValue(QStringLiteral("SELECT id FROM acct_vouchers WHERE source_record_id = ?"),
                            {postedMeal_})
                .toLongLong();
        QCOMPARE(awaitTask(AcctService::deleteVoucher(body)).code(), qint64(codes::kVoucherNotDraft));
        // The amount is 25 where the record was saved with 20, so this is a real change that the
        // posted voucher must withstand. It is reported as failed with a message, not as
        // refreshed.
        const AcctRecordSync redraft = sync(
            record(postedMeal_, QStringLiteral("个体户"), QStringLiteral("餐饮"), "25", QDate(2026, 3, 6)));
        QCOMPARE(redraft.outcome->status, AcctRecordDraftStatus::failed);
        QVERIFY(!redraft.outcome->message.isEmpty());
        QCOMPARE(
            service_.queryValue(QStringLiteral("SELECT status FROM acct_vouchers WHERE source_record_id = ?"),
                                {postedMeal_}),
            QVariant(QStringLiteral("POSTED")));
    }

    // The new routes check every member's form, every id's owner and every value.
    void refusals_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");  // "GET ?query" for a read; %L, %R, %O … filled in
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("code");
        // Only %P and %D stand inside quotes; %L, %R and %E are put in bare, as numbers and a
        // list, so a row can change a member's JSON type by adding or removing quotes.
        const QByteArray save =
            R"({"phone":"%P","ledger_id":%L,"voucher_date":"%D","source":"record","source_record_id":%R,)"
            R"("entries":%E})";
        // Ten on each side with known subjects, so a row using it is refused for the one thing it
        // changes.
        const QByteArray balanced = R"([{"summary":"x","subject_code":"504","debit":10,"credit":0},)"
                                    R"({"summary":"x","subject_code":"101","debit":0,"credit":10}])";
        // Fills in the day and the entries. The default for the record replaces %R with itself,
        // which leaves it for refusals() to turn into an id.
        const auto saveWith = [&](const char* date, const QByteArray& entries, const char* record = "%R") {
            QByteArray body = save;
            body.replace("%D", date).replace("%E", entries).replace("%R", record);
            return body;
        };
        const QString saveVoucher = QStringLiteral("/mosstally/api/acct/voucher/save");
        QTest::newRow("save: not a real day")
            << saveVoucher << saveWith("2024-13-05", balanced) << 200 << codes::kInvalidInput;
        QTest::newRow("save: day without padding")
            << saveVoucher << saveWith("2026-3-5", balanced) << 200 << codes::kInvalidInput;
        // Built from the raw template because saveWith() would leave the quotes around the day;
        // here the quotes are replaced too, so the day becomes a bare number.
        QTest::newRow("save: day as number")
            << saveVoucher << QByteArray(save).replace("\"%D\"", "20260305").replace("%E", balanced) << 400
            << codes::kInvalidInput;
        QTest::newRow("save: record id as text")
            << saveVoucher << saveWith("2026-03-05", balanced, "\"%R\"") << 400 << codes::kInvalidInput;
        QTest::newRow("save: another user's record")
            << saveVoucher << saveWith("2026-03-05", balanced, "%O") << 200 << codes::kNotFound;
        // %B is the caller's own record but lies in 三档, so owning the record is not enough: it
        // must belong to the ledger named in the request.
        QTest::newRow("save: a record of another ledger")
            << saveVoucher << saveWith("2026-03-05", balanced, "%B") << 200 << codes::kNotFound;
        // Debit 10 against credit 9.99, so a difference of a single cent must be caught.
        QTest::newRow("save: unbalanced")
            << saveVoucher
            << saveWith("2026-03-05", R"([{"summary":"x","subject_code":"504","debit":10,"credit":0},)"
                                      R"({"summary":"x","subject_code":"101","debit":0,"credit":9.99}])")
            << 200 << codes::kInvalidInput;
        // One entry of 0 and 0 balances in itself, so comparing the totals would not refuse it.
        QTest::newRow("save: one entry")
            << saveVoucher
            << saveWith("2026-03-05", R"([{"summary":"x","subject_code":"504","debit":0,"credit":0}])") << 200
            << codes::kInvalidInput;
        // The totals agree at 20 and 20, so the check has to be made on each entry.
        QTest::newRow("save: both sides on one entry")
            << saveVoucher
            << saveWith("2026-03-05", R"([{"summary":"x","subject_code":"504","debit":10,"credit":10},)"
                                      R"({"summary":"x","subject_code":"101","debit":10,"credit":10}])")
            << 200 << codes::kInvalidInput;
        // These balance as well, at -10 on both sides; the sign has to be checked apart from the
        // totals.
        QTest::newRow("save: negative amounts")
            << saveVoucher
            << saveWith("2026-03-05", R"([{"summary":"x","subject_code":"504","debit":-10,"credit":0},)"
                                      R"({"summary":"x","subject_code":"101","debit":0,"credit":-10}])")
            << 200 << codes::kInvalidInput;
        QTest::newRow("save: subject not in the chart")
            << saveVoucher
            << saveWith("2026-03-05", R"([{"summary":"x","subject_code":"599","debit":10,"credit":0},)"
                                      R"({"summary":"x","subject_code":"101","debit":0,"credit":10}])")
            << 200 << codes::kInvalidInput;
        QTest::newRow("save: amount as text")
            << saveVoucher
            << saveWith("2026-03-05", R"([{"summary":"x","subject_code":"504","debit":"10","credit":0},)"
                                      R"({"summary":"x","subject_code":"101","debit":0,"credit":10}])")
            << 400 << codes::kInvalidInput;
        QTest::newRow("save: entries not a list")
            << saveVoucher << saveWith("2026-03-05", "{}") << 400 << codes::kInvalidInput;
        // The quotes in the search text make it match the value "record" only and leave the key
        // "source_record_id" as it is.
        QTest::newRow("save: another source")
            << saveVoucher << QByteArray(saveWith("2026-03-05", balanced)).replace("\"record\"", "\"carry_forward\"")
            << 200 << codes::kInvalidInput;
        QTest::newRow("save: another user's ledger")
            << saveVoucher << QByteArray(saveWith("2026-03-05", balanced)).replace("%L", "%OL") << 200
            << codes::kLedgerNotFound;
        QTest::newRow("save: another user's phone")
            << saveVoucher << QByteArray(saveWith("2026-03-05", balanced)).replace("%P", "%OP") << 403
            << codes::kInvalidInput;
        // %PL is the first account's own ledger 私人, which has no bookkeeping profile, so the
        // answer differs from the one for a ledger of another user.
        QTest::newRow("save: a ledger without books")
            << saveVoucher << QByteArray(saveWith("2026-03-05", balanced)).replace("%L", "%PL") << 200
            << codes::kAcctNotEnabled;

        const QString bySource = QStringLiteral("/mosstally/api/acct/voucher/by-source");
        QTest::newRow("by-source: no record id")
            << bySource << QByteArray("GET ?phone=%P&ledger_id=%L") << 400 << codes::kInvalidInput;
        QTest::newRow("by-source: record id as text")
            << bySource << QByteArray("GET ?phone=%P&ledger_id=%L&record_id=abc") << 400
            << codes::kInvalidInput;
        QTest::newRow("by-source: another user's ledger")
            << bySource << QByteArray("GET ?phone=%P&ledger_id=%OL&record_id=%O") << 200
            << codes::kLedgerNotFound;

        const QString remove = QStringLiteral("/mosstally/api/acct/voucher/delete");
        QTest::newRow("delete: another user's voucher")
            << remove << QByteArray(R"({"phone":"%P","ledger_id":%L,"voucher_id":%OV})") << 200
            << codes::kNotFound;
        QTest::newRow("delete: voucher id as text")
            << remove << QByteArray(R"({"phone":"%P","ledger_id":%L,"voucher_id":"1"})") << 400
            << codes::kInvalidInput;

        const QString bind = QStringLiteral("/mosstally/api/acct/voucher/attachment/bind");
        // Another user's attachment is left out by itself, in "failed"; the request goes through.
        QTest::newRow("bind: another user's attachment")
            << bind
            << QByteArray(R"({"phone":"%P","ledger_id":%L,"voucher_id":%V,"attachment_ids":[%OA],)"
                          R"("action":"bind"})")
            << 200 << codes::kOk;
        // The id list is empty, so the voucher's owner is the only ground for a refusal.
        QTest::newRow("bind: another user's voucher")
            << bind
            << QByteArray(R"({"phone":"%P","ledger_id":%L,"voucher_id":%OV,"attachment_ids":[],)"
                          R"("action":"bind"})")
            << 200 << codes::kNotFound;
        QTest::newRow("bind: ids that are no integers")
            << bind
            << QByteArray(R"({"phone":"%P","ledger_id":%L,"voucher_id":%V,"attachment_ids":["1x"],)"
                          R"("action":"bind"})")
            << 400 << codes::kInvalidInput;
        QTest::newRow("bind: another action")
            << bind
            << QByteArray(R"({"phone":"%P","ledger_id":%L,"voucher_id":%V,"attachment_ids":[],)"
                          R"("action":"move"})")
            << 200 << codes::kInvalidInput;

        const QString simple = QStringLiteral("/mosstally/api/acct/simple-ledger");
        // A valid entry for the third-tier ledger and its own record; each row below spoils one
        // part of it.
        const QByteArray row =
            R"({"phone":"%P","ledger_id":%BL,"book":"进货销货登记簿","date":"2026-03-07","summary":"x",)"
            R"("amount":1,"direction":"EXPENSE","source":"record","record_id":%B})";
        QTest::newRow("register: not a real day")
            << simple << QByteArray(row).replace("2026-03-07", "2026-02-30") << 200 << codes::kInvalidInput;
        QTest::newRow("register: unknown register")
            << simple << QByteArray(row).replace("进货销货登记簿", "现金日记账") << 200
            << codes::kInvalidInput;
        QTest::newRow("register: unknown direction")
            << simple << QByteArray(row).replace("EXPENSE", "OUT") << 200 << codes::kInvalidInput;
        // Zero is refused although it is a number, hence HTTP 200 and not 400.
        QTest::newRow("register: amount 0")
            << simple << QByteArray(row).replace("\"amount\":1", "\"amount\":0") << 200
            << codes::kInvalidInput;
        // The record is swapped along with the ledger, so both belong together and the kind of
        // books is the only thing wrong. Searching for "%B}" with its brace hits the record id
        // alone and not a %BL.
        QTest::newRow("register: double-entry books")
            << simple << QByteArray(row).replace("%BL", "%L").replace("%B}", "%R}") << 200
            << codes::kInvalidInput;
        QTest::newRow("register: another user's record")
            << simple << QByteArray(row).replace("%B}", "%O}") << 200 << codes::kNotFound;
        // Adds a member to the end of the body, naming an attachment of the second account while
        // the rest stays valid.
        QTest::newRow("register: another user's attachment")
            << simple << QByteArray(row).replace("%B}", "%B,\"attachment_id\":%OA}") << 200
            << codes::kAttachmentNotFound;

        // The id stands in the path, and the body is just the GET marker with no query after it.
        QTest::newRow("attachment list: another user's record")
            << QStringLiteral("/mosstally/attachment/list/%O") << QByteArray("GET ") << 200
            << codes::kNotFound;
    }
    // Fills the ids into one row, sends it as the first account, and checks the HTTP status, the
    // result code and that no row was added or removed.
    void refusals() {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(int, code);
        // The posted voucher serves as %V because it is still there at this point, while the draft
        // of meal_ was removed by the test before.
        const qint64 postedVoucher =
            service_
                .queryValue(QStringLiteral("SELECT id FROM acct_vouchers WHERE source_record_id = ?"),
                            {postedMeal_})
                .toLongLong();
        // Longer placeholders first.
        const QList<QPair<QString, QString>> values{
            {"%OL", QString::number(otherBusiness_)},
            {"%OP", kAcctRecordDraftE2eOtherPhone},
            {"%OV", QString::number(otherVoucher_)},
            {"%OA", QString::number(otherAttachment_)},
            {"%PL", QString::number(service_.ledgerIdOf(kAcctRecordDraftE2ePhone, QStringLiteral("私人")))},
            {"%BL", QString::number(basic_)},
            {"%O", QString::number(otherRecord_)},
            {"%P", kAcctRecordDraftE2ePhone},
            {"%L", QString::number(business_)},
            {"%R", QString::number(januaryMeal_)},
            {"%B", QString::number(purchase_)},
            {"%V", QString::number(postedVoucher)},
        };
        QString text = QString::fromUtf8(body);
        // The list order matters since each pair is replaced in turn: if %O went first, "%OL"
        // would turn into the record id followed by a stray L. %R stands for januaryMeal_, which
        // has no voucher, so a save that wrongly went through would add one and show in the count.
        for (const auto& [key, value] : values) {
            text.replace(key, value);
            path.replace(key, value);
        }
        // Counted across all ledgers and just before the request, so the comparison does not
        // depend on what earlier tests left behind.
        const int vouchersBefore = count(QStringLiteral("SELECT COUNT(*) FROM acct_vouchers"), {});
        const int rowsBefore = count(QStringLiteral("SELECT COUNT(*) FROM acct_register_rows"), {});
        const int bindingsBefore = count(QStringLiteral("SELECT COUNT(*) FROM acct_voucher_attachments"), {});
        // Cutting the four characters of "GET " leaves the query with its question mark, ready to
        // be joined to the path. Other bodies are posted as raw text, so wrong types reach the
        // service unchanged.
        const ServiceReply reply = text.startsWith(u"GET ")
                                       ? awaitTask(service_.get(path + text.mid(4), token_))
                                       : awaitTask(service_.postRaw(path, text.toUtf8(), token_));
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.code(), code);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM acct_vouchers"), {}), vouchersBefore);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM acct_register_rows"), {}), rowsBefore);
        // This matters most for the bind row that answers kOk: the request succeeds, yet the other
        // user's attachment must not have been bound.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM acct_voucher_attachments"), {}), bindingsBefore);
    }

    // The attachment list of an own record without attachments is empty.
    void attachmentListOfARecordWithoutAttachments() {
        // januaryMeal_ fits because uploadTo() is called only for meal_. The reply must be an
        // empty array, not null or a missing member.
        const ServiceReply reply = awaitTask(
            service_.get(QStringLiteral("/mosstally/attachment/list/%1").arg(januaryMeal_), token_));
        QCOMPARE(reply.code(), codes::kOk);
        QCOMPARE(reply.data(), Json::array());
    }
};

// The .moc include below has to come after the class: the class uses Q_OBJECT inside a .cpp, and
// the generated code needs its full definition.
MOSS_TEST(TestAcctRecordDraftE2e, e2e)
#include "test_acct_record_draft_e2e.moc"
