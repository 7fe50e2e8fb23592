/*
 * Runs the archive features end to end through the client against a service process started for
 * this class. One sign-in with books opened from 2025 supplies the token and ledger id that the
 * tests share. The handover test closes two months and turns the resulting records into one
 * handover, then follows its receipt through download and regeneration. The backup test restores a
 * backup and looks for the traces that leaves, and the reminder test marks an entry done and reads
 * it back. Results are mostly loaded again from the service after a change, so what is checked is
 * what the service stored.
 */
#include "base/result_codes.h"
#include "core/acct/archives/acct_archive_handover.h"
#include "core/acct/archives/acct_backup.h"
#include "core/acct/acct_download.h"
#include "core/acct/archives/acct_handover.h"
#include "core/acct/archives/acct_reminders.h"
#include "core/acct/acct_service.h"
#include "core/foundation/net/http_service.h"
#include "support/await_task.h"
#include "support/fakes.h"
#include "support/service_process.h"
#include "support/service_test_bed.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kAcctArchiveBackupE2ePhone = u"13600000072"_s;

}  // namespace

// Archive handover, backup and restore and the reminders on the real local service through the
// client: a handover of two records with its receipt downloaded and made again, a backup restored
// with its audit row, a reminder marked done.
class TestAcctArchiveBackupE2e : public QObject {
    Q_OBJECT

    ServiceTestBed service_;
    // The environment and the log capture are optionals so that they begin in initTestCase and end
    // in cleanupTestCase, not with the construction of the test object.
    std::optional<TestEnvironment> environment_;
    std::optional<LogCapture> log_;
    std::unique_ptr<ServiceProcessSettings> settings_;
    QString token_;
    qint64 ledger_ = 0;

    // Puts the shared phone and ledger id in first and copies the caller's fields over them, so a
    // field of the same name in the argument would win.
    Json body(Json rest) {
        Json out = Json::object();
        out["phone"] = json::str(kAcctArchiveBackupE2ePhone);
        out["ledger_id"] = ledger_;
        for (auto it = rest.begin(); it != rest.end(); ++it) out[it.key()] = it.value();
        return out;
    }

private slots:
    void initTestCase() {
        environment_.emplace();
        log_.emplace(LogLevel::info);
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        // The books must reach back to 2025 because the handover test closes January and February
        // of that year.
        const TestBooksLedger books =
            service_.signInWithBooks(kAcctArchiveBackupE2ePhone, {.startYear = 2025});
        QVERIFY2(books.failure.isEmpty(), qPrintable(books.failure));
        token_ = books.token;
        ledger_ = books.id;
        settings_ = std::make_unique<ServiceProcessSettings>(service_);
        // The lambda reads token_ at the time of each call, so it hands out whatever the member
        // holds then. The sign-in above has already filled it.
        HttpService::accessTokenProvider = [this] { return token_; };
        // With no desktop folder on offer, downloads do not depend on the desktop of the machine
        // that runs the test. The hook is global, which is why cleanupTestCase puts the system
        // default back.
        acctDesktopDownloadsDirectory = []() -> QCoro::Task<std::optional<QString>> {
            co_return std::nullopt;
        };
    }
    void cleanupTestCase() {
        acctDesktopDownloadsDirectory = desktopDownloadsDirectorySystemDefault;
        settings_.reset();
        log_.reset();
        environment_.reset();
        awaitTask(service_.stop());
    }

    void handoverWithReceipt() {
        // Two closed months give two archive records.
        for (int month = 1; month <= 2; ++month)
            QVERIFY(
                awaitTask(AcctService::closePeriod(body(Json{{"year", 2025}, {"month", month}}))).success());
        // Carries the phone and ledger for the calls below, so picks, create, cards and regenerate
        // all work on the same books.
        const AcctHandovers handovers(kAcctArchiveBackupE2ePhone, ledger_);
        const auto records = awaitTask(handovers.picks());
        QVERIFY(std::holds_alternative<QList<AcctHandoverPick>>(records));
        const QList<AcctHandoverPick> picks = std::get<QList<AcctHandoverPick>>(records);
        QCOMPARE(picks.size(), 2);
        // The service's records carry their keep-until dates to the form's rows.
        for (const AcctHandoverPick& pick : picks)
            QCOMPARE(pick.subtitle, u"月度/季度/半年度财务报表　保管至：2035-12-31"_s);
        // Today's date is used because a handover may not be dated later than today. The empty
        // strings stand for fields that may be left out, as the check below finds no error with
        // them. The two ids are the records the month closings produced.
        AcctHandoverFormInput form{QDate::currentDate().toString(u"yyyy-MM-dd"_s),
                                   u"张三"_s,
                                   u"李四"_s,
                                   u"王五"_s,
                                   QString(),
                                   QString(),
                                   QString(),
                                   {*picks[0].id, *picks[1].id}};
        QCOMPARE(acctHandoverInputError(form), std::nullopt);
        const auto created = awaitTask(handovers.create(form));
        // The result holds either a receipt or the text of the failure, so the text is ruled out
        // before the receipt is taken out.
        if (const QString* failed = std::get_if<QString>(&created)) QFAIL(qPrintable(*failed));
        const AcctReceipt receipt = std::get<AcctReceipt>(created);
        QVERIFY(receipt.receiptNo.startsWith(u"YJ"_s));
        const AcctDownloadResult file = awaitTask(downloadAcctFile(receipt.downloadUrl, receipt.fileName));
        QVERIFY2(file.success, qPrintable(file.message));
        QFile pdf(file.path);
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        // A PDF starts with these four bytes, so an error page or a JSON reply saved under the
        // receipt's name would fail here.
        QVERIFY(pdf.read(4) == "%PDF");
        // A download link works once. The same link is used a second time to see the refusal, and
        // this is also why regenerating has to supply a link that works again.
        QCOMPARE(awaitTask(downloadAcctFile(receipt.downloadUrl, receipt.fileName)).message,
                 u"下载链接已使用过，请重新导出"_s);

        const auto listed = awaitTask(handovers.cards());
        QVERIFY(std::holds_alternative<QList<AcctHandoverCard>>(listed));
        const QList<AcctHandoverCard> cards = std::get<QList<AcctHandoverCard>>(listed);
        QCOMPARE(cards.size(), 1);
        QVERIFY(cards[0].lines.contains(u"移交档案：2 份"_s));
        const auto regenerated = awaitTask(handovers.regenerate(*cards[0].id));
        QVERIFY(std::holds_alternative<AcctReceipt>(regenerated));
        const AcctReceipt again = std::get<AcctReceipt>(regenerated);
        // Regenerating makes the document again for the same handover: the number stays the same,
        // and the file can be downloaded once more.
        QCOMPARE(again.receiptNo, receipt.receiptNo);
        QVERIFY(awaitTask(downloadAcctFile(again.downloadUrl, again.fileName)).success);
    }

    void backupAndRestore() {
        AcctBackups backups(kAcctArchiveBackupE2ePhone, ledger_);
        // An empty optional means the service accepted the request; otherwise it holds the text of
        // the refusal. The restore and the reminder's marking below report in the same way.
        const std::optional<QString> refused = awaitTask(backups.create());
        QVERIFY2(!refused, qPrintable(refused.value_or(QString())));
        awaitTask(backups.load());
        QCOMPARE(backups.backups().size(), 1);
        const AcctBackupCard backup = backups.backups()[0];
        QVERIFY(backup.id.has_value());
        const AcctDownloadResult file =
            awaitTask(downloadAcctFile(backup.downloadUrl, acctBackupFileName(backup, 1)));
        QVERIFY2(file.success, qPrintable(file.message));
        const std::optional<QString> failed = awaitTask(backups.restore(backup));
        QVERIFY2(!failed, qPrintable(failed.value_or(QString())));
        awaitTask(backups.load());
        // The count goes from 1 to 2 because the restore first saves the current state as a
        // snapshot of its own. That snapshot is listed ahead of the backup that was restored.
        QCOMPARE(backups.backups().size(), 2);
        QVERIFY(backups.backups()[0].confirmName.startsWith(u"恢复前自动快照 "_s));
        const AcctResult logs = awaitTask(AcctService::auditLogs(kAcctArchiveBackupE2ePhone, ledger_, 1, 50));
        QVERIFY2(logs.success(), qPrintable(logs.message()));
        // The actions are collected into one list so that the restore's row may stand anywhere
        // among those returned, and a failure prints them all.
        QStringList actions;
        for (const Json& row : logs.list()) actions << json::text(row, "action");
        QVERIFY2(actions.contains(u"BACKUP_RESTORE"_s), qPrintable(actions.join(u',')));
    }

    void reminderMarkedDone() {
        AcctReminders reminders(kAcctArchiveBackupE2ePhone, ledger_);
        awaitTask(reminders.load());
        QVERIFY(reminders.errorText().isEmpty());
        const AcctReminderCard first = reminders.reminders()[0];
        QVERIFY(!first.done);
        QVERIFY(first.code.has_value());
        const std::optional<QString> refused = awaitTask(reminders.markDone(first));
        QVERIFY2(!refused, qPrintable(refused.value_or(QString())));
        // The card taken earlier is a copy and still says not done, so the list is loaded again to
        // see the state the service kept.
        awaitTask(reminders.load());
        const AcctReminderCard card = reminders.reminders()[0];
        QVERIFY(card.done);
        QVERIFY(card.doneLine.startsWith(u"完成时间："_s));
    }
};

MOSS_TEST(TestAcctArchiveBackupE2e, e2e)
#include "test_acct_archive_backup_e2e.moc"
