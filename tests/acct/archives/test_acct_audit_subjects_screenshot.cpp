/*
 * Starts a real service once, signs in two users with different books, and lets the audit-log page
 * read what the service itself wrote to the log. Each test first creates its bookkeeping entries
 * through the API, then opens the page and works the filters with mouse and keys. The service and
 * its data live for the whole class, while the window is rebuilt for each test. Requests carry
 * whatever token is current, so a test has to select its user before it posts anything.
 */
#include "base/clock.h"
#include "core/acct/acct_service.h"
#include "core/acct/archives/acct_audit_log.h"
#include "core/foundation/net/http_service.h"
#include "support/await_task.h"
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/service_test_bed.h"
#include "support/test_registry.h"
#include "ui/acct/archives/acct_audit_log_page.h"
#include "ui/shell/main_window.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QScreen>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// One user for each kind of books. The two are kept apart so that entries made for one test cannot
// turn up in the other's log.
const QString kAcctAuditSubjectsBasicPhone = u"13600000151"_s;
const QString kAcctAuditSubjectsFullPhone = u"13600000152"_s;

// Reads the entries in display order with the leading "全部" included, so a comparison covers the
// order as well as the content.
QStringList acctAuditSubjectsItems(const QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
    return items;
}

QStringList acctAuditSubjectsActions(const QList<AcctAuditEntry>& rows) {
    QStringList actions;
    for (const AcctAuditEntry& row : rows) actions << row.action;
    return actions;
}

}  // namespace

// The audit log's subject filter against the real service, under a window manager: third-tier
// books show none; double-entry books with a voucher by hand, a depreciation and a year-end carry
// forward offer every subject their rows name (152 and 311 among them), and each choice finds the
// engine's vouchers. Each step is saved as a picture for a person to look at, the open list too.
class TestAcctAuditSubjectsScreenshot : public QObject {
    Q_OBJECT

    ServiceTestBed service_;
    std::optional<PageTestBed> bed_;
    // Filled once in initTestCase and keyed by phone. Looking up a phone that was never signed in
    // would insert empty books through operator[], so tests use the two constants above.
    QHash<QString, TestBooksLedger> books_;
    // The token of the user whose turn it is. The provider set in init reads it at each call, so
    // assigning it here switches the user for later requests.
    QString token_;

    // Switches to the user's token, opens the page on that user's books and waits up to 10 seconds
    // for the first load. It returns null when the page does not open or the load does not end, so
    // callers check the result before using it.
    AcctAuditLogPage* open(const QString& phone) {
        token_ = books_[phone].token;
        auto* page = new AcctAuditLogPage(phone, books_[phone].id);
        if (!bed_->open(page)) return nullptr;
        if (!QTest::qWaitFor([page] { return !page->log().isLoading(); }, 10000)) return nullptr;
        return page;
    }
    // Adds the user and the books to a request body. The body is taken by value, so the caller's
    // copy stays as it was; a phone or ledger_id already in it is overwritten.
    Json scoped(const QString& phone, Json rest) {
        rest["phone"] = json::str(phone);
        rest["ledger_id"] = books_[phone].id;
        return rest;
    }
    // Opens the list with a click, reaches `item` with the arrow keys and takes it with Enter.
    void choose(QComboBox* box, const QString& item, const QString& picture = QString()) {
        QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
        QWidget* popup = box->view()->window();
        // The open list is a top-level window of its own. Under a window manager it appears with
        // some delay, so the helper waits until it is visible and exposed before it sends keys.
        QTRY_VERIFY(popup->isVisible() && popup != box->window());
        QVERIFY(QTest::qWaitForWindowExposed(popup));
        if (!picture.isEmpty()) {
            settleWindow(bed_->window());
            settleWindow(popup);
            // The picture has to cover both windows, so the area is the union of their frames and
            // is taken from the screen. Grabbing the main window alone would leave the list out.
            const QRect area = bed_->window()->frameGeometry().united(popup->frameGeometry());
            popup->screen()
                ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                .save(QDir(qEnvironmentVariable("MOSS_SCREENSHOT_DIR", QDir::tempPath())).filePath(picture));
        }
        const int target = box->findText(item);
        QVERIFY2(target >= 0, qPrintable(item));
        QAbstractItemView* list = box->view();
        // Home puts the cursor on row 0 whatever was chosen before, so the number of Down presses
        // equals the target row: two for an entry at index 2. The loop is bounded by the entry
        // count, so keys that have no effect lead to a failed comparison and not to an endless
        // loop.
        QTest::keyClick(list, Qt::Key_Home);
        for (int i = 0; i < box->count() && list->currentIndex().row() < target; ++i)
            QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->currentIndex().row(), target);
        QTest::keyClick(list, Qt::Key_Return);
        QTRY_VERIFY(!popup->isVisible());
        QCOMPARE(box->currentText(), item);
    }

private slots:
    void initTestCase() {
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        // The books start last year, so that the test below can depreciate an asset in that year
        // and carry the whole year forward.
        const int lastYear = Clock::instance().now().date().year() - 1;
        for (const auto& [phone, type] : {std::pair{kAcctAuditSubjectsBasicPhone, u"BASIC"_s},
                                          std::pair{kAcctAuditSubjectsFullPhone, u"FULL"_s}}) {
            const TestBooksLedger books =
                service_.signInWithBooks(phone, {.bookType = type, .startYear = lastYear});
            QVERIFY2(books.failure.isEmpty(), qPrintable(books.failure));
            books_.insert(phone, books);
        }
    }
    void cleanupTestCase() { awaitTask(service_.stop()); }
    void init() {
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(420, 820)});
        bed_->pointAt(service_);
        // The lambda reads token_ when a request asks for it, not now. Tests can therefore change
        // the user after init has run.
        HttpService::accessTokenProvider = [this] { return std::optional<QString>(token_); };
    }
    void cleanup() { bed_.reset(); }

    // Third-tier books keep no subjects: the filter is not there.
    void thirdTierBooksShowNoSubjectFilter() {
        // The entry is posted before open() is called, and open() is what normally sets the token.
        token_ = books_[kAcctAuditSubjectsBasicPhone].token;
        QVERIFY(
            awaitTask(
                AcctService::rawPost(
                    u"/mosstally/api/acct/simple-ledger"_s,
                    scoped(kAcctAuditSubjectsBasicPhone,
                           Json{{"book", "收支凭证粘贴簿"},
                                {"date", Clock::instance().now().date().toString(Qt::ISODate).toStdString()},
                                {"summary", "房租"},
                                {"amount", 3000},
                                {"direction", "EXPENSE"}})))
                .success());
        AcctAuditLogPage* page = open(kAcctAuditSubjectsBasicPhone);
        QVERIFY(page);
        // The log holds at least the entry just made, so the missing subject filter cannot be put
        // down to an empty list.
        QVERIFY(page->visibleCount() > 0);
        QVERIFY(!page->log().hasSubjects());
        QVERIFY(!bed_->find<QComboBox>(u"audit_log_subject"_s)->isVisibleTo(page));
        QVERIFY(bed_->find<QComboBox>(u"audit_log_action"_s)->isVisibleTo(page));
        QVERIFY(clippedLabelTexts(bed_->window()).isEmpty());
        grabAndSave(bed_->window(), u"acct_audit_subjects_basic.png"_s);
    }

    // Builds up the log in the order bookkeeping needs: asset, depreciation, posting of its
    // voucher, year-end carry forward, and last a voucher by hand. Subjects 152 and 311 get into
    // the log through vouchers the service makes itself.
    void theBooksSubjectsFindTheEngineVouchers() {
        const QString phone = kAcctAuditSubjectsFullPhone;
        token_ = books_[phone].token;
        const QDate today = Clock::instance().now().date();
        const int lastYear = today.year() - 1;
        const auto post = [this, phone](const QString& path, Json body) {
            return awaitTask(
                AcctService::rawPost(u"/mosstally/api/acct/"_s + path, scoped(phone, std::move(body))));
        };
        // Bought in January last year for 12000, with one year of useful life and no residual
        // value. In a straight line that is 12000 / 12 = 1000 a month, and February is the month
        // depreciated below.
        QVERIFY(post(u"fixed-assets"_s, Json{{"name", "收银机"},
                                             {"original_value", 12000},
                                             {"start_date", u"%1-01-10"_s.arg(lastYear).toStdString()},
                                             {"useful_life", 1},
                                             {"residual_rate", 0},
                                             {"method", "straight_line"}})
                    .success());
        const AcctResult depreciated =
            post(u"fixed-assets"_s,
                 Json{{"action", "depreciate"}, {"period", u"%1-02"_s.arg(lastYear).toStdString()}});
        QVERIFY2(depreciated.success(), qPrintable(depreciated.message()));
        // The service made the voucher and returns its id. The voucher is then submitted and
        // afterwards posted, which gives the log a posting row with the same subjects as the
        // depreciation row.
        const Json id{{"voucher_id", json::integerOr(depreciated.data(), "voucher_id", 0)}};
        QVERIFY(post(u"voucher/submit"_s, id).success());
        QVERIFY(post(u"voucher/post"_s, id).success());
        const AcctResult carried = post(u"year-end/carry-forward"_s, Json{{"year", lastYear}});
        QVERIFY2(carried.success(), qPrintable(carried.message()));
        // A null voucher_id asks for a new voucher. Its two entries balance, 3000 in debit on 504
        // and 3000 in credit on 102, and it is what brings 102 into the choices.
        const AcctResult manual = post(
            u"voucher/save"_s,
            Json{
                {"voucher_id", nullptr},
                {"voucher_date", today.toString(Qt::ISODate).toStdString()},
                {"year", today.year()},
                {"month", today.month()},
                {"entries",
                 Json::array(
                     {Json{{"summary", "房租"}, {"subject_code", "504"}, {"debit", 3000}, {"credit", 0}},
                      Json{{"summary", "房租"}, {"subject_code", "102"}, {"debit", 0}, {"credit", 3000}}})}});
        QVERIFY2(manual.success(), qPrintable(manual.message()));

        AcctAuditLogPage* page = open(phone);
        QVERIFY(page);
        auto* subject = bed_->find<QComboBox>(u"audit_log_subject"_s);
        QVERIFY(subject->isVisibleTo(page));
        const QStringList choices{u"全部"_s, u"102 银行存款"_s, u"152 累计折旧"_s, u"311 本年应税所得"_s,
                                  u"504 营业费用"_s};
        QCOMPARE(acctAuditSubjectsItems(subject), choices);

        choose(subject, u"152 累计折旧"_s, u"acct_audit_subjects_list.png"_s);
        QTRY_VERIFY(!page->log().isLoading());
        // Subject 152 is named by the depreciation and by the posting of its voucher. The carry
        // forward does not name it, so its row has to be missing.
        const QStringList accumulated = acctAuditSubjectsActions(page->log().visibleLogs());
        QVERIFY2(accumulated.contains(u"FIXED_ASSET_DEPRECIATE"_s) &&
                     accumulated.contains(u"VOUCHER_POST"_s) &&
                     !accumulated.contains(u"YEAR_END_CARRY_FORWARD"_s),
                 qPrintable(accumulated.join(u',')));
        QVERIFY(clippedLabelTexts(bed_->window()).isEmpty());
        grabAndSave(bed_->window(), u"acct_audit_subjects_152.png"_s);

        // The choices stay the book's, not those of the rows on screen.
        choose(subject, u"311 本年应税所得"_s);
        QTRY_VERIFY(!page->log().isLoading());
        // The carry-forward row is the single one that names 311, so the comparison is exact here,
        // where the one for 152 just checks for contained actions.
        QCOMPARE(acctAuditSubjectsActions(page->log().visibleLogs()),
                 QStringList{u"YEAR_END_CARRY_FORWARD"_s});
        QCOMPARE(acctAuditSubjectsItems(subject), choices);
        grabAndSave(bed_->window(), u"acct_audit_subjects_311.png"_s);
    }
};

MOSS_GUI_TEST(TestAcctAuditSubjectsScreenshot, x11wm)

#include "test_acct_audit_subjects_screenshot.moc"
