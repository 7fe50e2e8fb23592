/*
 * Runs the category maps against a real local service, with no scripted replies. initTestCase
 * starts the service, adds a second business ledger, then stops the service to write book profiles
 * and a category straight into its database, and starts it again. One test edits subject rows
 * through AcctCategoryMap in the full-books ledger; the other works the register map page in the
 * third-tier ledger and follows two records into their registers. The service and its data last
 * for the whole class, while each test gets a new bed that must be pointed at the service and
 * given the token.
 */
#include "core/acct/mapping/acct_category_map_wire.h"
#include "core/acct/mapping/acct_record_draft.h"
#include "core/foundation/net/http_service.h"
#include "core/foundation/net/service_result.h"
#include "support/await_task.h"
#include "support/page_test_bed.h"
#include "support/service_test_bed.h"
#include "support/test_registry.h"
#include "ui/acct/mapping/acct_category_book_map_page.h"

#include <QComboBox>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kAcctCategoryBookMapE2ePhone = u"13600000072"_s;

// A posted expense record of `category` in the ledger "小店", saved through the service; its id, 0
// when the save failed.
qint64 saveShopRecord(const QString& category, const QString& requestId) {
    // The request id differs between the two calls in this document, so the second save is a
    // record of its own and not a repeat of the first.
    const ServiceResult saved = awaitTask(callService(ServiceMethod::post, u"/mosstally/record/save"_s,
                                                      Json{{"phone", json::str(kAcctCategoryBookMapE2ePhone)},
                                                           {"category", json::str(category)},
                                                           {"amount", 18.5},
                                                           {"description", ""},
                                                           {"is_expense", true},
                                                           {"is_posted", true},
                                                           {"record_date", "2026-03-07"},
                                                           {"record_time", "12:00"},
                                                           {"client_request_id", json::str(requestId)},
                                                           {"ledger", "小店"}}));
    return json::integerOr(saved.data, "id", 0);
}

// Repeats by hand the amount, date, time and ledger that saveShopRecord sends, so the draft
// service is given the record as it was saved. A change in one has to be made in the other.
RecordEntry shopRecord(qint64 id, const QString& category) {
    RecordEntry entry;
    entry.id = id;
    entry.category = category;
    entry.amount = *Money::parse(u"18.5"_s);
    entry.date = QDateTime(QDate(2026, 3, 7), QTime(12, 0));
    entry.ledger = u"小店"_s;
    return entry;
}

}  // namespace

// Both maps against the real local service: subject rows edited, added and removed through the
// mapping controller; a third-tier ledger's seeded register map, a category added afterwards, a
// doubled row refused, a save read back through the page, and a record saved after it landing in the
// register chosen there.
class TestAcctCategoryBookMapE2e : public QObject {
    Q_OBJECT

    ServiceTestBed service_;
    // Declared after service_ and therefore destroyed before it; the bed is the part that points
    // at the service.
    std::optional<PageTestBed> bed_;
    QString token_;
    // Ids of the ledgers 个体户 with full books and 小店 with third-tier books, 0 until initTestCase
    // has looked them up.
    qint64 full_ = 0;
    qint64 basic_ = 0;

private slots:
    void initTestCase() {
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        token_ = service_.signIn(kAcctCategoryBookMapE2ePhone);
        QVERIFY(!token_.isEmpty());
        // A bed just for the set-up, needed so that callService reaches the local service with the
        // signed-in token. It is dropped before the service stops.
        bed_.emplace();
        bed_->pointAt(service_);
        HttpService::accessTokenProvider = [this] { return std::optional<QString>(token_); };
        // A second business ledger for the third-tier books.
        const ServiceResult added =
            awaitTask(callService(ServiceMethod::post, u"/mosstally/ledger/add"_s,
                                  Json{{"phone", json::str(kAcctCategoryBookMapE2ePhone)},
                                       {"name", "小店"},
                                       {"ledger_type", "business"},
                                       {"entity_name", "小店"},
                                       {"address", "杭州市西湖区"},
                                       {"open_year", "2024"}}));
        QVERIFY2(added.isOk(), qPrintable(added.error));
        bed_.reset();
        // The inserts below go directly into the database and may run only while the service is
        // stopped.
        awaitTask(service_.stop());
        full_ = service_.ledgerIdOf(kAcctCategoryBookMapE2ePhone, u"个体户"_s);
        basic_ = service_.ledgerIdOf(kAcctCategoryBookMapE2ePhone, u"小店"_s);
        QVERIFY(basic_ > 0);
        // Writes the profiles directly, which spares the test the set-up wizard: both ledgers are
        // enabled, one as FULL and one as BASIC.
        QVERIFY(service_.execWhileStopped(
            u"INSERT INTO acct_profiles (ledger_id, book_type, enabled) VALUES (?, 'FULL', 1), (?, 'BASIC', 1)"_s,
            {full_, basic_}));
        // This category exists before the register map is first read, so it tests seeding for old
        // categories; 打印, added later through the service, tests seeding for new ones. The user id
        // is copied from the ledger's own row.
        QVERIFY(
            service_.execWhileStopped(u"INSERT INTO categories (user_id, ledger_id, name, type, is_system, "
                                      u"created_at) SELECT user_id, id, "
                                      "'批发进货', 'expense', 0, '' FROM ledgers WHERE id = ?"_s,
                                      {basic_}));
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
    }
    void cleanupTestCase() { awaitTask(service_.stop()); }
    void init() {
        bed_.emplace();
        bed_->pointAt(service_);
        HttpService::accessTokenProvider = [this] { return std::optional<QString>(token_); };
    }
    void cleanup() { bed_.reset(); }

    void subjectRowsEditedAddedAndRemoved() {
        // The controller is used without a page, so each edit can be awaited and its outcome read
        // directly.
        AcctCategoryMap map(kAcctCategoryBookMapE2ePhone, full_, u"个体户"_s);
        awaitTask(map.load());
        QVERIFY(map.hasMap());
        const AcctMapEditor rent{u"房租"_s, true, u"504"_s, u"101"_s, QString()};
        QVERIFY(awaitTask(map.saveEdit({AcctMapEdit::Kind::set, rent})).ok);
        QVERIFY(awaitTask(
                    map.saveEdit({AcctMapEdit::Kind::add, {u"收租"_s, false, u"102"_s, u"501"_s, QString()}}))
                    .ok);
        QCOMPARE(map.wire().rows.size(), size_t(2));
        // Sets the same category again: the row is replaced and not added to, and the spaces
        // around " 521 " are gone from the stored code.
        QVERIFY(awaitTask(map.saveEdit({AcctMapEdit::Kind::set,
                                        {u"房租"_s, true, u" 521 "_s, u"102"_s, u"non_deductible"_s}}))
                    .ok);
        QCOMPARE(json::text(map.wire().rows[0], "subject_code"), u"521"_s);
        QCOMPARE(json::text(map.wire().rows[0], "tax_deductibility"), u"non_deductible"_s);
        // rent still carries the codes 504 and 101 while the row now holds 521 and 102, so the
        // removal cannot depend on the codes matching.
        QVERIFY(awaitTask(map.saveEdit({AcctMapEdit::Kind::remove, rent})).ok);
        QCOMPARE(map.wire().rows.size(), size_t(1));
        QCOMPARE(json::text(map.wire().rows[0], "category"), u"收租"_s);
        // A doubled row is refused and the map stays.
        Json doubledRows = map.wire().rows;
        // Works on a copy, so the controller's rows stay as they are while the doubled set goes to
        // the service directly.
        doubledRows.push_back(map.wire().rows[0]);
        const AcctResult doubled = awaitTask(
            AcctService::saveCategoryMap(acctMapSaveBody(kAcctCategoryBookMapE2ePhone, full_, doubledRows)));
        QCOMPARE(doubled.code(), 2003);
        QVERIFY(doubled.message().contains(u"收租"_s));
        // The same duplicate through the controller: its outcome must be a failure that passes on
        // the service's own message.
        const AcctMapSaveOutcome again = awaitTask(
            map.saveEdit({AcctMapEdit::Kind::add, {u"收租"_s, false, u"102"_s, u"501"_s, QString()}}));
        QVERIFY(!again.ok);
        QCOMPARE(again.message, doubled.message());
        // Read again from the service, so the count proves that neither refused save changed the
        // stored map.
        awaitTask(map.load());
        QCOMPARE(map.wire().rows.size(), size_t(1));
    }

    void registerMapSeededAddedAndSaved() {
        auto* page = new AcctCategoryBookMapPage(kAcctCategoryBookMapE2ePhone, basic_);
        QVERIFY(bed_->open(page));
        QTRY_VERIFY(!page->map().isLoading());
        QVERIFY2(page->map().errorText().isEmpty(), qPrintable(page->map().errorText()));
        // The key is the category name followed by #1, as for the other expense category below.
        QCOMPARE(page->map().choices().value(u"批发进货#1"_s), u"进货销货登记簿"_s);

        const ServiceResult added =
            awaitTask(callService(ServiceMethod::post, u"/mosstally/category/add"_s,
                                  Json{{"phone", json::str(kAcctCategoryBookMapE2ePhone)},
                                       {"name", "打印"},
                                       {"type", "expense"},
                                       {"ledger_id", basic_}}));
        QVERIFY2(added.isOk(), qPrintable(added.error));
        // The service itself says where the new category's register came from, before the page has
        // read anything.
        QCOMPARE(added.data["acct_mapping_source"], "book_map_seed");
        QCOMPARE(added.data["acct_mapping"]["book"], "收支凭证粘贴簿");

        // The page loaded its map before 打印 existed, so it has to be read again to include it.
        awaitTask(page->map().load());
        QCOMPARE(page->map().choices().value(u"打印#1"_s), u"收支凭证粘贴簿"_s);

        // A record before the save goes to the seeded register, and the draft service now holds
        // the ledger's register map.
        AcctRecordDraftService::resetForTesting();
        const qint64 before = saveShopRecord(u"打印"_s, u"book-map-e2e-1"_s);
        QVERIFY(before > 0);
        const AcctRecordSync first = awaitTask(
            AcctRecordDraftService::syncRecord(kAcctCategoryBookMapE2ePhone, shopRecord(before, u"打印"_s)));
        QCOMPARE(first.outcome, std::optional<AcctRecordDraftOutcome>(
                                    {AcctRecordDraftStatus::registeredToBasicBook, {}, "收支凭证粘贴簿"}));

        // Choosing changes the page's selection; the click on save is what sends it to the
        // service.
        page->map().choose(u"打印#1"_s, u"进货销货登记簿"_s);
        QTest::mouseClick(bed_->find<QPushButton>(u"category_book_map_save"_s), Qt::LeftButton);
        QTRY_VERIFY(bed_->toastText().startsWith(u"映射已保存"_s));
        // After the toast the map may still be saving or reading back, so the choice is compared
        // once both have ended.
        QTRY_VERIFY(!page->map().isLoading() && !page->map().isSaving());
        QCOMPARE(page->map().choices().value(u"打印#1"_s), u"进货销货登记簿"_s);

        // The next record of that category goes to the register just chosen; the earlier one stays.
        const qint64 after = saveShopRecord(u"打印"_s, u"book-map-e2e-2"_s);
        QVERIFY(after > 0);
        // There is no reset before this sync, unlike the first. The map already held must
        // therefore have been renewed by the save, or the record would land in 收支凭证粘贴簿 again.
        const AcctRecordSync second = awaitTask(
            AcctRecordDraftService::syncRecord(kAcctCategoryBookMapE2ePhone, shopRecord(after, u"打印"_s)));
        QCOMPARE(second.outcome, std::optional<AcctRecordDraftOutcome>(
                                     {AcctRecordDraftStatus::registeredToBasicBook, {}, "进货销货登记簿"}));
        // Asks the service's database for the register row itself, so the check does not rest on
        // the outcome that the sync reports.
        const auto bookOf = [this](qint64 record) {
            return service_.queryValue(u"SELECT book FROM acct_register_rows WHERE record_id = ?"_s,
                                       {record});
        };
        QCOMPARE(bookOf(after), QVariant(u"进货销货登记簿"_s));
        QCOMPARE(bookOf(before), QVariant(u"收支凭证粘贴簿"_s));
    }
};

// Registered as e2e, apart from the ui tests that run on scripted replies, because it needs the
// local service to start.
MOSS_GUI_TEST(TestAcctCategoryBookMapE2e, e2e)
#include "test_acct_category_book_map_e2e.moc"
