/*
 * Opens the confirm dialog against a service started for the class and checks what it offers once
 * the service's replies have come in. One service and two logins last for the whole class, while
 * the window bed and the record list are rebuilt for each test. A test first posts its ledger data
 * as the owner, then signs the window in, waits for the ledger types, and opens the dialog last,
 * so the dialog meets data already stored. The replies arrive while the dialog is open, so the
 * first check on them is polled.
 */
#include "core/app/app_context.h"
#include "core/foundation/session/login_manager.h"
#include "core/ledger/ledger_type_store.h"
#include "core/recognition/recognized_info.h"
#include "support/await_task.h"
#include "support/page_test_bed.h"
#include "support/service_test_bed.h"
#include "support/test_registry.h"
#include "ui/recognition/recognize_confirm_dialog.h"
#include "ui/shell/main_window.h"

#include <QListWidget>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
const QString kRecognizeConfirmE2eOwner = u"13600000097"_s;
const QString kFriend = u"13600000098"_s;
}  // namespace

// The confirm table against the local service: a business ledger with registered books offers the
// fund accounts of its chart and proposes its map's counter subject; a ledger shared with the user
// offers the owner's own categories, asked for by its id.
class TestRecognizeConfirmE2e : public QObject {
    Q_OBJECT

    ServiceTestBed service_;
    // Bodies of the two sign-in replies, kept for the class: the owner's gives the token for the
    // set-up posts, and both can become a window session.
    Json ownerLogin_;
    Json friendLogin_;
    std::optional<PageTestBed> bed_;
    RecognizedList records_;
    // Holds the dialog's coroutine, which is still suspended when open() returns and the test goes
    // on to work with the dialog.
    QCoro::Task<> running_;

    QString ownerToken() const { return json::text(ownerLogin_, "access_token"); }
    RecognizeConfirmDialog* open(const QString& phone, const QString& ledger, std::optional<qint64> ledgerId,
                                 bool shared) {
        // The lambda captures nothing on purpose: its closure is a temporary that is gone after
        // this statement, while parameters are copied into the coroutine frame and outlive the
        // first suspension. A QCoro task starts at once, so the call has run up to that suspension
        // before the dialog is looked up.
        running_ = [](PageTestBed* bed, RecognizedList records, QString p, QString l, std::optional<qint64> id,
                      bool s) -> QCoro::Task<> {
            co_await showRecognizeConfirmDialog(bed->window(), records, p, l, id, s, u"/tmp/capture.png"_s);
        }(&*bed_, records_, phone, ledger, ledgerId, shared);
        return bed_->find<RecognizeConfirmDialog>();
    }
    // Posts with the owner's token whoever the window is signed in as, and returns the code of the
    // reply, which the tests compare with 1000.
    int post(const QString& path, Json body) {
        return awaitTask(service_.post(path, std::move(body), ownerToken())).code();
    }

private slots:
    void initTestCase() {
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        ownerLogin_ = service_.signInReply(kRecognizeConfirmE2eOwner).body;
        friendLogin_ = service_.signInReply(kFriend).body;
        // A failure here makes Qt Test skip the test functions, so a missing login shows as one
        // clear error.
        QVERIFY(!ownerToken().isEmpty());
    }
    void init() {
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(720, 900)});
        // The bed is pointed at the service and the context bound before the window opens, so
        // nothing the window loads on opening precedes them.
        bed_->pointAt(service_);
        AppContext::instance().bind();
        QVERIFY(bed_->open());
        records_ = std::make_shared<QList<RecognizedInfo>>();
        RecognizedInfo meal;
        meal.category = u"餐饮"_s;
        meal.amount = 36.5;
        meal.isExpense = true;
        meal.date = u"2026-02-03"_s;
        meal.time = u"09:05"_s;
        *records_ << meal;
    }
    void cleanup() {
        // The window goes first, then the task that was opened on it is replaced by an empty one.
        bed_.reset();
        running_ = QCoro::Task<>();
    }
    void cleanupTestCase() { awaitTask(service_.stop()); }

    void registeredBooksOfferFundAccounts() {
        const qint64 ledgerId = service_.ledgerIdOf(kRecognizeConfirmE2eOwner, u"个体户"_s);
        QCOMPARE(post(u"/mosstally/api/acct/profile/save"_s,
                      jsonObject({{"phone", json::str(kRecognizeConfirmE2eOwner)},
                                  {"ledger_id", ledgerId},
                                  {"enabled", true},
                                  {"book_type", "FULL"},
                                  {"registered_capital", 0.0},
                                  {"monthly_sales", 0.0},
                                  {"filed", false},
                                  {"filed_at", ""},
                                  {"basic_forms", Json::array()},
                                  {"start_year", 2026},
                                  {"start_month", 1}})),
                 1000);
        // The row matches the record made in init(): same category, also an expense. Its counter
        // subject 10302 is therefore the code the dialog has to propose below.
        Json row = jsonObject({{"category", "餐饮"},
                               {"is_expense", true},
                               {"subject_code", "504"},
                               {"counter_subject_code", "10302"}});
        QCOMPARE(post(u"/mosstally/api/acct/category-map/save"_s,
                      jsonObject({{"phone", json::str(kRecognizeConfirmE2eOwner)},
                                  {"ledger_id", ledgerId},
                                  {"rows", Json::array({row})}})),
                 1000);
        bed_->signIn(kRecognizeConfirmE2eOwner, TestSession::ofLoginReply(ownerLogin_));
        // Awaited before the dialog opens, so the ledger's type is loaded by the time the table is
        // built.
        awaitTask(LedgerTypeStore::ensureLoaded(kRecognizeConfirmE2eOwner));

        RecognizeConfirmDialog* dialog = open(kRecognizeConfirmE2eOwner, u"个体户"_s, std::nullopt, false);
        QVERIFY(dialog);
        // The fund column depends on replies from the service, hence the wait of up to ten
        // seconds. The code is then compared once, without a retry.
        QTRY_VERIFY_WITH_TIMEOUT(dialog->fundInForce(), 10000);
        QCOMPARE(dialog->fundCode(), u"10302"_s);
        // The chart's fund leaves: cash, bank and the four payment accounts, not their parent 103.
        QStringList codes;
        for (const auto& option : dialog->fundOptions()) codes << option.code;
        // Comparing whole lists checks order and length too, so an extra or a reordered account
        // fails as well as a missing one.
        QCOMPARE(codes, (QStringList{u"101"_s, u"102"_s, u"10301"_s, u"10302"_s, u"10303"_s, u"10304"_s}));
    }

    void sharedLedgerOffersTheOwnersCategories() {
        const QString name = u"合伙"_s;
        const ServiceReply added =
            awaitTask(service_.post(u"/mosstally/ledger/add"_s,
                                    jsonObject({{"phone", json::str(kRecognizeConfirmE2eOwner)},
                                                {"name", json::str(name)},
                                                {"ledger_type", "personal"}}),
                                    ownerToken()));
        // A reply without an id gives 0, which the next check turns into a failure before the id
        // is used in other requests.
        const qint64 ledgerId = json::integerOr(added.data(), "id", 0);
        QVERIFY(ledgerId > 0);
        QCOMPARE(
            post(u"/mosstally/category/add"_s, jsonObject({{"phone", json::str(kRecognizeConfirmE2eOwner)},
                                                           {"name", "猫粮"},
                                                           {"type", "expense"},
                                                           {"ledger_id", ledgerId}})),
            1000);
        const Json target = jsonObject({{"phone", json::str(kRecognizeConfirmE2eOwner)},
                                        {"ledger_id", ledgerId},
                                        {"target_phone", json::str(kFriend)}});
        QCOMPARE(post(u"/mosstally/api/send_code/ledger_share"_s, target), 1000);
        // The share request repeats the fields the code was requested with and adds that code, so
        // the code has to be sent first.
        Json share = target;
        share["code"] = json::str(service_.lastCode(kRecognizeConfirmE2eOwner, u"ledger_share"_s));
        QCOMPARE(post(u"/mosstally/api/ledger/share"_s, share), 1000);
        // The friend signs in after the share is stored, so the ledger load that follows can
        // already include it.
        bed_->signIn(kFriend, TestSession::ofLoginReply(friendLogin_));
        awaitTask(LedgerTypeStore::ensureLoaded(kFriend));

        RecognizeConfirmDialog* dialog = open(kFriend, name, ledgerId, true);
        QVERIFY(dialog);
        QTRY_COMPARE(dialog->chosenLedger(), name);
        // Column 1 is the category. The click goes to the viewport because a scroll area's mouse
        // events arrive there, not on its frame.
        QTest::mouseClick(dialog->cell(0, 1)->viewport(), Qt::LeftButton);
        QListWidget* list = nullptr;
        // The assignment sits inside the condition so that every retry searches again, and the
        // pointer found last stays in the variable for the next line.
        QTRY_VERIFY_WITH_TIMEOUT((list = dialog->findChild<QListWidget*>(u"categoryPopupList"_s)) != nullptr, 10000);
        QCOMPARE(list->item(list->count() - 1)->text(), u"猫粮"_s);
    }
};

MOSS_GUI_TEST(TestRecognizeConfirmE2e, e2e)
#include "test_recognize_confirm_e2e.moc"
