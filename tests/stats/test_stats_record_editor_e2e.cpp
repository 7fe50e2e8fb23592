/*
 * Runs the statistics record editor against a started service process and compares what the user
 * would see with what the database holds. The service and two signed-in users last for the whole
 * class, while the page bed is built anew for each test and signed in as the first user. A record
 * is created through the save endpoint, changed through the editor and then read with SQL, so the
 * check does not rest on the interface that made the change. The editor reports back through
 * callbacks that fill a reload counter and a toast list.
 */
#include "base/error_code.h"
#include "core/app/app_context.h"
#include "core/foundation/security/password_hasher.h"
#include "core/foundation/session/login_manager.h"
#include "support/await_task.h"
#include "support/page_test_bed.h"
#include "support/service_process.h"
#include "support/service_test_bed.h"
#include "support/test_registry.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/navigator.h"
#include "ui/stats/stats_record_editor.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

const QString kStatsRecordEditorE2ePhone = QStringLiteral("13600000031");
const QString kStatsRecordEditorE2eOtherPhone = QStringLiteral("13600000032");

// The ledger, date and time match the entry that the edit test later builds by hand, so the dialog
// opens on the same values the service stored.
Json recordBody(const QString& phone, const char* category, double amount, const char* requestId) {
    Json body = Json::object();
    body["phone"] = json::str(phone);
    body["category"] = category;
    body["amount"] = amount;
    body["description"] = "午饭";
    body["is_expense"] = true;
    body["is_posted"] = true;
    body["record_date"] = "2026-03-05";
    body["record_time"] = "12:30";
    body["client_request_id"] = requestId;
    body["ledger"] = "私人";
    return body;
}

}  // namespace

// Editing from the statistics tab against moss_service: the change is stored on the record, which
// keeps its id and request id; another user's record id is refused, shown, and changes nothing.
class TestStatsRecordEditorE2e : public QObject {
    Q_OBJECT

    ServiceTestBed service_;
    // Optional so that init() can build a page bed and cleanup() can destroy it around each test,
    // while the service keeps running.
    std::optional<PageTestBed> bed_;
    QString token_;
    QString otherToken_;
    // Counts across all editors made in one test and goes back to zero in init() alone.
    int reloads_ = 0;
    QStringList toasts_;

    // Gives 0 when the reply carries no id, so callers check for a value above 0 before going on.
    qint64 save(const QString& phone, const QString& token, const char* category, double amount,
                const char* requestId) {
        const ServiceReply saved = awaitTask(service_.post(
            QStringLiteral("/mosstally/record/save"), recordBody(phone, category, amount, requestId), token));
        return json::integerOr(saved.data(), "id", 0);
    }
    // Joins five columns into one text so a single comparison covers the whole edit. The ledger is
    // read by name through the join, and the amount in millionths of a yuan.
    QString stored(qint64 id) {
        return service_
            .queryValue(
                QStringLiteral("SELECT r.category || '|' || r.amount_micros || '|' || r.is_posted || '|' || "
                               "l.name || '|' || r.client_request_id FROM records r JOIN ledgers l ON "
                               "l.id = r.ledger_id WHERE r.id = ?"),
                {id})
            .toString();
    }
    // The callbacks write to this object's counters, so several editors made in one test share
    // them. Attachments get no callback because neither test opens them.
    StatsRecordEditor* makeEditor() {
        return new StatsRecordEditor(bed_->navigator()->top(), kStatsRecordEditorE2ePhone,
                                     bed_->loginManager(),
                                     {.reload = [this] { ++reloads_; },
                                      .showToast = [this](const QString& text) { toasts_ << text; },
                                      .openAttachments = {}});
    }

private slots:
    void initTestCase() {
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        // Signing in talks to the service, so it has to come after the start has been awaited.
        token_ = service_.signIn(kStatsRecordEditorE2ePhone);
        otherToken_ = service_.signIn(kStatsRecordEditorE2eOtherPhone);
        QVERIFY(!token_.isEmpty() && !otherToken_.isEmpty());
    }
    void cleanupTestCase() { awaitTask(service_.stop()); }
    void init() {
        bed_.emplace();
        bed_->pointAt(service_);
        QVERIFY(bed_->open());
        bed_->signIn(kStatsRecordEditorE2ePhone, TestSession::tokenOnly(token_));
        AppContext::instance().bind({});
        reloads_ = 0;
        toasts_.clear();
    }
    void cleanup() { bed_.reset(); }

    void editsTheRecord() {
        const qint64 id = save(kStatsRecordEditorE2ePhone, token_, "餐饮", 25, "e2e-edit-1");
        QVERIFY(id > 0);
        RecordEntry entry;
        entry.id = id;
        entry.category = QStringLiteral("餐饮");
        entry.amount = Money::fromYuan(25);
        entry.description = QStringLiteral("午饭");
        entry.date = QDateTime(QDate(2026, 3, 5), QTime(12, 30));
        entry.ledger = QStringLiteral("私人");

        makeEditor()->editRecord(entry);
        AppDialog* dialog = nullptr;
        // The dialog appears some time after editRecord() returns, so the lookup is repeated while
        // events run, and the assignment inside keeps the pointer found.
        QTRY_VERIFY((dialog = bed_->find<AppDialog>(QStringLiteral("recordEditDialog"))));
        // The user's ledgers came from the service.
        auto* ledger = bed_->find<QComboBox>(QStringLiteral("recordEditLedger"));
        QCOMPARE(ledger->itemText(0), QStringLiteral("私人"));
        QCOMPARE(ledger->itemText(1), QStringLiteral("个体户"));
        bed_->find<QComboBox>(QStringLiteral("recordEditCategory"))->setCurrentText(QStringLiteral("交通"));
        ledger->setCurrentText(QStringLiteral("个体户"));
        bed_->find<QLineEdit>(QStringLiteral("recordEditAmount"))->setText(QStringLiteral("31.25"));
        // The record was saved as posted, so one click switches it to unposted, which the stored
        // row shows as 0.
        bed_->find<QPushButton>(QStringLiteral("recordEditPosted"))->click();
        bed_->find<QPushButton>(QStringLiteral("recordEditSave"))->click();

        // The reload tells that the save has been answered; reading the row before it could still
        // show the old values.
        QTRY_COMPARE(reloads_, 1);
        QCOMPARE(toasts_, QStringList());
        // 31.25 yuan is 31250000 millionths. The request id at the end is the one from the first
        // save, which shows that the row was changed in place.
        QCOMPARE(stored(id), QStringLiteral("交通|31250000|0|个体户|e2e-edit-1"));
    }

    // Another user's record: refused as an unknown one would be, the refusal shown, the record as
    // it was, and the statistics reloaded.
    void anotherUsersRecordIsRefused() {
        const qint64 theirs = save(kStatsRecordEditorE2eOtherPhone, otherToken_, "购物", 40, "e2e-edit-2");
        QVERIFY(theirs > 0);
        const QString before = stored(theirs);
        RecordEntry entry;
        entry.id = theirs;
        entry.category = QStringLiteral("餐饮");
        entry.amount = Money::fromYuan(1);
        entry.date = QDateTime(QDate(2026, 3, 5), QTime(12, 30));
        // Calls the update directly, without the dialog, and awaits it, so the toasts and the
        // counter are final when they are compared.
        awaitTask(makeEditor()->updateDetailRecord(entry));
        QCOMPARE(toasts_, QStringList{ErrorCode::getMessage(4001)});
        QCOMPARE(reloads_, 1);
        QCOMPARE(stored(theirs), before);

        // The same entry under an id that was not handed out here has to give the same message, so
        // the answer does not tell whether a record exists.
        entry.id = 987654321;
        toasts_.clear();
        awaitTask(makeEditor()->updateDetailRecord(entry));
        QCOMPARE(toasts_, QStringList{ErrorCode::getMessage(4001)});
    }
};

MOSS_GUI_TEST(TestStatsRecordEditorE2e, e2e)
#include "test_stats_record_editor_e2e.moc"
