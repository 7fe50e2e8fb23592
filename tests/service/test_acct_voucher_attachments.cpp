/*
 * Drives the voucher/attachment/bind route against an in-process service, then calls the rule
 * functions for attachment changes directly. Each test starts from a fresh environment, user and
 * ledger made in init(). Drafts go through voucher/save, while attachment rows are inserted
 * straight into the database, so no file is uploaded. change() sends bind and unbind alike, and
 * the effect is read back from the reply, the stored reference counts and the audit log. The
 * posted and reversed cases need submit, post and reverse to run in that order first.
 */
#include "base/result_codes.h"
#include "service/acct/engine/acct_voucher_rules.h"
#include "service/acct/store/chart_store.h"
#include "service_harness.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QSqlQuery>
#include <QTest>
#include <QUrlQuery>

// The original documents of a voucher on the service, in process: bind and unbind by status, each id
// judged alone, the reference counts and the audit rows.
class TestAcctVoucherAttachments : public QObject {
    Q_OBJECT

private:
    // Members are destroyed in reverse order of declaration, so the harness goes before the
    // environment even when cleanup() has not reset them.
    std::unique_ptr<TestEnvironment> environment_;
    std::optional<ServiceHarness> service_;
    ServiceHarness::User user_;
    qint64 ledger_ = 0;

    Database& db() { return service_->db(); }
    // Adds the caller's phone and ledger to the body, overwriting either if it is already there,
    // so a request for another user cannot go through this helper.
    ServiceReply post(const char* path, Json body) {
        body["phone"] = user_.phone.toStdString();
        body["ledger_id"] = ledger_;
        return service_->post(QStringLiteral("/mosstally/api/acct/") + QLatin1String(path), body,
                              user_.token);
    }
    // The two rows balance, 10 debit on 504 against 10 credit on 101. The result is 0 when the
    // reply carries no voucher_id, so a failed save shows up in the requests that follow.
    qint64 saveDraft(const char* summary = "房租") {
        const ServiceReply saved = post(
            "voucher/save",
            Json{{"voucher_id", nullptr},
                 {"voucher_date", "2026-12-05"},
                 {"year", 2026},
                 {"month", 12},
                 {"entries",
                  Json::array(
                      {Json{{"summary", summary}, {"subject_code", "504"}, {"debit", 10}, {"credit", 0}},
                       Json{{"summary", summary}, {"subject_code", "101"}, {"debit", 0}, {"credit", 10}}})}});
        return json::integerOr(saved.data(), "voucher_id", 0);
    }
    // The ids are raw Json rather than a list of integers, so that malformedRequests() can send
    // text, fractions or no list at all.
    ServiceReply change(qint64 voucher, Json ids, const char* action) {
        return post("voucher/attachment/bind",
                    Json{{"voucher_id", voucher}, {"attachment_ids", std::move(ids)}, {"action", action}});
    }
    // The name also fills name_key and storage_key, so each test gives its attachments different
    // names. The owner is a parameter because eachIdAlone() needs a row that belongs to somebody
    // else.
    qint64 attachment(qint64 userId, const QString& name) {
        return db()
            .run(
                QStringLiteral("INSERT INTO attachments (user_id, name, name_key, storage_key, content_type, "
                               "file_size, created_at) VALUES (?, ?, ?, ?, 'application/pdf', 3, "
                               "'2026-03-01 10:00:00')"),
                {userId, name, name, name})
            .lastInsertId()
            .toLongLong();
    }
    // Reads the stored counter instead of counting the bindings, so the tests notice when a bind
    // or unbind fails to move it.
    qint64 refs(qint64 attachmentId) {
        return db()
            .value(QStringLiteral("SELECT voucher_ref_count FROM attachments WHERE id = ?"), {attachmentId})
            .toLongLong();
    }
    // Ordering by id gives the rows in the order they were written, and the action filter leaves
    // out the rows for creating, submitting and posting.
    QStringList audit() {
        QSqlQuery q =
            db().run(QStringLiteral("SELECT action, detail FROM acct_audit_logs WHERE ledger_id = ? AND "
                                    "action LIKE 'VOUCHER_ATTACHMENT_%' ORDER BY id"),
                     {ledger_});
        QStringList rows;
        while (q.next()) rows.append(q.value(0).toString() + u' ' + q.value(1).toString());
        return rows;
    }
    // Flattens each failed entry to "id:reason", so one comparison covers which ids failed, why,
    // and in what order.
    static QStringList reasons(const ServiceReply& reply) {
        QStringList out;
        for (const Json& entry : reply.data()["failed"])
            out.append(QString::number(entry["id"].get<qint64>()) + u':' + json::text(entry, "reason"));
        return out;
    }

private slots:
    void init() {
        environment_ = std::make_unique<TestEnvironment>();
        service_.emplace(ServiceHarnessOptions{.standingClock = true});
        QVERIFY2(service_->isOpen(), qPrintable(service_->error()));
        user_ = service_->addUser(QStringLiteral("13800000079"));
        ledger_ = service_->businessLedgerWithFullBooks(user_);
        // saveDraft() books on subjects 504 and 101, so the ledger's chart has to be in place
        // before a test body runs.
        accounting::store::ensureChart(db(), ledger_, accounting::BookType::full);
    }
    void cleanup() {
        service_.reset();
        environment_.reset();
    }

    // Each id is judged alone; texts are ids too; the counts move with each change.
    void eachIdAlone() {
        const qint64 id = saveDraft();
        const qint64 a = attachment(user_.id, QStringLiteral("发票.pdf"));
        const qint64 b = attachment(user_.id, QStringLiteral("小票.pdf"));
        const ServiceHarness::User other = service_->addUser(QStringLiteral("13800000080"));
        const qint64 foreign = attachment(other.id, QStringLiteral("别人的.pdf"));

        // One request mixes a number, the same kind of id as text, and an id owned by another
        // user. The reply is still kOk: two are bound and only the foreign one is listed as
        // failed.
        const ServiceReply bound =
            change(id, Json::array({a, QString::number(b).toStdString(), foreign}), "bind");
        QCOMPARE(bound.code(), codes::kOk);
        QCOMPARE(bound.data()["bound"].get<qint64>(), 2);
        QCOMPARE(reasons(bound), QStringList{QStringLiteral("%1:附件不存在或无权使用").arg(foreign)});
        QCOMPARE(refs(a), 1);
        QCOMPARE(refs(b), 1);
        QCOMPARE(refs(foreign), 0);

        // Binding twice is a failure of that id, not of the request, and the count must stay at 1
        // instead of rising to 2.
        const ServiceReply again = change(id, Json::array({a}), "bind");
        QCOMPARE(again.data()["bound"].get<qint64>(), 0);
        QCOMPARE(reasons(again), QStringList{QStringLiteral("%1:该附件已挂接到本凭证").arg(a)});
        QCOMPARE(refs(a), 1);

        // A repeated id is handled once: the second a is neither counted nor reported as not
        // bound. The reply's "bound" field holds the number of changed ids for an unbind too.
        const ServiceReply unbound = change(id, Json::array({a, a}), "unbind");
        QCOMPARE(unbound.data()["bound"].get<qint64>(), 1);
        QCOMPARE(reasons(unbound), QStringList());
        QCOMPARE(refs(a), 0);
        QCOMPARE(reasons(change(id, Json::array({a}), "unbind")),
                 QStringList{QStringLiteral("%1:该附件未挂接到本凭证").arg(a)});

        // Three changes took effect, so there are three rows; the foreign id, the repeated bind
        // and the second unbind leave no trace here. The voucher number takes its 202612 from the
        // draft's December 2026 date.
        QCOMPARE(
            audit(),
            (QStringList{
                QStringLiteral(
                    "VOUCHER_ATTACHMENT_BIND voucher_no=记-202612-0001;attachment=发票.pdf;subjects=504,101"),
                QStringLiteral(
                    "VOUCHER_ATTACHMENT_BIND voucher_no=记-202612-0001;attachment=小票.pdf;subjects=504,101"),
                QStringLiteral("VOUCHER_ATTACHMENT_UNBIND "
                               "voucher_no=记-202612-0001;attachment=发票.pdf;subjects=504,101")}));
    }

    // A posted voucher keeps what it was posted with and takes supplements, which may go again; a
    // reversed one refuses every change.
    void byStatus() {
        const qint64 id = saveDraft();
        const qint64 original = attachment(user_.id, QStringLiteral("原件.pdf"));
        const qint64 supplement = attachment(user_.id, QStringLiteral("补充.pdf"));
        // The original has to be bound while the voucher is still a draft, both to let the submit
        // through and to give it a binding time that is not after the posting.
        QCOMPARE(change(id, Json::array({original}), "bind").data()["bound"].get<qint64>(), 1);
        QCOMPARE(post("voucher/submit", Json{{"voucher_id", id}}).code(), codes::kOk);
        QCOMPARE(post("voucher/post", Json{{"voucher_id", id}}).code(), codes::kOk);

        // Bound in the same second as the posting, the supplement still reads as later.
        QCOMPARE(change(id, Json::array({supplement}), "bind").data()["bound"].get<qint64>(), 1);
        // Both times are compared as text, which works because year-first, zero-padded timestamps
        // sort in time order.
        const QString postedAt =
            db().value(QStringLiteral("SELECT posted_at FROM acct_vouchers WHERE id = ?"), {id}).toString();
        const QString boundAt =
            db().value(QStringLiteral("SELECT bound_at FROM acct_voucher_attachments WHERE "
                                      "voucher_id = ? AND attachment_id = ?"),
                       {id, supplement})
                .toString();
        QVERIFY2(boundAt > postedAt, qPrintable(boundAt + u' ' + postedAt));

        // The split falls inside one request: the original is refused and keeps its count of 1,
        // while the supplement is released and drops to 0.
        const ServiceReply unbind = change(id, Json::array({original, supplement}), "unbind");
        QCOMPARE(unbind.data()["bound"].get<qint64>(), 1);
        QCOMPARE(reasons(unbind), QStringList{QStringLiteral("%1:已记账凭证不能解绑原始凭证").arg(original)});
        QCOMPARE(refs(original), 1);
        QCOMPARE(refs(supplement), 0);

        QCOMPARE(post("voucher/reverse", Json{{"voucher_id", id}, {"reason", "错"}}).code(), codes::kOk);
        // Each action gets an id that fits it, the free supplement for bind and the bound original
        // for unbind, so the refusal can only come from the voucher's status. It applies to the
        // whole request, with a code and message instead of a failed list. The action is compared
        // as std::string because comparing two char pointers would not compare the text.
        for (const char* action : {"bind", "unbind"}) {
            const ServiceReply refused =
                change(id, Json::array({action == std::string("bind") ? supplement : original}), action);
            QCOMPARE(refused.code(), codes::kVoucherNotDraft);
            QCOMPARE(refused.message(), QStringLiteral("已红冲凭证不能再补件或解绑"));
        }
        QCOMPARE(refs(original), 1);
    }

    void malformedRequests_data() {
        QTest::addColumn<Json>("ids");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("code");
        QTest::newRow("text that is no integer")
            << Json::array({"12a"}) << QStringLiteral("bind") << codes::kInvalidInput;
        QTest::newRow("a fraction") << Json::array({1.5}) << QStringLiteral("bind") << codes::kInvalidInput;
        QTest::newRow("no list") << Json(3) << QStringLiteral("bind") << codes::kInvalidInput;
        QTest::newRow("another action") << Json::array() << QStringLiteral("move") << codes::kInvalidInput;
        // The ids 1 to 101 need not exist: the length of the list alone makes the request invalid,
        // where unknown ids would be reported one by one.
        Json many = Json::array();
        for (int i = 1; i <= 101; ++i) many.push_back(i);
        QTest::newRow("101 ids") << many << QStringLiteral("bind") << codes::kInvalidInput;
    }
    void malformedRequests() {
        QFETCH(Json, ids);
        QFETCH(QString, action);
        QFETCH(int, code);
        const qint64 id = saveDraft();
        QCOMPARE(change(id, ids, action.toStdString().c_str()).code(), code);
        // The form is valid here, an empty list included, so the answer is about the voucher id,
        // which no saved voucher has.
        QCOMPARE(change(id + 1000, Json::array(), "bind").code(), codes::kNotFound);
    }

    void rulesAsTables() {
        accounting::Voucher voucher;
        voucher.status = accounting::VoucherStatus::posted;
        voucher.postedAt = QStringLiteral("2026-12-05 10:00:00");
        // Turns "no refusal" into an empty string, so allowed and refused cases can be compared in
        // the same way.
        const auto refusal = [&](accounting::AttachmentChange change, bool owned,
                                 std::optional<QString> boundAt) {
            return attachmentChangeRefusal(change, voucher, {owned, std::move(boundAt)}).value_or(QString());
        };
        // The boundary is the posting second itself: bound at 10:00:00 counts as an original and
        // stays, bound at 10:00:01 counts as a supplement and may go.
        QCOMPARE(refusal(accounting::AttachmentChange::unbind, true, QStringLiteral("2026-12-05 10:00:00")),
                 QStringLiteral("已记账凭证不能解绑原始凭证"));
        QCOMPARE(refusal(accounting::AttachmentChange::unbind, true, QStringLiteral("2026-12-05 10:00:01")),
                 QString());
        QCOMPARE(refusal(accounting::AttachmentChange::bind, false, std::nullopt),
                 QStringLiteral("附件不存在或无权使用"));
        // A clock at or behind the posting time must not make a supplement look like an original.
        // With posting at 10:00:00 and the clock at 09:59:59 the result is 10:00:01; a clock
        // already past the posting is kept as it is.
        QCOMPARE(attachmentBindTime(voucher, QStringLiteral("2026-12-05 09:59:59")),
                 QStringLiteral("2026-12-05 10:00:01"));
        QCOMPARE(attachmentBindTime(voucher, QStringLiteral("2026-12-06 08:00:00")),
                 QStringLiteral("2026-12-06 08:00:00"));
        // postedAt is still set, yet it has no effect once the status is not posted: an early
        // binding can be undone and the bind time is not moved.
        voucher.status = accounting::VoucherStatus::audited;
        QCOMPARE(refusal(accounting::AttachmentChange::unbind, true, QStringLiteral("2026-12-01 10:00:00")),
                 QString());
        QCOMPARE(attachmentBindTime(voucher, QStringLiteral("2026-12-01 09:00:00")),
                 QStringLiteral("2026-12-01 09:00:00"));
        voucher.status = accounting::VoucherStatus::reversed;
        QVERIFY(attachmentChangesRefused(voucher));
    }
};

// The class with Q_OBJECT lives in a .cpp file, so the generated .moc has to be included below it.
MOSS_TEST(TestAcctVoucherAttachments, unit)

#include "test_acct_voucher_attachments.moc"
