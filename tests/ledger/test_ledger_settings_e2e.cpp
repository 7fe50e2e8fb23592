/*
 * Operates the settings page with clicks and typed text and checks the outcome in the toast, the
 * list model, the session, the type store and the service's own tables. The service is started
 * once and one sign-in reply serves all tests, while each test gets a new page bed. What a test
 * changes in the service therefore outlasts its page. The long test is one chain in which every
 * stage needs the ledger left by the one before, and it ends with the three system ledgers it
 * began with.
 */
#include "core/app/app_context.h"
#include "core/foundation/net/api_config.h"
#include "core/foundation/net/service_result.h"
#include "core/foundation/session/login_manager.h"
#include "core/ledger/ledger_settings.h"
#include "core/ledger/ledger_settings_wire.h"
#include "core/ledger/ledger_type_store.h"
#include "core/record/record_entry.h"
#include "core/record/record_entry_wire.h"
#include "support/await_task.h"
#include "support/page_test_bed.h"
#include "support/service_test_bed.h"
#include "support/test_registry.h"
#include "ui/kit/dialogs.h"
#include "ui/ledger/ledger_settings_list.h"
#include "ui/ledger/ledger_settings_page.h"

#include <QDate>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

namespace {

const QString kLedgerSettingsE2ePhone = QStringLiteral("13600000051");

}  // namespace

// The ledger settings against the real local service: a business ledger added, renamed, made
// current and deleted (its records stay), and the system ledgers refused.
class TestLedgerSettingsE2e : public QObject {
    Q_OBJECT

    ServiceTestBed service_;
    // The body of the one sign-in reply, from which init builds the session for each new bed.
    Json login_;
    std::optional<PageTestBed> bed_;

    LedgerSettingsPage* page() const { return bed_->top<LedgerSettingsPage>(); }
    const LoginSession& session() const { return *bed_->loginManager().session(); }
    QLineEdit* field(const QString& name) const { return bed_->find<QLineEdit>(name); }
    QPushButton* button(const QString& name) const { return bed_->find<QPushButton>(name); }
    void type(const QString& name, const QString& text) {
        QLineEdit* edit = field(name);
        // The field's name is the failure text, because the reported line is this one for every
        // caller.
        QVERIFY2(edit, qPrintable(name));
        edit->selectAll();
        edit->insert(text);
    }
    // Asks the service, not the page, so it confirms what was really stored. It gives 0 when no
    // ledger has that name.
    qint64 idOf(const QString& name) const { return service_.ledgerIdOf(kLedgerSettingsE2ePhone, name); }
    QRect cardOf(const QString& key) const {
        const QModelIndex index = page()->model()->indexOfKey(key);
        // visualRect answers in viewport coordinates for the current scroll position, so the card
        // has to be scrolled into view before the rectangle is read, or a click could fall outside
        // the viewport.
        page()->listView()->scrollTo(index);
        return page()->listView()->visualRect(index);
    }
    void choose(const QString& name, const QString& value) {
        // The button is found through the delegate's geometry, not by object name like the
        // dialogs' buttons, and the click goes to the viewport, where a list view takes its mouse
        // events. This key uses the ledger's name, unlike the `ledger_item_` keys, which hold its
        // identity.
        const QRect more = LedgerCardDelegate::moreButtonRect(cardOf(QStringLiteral("ledger_more_") + name));
        QTest::mouseClick(page()->listView()->viewport(), Qt::LeftButton, {}, more.center());
        // The menu need not be there right after the click, so its entry is waited for while
        // events run.
        QTRY_VERIFY(button(QStringLiteral("ledger_menu_") + value));
        button(QStringLiteral("ledger_menu_") + value)->click();
    }

private slots:
    void initTestCase() {
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        login_ = service_.signInReply(kLedgerSettingsE2ePhone).body;
        // Without a token no test could be signed in. A failure here makes Qt Test skip the test
        // functions instead of failing them one by one later.
        QVERIFY(!json::text(login_, "access_token").isEmpty());
    }
    void init() {
        bed_.emplace();
        // The service address, the binding and the session come before the page, which is handed
        // the login manager and begins with a load that needs them.
        bed_->pointAt(service_);
        AppContext::instance().bind();
        bed_->signIn(kLedgerSettingsE2ePhone, TestSession::ofLoginReply(login_));
        QVERIFY(bed_->open(new LedgerSettingsPage(kLedgerSettingsE2ePhone, bed_->loginManager())));
        // page() is tested first because it may still be null while the wait polls; the tests
        // start only on a loaded list.
        QTRY_VERIFY_WITH_TIMEOUT(page() && !page()->isLoading(), 10000);
    }
    // The page is gone after each test, so the service is later stopped with no page left using
    // it.
    void cleanup() { bed_.reset(); }
    void cleanupTestCase() { awaitTask(service_.stop()); }

    void aBusinessLedgerFromAddingToDeleting() {
        // 全部 has no id and is keyed by name. The other two have ids given by the service, so they
        // are asked for at run time instead of being written down.
        const QStringList systemKeys{
            "ledger_item_local:name:全部",
            QStringLiteral("ledger_item_local:%1").arg(idOf(QStringLiteral("私人"))),
            QStringLiteral("ledger_item_local:%1").arg(idOf(QStringLiteral("个体户")))};
        QCOMPARE(page()->ledgers().size(), 3);
        for (int row = 0; row < 3; ++row)
            QCOMPARE(page()->model()->index(row).data(LedgerListModel::KeyRole).toString(),
                     systemKeys.at(row));

        // Add.
        button(QStringLiteral("ledger_add"))->click();
        QTRY_VERIFY(field(QStringLiteral("ledger_add_name")));
        type(QStringLiteral("ledger_add_name"), QStringLiteral("早餐铺"));
        button(QStringLiteral("ledger_add_kind_business"))->click();
        type(QStringLiteral("ledger_add_entity_name"), QStringLiteral("某某早餐店"));
        type(QStringLiteral("ledger_add_address"), QStringLiteral("某某路 8 号"));
        // The current year is the latest one the open-year rule accepts.
        type(QStringLiteral("ledger_add_open_year"), QString::number(QDate::currentDate().year()));
        button(QStringLiteral("ledger_add_submit"))->click();
        // The toast marks the end of the request; asking for the id any earlier could find no
        // ledger yet.
        QTRY_COMPARE_WITH_TIMEOUT(bed_->toastText(), QStringLiteral("账本\"早餐铺\"已添加"), 10000);
        const qint64 id = idOf(QStringLiteral("早餐铺"));
        QVERIFY(id > 0);
        // The key holds the id and not the name, so it still finds the card after the rename
        // below.
        const QString key = QStringLiteral("ledger_item_local:%1").arg(id);
        const QStringList lines =
            page()->model()->indexOfKey(key).data(LedgerListModel::LinesRole).toStringList();
        QVERIFY2(lines.contains(QStringLiteral("个体户名称：某某早餐店")), qPrintable(lines.join(u'|')));
        QVERIFY(lines.contains(QStringLiteral("开业年份：") + QString::number(QDate::currentDate().year())));
        // The store is asked by phone and ledger name, so the kind has to be found again under the
        // new name after the rename.
        QVERIFY(LedgerTypeStore::isBusiness(kLedgerSettingsE2ePhone, QStringLiteral("早餐铺")));

        // Rename.
        choose(QStringLiteral("早餐铺"), QStringLiteral("rename"));
        QTRY_VERIFY(field(QStringLiteral("ledger_rename_field")));
        type(QStringLiteral("ledger_rename_field"), QStringLiteral("早点铺"));
        button(QStringLiteral("ledger_rename_save"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(bed_->toastText(), QStringLiteral("已重命名为\"早点铺\""), 10000);
        // The same id under the new name shows that the ledger was renamed, not replaced by a new
        // one.
        QCOMPARE(idOf(QStringLiteral("早点铺")), id);
        QVERIFY(LedgerTypeStore::isBusiness(kLedgerSettingsE2ePhone, QStringLiteral("早点铺")));

        // Make it current: the session and the service both hold it.
        const QRect card = LedgerCardDelegate::cardRect(cardOf(key));
        // The click lands 30 pixels right and 20 down from the card's corner, to hit the card
        // itself and not its more button.
        QTest::mouseClick(page()->listView()->viewport(), Qt::LeftButton, {},
                          card.topLeft() + QPoint(30, 20));
        QTRY_COMPARE(bed_->toastText(), QStringLiteral("当前账本已切换为\"早点铺\""));
        QCOMPARE(session().currentLedger, QStringLiteral("早点铺"));
        // The session has the new name as soon as the toast shows, but the service learns of it by
        // a request of its own, so its table is polled.
        QTRY_COMPARE_WITH_TIMEOUT(
            service_
                .queryValue(QStringLiteral("SELECT current_ledger FROM users WHERE phone = ?"),
                            {kLedgerSettingsE2ePhone})
                .toString(),
            QStringLiteral("早点铺"), 10000);
        // The table can hold the name before the reply has reached the client, so the clearing of
        // the dirty flag is waited for separately.
        QTRY_VERIFY(!session().currentLedgerDirty);

        // Records in it, then delete: they stay, listed over all ledgers under the name the
        // ledger had, and 私人 is current again.
        for (int i = 0; i < 2; ++i) {
            Json body = Json::object();
            body["phone"] = json::str(kLedgerSettingsE2ePhone);
            body["category"] = "早餐";
            body["amount"] = 8;
            body["description"] = "";
            body["is_expense"] = false;
            body["is_posted"] = true;
            body["record_date"] = "2026-03-05";
            body["record_time"] = "07:30";
            // The two records are alike except for this id, `settings-e2e-0` and `settings-e2e-1`.
            // The count of 2 below shows that both were kept.
            body["client_request_id"] = json::str(QStringLiteral("settings-e2e-%1").arg(i));
            body["ledger"] = "早点铺";
            QVERIFY(
                awaitTask(callService(ServiceMethod::post, QStringLiteral("/mosstally/record/save"), body))
                    .isOk());
        }
        const QString recordsOf = QStringLiteral("SELECT COUNT(*) FROM records WHERE ledger_id = ?");
        // Counted by ledger id, although the records were sent with the ledger's name: the service
        // has tied them to the ledger.
        QCOMPARE(service_.queryValue(recordsOf, {id}).toInt(), 2);
        const QDate day(2026, 3, 5);
        // The query names a day but no ledger, so the rows come from all ledgers. It is a lambda
        // so that the same reading can be taken before and after the delete and compared.
        const auto allLedgersOfTheDay = [&] {
            const ServiceResult read = awaitTask(callService(
                ServiceMethod::get, ApiConfig::recordListPath(kLedgerSettingsE2ePhone), nullptr,
                {.query =
                     QList<QPair<QString, QString>>{{QStringLiteral("date"), day.toString(Qt::ISODate)}}}));
            QStringList rows;
            for (const RecordEntry& entry : readRecordRows(read.data, RecordDaySource::requestedDay(day)))
                rows << QStringLiteral("%1 %2 %3 %4 %5")
                            .arg(entry.ledger, entry.date.toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                                 entry.category, entry.amount.toFixed(2),
                                 entry.isExpense ? QStringLiteral("支出") : QStringLiteral("收入"));
            return rows;
        };
        const QStringList before = allLedgersOfTheDay();
        // The amount 8 is shown with two decimals, and is_expense false gives 收入.
        QCOMPARE(before, QStringList({"早点铺 2026-03-05 07:30 早餐 8.00 收入",
                                      "早点铺 2026-03-05 07:30 早餐 8.00 收入"}));
        choose(QStringLiteral("早点铺"), QStringLiteral("delete"));
        QTRY_VERIFY_WITH_TIMEOUT(button(QStringLiteral("dialogConfirm")), 10000);
        button(QStringLiteral("dialogConfirm"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(bed_->toastText(), QStringLiteral("账本\"早点铺\"已删除"), 10000);
        // 0 means that the service no longer knows a ledger by this name.
        QCOMPARE(idOf(QStringLiteral("早点铺")), qint64(0));
        QCOMPARE(allLedgersOfTheDay(), before);
        QCOMPARE(page()->ledgers().size(), 3);
        QCOMPARE(session().currentLedger, QStringLiteral("私人"));
        // The type store must forget the name as well, or a later ledger called 早点铺 would inherit
        // the business kind.
        QVERIFY(!LedgerTypeStore::scopeOf(kLedgerSettingsE2ePhone, QStringLiteral("早点铺")));
        QTRY_COMPARE_WITH_TIMEOUT(
            service_
                .queryValue(QStringLiteral("SELECT current_ledger FROM users WHERE phone = ?"),
                            {kLedgerSettingsE2ePhone})
                .toString(),
            QStringLiteral("私人"), 10000);
    }

    // The screen never offers it; a client that asks anyway is refused with the table's text.
    void theSystemLedgersCannotBeDeletedOrRenamed_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("私人") << "私人";
        QTest::newRow("个体户") << "个体户";
    }
    void theSystemLedgersCannotBeDeletedOrRenamed() {
        QFETCH(QString, name);
        // Posted directly, since the page's menu has no entry to click for this.
        const LedgerChangeReply deleted = awaitTask(
            postLedgerChange(ledger_paths::kDelete, ledgerDeleteBody(kLedgerSettingsE2ePhone, name)));
        QCOMPARE(deleted.kind, LedgerChangeReply::Kind::refused);
        QCOMPARE(deleted.refusalText, QStringLiteral("系统预置账本不可删除"));
        const LedgerChangeReply renamed = awaitTask(postLedgerChange(
            ledger_paths::kRename, ledgerRenameBody(kLedgerSettingsE2ePhone, name, QStringLiteral("别名"))));
        QCOMPARE(renamed.kind, LedgerChangeReply::Kind::refused);
        QCOMPARE(renamed.refusalText, QStringLiteral("重命名账本失败"));
        // Both requests were refused, so the ledger must still exist under its old name.
        QVERIFY(idOf(name) > 0);

        const QModelIndex row = page()->model()->indexOfKey(QStringLiteral("ledger_more_") + name);
        const QRect more = LedgerCardDelegate::moreButtonRect(page()->listView()->visualRect(row));
        QTest::mouseClick(page()->listView()->viewport(), Qt::LeftButton, {}, more.center());
        // Waiting for the share entry proves that the menu is open. Without it the two checks
        // below would also pass with no menu at all.
        QTRY_VERIFY(button(QStringLiteral("ledger_menu_share")));
        QVERIFY(!button(QStringLiteral("ledger_menu_delete")));
        QVERIFY(!button(QStringLiteral("ledger_menu_rename")));
    }
};

MOSS_GUI_TEST(TestLedgerSettingsE2e, e2e)
#include "test_ledger_settings_e2e.moc"
