/*
 * Runs one sharing scenario against a real local service, with the owner acting through widgets
 * and the friend through plain requests that carry friendToken_. The service, the accounts, the
 * ledger and its first record are set up once and last for the whole run, while the user interface
 * is built and dropped around the test. The steps form a chain: the code, the share, the write
 * permission, the log and the deletion each rest on the state left by the step before, so they
 * cannot be reordered or run alone.
 */
#include "core/app/app_context.h"
#include "core/foundation/session/login_manager.h"
#include "support/await_task.h"
#include "support/page_test_bed.h"
#include "support/service_test_bed.h"
#include "support/test_registry.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/navigator.h"
#include "ui/kit/swipe_to_delete.h"
#include "ui/ledger/ledger_share_log_page.h"
#include "ui/ledger/ledger_share_page.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Page texts mask these to the first three and last four digits, so 13600000072 shows as
// 136****0072. The last digits must differ, or the expected toasts could not tell the accounts
// apart.
const QString kOwner = QStringLiteral("13600000071");
const QString kFriend = QStringLiteral("13600000072");
const QString kOther = QStringLiteral("13600000073");
// Milliseconds, for the waits that depend on an answer from the service. A bare QTRY macro gives
// up after 5000.
constexpr int kWait = 10000;

}  // namespace

// Sharing end to end on the local service, with two accounts: the owner shares a ledger through
// the sharing page with a code from the owner's phone (a code for one target confirms no other);
// the friend sees the ledger and its records, is refused every write until the owner grants
// "write" on the page, then books into the owner's ledger, which the owner's share log shows; the
// owner deletes the share and the friend loses the ledger.
class TestLedgerShareE2e : public QObject {
    Q_OBJECT

    ServiceTestBed service_;
    // The owner's whole sign-in reply: init builds the page's session from it, and direct requests
    // take its access_token.
    Json login_;
    QString friendToken_;
    qint64 ledgerId_ = 0;
    std::optional<PageTestBed> bed_;

    // Looked up anew on each call, because the log page covers this one for a while; the checks
    // after navigating rely on null when another page is on top.
    LedgerSharePage* page() const { return bed_->top<LedgerSharePage>(); }
    QLineEdit* field(const QString& name) const { return bed_->find<QLineEdit>(name); }
    // Selecting everything first makes insert replace the old text, which matters when the target
    // phone is typed a second and third time. Unlike setText, insert respects the field's
    // validator.
    void type(const QString& name, const QString& text) {
        QLineEdit* edit = field(name);
        QVERIFY2(edit, qPrintable(name));
        edit->selectAll();
        edit->insert(text);
    }
    void click(const QString& name) {
        QPushButton* target = bed_->top<QWidget>()->findChild<QPushButton*>(name);
        QVERIFY2(target, qPrintable(name));
        QTest::mouseClick(target, Qt::LeftButton);
    }
    // Builds the body of a save. The static counter gives each body its own client_request_id,
    // share-e2e-1, share-e2e-2 and so on, so the friend's second attempt does not repeat the id of
    // the refused one.
    Json record(const QString& phone, std::optional<qint64> ledgerId, const QString& description) {
        static int sequence = 0;
        Json body = jsonObject({{"phone", json::str(phone)},
                            {"category", "餐饮"},
                            {"amount", 32.5},
                            {"description", json::str(description)},
                            {"is_expense", true},
                            {"is_posted", true},
                            {"record_date", "2026-03-05"},
                            {"record_time", "18:30"},
                            {"client_request_id", json::str(QStringLiteral("share-e2e-%1").arg(++sequence))},
                            {"ledger", "家庭"}});
        // Without an id the key is left out and the ledger is named by its name alone, as for the
        // owner's own record.
        if (ledgerId) body["ledger_id"] = *ledgerId;
        return body;
    }
    // The two-argument arg fills %1 and %2 in one pass. The encoded name is %E5%AE%B6%E5%BA%AD,
    // where no percent sign is followed by a digit, so the last arg still finds just %3; a
    // different name must keep to that.
    ServiceReply friendRecords() {
        return awaitTask(service_.get(
            QStringLiteral("/mosstally/record/list/%1?date=2026-03-05&ledger=%2&ledger_id=%3")
                .arg(kFriend, QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("家庭"))))
                .arg(ledgerId_),
            friendToken_));
    }
    // The row must be flagged as shared as well as carry the id, so a ledger of the friend's own
    // does not count. The fallback 0 cannot match, since the setup insists on an id above 0.
    bool friendSeesTheLedger() {
        const ServiceReply list =
            awaitTask(service_.get(QStringLiteral("/mosstally/ledger/list/") + kFriend, friendToken_));
        for (const Json& row : list.data()) {
            if (json::isTrue(row, "is_shared") && json::integerOr(row, "id", 0) == ledgerId_) return true;
        }
        return false;
    }

private slots:
    void initTestCase() {
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        login_ = service_.signInReply(kOwner).body;
        friendToken_ = service_.signIn(kFriend);
        // The third account has to exist, so that the later refusal concerns the code and not an
        // unknown phone.
        QVERIFY(!service_.signIn(kOther).isEmpty());
        const QString ownerToken = json::text(login_, "access_token");
        const ServiceReply added = awaitTask(service_.post(
            QStringLiteral("/mosstally/ledger/add"),
            jsonObject({{"phone", json::str(kOwner)}, {"name", "家庭"}, {"ledger_type", "personal"}}),
            ownerToken));
        // A refused or malformed reply leaves 0 here, and the next check then fails the setup,
        // which makes Qt Test skip the scenario.
        ledgerId_ = json::integerOr(added.data(), "id", 0);
        QVERIFY(ledgerId_ > 0);
        QCOMPARE(
            awaitTask(service_.post(QStringLiteral("/mosstally/record/save"),
                                    record(kOwner, std::nullopt, QStringLiteral("主人的晚饭")), ownerToken))
                .code(),
            1000);
    }
    void init() {
        bed_.emplace();
        bed_->pointAt(service_);
        AppContext::instance().bind();
        // Reuses the stored login reply, so no second sign-in is needed. It comes before the page
        // opens, as the page starts loading by itself.
        bed_->signIn(kOwner, TestSession::ofLoginReply(login_));
        QVERIFY(bed_->open(new LedgerSharePage(kOwner, ledgerId_, QStringLiteral("家庭"))));
        QTRY_VERIFY_WITH_TIMEOUT(page() && !page()->isLoading(), kWait);
    }
    void cleanup() { bed_.reset(); }
    void cleanupTestCase() { awaitTask(service_.stop()); }

    void shareGrantLogAndDelete() {
        QCOMPARE(page()->shareRows().size(), 0);
        QVERIFY(bed_->find<QLabel>(QStringLiteral("shareEmpty"))->isVisible());

        // A code asked for the friend confirms no share to anyone else.
        type(QStringLiteral("ledger_share_target_phone"), kFriend);
        click(QStringLiteral("ledger_share_send_code"));
        QTRY_COMPARE_WITH_TIMEOUT(page()->countdown(), 60, kWait);
        QCOMPARE(bed_->toastText(), QStringLiteral("验证码已发送到你的手机 136****0071，请查看短信"));
        const QString code = service_.lastCode(kOwner, QStringLiteral("ledger_share"));
        QCOMPARE(code.size(), 6);
        QCOMPARE(service_.outboxCount(kFriend, QStringLiteral("ledger_share")), 0);
        // The code stays valid and just the target changes, so the mismatch can have no other
        // cause.
        type(QStringLiteral("ledger_share_target_phone"), kOther);
        type(QStringLiteral("ledger_share_code"), code);
        click(QStringLiteral("ledger_share_submit"));
        QTRY_COMPARE_WITH_TIMEOUT(bed_->toastText(), QStringLiteral("验证码不匹配"), kWait);
        QCOMPARE(page()->shareRows().size(), 0);

        // The friend with the right code: a read-only share.
        type(QStringLiteral("ledger_share_target_phone"), kFriend);
        // The code is not typed again: the refused attempt left it in the field and did not use it
        // up. Success is what empties the field, as checked below.
        click(QStringLiteral("ledger_share_submit"));
        QTRY_COMPARE_WITH_TIMEOUT(
            bed_->toastText(), QStringLiteral("已共享给 136****0072（默认只读，写权限需你单独授权）"), kWait);
        QCOMPARE(page()->shareRows().size(), 1);
        const qint64 shareId = page()->shareRows().at(0).shareId.value_or(0);
        const QString id = QString::number(shareId);
        QCOMPARE(bed_->find<QLabel>(QStringLiteral("ledger_share_permission_") + id)->text(),
                 QStringLiteral("只读"));
        QVERIFY(field(QStringLiteral("ledger_share_code"))->text().isEmpty());

        // The friend sees the ledger and its records, and may not write.
        QVERIFY(friendSeesTheLedger());
        const ServiceReply records = friendRecords();
        QCOMPARE(records.code(), 1000);
        QCOMPARE(records.data().size(), size_t(1));
        QCOMPARE(records.data()[0].at("description"), Json("主人的晚饭"));
        const ServiceReply refused =
            awaitTask(service_.post(QStringLiteral("/mosstally/record/save"),
                                    record(kFriend, ledgerId_, QStringLiteral("朋友的午饭")), friendToken_));
        QCOMPARE(refused.status, 403);
        QCOMPARE(refused.code(), 2310);

        // Granted on the page: the friend's record lands in the owner's ledger.
        click(QStringLiteral("ledger_share_toggle_") + id);
        QTRY_COMPARE_WITH_TIMEOUT(bed_->toastText(), QStringLiteral("已授权 136****0072 写权限"), kWait);
        QCOMPARE(bed_->find<QLabel>(QStringLiteral("ledger_share_permission_") + id)->text(),
                 QStringLiteral("可写"));
        const ServiceReply saved =
            awaitTask(service_.post(QStringLiteral("/mosstally/record/save"),
                                    record(kFriend, ledgerId_, QStringLiteral("朋友的午饭")), friendToken_));
        QCOMPARE(saved.code(), 1000);
        const ServiceReply ownerRecords =
            awaitTask(service_.get(QStringLiteral("/mosstally/record/list/%1?date=2026-03-05&ledger_id=%2")
                                       .arg(kOwner)
                                       .arg(ledgerId_),
                                   json::text(login_, "access_token")));
        QCOMPARE(ownerRecords.data().size(), size_t(2));
        QCOMPARE(ownerRecords.data()[1].at("description"), Json("朋友的午饭"));

        // The owner's share log shows the write on top, then the read.
        click(QStringLiteral("ledger_share_logs_") + id);
        QTRY_VERIFY(bed_->top<LedgerShareLogPage>());
        LedgerShareLogPage* log = bed_->top<LedgerShareLogPage>();
        QTRY_VERIFY_WITH_TIMEOUT(!log->isLoading(), kWait);
        // Since the share was made the friend has sent four requests: the ledger list, the record
        // list, a refused save and an accepted save. The log holds the second and the fourth.
        QCOMPARE(log->total(), 2);
        QCOMPARE(log->findChild<QLabel*>(QStringLiteral("shareLogTarget"))->text(),
                 QStringLiteral("136****0072 · 可写"));
        const QList<SwipeToDelete*> rows = log->findChildren<SwipeToDelete*>();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0)->findChild<QLabel*>(QStringLiteral("shareLogBadge"))->text(),
                 QStringLiteral("写"));
        QCOMPARE(rows.at(0)->findChild<QLabel*>(QStringLiteral("shareLogModule"))->text(),
                 QStringLiteral("记账"));
        QCOMPARE(rows.at(0)->findChild<QLabel*>(QStringLiteral("shareLogContent"))->text(),
                 QStringLiteral("操作内容：新增支出「餐饮」¥32.50（2026-03-05 18:30）"));
        QCOMPARE(rows.at(0)->findChild<QLabel*>(QStringLiteral("shareLogLedgerName"))->text(),
                 QStringLiteral("操作账本：家庭"));
        QCOMPARE(rows.at(1)->findChild<QLabel*>(QStringLiteral("shareLogBadge"))->text(),
                 QStringLiteral("读"));
        QCOMPARE(rows.at(1)->findChild<QLabel*>(QStringLiteral("shareLogContent"))->text(),
                 QStringLiteral("操作内容：查看记账记录：2026-03-05"));
        QCOMPARE(log->knownModules(), QStringList{"记账"});
        bed_->navigator()->pop();
        QTRY_VERIFY(page());

        // Deleted on the page: the friend loses the ledger at once.
        click(QStringLiteral("ledger_share_delete_") + id);
        QTRY_VERIFY(bed_->find<QPushButton>(QStringLiteral("ledger_share_delete_confirm")));
        QTest::mouseClick(bed_->find<QPushButton>(QStringLiteral("ledger_share_delete_confirm")),
                          Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(bed_->toastText(), QStringLiteral("已删除共享对象 136****0072"), kWait);
        QCOMPARE(page()->shareRows().size(), 0);
        QVERIFY(!friendSeesTheLedger());
        // Asking for the records by ledger id fails too, so the ledger is not merely missing from
        // the list.
        QCOMPARE(friendRecords().code(), 3507);
    }
};

// The class has Q_OBJECT in a source file, so its moc output must be included after it.
MOSS_GUI_TEST(TestLedgerShareE2e, e2e)
#include "test_ledger_share_e2e.moc"
