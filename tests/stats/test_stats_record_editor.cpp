/*
 * Checks the editing of a record from its dialog to the update request and its aftermath, with the
 * page's callbacks replaced by a reload counter and a list of toasts. init() opens a page, signs
 * in and answers both lookups with empty lists; a case scripts other replies over these. The cases
 * enter at different depths: offered() opens the dialog only to read its choices,
 * updateDetailRecord() sends without a dialog, and editRecord() runs the whole way from tap to
 * reload. The results are read from the recorded requests, the counter, the toasts and the
 * warnings in the log.
 */
#include "base/error_code.h"
#include "base/ledger_categories.h"
#include "base/result_codes.h"
#include "core/foundation/session/login_manager.h"
#include "support/await_task.h"
#include "support/metatypes.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/navigator.h"
#include "ui/stats/stats_record_editor.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

// Both list paths below end in this same number, so the three have to be changed together.
const QString kStatsRecordEditorPhone = QStringLiteral("13800138000");
const QString kCategoryPath = QStringLiteral("/mosstally/category/list/13800138000");
const QString kLedgerPath = QStringLiteral("/mosstally/ledger/list/13800138000");
const QString kUpdatePath = QStringLiteral("/mosstally/record/update");
// Matched as part of a log line; the cases count these lines to tell a silent failure from a
// logged one.
const QString kWarning = QStringLiteral("首页可选数据操作失败（已忽略）：");

// An expense of 12.5 in 交通 of 私人 at 09:05 on 9 March 2026.
RecordEntry statsRecordEditorRecord() {
    RecordEntry e;
    e.id = 41;
    e.category = QStringLiteral("交通");
    // The result of parse() is dereferenced unchecked, which is fine only because the literal is a
    // valid amount.
    e.amount = *Money::parse(QStringLiteral("12.5"));
    e.description = QStringLiteral("地铁");
    // The single-digit hour and minute are deliberate input for the update's body, which must pad
    // them to "09:05".
    e.date = QDateTime(QDate(2026, 3, 9), QTime(9, 5));
    e.ledger = QStringLiteral("私人");
    return e;
}

Json item(const char* name, const char* type) {
    Json json = Json::object();
    json["name"] = name;
    json["type"] = type;
    return json;
}

// Has no type key: enough for a ledger, while in the category list it makes an item that must be
// skipped.
Json named(const char* name) {
    Json json = Json::object();
    json["name"] = name;
    return json;
}

}  // namespace

// Editing a record from the statistics tab against a scripted service: the choices the dialog
// offers, the update's exact body, and what each reply of the update leads to.
class TestStatsRecordEditor : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    StatsRecordEditor* editor_ = nullptr;
    int reloads_ = 0;
    QStringList toasts_;

    // Both callbacks capture this and write to the members that init() resets. An empty phone can
    // be passed to get an editor that has no one to ask for.
    StatsRecordEditor* makeEditor(const QString& phone = kStatsRecordEditorPhone) {
        // The top page is read at this call, so the bed must have been opened before; init() keeps
        // that order.
        return new StatsRecordEditor(bed_->navigator()->top(), phone, bed_->loginManager(),
                                     {.reload = [this] { ++reloads_; },
                                      .showToast = [this](const QString& text) { toasts_ << text; },
                                      .openAttachments = {}});
    }
    AppDialog* dialog() const { return bed_->find<AppDialog>(QStringLiteral("recordEditDialog")); }
    static QStringList items(QComboBox* box) {
        QStringList names;
        for (int i = 0; i < box->count(); ++i) names << box->itemText(i);
        return names;
    }
    // Opens the dialog for `entry` and gives what its two drop-downs offer; cancels it.
    QPair<QStringList, QStringList> offered(StatsRecordEditor* editor, const RecordEntry& entry) {
        // The task is held but not awaited yet: it finishes only once the dialog is closed, and
        // the dialog is closed further down.
        auto task = editor->showDetailEditDialog(entry);
        // Gives two empty lists if the dialog does not appear in time, which fails the caller's
        // comparison before anything null is used.
        if (!QTest::qWaitFor([this] { return dialog() != nullptr; })) return {};
        // Read as soon as the dialog exists, without a further wait, so the names from the service
        // must already be merged by the time it shows.
        const QPair<QStringList, QStringList> choices{
            items(bed_->find<QComboBox>(QStringLiteral("recordEditCategory"))),
            items(bed_->find<QComboBox>(QStringLiteral("recordEditLedger")))};
        // Closing comes before the wait; the other way round awaitTask() would wait for a dialog
        // that nobody answers.
        dialog()->reject();
        awaitTask(std::move(task));
        return choices;
    }

private slots:
    void init() {
        bed_.emplace();
        QVERIFY(bed_->open());
        bed_->signIn(kStatsRecordEditorPhone, TestSession::tokenOnly());
        // One test object serves all the cases, so what the last one counted has to be cleared.
        reloads_ = 0;
        toasts_.clear();
        editor_ = makeEditor();
        bed_->service().on("GET", kCategoryPath, FakeReply::envelope(1000, Json::array()));
        bed_->service().on("GET", kLedgerPath, FakeReply::envelope(1000, Json::array()));
    }
    void cleanup() { bed_.reset(); }

    // The user's own categories follow the preset names of their direction; a preset name keeps its
    // place, an empty name and another type are skipped. The ledger list adds its names once.
    void choicesAreCompletedFromTheService() {
        // Each item covers one rule: 观鸟 is new and goes to the end, 餐饮 is a preset and is not
        // doubled, the empty name is dropped, 旧物转卖 belongs to income, and neither the type
        // "transfer" nor a missing type matches a direction.
        Json categories = Json::array();
        categories.push_back(item("观鸟", "expense"));
        categories.push_back(item("餐饮", "expense"));
        categories.push_back(item("", "expense"));
        categories.push_back(item("旧物转卖", "income"));
        categories.push_back(item("杂项", "transfer"));
        categories.push_back(named("无类型"));
        bed_->service().on("GET", kCategoryPath, FakeReply::envelope(1000, categories));
        // The service lists 家庭 before 个体户, yet the result is 私人, 个体户, 家庭: the two fixed ledgers
        // keep their places and only new names are added behind them.
        Json ledgers = Json::array();
        ledgers.push_back(named("私人"));
        ledgers.push_back(named("家庭"));
        ledgers.push_back(named(""));
        ledgers.push_back(named("个体户"));
        bed_->service().on("GET", kLedgerPath, FakeReply::envelope(1000, ledgers));

        const auto [expense, ledgerNames] = offered(editor_, statsRecordEditorRecord());
        QCOMPARE(expense, allPresetExpenseLabels() + QStringList{QStringLiteral("观鸟")});
        QCOMPARE(ledgerNames, (QStringList{"私人", "个体户", "家庭"}));
        // The same replies are read again for an income record, and now 旧物转卖 is the only name that
        // is added.
        RecordEntry income = statsRecordEditorRecord();
        income.isExpense = false;
        income.category = QStringLiteral("工资");
        QCOMPARE(offered(editor_, income).first,
                 allPresetIncomeLabels() + QStringList{QStringLiteral("旧物转卖")});
        // Skipped items are ordinary data and must not be logged as failures.
        QVERIFY(bed_->log().linesContaining(kWarning).isEmpty());
    }

    // The category list is asked for the current ledger's keys.
    void categoriesOfTheCurrentLedger() {
        awaitTask(bed_->loginManager().updateCurrentLedger(
            QStringLiteral("家庭"), {.ledgerId = 7, .isShared = true, .permission = SharePermission::write}));
        // The choices are ignored here; opening the dialog is only the way to make the lookup
        // happen.
        offered(editor_, statsRecordEditorRecord());
        const QList<FakeRequest> sent = bed_->service().requestsTo(kCategoryPath);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].queryValue(QStringLiteral("ledger")), QStringLiteral("家庭"));
        // The id is set as the number 7 but travels in the query as text.
        QCOMPARE(sent[0].queryValue(QStringLiteral("ledger_id")), QStringLiteral("7"));
    }

    // A failed lookup leaves the presets and the two fixed ledgers: a refusal silently, anything
    // else with the warning.
    void failedLookupsKeepThePresets_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<bool>("warned");
        // A well-formed envelope with a refusing code counts as an answer, so nothing is logged.
        QTest::newRow("refused") << FakeReply::envelope(3302, nullptr, QStringLiteral("查询失败")) << false;
        QTest::newRow("not JSON") << FakeReply::raw("<html>", "text/html") << true;
        QTest::newRow("no connection") << FakeReply::dropped() << true;
        // The code says success but the data is a string where a list belongs, so this counts as a
        // failure and is logged.
        QTest::newRow("a list that is not one") << FakeReply::envelope(1000, Json("x")) << true;
    }
    void failedLookupsKeepThePresets() {
        QFETCH(FakeReply, reply);
        QFETCH(bool, warned);
        bed_->service().on("GET", kCategoryPath, reply);
        bed_->service().on("GET", kLedgerPath, reply);
        const auto [categories, ledgers] = offered(editor_, statsRecordEditorRecord());
        QCOMPARE(categories, allPresetExpenseLabels());
        QCOMPARE(ledgers, (QStringList{"私人", "个体户"}));
        // The same reply is given to both lookups and each logs for itself, hence two warnings.
        QCOMPARE(bed_->log().linesContaining(kWarning).size(), warned ? 2 : 0);
    }

    // A name of another type is an item of another shape: the names read before it stay.
    void malformedItemKeepsTheNamesBeforeIt() {
        Json categories = Json::array();
        categories.push_back(item("观鸟", "expense"));
        Json bad = Json::object();
        // A number where a string belongs ends the reading at this item: 观鸟 before it stays and 书报
        // after it is lost, although 书报 itself is well formed.
        bad["name"] = 3;
        bad["type"] = "expense";
        categories.push_back(bad);
        categories.push_back(item("书报", "expense"));
        bed_->service().on("GET", kCategoryPath, FakeReply::envelope(1000, categories));
        QCOMPARE(offered(editor_, statsRecordEditorRecord()).first,
                 allPresetExpenseLabels() + QStringList{QStringLiteral("观鸟")});
        // One warning only, because the ledger lookup still gets the valid empty list from init().
        QCOMPARE(bed_->log().linesContaining(kWarning).size(), 1);
    }

    // An editor without a phone still opens its dialog with the presets. The count covers requests
    // to all paths, not just the two lists.
    void noPhoneAsksNothing() {
        const auto [categories, ledgers] = offered(makeEditor(QString()), statsRecordEditorRecord());
        QCOMPARE(categories, allPresetExpenseLabels());
        QCOMPARE(ledgers, (QStringList{"私人", "个体户"}));
        QCOMPARE(bed_->service().requests().size(), 0);
    }

    // The tap on a record: the dialog with the record's values, the change sent with the keys in
    // their order, then the reload.
    void editSendsTheUpdateAndReloads() {
        bed_->service().on("POST", kUpdatePath, FakeReply::envelope(1000, nullptr));
        // Nothing is returned to wait for, so this case polls for the dialog and later for the
        // reload.
        editor_->editRecord(statsRecordEditorRecord());
        QTRY_VERIFY(dialog());
        auto* amount = bed_->find<QLineEdit>(QStringLiteral("recordEditAmount"));
        QCOMPARE(amount->text(), QStringLiteral("12.50"));
        amount->setText(QStringLiteral("88.5"));
        // With the empty ledger list from init(), index 1 is 个体户, the second of the two fixed
        // ledgers.
        bed_->find<QComboBox>(QStringLiteral("recordEditLedger"))->setCurrentIndex(1);
        bed_->find<QPushButton>(QStringLiteral("recordEditPosted"))->click();
        bed_->find<QPushButton>(QStringLiteral("recordEditSave"))->click();
        // The reload follows the update, so once it has been counted the request is certain to be
        // in the log.
        QTRY_COMPARE(reloads_, 1);
        const QList<FakeRequest> sent = bed_->service().requestsTo(kUpdatePath);
        QCOMPARE(sent.size(), 1);
        // Compared byte for byte, which pins the order of the keys as well as the forms of the
        // values: id and amount are bare numbers, 88.5 has no padded zero, and date and time are
        // two separate strings.
        QCOMPARE(
            sent[0].body,
            QByteArray(
                R"({"id":41,"category":"交通","amount":88.5,"description":"地铁","is_expense":true,)"
                R"("is_posted":false,"record_date":"2026-03-09","record_time":"09:05","ledger":"个体户"})"));
        QCOMPARE(toasts_, QStringList());
    }

    // What each reply of the update leads to: the statistics reload unless the ledger turned out
    // to be shared read-only (its notice came from the HTTP client); a refusal or an unreadable
    // reply is shown first.
    void updateReplies_data() {
        // "toast" is what the editor itself shows, empty for none, and "warned" tells whether the
        // log gets the warning.
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<int>("reloads");
        QTest::addColumn<bool>("warned");
        QTest::newRow("accepted") << FakeReply::envelope(1000, nullptr) << "" << 1 << false;
        QTest::newRow("refused with a message")
            << FakeReply::envelope(2003, nullptr, QStringLiteral("金额不正确")) << "金额不正确" << 1 << false;
        // Without a message from the service the text is looked up by the code, so the user does
        // not get an empty toast.
        QTest::newRow("refused without a message")
            << FakeReply::envelope(4001, nullptr) << ErrorCode::getMessage(4001) << 1 << false;
        // The one row without a reload. The toast is empty because this editor adds none of its
        // own to the notice.
        QTest::newRow("read-only shared ledger")
            << FakeReply::envelope(2310, nullptr, QStringLiteral("只读"), 403) << "" << 0 << false;
        QTest::newRow("unreadable") << FakeReply::raw("oops", "text/plain")
                                    << ErrorCode::getMessage(codes::kUnknown) << 1 << false;
        // Valid JSON, but a success flag alone does not replace the code, so it is treated like an
        // unreadable reply.
        QTest::newRow("success flag without the code")
            << FakeReply::json(*json::parse(QByteArrayLiteral(R"({"success":true})")))
            << ErrorCode::getMessage(codes::kUnknown) << 1 << false;
        // A dropped connection is logged but not shown, and the statistics still reload.
        QTest::newRow("no connection") << FakeReply::dropped() << "" << 1 << true;
    }
    void updateReplies() {
        QFETCH(FakeReply, reply);
        QFETCH(QString, toast);
        QFETCH(int, reloads);
        QFETCH(bool, warned);
        bed_->service().on("POST", kUpdatePath, reply);
        // Awaited to the end, so the checks below can compare at once. Exactly one request is
        // expected in every row, which also rules out a retry after a dropped connection.
        awaitTask(editor_->updateDetailRecord(statsRecordEditorRecord()));
        QCOMPARE(bed_->service().requestsTo(kUpdatePath).size(), 1);
        QCOMPARE(toasts_, toast.isEmpty() ? QStringList() : QStringList{toast});
        QCOMPARE(reloads_, reloads);
        QCOMPARE(bed_->log().linesContaining(kWarning).size(), warned ? 1 : 0);
    }

    // Without an id there is no record to update, so the call ends before sending and does not
    // reload either.
    void recordWithoutIdIsNotSent() {
        RecordEntry unsaved = statsRecordEditorRecord();
        unsaved.id.reset();
        awaitTask(editor_->updateDetailRecord(unsaved));
        QCOMPARE(bed_->sentCount(kUpdatePath), 0);
        QCOMPARE(reloads_, 0);
    }

    // "取消" sends nothing and reloads nothing.
    void cancelDoesNothing() {
        editor_->editRecord(statsRecordEditorRecord());
        QTRY_VERIFY(dialog());
        bed_->find<QPushButton>(QStringLiteral("recordEditCancel"))->click();
        QTRY_VERIFY(!dialog());
        // Lets work queued behind the closing dialog run first, so that the zeros below are not
        // just read too early.
        QCoreApplication::processEvents();
        QCOMPARE(bed_->sentCount(kUpdatePath), 0);
        QCOMPARE(reloads_, 0);
    }

    // With an attachments page to open, the dialog offers it; changed attachments reload.
    void attachmentsOpenTheirPage() {
        QList<qint64> opened;
        // Built here and not by makeEditor(), which leaves openAttachments empty. The callback
        // refers to the local list, so the task has to finish before the case returns.
        auto* editor =
            new StatsRecordEditor(bed_->navigator()->top(), kStatsRecordEditorPhone, bed_->loginManager(),
                                  {.reload = [this] { ++reloads_; },
                                   .showToast = {},
                                   .openAttachments = [&opened](qint64 id) -> QCoro::Task<bool> {
                                       opened << id;
                                       // True reports that the attachments were changed, and this
                                       // is what leads to the reload expected below.
                                       co_return true;
                                   }});
        auto task = editor->showDetailEditDialog(statsRecordEditorRecord());
        QTRY_VERIFY(dialog());
        QToolButton* clip = nullptr;
        QVERIFY((clip = bed_->find<QToolButton>(QStringLiteral("recordEditAttachments"))));
        clip->click();
        // Neither save nor cancel is pressed, so the click on the attachments button must itself
        // bring the edit to its end.
        awaitTask(std::move(task));
        QCOMPARE(opened, QList<qint64>{41});
        QCOMPARE(reloads_, 1);
        // The attachments page takes the place of saving: the statistics reload, but the record
        // itself is not sent.
        QCOMPARE(bed_->sentCount(kUpdatePath), 0);
    }
};

MOSS_GUI_TEST(TestStatsRecordEditor, ui)
#include "test_stats_record_editor.moc"
