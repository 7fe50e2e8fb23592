/*
 * Takes vouchers through their states over the in-process service: a draft is submitted, becomes
 * audited, is posted and is then reversed by a second voucher with negative amounts. Steps taken
 * out of turn, in a closed month, without a reason or from another ledger are expected to be
 * refused. Requests go through post(), act() and get(); results are read back through the voucher
 * and list routes and the audit log. Some preconditions, such as closed months and attachments,
 * are written directly to the database. The last test calls the rule functions without a service.
 */
#include "base/money.h"
#include "base/result_codes.h"
#include "service/acct/engine/acct_voucher_rules.h"
#include "service/acct/store/chart_store.h"
#include "service_harness.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QSqlQuery>
#include <QTest>
#include <QUrlQuery>

// The life of a voucher driven in process: submit (with the attachment rule), post, red reversal,
// the list's new fields and the reason of a manual delete.
class TestAcctVoucherLifecycle : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestEnvironment> environment_;
    std::optional<ServiceHarness> service_;
    ServiceHarness::User user_;
    qint64 ledger_ = 0;

    Database& db() { return service_->db(); }
    ServiceReply post(const char* path, Json body) {
        body["phone"] = user_.phone.toStdString();
        body["ledger_id"] = ledger_;
        return service_->post(QStringLiteral("/mosstally/api/acct/") + QLatin1String(path), body,
                              user_.token);
    }
    // Phone and ledger go into the query string here, where post() puts them into the body. Full
    // encoding keeps reserved characters in a value from breaking the URL.
    ServiceReply get(const QString& path, QList<std::pair<QString, QString>> query) {
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("phone"), user_.phone);
        q.addQueryItem(QStringLiteral("ledger_id"), QString::number(ledger_));
        for (const auto& [key, value] : query) q.addQueryItem(key, value);
        return service_->get(
            QStringLiteral("/mosstally/api/acct/") + path + u'?' + q.toString(QUrl::FullyEncoded),
            user_.token);
    }
    // Year and month are cut from the date so that the three agree, as voucher/save demands:
    // "2026-03-05" gives 2026 and 3. The day must therefore have the form yyyy-MM-dd. The summary
    // matters as well, since its wording can decide whether a submit needs an attachment.
    qint64 saveDraft(const char* day, const char* summary = "房租") {
        const QStringList parts = QString::fromLatin1(day).split(u'-');
        const ServiceReply saved = post(
            "voucher/save",
            Json{
                {"voucher_id", nullptr},
                {"voucher_date", day},
                {"year", parts[0].toInt()},
                {"month", parts[1].toInt()},
                {"entries",
                 Json::array(
                     {Json{{"summary", summary}, {"subject_code", "504"}, {"debit", 3000}, {"credit", 0}},
                      Json{
                          {"summary", summary}, {"subject_code", "101"}, {"debit", 0}, {"credit", 3000}}})}});
        return json::integerOr(saved.data(), "voucher_id", 0);
    }
    // Suits the routes that name one voucher; extra carries further fields such as the reason, and
    // its voucher_id is overwritten.
    ServiceReply act(const char* action, qint64 id, Json extra = Json::object()) {
        extra["voucher_id"] = id;
        return post(action, extra);
    }
    Json voucher(qint64 id) {
        return get(QStringLiteral("voucher"), {{QStringLiteral("voucher_id"), QString::number(id)}}).data();
    }
    // Each row reads "action target detail". The action holds no space, so callers can cut it off
    // at the first one, whatever the detail contains.
    QStringList audit() {
        QSqlQuery q = db().run(
            QStringLiteral("SELECT action, target_id, detail FROM acct_audit_logs WHERE ledger_id = ? "
                           "AND action LIKE 'VOUCHER_%' ORDER BY id"),
            {ledger_});
        QStringList rows;
        while (q.next())
            rows.append(q.value(0).toString() + u' ' + q.value(1).toString() + u' ' + q.value(2).toString());
        return rows;
    }
    // Name and storage key are fixed, so this is meant to be called once per test; the row belongs
    // to user_, who may then bind it.
    qint64 attachment() {
        return db()
            .run(QStringLiteral(
                     "INSERT INTO attachments (user_id, name, name_key, storage_key, content_type, "
                     "file_size, created_at) VALUES (?, '发票.png', '发票.png', 'k1', 'image/png', 3, "
                     "'2026-03-01 10:00:00')"),
                 {user_.id})
            .lastInsertId()
            .toLongLong();
    }

private slots:
    void init() {
        environment_ = std::make_unique<TestEnvironment>();
        service_.emplace(ServiceHarnessOptions{.standingClock = true});
        QVERIFY2(service_->isOpen(), qPrintable(service_->error()));
        user_ = service_->addUser(QStringLiteral("13800000001"));
        ledger_ = service_->businessLedgerWithFullBooks(user_);
        accounting::store::ensureChart(db(), ledger_, accounting::BookType::full);
    }
    void cleanup() {
        service_.reset();
        environment_.reset();
    }

    // One voucher walks the whole path, and most steps are first tried too early or with bad
    // input. The order of the calls matters, because each check relies on the status the previous
    // one left behind.
    void submitPostReverse() {
        const qint64 id = saveDraft("2026-03-05");
        QVERIFY(id > 0);
        const ServiceReply bare = act("voucher/submit", id);
        QCOMPARE(bare.code(), codes::kInvalidInput);
        QVERIFY(bare.message().startsWith(u"本张凭证还没有原始凭证附件"));
        // The refused submit left the voucher a draft, and a draft cannot be posted.
        // kVoucherNotDraft thus stands for a status that does not fit the action, not only for a
        // voucher that has left the draft state.
        QCOMPARE(act("voucher/post", id).code(), codes::kVoucherNotDraft);

        QCOMPARE(post("voucher/attachment/bind", Json{{"voucher_id", id},
                                                      {"action", "bind"},
                                                      {"attachment_ids", Json::array({attachment()})}})
                     .code(),
                 codes::kOk);
        Json read = voucher(id);
        QCOMPARE(json::text(read["attachments"][0], "name"), QStringLiteral("发票.png"));
        QCOMPARE(json::text(read["attachments"][0], "mime"), QStringLiteral("image/png"));
        QCOMPARE(json::text(read["attachments"][0], "source"), QStringLiteral("voucher"));
        QVERIFY(json::text(read["attachments"][0], "url").startsWith(u"/mosstally/attachment/file/"));
        // With the attachment bound, the same submit passes and takes the voucher straight to
        // AUDITED; no separate audit request is sent.
        QCOMPARE(act("voucher/submit", id).code(), codes::kOk);
        QCOMPARE(json::text(voucher(id), "status"), QStringLiteral("AUDITED"));
        const ServiceReply again = act("voucher/submit", id);
        QCOMPARE(again.code(), codes::kVoucherNotDraft);
        QCOMPARE(again.message(), QStringLiteral("该凭证状态为 AUDITED，不能提交审核"));

        QCOMPARE(act("voucher/post", id).code(), codes::kOk);
        read = voucher(id);
        QCOMPARE(json::text(read, "status"), QStringLiteral("POSTED"));
        QVERIFY(QDateTime::fromString(json::text(read, "posted_at"), QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                    .isValid());
        QCOMPARE(act("voucher/save", id).code(), codes::kInvalidInput);  // the form, not the status: no date

        // A reason of blanks counts as missing, and one of 201 characters is too long. Both leave
        // the voucher posted, or the reversal below could not succeed.
        QCOMPARE(act("voucher/reverse", id, Json{{"reason", "  "}}).message(),
                 QStringLiteral("请填写红冲原因"));
        QCOMPARE(act("voucher/reverse", id, Json{{"reason", std::string(201, 'x')}}).code(),
                 codes::kInvalidInput);
        // The blanks around the reason are there to be trimmed: the remark and the audit row below
        // expect it without them.
        const ServiceReply reversed = act("voucher/reverse", id, Json{{"reason", " 金额录错 "}});
        QCOMPARE(reversed.code(), codes::kOk);
        const qint64 redId = json::integerOr(reversed.data(), "voucher_id", 0);
        QVERIFY(redId > id);
        QCOMPARE(json::text(voucher(id), "status"), QStringLiteral("REVERSED"));
        const Json red = voucher(redId);
        QCOMPARE(json::text(red, "status"), QStringLiteral("POSTED"));
        QCOMPARE(json::text(red, "source"), QStringLiteral("reverse"));
        QCOMPARE(red["reversal_of"].get<qint64>(), id);
        QCOMPARE(json::text(red, "remark"), QStringLiteral("红冲原因：金额录错"));
        QCOMPARE(json::text(red["entries"][0], "summary"), QStringLiteral("冲销 记-202603-0001：房租"));
        // The red voucher keeps each row on its original side and negates the amount: 3000 debit
        // on 504 becomes -3000 debit, not 3000 credit.
        QCOMPARE(red["entries"][0]["debit"].get<double>(), -3000.0);
        QCOMPARE(red["entries"][1]["credit"].get<double>(), -3000.0);
        // Neither can be reversed again; a red voucher needs no attachment rule of its own.
        QCOMPARE(act("voucher/reverse", id, Json{{"reason", "再冲"}}).code(), codes::kInvalidInput);
        QCOMPARE(act("voucher/reverse", redId, Json{{"reason", "再冲"}}).code(), codes::kInvalidInput);

        // The list: source, reversal_of, amount (negative for the red voucher).
        const ServiceReply list = get(QStringLiteral("vouchers"), {});
        QCOMPARE(list.data()["total"].get<qint64>(), 2);
        // Rows are told apart by id, so the test does not depend on the order of the list. The
        // total of 2 checked before the loop leaves only the original for the else branch.
        for (const Json& row : list.data()["list"]) {
            if (row["id"].get<qint64>() == redId) {
                QCOMPARE(json::text(row, "source"), QStringLiteral("reverse"));
                QCOMPARE(row["reversal_of"].get<qint64>(), id);
                QCOMPARE(row["amount"].get<double>(), -3000.0);
            } else {
                QCOMPARE(json::text(row, "status"), QStringLiteral("REVERSED"));
                QCOMPARE(row["amount"].get<double>(), 3000.0);
                // The field is left out altogether for a voucher that reverses nothing, so a
                // reader has to test for its presence.
                QVERIFY(!row.contains("reversal_of"));
                QCOMPARE(row["attachments_count"].get<qint64>(), 1);
            }
        }

        const QStringList rows = audit();
        const QStringList actions = [&] {
            QStringList out;
            for (const QString& row : rows) out.append(row.section(u' ', 0, 0));
            return out;
        }();
        // Submitting writes two rows, the submission and the automatic audit. Reversing also
        // writes two, one for each voucher involved. The refused attempts along the way add none.
        QCOMPARE(actions,
                 QStringList({"VOUCHER_CREATE", "VOUCHER_ATTACHMENT_BIND", "VOUCHER_SUBMIT",
                              "VOUCHER_AUDIT_PASS", "VOUCHER_POST", "VOUCHER_REVERSE", "VOUCHER_REVERSE"}));
        // The comparison above returns from the test on a mismatch, so these indexes exist. Row 3
        // is the automatic audit, row 5 the reversal of the original with its reason, and row 6
        // the one whose target is the red voucher.
        QVERIFY2(rows[3].contains(u"voucher_no=记-202603-0001;opinion=自动审核"), qPrintable(rows[3]));
        QVERIFY2(rows[5].contains(u"reason=金额录错;reversal_no="), qPrintable(rows[5]));
        QVERIFY2(rows[6].startsWith(QStringLiteral("VOUCHER_REVERSE %1 ").arg(redId)), qPrintable(rows[6]));
    }

    // The date, subjects and amounts match the draft that submitPostReverse() sees refused; only
    // the summary differs. Its wording as a correction is what lets the submit pass without an
    // attachment.
    void correctionsNeedNoAttachment() {
        const qint64 id = saveDraft("2026-03-05", "更正上月房租");
        QCOMPARE(act("voucher/submit", id).code(), codes::kOk);
    }

    void closedMonths() {
        const qint64 id = saveDraft("2026-03-05", "订正");
        QCOMPARE(act("voucher/submit", id).code(), codes::kOk);
        // The month is closed only after the submit, so the refusal belongs to the posting step.
        db().run(QStringLiteral(
                     "INSERT INTO acct_periods (ledger_id, year, month, closed) VALUES (?, 2026, 3, 1)"),
                 {ledger_});
        QCOMPARE(act("voucher/post", id).code(), codes::kPeriodClosed);
        // A month without a row counts as open, so deleting the rows reopens March and the same
        // post now succeeds.
        db().run(QStringLiteral("DELETE FROM acct_periods"));
        QCOMPARE(act("voucher/post", id).code(), codes::kOk);
        // March is closed a second time because the voucher had to be posted before a reversal
        // could be tried at all.
        db().run(QStringLiteral(
                     "INSERT INTO acct_periods (ledger_id, year, month, closed) VALUES (?, 2026, 3, 1)"),
                 {ledger_});
        QCOMPARE(act("voucher/reverse", id, Json{{"reason", "错"}}).code(), codes::kPeriodClosed);
    }

    // All three requests go to the same draft, so the final success also shows that the two
    // refused deletes left it in place.
    void deleteNeedsAReason() {
        const qint64 id = saveDraft("2026-03-05");
        QCOMPARE(act("voucher/delete", id).message(), QStringLiteral("请填写删除原因"));
        QCOMPARE(act("voucher/delete", id, Json{{"reason", QString(51, u'字').toStdString()}}).message(),
                 QStringLiteral("删除原因不能超过 50 字"));
        // Runs of blanks and tabs inside the reason shrink to one space and the ends are trimmed,
        // which gives the text the audit row must end with.
        QCOMPARE(act("voucher/delete", id, Json{{"reason", " 录入  重复\t了 "}}).code(), codes::kOk);
        QVERIFY2(audit().last().endsWith(u"reason=录入 重复 了"), qPrintable(audit().last()));
    }

    void otherLedgersVoucherIsNotFound() {
        const qint64 id = saveDraft("2026-03-05");
        const ServiceHarness::User other = service_->addUser(QStringLiteral("13800000002"));
        const qint64 otherLedger = service_->businessLedgerWithFullBooks(other);
        // Sent without post(), which would put in user_'s phone and ledger. The other user has a
        // valid token and a ledger of their own, so only the voucher id is out of place, and the
        // answer is the same kNotFound as for an id that does not exist.
        const ServiceReply reply = service_->post(
            QStringLiteral("/mosstally/api/acct/voucher/submit"),
            Json{{"phone", other.phone.toStdString()}, {"ledger_id", otherLedger}, {"voucher_id", id}},
            other.token);
        QCOMPARE(reply.code(), codes::kNotFound);
    }

    void rulesAsTables() {
        accounting::Voucher voucher;
        voucher.source = QStringLiteral("manual");
        const std::vector<accounting::Entry> plain{
            {QStringLiteral("房租"), QStringLiteral("504"), Money::fromYuan(1), Money()}};
        QVERIFY(!submitWithoutAttachmentAllowed(voucher, plain));
        // The correction wording works in the remark too, not just in a row's summary as in
        // correctionsNeedNoAttachment().
        voucher.remark = QStringLiteral("订正");
        QVERIFY(submitWithoutAttachmentAllowed(voucher, plain));
        // The remark is emptied first, so that the source alone has to allow the submit in each
        // round of the loop.
        voucher.remark.clear();
        for (const char* source : {"reverse", "carry_forward", "depreciation"}) {
            voucher.source = QString::fromLatin1(source);
            QVERIFY(submitWithoutAttachmentAllowed(voucher, plain));
        }
        QCOMPARE(accounting::deleteReason(QStringLiteral("  a \n b  ")),
                 std::optional<QString>(QStringLiteral("a b")));
        // Exactly 50 characters are accepted; deleteNeedsAReason() covers the refusal at 51.
        QCOMPARE(accounting::deleteReason(QString(50, u'字')).has_value(), true);
        QCOMPARE(accounting::deleteReason(QStringLiteral("   ")), std::nullopt);
        // Code points, not UTF-16 units: 50 characters outside the BMP still fit.
        QString wide;
        // Each of these characters is one code point but two UTF-16 units, so wide.size() is 100
        // and a limit based on size() would refuse it.
        for (int i = 0; i < 50; ++i) wide += QString::fromUcs4(U"😀", 1);
        QVERIFY(accounting::deleteReason(wide).has_value());
    }
};

MOSS_TEST(TestAcctVoucherLifecycle, unit)

#include "test_acct_voucher_lifecycle.moc"
