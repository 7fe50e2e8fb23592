/*
 * Checks the confirm table for recognized records on three levels: the row rules as plain
 * functions, the dialog against scripted replies, and pictures of the finished window. The dialog
 * tests start showRecognizeConfirmDialog as a coroutine, drive its widgets while it is suspended,
 * and read the outcome once it has returned. Test and dialog share one record list through a
 * shared pointer, so edits made in the table can be read back from the test's own list. Replies
 * must be routed before the dialog opens, because it reads the ledgers, and for a business ledger
 * the books, on its own.
 */
#include "core/app/app_context.h"
#include "core/ledger/ledger_type_store.h"
#include "core/recognition/recognized_info.h"
#include "core/recognition/recognized_info_wire.h"
#include "core/ui/failure_text.h"
#include "support/await_task.h"
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "ui/kit/app_colors.h"
#include "ui/recognition/recognize_confirm_dialog.h"
#include "ui/shell/main_window.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

const QString kRecognizeConfirmPhone = u"13800000001"_s;

// The fixed description, date and time pass the row check, so a record fails on its category or
// amount alone. An empty category or an amount of 0 makes a bad row.
RecognizedInfo record(const QString& category, double amount, bool isExpense = true) {
    RecognizedInfo r;
    r.category = category;
    r.amount = amount;
    r.isExpense = isExpense;
    r.description = u"便利店"_s;
    r.date = u"2026-02-03"_s;
    r.time = u"09:05"_s;
    return r;
}

// The parse result is dereferenced without a check, so the literal must stay valid JSON. The order
// matters as well: the offered names are compared as 私人, 个体户, 旅行.
Json recognizeConfirmLedgers() {
    return *json::parse(QByteArray(R"([
        {"id":1,"name":"私人","ledger_type":"personal","is_system":true},
        {"id":2,"name":"个体户","ledger_type":"business","is_system":true},
        {"id":13,"name":"旅行","ledger_type":"personal","is_system":false}])"));
}

// Two ledgers another user shares with the phone: 21 with write, 22 read-only.
Json recognizeConfirmSharedLedgers() {
    Json list = recognizeConfirmLedgers();
    list.push_back(Json{{"id", 21}, {"name", "共享账"}, {"is_shared", true}, {"share_permission", "write"}});
    list.push_back(Json{{"id", 22}, {"name", "只读账"}, {"is_shared", true}, {"share_permission", "read"}});
    return list;
}

}  // namespace

// Lets QVariant carry an optional string, which the ledger column of preselection_data needs for
// telling "no ledger" from a blank name.
Q_DECLARE_METATYPE(std::optional<QString>)

// The confirm table's pure rules: the row checks, the copy from the cells, and the source viewer.
class TestRecognizedInfo : public QObject {
    Q_OBJECT

private slots:
    // The last column is the expected message, and an empty one means that the row passes. Date
    // and time may be left empty, while category and amount are required.
    void rowChecks_data() {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("error");
        QTest::newRow("fine") << "餐饮"
                              << "12.50"
                              << "2026-02-03"
                              << "09:05"
                              << "";
        QTest::newRow("empty date and time") << "餐饮"
                                             << "1"
                                             << ""
                                             << ""
                                             << "";
        // The four values are bad at the same time, so this row fixes the order of the checks: the
        // category is reported before amount, date and time.
        QTest::newRow("category first") << " "
                                        << "0"
                                        << "x"
                                        << "y"
                                        << "第 1 行：类别不能为空";
        QTest::newRow("amount zero") << "餐饮"
                                     << "0"
                                     << ""
                                     << ""
                                     << "第 1 行：金额需为大于 0 的数字";
        QTest::newRow("amount 1.2.3") << "餐饮"
                                      << "1.2.3"
                                      << ""
                                      << ""
                                      << "第 1 行：金额需为大于 0 的数字";
        // A real day, refused for its missing zeros: the format wants two digits for month and
        // day.
        QTest::newRow("short date") << "餐饮"
                                    << "1"
                                    << "2026-9-1"
                                    << ""
                                    << "第 1 行：日期格式应为 YYYY-MM-DD";
        // The shape is right here, so a check of digits and dashes would let it through; the date
        // must exist in the calendar too. The next row does the same with a day that February
        // lacks.
        QTest::newRow("impossible day") << "餐饮"
                                        << "1"
                                        << "2026-13-45"
                                        << ""
                                        << "第 1 行：日期格式应为 YYYY-MM-DD";
        QTest::newRow("february 30") << "餐饮"
                                     << "1"
                                     << "2026-02-30"
                                     << ""
                                     << "第 1 行：日期格式应为 YYYY-MM-DD";
        QTest::newRow("short time") << "餐饮"
                                    << "1"
                                    << ""
                                    << "9:05"
                                    << "第 1 行：时间格式应为 HH:mm";
        QTest::newRow("impossible time") << "餐饮"
                                         << "1"
                                         << ""
                                         << "25:00"
                                         << "第 1 行：时间格式应为 HH:mm";
    }
    // The texts take the same way as typed cells: copyRowTexts fills the record, then
    // recognizedRowError judges it. The copy wants category, amount, description, date, time,
    // whereas the dialog's columns 1 to 5 hold category, amount, date, time, description. The list
    // has one record, so the messages name row 1.
    void rowChecks() {
        QFETCH(QString, category);
        QFETCH(QString, amount);
        QFETCH(QString, date);
        QFETCH(QString, time);
        QFETCH(QString, error);
        RecognizedInfo r;
        copyRowTexts(r, {category, amount, QString(), date, time});
        QCOMPARE(recognizedRowError({r}).value_or(QString()), error);
    }

    // Rows 2 and 3 are both bad, but the message is about row 2: the check stops at the first
    // failure and counts rows from 1.
    void firstFailingRowOnly() {
        RecognizedInfo fine = record(u"餐饮"_s, 1);
        RecognizedInfo noAmount = record(u"餐饮"_s, 0);
        RecognizedInfo noCategory = record(QString(), 1);
        QCOMPARE(recognizedRowError({fine, noAmount, noCategory}).value_or(QString()),
                 u"第 2 行：金额需为大于 0 的数字"_s);
    }

    // Outer blanks go and an inner run of blanks and line breaks becomes one space, so "  餐 \n 饮 "
    // ends as "餐 饮". Text that is no number gives the amount 0.0, which the row check then
    // refuses, so a bad amount cell needs no separate error path.
    void copyFoldsWhiteSpace() {
        RecognizedInfo r;
        copyRowTexts(
            r, {u"  餐 \n 饮 "_s, u" 12.5 "_s, u"早餐\n\n 包子  豆浆"_s, u" 2026-02-03 "_s, u" 09:05"_s});
        QCOMPARE(r.category, u"餐 饮"_s);
        QCOMPARE(r.amount, 12.5);
        QCOMPARE(r.description, u"早餐 包子 豆浆"_s);
        QCOMPARE(r.date, u"2026-02-03"_s);
        QCOMPARE(r.time, u"09:05"_s);
        QCOMPARE(amountCellText(12.5), u"12.50"_s);
        QCOMPARE(amountCellText(std::nan("")), u"NaN"_s);
        QCOMPARE(amountOfCell(u"abc"_s), 0.0);
    }

    // The id is made when a record is constructed, with no call to set it. Two default records
    // must already differ.
    void everyRecordHasItsOwnRequestId() {
        const RecognizedInfo a;
        const RecognizedInfo b;
        QVERIFY(a.clientRequestId.startsWith(u"rec-"_s));
        QVERIFY(a.clientRequestId != b.clientRequestId);
    }

    // Two questions are asked of the same record: whether it offers a source to view, and which
    // view opens. They can disagree with the file system, as "picture gone" shows: the source
    // counts as viewable although the file is missing, and the viewer then opens its
    // missing-picture view.
    void sources_data() {
        QTest::addColumn<int>("kind");  // -1: none
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<bool>("viewable");
        QTest::addColumn<int>("view");
        QTest::newRow("voice text") << int(AiPendingKind::voice) << ""
                                    << "午饭三十" << false << true << int(SourceView::voiceText);
        // The kind wins over the path: a voice record with blank text has nothing to view, even
        // though an existing picture is attached.
        QTest::newRow("voice empty") << int(AiPendingKind::voice) << "/a.png"
                                     << " " << true << false << int(SourceView::voiceText);
        QTest::newRow("picture") << int(AiPendingKind::image) << "/a.png"
                                 << "" << true << true << int(SourceView::picture);
        QTest::newRow("picture gone") << int(AiPendingKind::image) << "/a.png"
                                      << "" << false << true << int(SourceView::missingPicture);
        QTest::newRow("text") << int(AiPendingKind::text) << ""
                              << "打车 20" << false << true << int(SourceView::text);
        // Without a kind the path decides. A .jpg opens as a picture, while the .pdf in the next
        // row falls back to the text.
        QTest::newRow("no kind picture") << -1 << "/a.jpg"
                                         << "" << true << true << int(SourceView::picture);
        QTest::newRow("no kind other file") << -1 << "/a.pdf"
                                            << "文字" << true << true << int(SourceView::text);
        QTest::newRow("nothing") << -1 << ""
                                 << "" << false << false << int(SourceView::nothing);
    }
    // The file check and the picture test are passed in as functions, so no file has to exist on
    // disk. A kind of -1 or an empty path leaves the optional field unset, which is different from
    // setting it to an empty value.
    void sources() {
        QFETCH(int, kind);
        QFETCH(QString, path);
        QFETCH(QString, text);
        QFETCH(bool, exists);
        QFETCH(bool, viewable);
        QFETCH(int, view);
        RecognizedInfo r;
        if (kind >= 0) r.sourceKind = AiPendingKind(kind);
        if (!path.isEmpty()) r.sourceAttachmentPath = path;
        r.sourceText = text;
        QCOMPARE(hasViewableSource(r), viewable);
        const auto picture = [](const QString& p) { return p.endsWith(u".png"_s) || p.endsWith(u".jpg"_s); };
        QCOMPARE(int(sourceViewOf(
                     r, [exists](const QString&) { return exists; }, picture)),
                 view);
    }

    // What the table offers from a ledger list, and which ledger each name stands for.
    void ledgerChoices_data() {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QStringList>("offered");
        QTest::addColumn<QString>("name");
        QTest::addColumn<std::optional<qint64>>("id");
        QTest::addColumn<bool>("shared");
        QTest::addColumn<bool>("writable");
        const QByteArray shares = R"([{"id":1,"name":"私人"},{"id":2,"name":"个体户"},
            {"id":21,"name":"共享账","is_shared":true,"share_permission":"write"},
            {"id":22,"name":"只读账","is_shared":true,"share_permission":"read"}])";
        QTest::newRow("a read-only share is not offered")
            << shares << u"私人"_s << QStringList{u"私人"_s, u"个体户"_s, u"共享账"_s} << u"共享账"_s
            << std::optional<qint64>(21) << true << true;
        // The chosen ledger stays in the list even when it cannot be written to, so that the table
        // can open on it. It keeps its id 22 and its read-only state, and it comes last.
        QTest::newRow("unless it is the chosen one")
            << shares << u"只读账"_s << QStringList{u"私人"_s, u"个体户"_s, u"共享账"_s, u"只读账"_s}
            << u"只读账"_s << std::optional<qint64>(22) << true << false;
        // The share with id 30 stands first in the list, yet the name resolves to the own ledger
        // 31, so the result does not depend on list order. 私人 and 个体户 are offered although this
        // list lacks them.
        QTest::newRow("an own ledger wins over a share of its name")
            << QByteArray(R"([{"id":30,"name":"家庭","is_shared":true,"share_permission":"write"},
                              {"id":31,"name":"家庭"}])")
            << u"私人"_s << QStringList{u"私人"_s, u"个体户"_s, u"家庭"_s} << u"家庭"_s
            << std::optional<qint64>(31) << false << true;
        // Names are trimmed before they are compared, so " 合伙 " and "合伙" are one entry, and the
        // permission is matched without regard to case. The writable id 41 replaces the read-only
        // id 40 that came before it.
        QTest::newRow("a write share wins over a read share of its name")
            << QByteArray(R"([{"id":40,"name":" 合伙 ","is_shared":true,"share_permission":"read"},
                              {"id":41,"name":"合伙","is_shared":true,"share_permission":"WRITE"}])")
            << u"私人"_s << QStringList{u"私人"_s, u"个体户"_s, u"合伙"_s} << u"合伙"_s
            << std::optional<qint64>(41) << true << true;
        // An object in place of an array counts as no list. The two default names remain, the
        // chosen name is added behind them, and it has no id and is taken as an own, writable
        // ledger.
        QTest::newRow("no list") << QByteArray("{}") << u"旅行"_s
                                 << QStringList{u"私人"_s, u"个体户"_s, u"旅行"_s} << u"旅行"_s
                                 << std::optional<qint64>() << false << true;
    }
    void ledgerChoices() {
        QFETCH(QByteArray, list);
        QFETCH(QString, chosen);
        QFETCH(QStringList, offered);
        QFETCH(QString, name);
        QFETCH(std::optional<qint64>, id);
        QFETCH(bool, shared);
        QFETCH(bool, writable);
        // A failed parse becomes a null Json, so the function under test has to cope with input
        // that is not a list.
        const recognize_confirm::LedgerChoices choices =
            recognize_confirm::ledgerChoicesOf(json::parse(list).value_or(Json()), chosen);
        QCOMPARE(choices.names, offered);
        const LedgerScopeInfo scope = choices.scopes.value(name);
        QCOMPARE(scope.id, id);
        QCOMPARE(scope.isShared, shared);
        QCOMPARE(!scope.isReadOnlyShared(), writable);
    }
};

// The confirm dialog against a scripted service: preselection, ledger switches, fund proposal,
// rows added and removed, input filters, confirm and cancel.
class TestRecognizeConfirmDialog : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    // Shared with the open dialog, so rows added, removed or switched there show up here at once.
    // Tests that need other records change them before open().
    RecognizedList records_;
    // Stays empty until the dialog's coroutine has returned. Wait for finished_ before reading it.
    std::optional<RecognizeConfirmOutcome> outcome_;
    bool finished_ = false;
    QCoro::Task<> running_;

    FakeService& service() { return bed_->service(); }
    // Starts the dialog and returns while it is still open. The task runs at once up to its first
    // suspension, so the widget can be looked up right after. The lambda has no captures on
    // purpose: it is a temporary that is gone after this statement, while its parameters are
    // copied into the coroutine's frame. The outcome and the flag are passed as pointers to
    // members, which outlive the bed. Mind the order: the file path is the third optional here but
    // the last argument of the dialog call.
    RecognizeConfirmDialog* open(const QString& phone, std::optional<QString> ledger,
                                 std::optional<QString> filePath = u"/tmp/capture.png"_s,
                                 std::optional<qint64> currentLedgerId = std::nullopt,
                                 bool currentShared = false) {
        running_ = [](PageTestBed* bed, RecognizedList records, QString p, std::optional<QString> l,
                      std::optional<QString> f, std::optional<qint64> id, bool shared,
                      std::optional<RecognizeConfirmOutcome>* out, bool* done) -> QCoro::Task<> {
            *out = co_await showRecognizeConfirmDialog(bed->window(), records, p, l, id, shared, f);
            *done = true;
        }(&*bed_, records_, phone, ledger, filePath, currentLedgerId, currentShared, &outcome_, &finished_);
        RecognizeConfirmDialog* dialog = bed_->find<RecognizeConfirmDialog>();
        return dialog;
    }
    // Four accounts and two mappings that between them cover the fund cases. 餐饮 points to 10201, a
    // leaf that can be selected; 交通 points to 102, which is a parent and cannot. The selector ends
    // up with two options, 101 and 10201.
    void routeBusinessBooks() {
        service().on("GET", u"/mosstally/api/acct/subjects"_s,
                     FakeReply::envelope(1000, *json::parse(QByteArray(R"({"list":[
            {"code":"101","name":"现金","parent_code":"","is_leaf":true,"is_active":true},
            {"code":"102","name":"银行存款","parent_code":"","is_leaf":false,"is_active":true},
            {"code":"10201","name":"工商银行","parent_code":"102","is_leaf":true,"is_active":true},
            {"code":"504","name":"经营费用","parent_code":"","is_leaf":true,"is_active":true}]})"))));
        service().on("GET", u"/mosstally/api/acct/category-map"_s,
                     FakeReply::envelope(1000, *json::parse(QByteArray(R"({"list":[
            {"category":"餐饮","is_expense":true,"subject_code":"504","counter_subject_code":"10201"},
            {"category":"交通","is_expense":true,"subject_code":"504","counter_subject_code":"102"}]})"))));
    }

private slots:
    // Qt Test runs the slots on one object, so the state of the previous test has to be reset
    // here. Record 0 carries a business and a private category proposal and record 1 carries
    // neither, which the ledger switch test relies on.
    void init() {
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(720, 900)});
        QVERIFY(bed_->open());
        service().on("GET", u"/mosstally/ledger/list/"_s + kRecognizeConfirmPhone,
                     FakeReply::envelope(1000, recognizeConfirmLedgers()));
        records_ = std::make_shared<QList<RecognizedInfo>>();
        *records_ << record(u"餐饮"_s, 12.5) << record(u"交通"_s, 3);
        (*records_)[0].categoryBusiness = u"业务招待费"_s;
        (*records_)[0].categoryPrivate = u"餐饮"_s;
        outcome_.reset();
        finished_ = false;
    }
    // The window goes before the task is replaced. Whatever the coroutine may still write into
    // outcome_ and finished_ lands in members that are alive, and init() clears them.
    void cleanup() {
        bed_.reset();
        running_ = QCoro::Task<>();
    }

    // The owner granted write after the user was refused: the list the table reads on opening brings
    // the new share to the ledger store, and the session's current ledger follows, so the save from
    // the AI tab or a screenshot goes through without leaving the tab.
    void aWriteGrantedSinceReachesTheSession() {
        // The application context is bound before the sign-in, since this test is about the ledger
        // store and the session acting together.
        AppContext::instance().bind();
        const QString list = u"/mosstally/ledger/list/"_s + kRecognizeConfirmPhone;
        const auto shared = [](const char* permission) {
            return FakeReply::envelope(
                1000, Json::array({Json{{"id", 7}, {"name", "家庭"}, {"is_shared", true},
                                        {"share_permission", permission}, {"owner_phone_masked", "139****0000"}}}));
        };
        service().on("GET", list, shared("read"));
        bed_->signIn(kRecognizeConfirmPhone, {.ledger = u"家庭"_s,
                                              .ledgerId = 7,
                                              .isShared = true,
                                              .permission = SharePermission::read});
        // The store must hold the refused state before the route changes. The two checks below pin
        // it, because otherwise the final checks could pass without the dialog having refreshed
        // anything.
        awaitTask(LedgerTypeStore::ensureLoaded(kRecognizeConfirmPhone));
        QVERIFY(LedgerTypeStore::isReadOnlySharedLedger(kRecognizeConfirmPhone, u"家庭"_s));
        QVERIFY(!bed_->loginManager().userCurrentLedgerCanWrite());

        // From here the service answers with write. The test itself asks for no reload, so the
        // change can reach the store and the session only through the list that the dialog reads.
        service().on("GET", list, shared("write"));
        RecognizeConfirmDialog* dialog = open(kRecognizeConfirmPhone, u"家庭"_s);
        QVERIFY(dialog);
        QTRY_VERIFY(!LedgerTypeStore::isReadOnlySharedLedger(kRecognizeConfirmPhone, u"家庭"_s));
        QTRY_VERIFY(bed_->loginManager().userCurrentLedgerCanWrite());
    }

    // No ledger, a blank name and 全部 are not ledgers to save into and lead to 私人. An unknown name
    // is kept, because the list that could confirm it has not arrived yet.
    void preselection_data() {
        QTest::addColumn<std::optional<QString>>("ledger");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("none") << std::optional<QString>() << "私人";
        QTest::newRow("blank") << std::optional<QString>(u"  "_s) << "私人";
        QTest::newRow("all") << std::optional<QString>(u"全部"_s) << "私人";
        QTest::newRow("unknown") << std::optional<QString>(u"不存在"_s) << "不存在";
    }
    // The chosen ledger is compared without waiting, as it must be right before the list reply.
    // The offered names are polled, and for the unknown name the expected list is the three routed
    // ledgers with 不存在 at the end.
    void preselection() {
        QFETCH(std::optional<QString>, ledger);
        QFETCH(QString, chosen);
        RecognizeConfirmDialog* dialog = open(kRecognizeConfirmPhone, ledger);
        QVERIFY(dialog);
        QCOMPARE(dialog->chosenLedger(), chosen);
        QStringList expected{u"私人"_s, u"个体户"_s, u"旅行"_s};
        if (!expected.contains(chosen)) expected << chosen;
        QTRY_COMPARE(dialog->offeredLedgers(), expected);
    }

    // Without a phone the two default names are offered and the books are not asked for, even
    // though a business ledger is chosen and the routes would answer.
    void emptyPhoneOffersTheDefaults() {
        routeBusinessBooks();
        RecognizeConfirmDialog* dialog = open(QString(), u"个体户"_s);
        QTRY_COMPARE(dialog->offeredLedgers(), (QStringList{u"私人"_s, u"个体户"_s}));
        QVERIFY(!dialog->fundInForce());
        QCOMPARE(service().countOf("GET", u"/mosstally/api/acct/subjects"_s), 0);
    }

    // Changing between a personal and a business ledger moves two things together: the upload
    // choice and the category cells. Record 0 goes from 餐饮 to 业务招待费 and back through its two
    // proposals. The cells are compared without a further wait, so they must be updated no later
    // than the upload choice.
    void switchingTheLedgerSetsUploadAndCategories() {
        RecognizeConfirmDialog* dialog = open(kRecognizeConfirmPhone, u"私人"_s);
        awaitTask(LedgerTypeStore::ensureLoaded(kRecognizeConfirmPhone));
        QVERIFY(!dialog->uploadChoice());
        dialog->pickLedger(u"个体户"_s);
        QTRY_VERIFY(dialog->uploadChoice());
        QCOMPARE(dialog->cell(0, 1)->text(), u"业务招待费"_s);
        // No business proposal: the cell keeps its text.
        QCOMPARE(dialog->cell(1, 1)->text(), u"交通"_s);
        dialog->pickLedger(u"私人"_s);
        QTRY_VERIFY(!dialog->uploadChoice());
        QCOMPARE(dialog->cell(0, 1)->text(), u"餐饮"_s);
    }

    // Record 0 is 餐饮, its mapping names 10201, and that account is among the options, so it is
    // preselected. The second record's mapping to 102 has no say. The confirm then hands over the
    // proposed account and the upload choice of a business ledger, though the test touched
    // neither.
    void fundProposalFollowsTheFirstMappedRecord() {
        routeBusinessBooks();
        awaitTask(LedgerTypeStore::ensureLoaded(kRecognizeConfirmPhone));
        RecognizeConfirmDialog* dialog = open(kRecognizeConfirmPhone, u"个体户"_s);
        QTRY_VERIFY(dialog->fundInForce());
        QCOMPARE(dialog->fundCode(), u"10201"_s);
        QCOMPARE(dialog->fundOptions().size(), 2);
        QVERIFY(bed_->find<QComboBox>(u"confirmFund"_s)->isVisible());
        dialog->handleConfirm();
        QTRY_VERIFY(finished_);
        QCOMPARE(outcome_->fundSubjectCode, u"10201"_s);
        QVERIFY(outcome_->uploadScreenshot);
        QCOMPARE(outcome_->ledger, u"个体户"_s);
    }

    // With both records on 交通 the mapping names 102, which has a child account and is not an
    // option. The selector still appears, set to the first option, 101.
    void nonLeafProposalTakesTheFirstOption() {
        routeBusinessBooks();
        awaitTask(LedgerTypeStore::ensureLoaded(kRecognizeConfirmPhone));
        (*records_)[0].category = u"交通"_s;
        RecognizeConfirmDialog* dialog = open(kRecognizeConfirmPhone, u"个体户"_s);
        QTRY_VERIFY(dialog->fundInForce());
        QCOMPARE(dialog->fundCode(), u"101"_s);
    }

    // Neither record has a mapping for 办公, so the selector stays hidden although the accounts were
    // loaded. The confirm still goes through, with an empty account code.
    void noMappingNoSelector() {
        routeBusinessBooks();
        awaitTask(LedgerTypeStore::ensureLoaded(kRecognizeConfirmPhone));
        (*records_)[0].category = u"办公"_s;
        (*records_)[1].category = u"办公"_s;
        RecognizeConfirmDialog* dialog = open(kRecognizeConfirmPhone, u"个体户"_s);
        QTRY_COMPARE(service().countOf("GET", u"/mosstally/api/acct/category-map"_s), 1);
        QVERIFY(!dialog->fundInForce());
        QVERIFY(!bed_->find<QComboBox>(u"confirmFund"_s)->isVisible());
        dialog->handleConfirm();
        QTRY_VERIFY(finished_);
        QCOMPARE(outcome_->fundSubjectCode, QString());
    }

    // The accounts are asked for first and the mapping only after they came in. A failed first
    // reply therefore means that no mapping request is sent and no account is in force.
    void failedBooksLeaveTheSelection() {
        service().on("GET", u"/mosstally/api/acct/subjects"_s, FakeReply::envelope(3801));
        awaitTask(LedgerTypeStore::ensureLoaded(kRecognizeConfirmPhone));
        RecognizeConfirmDialog* dialog = open(kRecognizeConfirmPhone, u"个体户"_s);
        QTRY_COMPARE(service().countOf("GET", u"/mosstally/api/acct/subjects"_s), 1);
        QVERIFY(!dialog->fundInForce());
        QCOMPARE(service().countOf("GET", u"/mosstally/api/acct/category-map"_s), 0);
    }

    // Adding and removing act on the caller's list directly, and cancel does not roll them back.
    // Starting from 2 records, one is added and the first removed, which leaves 2 with 交通 in
    // front. The outcome of a cancel carries no items, so the caller has to look at its own list.
    void cancelKeepsRowsInTheCallersList() {
        RecognizeConfirmDialog* dialog = open(kRecognizeConfirmPhone, u"私人"_s);
        auto* title = dialog->findChild<QLabel*>(u"confirmTitle"_s);
        QCOMPARE(title->toolTip(), u"待确认的账单（2 笔）"_s);
        dialog->addRow();
        QCOMPARE(title->toolTip(), u"待确认的账单（3 笔）"_s);
        QCOMPARE(records_->size(), 3);
        QVERIFY(!records_->last().id);
        // The amount cell of a new row is empty and not "0.00", so the user can type without
        // clearing it first.
        QCOMPARE(dialog->cell(2, 2)->text(), QString());
        dialog->removeRow(0);
        QCOMPARE(title->toolTip(), u"待确认的账单（2 笔）"_s);
        bed_->find<QPushButton>(u"confirmCancel"_s)->click();
        QTRY_VERIFY(finished_);
        QVERIFY(outcome_ && !outcome_->confirmed && !outcome_->items);
        QCOMPARE(records_->size(), 2);
        QCOMPARE(records_->first().category, u"交通"_s);
    }

    // The type badge says and shows the direction: a click turns the red "支出" into a green "收入".
    void typeBadgeSwitchesWordAndColour() {
        RecognizeConfirmDialog* dialog = open(kRecognizeConfirmPhone, u"私人"_s);
        auto* badge = dialog->findChild<QPushButton*>(u"confirmType"_s);
        QVERIFY(badge);
        QCOMPARE(badge->text(), u"支出"_s);
        QCOMPARE(badge->palette().color(QPalette::ButtonText), AppColors::kExpenseRed);
        QTest::mouseClick(badge, Qt::LeftButton);
        QCOMPARE(badge->text(), u"收入"_s);
        QCOMPARE(badge->palette().color(QPalette::ButtonText), AppColors::kIncomeGreen);
        QVERIFY(!records_->first().isExpense);
    }

    // The rule is kept twice: the button is disabled and explains why, and removeRow itself
    // refuses, so a direct call cannot empty the table either.
    void lastRowCannotBeDeleted() {
        records_->removeLast();
        RecognizeConfirmDialog* dialog = open(kRecognizeConfirmPhone, u"私人"_s);
        auto* remove = dialog->findChild<QToolButton*>(u"confirmRemoveRow"_s);
        QVERIFY(!remove->isEnabled());
        QCOMPARE(remove->toolTip(), u"至少保留一条记录"_s);
        dialog->removeRow(0);
        QCOMPARE(dialog->rowCount(), 1);
    }

    // The filter works on the characters and not on the shape: "2026a-01x" becomes "2026-01",
    // which is no full date and is left for the row check. It applies to text that is set as well
    // as to typed keys, as the time cell shows, so pasted or filled-in values get no way round it.
    void filtersDropOtherCharacters() {
        RecognizeConfirmDialog* dialog = open(kRecognizeConfirmPhone, u"私人"_s);
        RecordCellInput* amount = dialog->cell(0, 2);
        amount->setText(QString());
        amount->setFocus();
        QTest::keyClicks(amount, u"a1b2"_s);
        QCOMPARE(amount->text(), u"12"_s);
        RecordCellInput* date = dialog->cell(0, 3);
        date->setText(QString());
        QTest::keyClicks(date, u"2026a-01x"_s);
        QCOMPARE(date->text(), u"2026-01"_s);
        RecordCellInput* time = dialog->cell(0, 4);
        time->setText(u"9点:05"_s);
        QCOMPARE(time->text(), u"9:05"_s);
    }

    // A failed confirm leaves the dialog open with its message, and editing the cell removes that
    // message at once, without another confirm. The second confirm copies the cells into the
    // records, which is where the line break in the description becomes a space.
    void rowErrorThenConfirm() {
        RecognizeConfirmDialog* dialog = open(kRecognizeConfirmPhone, u"私人"_s);
        dialog->cell(1, 3)->setText(u"2026-9-1"_s);
        dialog->handleConfirm();
        QCOMPARE(dialog->rowError(), u"第 2 行：日期格式应为 YYYY-MM-DD"_s);
        QVERIFY(bed_->find<QLabel>(u"confirmRowError"_s)->isVisible());
        QVERIFY(!finished_);
        dialog->cell(1, 3)->setText(u"2026-09-01"_s);
        QCOMPARE(dialog->rowError(), QString());
        dialog->cell(0, 5)->setText(u"早餐\n包子"_s);
        dialog->handleConfirm();
        QTRY_VERIFY(finished_);
        QVERIFY(outcome_->confirmed);
        // This compares shared pointers: the outcome must hand back the caller's own list and not
        // a copy of it.
        QCOMPARE(outcome_->items, records_);
        QCOMPARE(records_->at(1).date, u"2026-09-01"_s);
        QCOMPARE(records_->at(0).description, u"早餐 包子"_s);
    }

    // The service names 猫粮 twice, and the picker for an expense row must end with it at index 35
    // of 36 entries. The count and the index both depend on the number of presets, so a changed
    // preset list means changing the two together.
    void categoryPickerOffersPresetsAndOwnNames() {
        service().on("GET", u"/mosstally/category/list/"_s + kRecognizeConfirmPhone,
                     FakeReply::envelope(1000, *json::parse(QByteArray(R"([
            {"name":"猫粮","type":"expense"},{"name":"稿费","type":"income"},{"name":"猫粮","type":"expense"}])"))));
        RecognizeConfirmDialog* dialog = open(kRecognizeConfirmPhone, u"旅行"_s);
        QTest::mouseClick(dialog->cell(0, 1)->viewport(), Qt::LeftButton);
        QListWidget* list = nullptr;
        // The popup appears only after the category reply has been handled, so it is polled for
        // and not looked up once.
        QTRY_VERIFY((list = dialog->findChild<QListWidget*>(u"categoryPopupList"_s)) != nullptr);
        QCOMPARE(dialog->findChild<QLabel*>(u"categoryPopupTitle"_s)->text(), u"选择支出类别"_s);
        QCOMPARE(list->count(), 36);
        QCOMPARE(list->item(35)->text(), u"猫粮"_s);
        QCOMPARE(service()
                     .requestsTo(u"/mosstally/category/list/"_s + kRecognizeConfirmPhone)
                     .last()
                     .queryValue(u"ledger"_s),
                 u"旅行"_s);
        // Emits the list's own signal in place of a mouse click, which spares the test from
        // scrolling to the last entry.
        list->itemClicked(list->item(35));
        QTRY_COMPARE(dialog->cell(0, 1)->text(), u"猫粮"_s);
    }

    // A shared ledger picked while "私人" is current: its categories are read by its id and the
    // outcome carries the id; the read-only one is not offered.
    void aSharedLedgerPickedCarriesItsId() {
        service().on("GET", u"/mosstally/ledger/list/"_s + kRecognizeConfirmPhone,
                     FakeReply::envelope(1000, recognizeConfirmSharedLedgers()));
        service().on("GET", u"/mosstally/category/list/"_s + kRecognizeConfirmPhone,
                     FakeReply::envelope(1000, Json::array()));
        RecognizeConfirmDialog* dialog = open(kRecognizeConfirmPhone, u"私人"_s);
        QTRY_COMPARE(dialog->offeredLedgers(), (QStringList{u"私人"_s, u"个体户"_s, u"旅行"_s, u"共享账"_s}));
        QCOMPARE(dialog->chosenSharedLedgerId(), std::optional<qint64>());
        dialog->pickLedger(u"共享账"_s);
        QTRY_COMPARE(dialog->chosenLedger(), u"共享账"_s);
        QCOMPARE(dialog->chosenSharedLedgerId(), std::optional<qint64>(21));
        QTest::mouseClick(dialog->cell(0, 1)->viewport(), Qt::LeftButton);
        QListWidget* list = nullptr;
        QTRY_VERIFY((list = dialog->findChild<QListWidget*>(u"categoryPopupList"_s)) != nullptr);
        const FakeRequest asked =
            service().requestsTo(u"/mosstally/category/list/"_s + kRecognizeConfirmPhone).last();
        QCOMPARE(asked.queryValue(u"ledger_id"_s), u"21"_s);
        // The service returned no own categories, so entry 0 has to be a preset.
        list->itemClicked(list->item(0));
        dialog->handleConfirm();
        QTRY_VERIFY(finished_);
        QVERIFY(outcome_->confirmed);
        QCOMPARE(outcome_->ledger, u"共享账"_s);
        QCOMPARE(outcome_->ledgerId, std::optional<qint64>(21));
    }

    // The session's current ledger is shared read-only: the table opens on it, and its confirm is
    // refused in the table with the share's text until another ledger is picked.
    void aReadOnlyLedgerIsRefusedWithTheSharesText() {
        AppContext::instance().bind();
        service().on("GET", u"/mosstally/ledger/list/"_s + kRecognizeConfirmPhone,
                     FakeReply::envelope(1000, recognizeConfirmSharedLedgers()));
        bed_->signIn(
            kRecognizeConfirmPhone,
            {.ledger = u"只读账"_s, .ledgerId = 22, .isShared = true, .permission = SharePermission::read});
        RecognizeConfirmDialog* dialog =
            open(kRecognizeConfirmPhone, u"只读账"_s, u"/tmp/capture.png"_s, 22, true);
        QTRY_VERIFY(dialog->offeredLedgers().contains(u"共享账"_s));
        QVERIFY(dialog->offeredLedgers().contains(u"只读账"_s));
        QCOMPARE(dialog->chosenLedger(), u"只读账"_s);
        QTest::mouseClick(dialog->findChild<QPushButton*>(u"confirmSave"_s), Qt::LeftButton);
        QCOMPARE(dialog->rowError(), kReadOnlySharedLedgerText);
        QVERIFY(bed_->find<QLabel>(u"confirmRowError"_s)->isVisible());
        QCOMPARE(bed_->find<QLabel>(u"confirmRowError"_s)->text(), kReadOnlySharedLedgerText);
        // Gives a dialog that had wrongly accepted the confirm a chance to finish. Without this
        // turn of the event loop the next check could pass too early.
        QCoreApplication::processEvents();
        QVERIFY(!finished_);
        // Picking a writable ledger clears the refusal, and the same button then completes with id
        // 21.
        dialog->pickLedger(u"共享账"_s);
        QTRY_COMPARE(dialog->chosenLedger(), u"共享账"_s);
        QCOMPARE(dialog->rowError(), QString());
        QTest::mouseClick(dialog->findChild<QPushButton*>(u"confirmSave"_s), Qt::LeftButton);
        QTRY_VERIFY(finished_);
        QCOMPARE(outcome_->ledgerId, std::optional<qint64>(21));
    }

    // Without a file path the two selectors are not created at all. That differs from the case
    // without a mapping, where the account selector exists but is invisible.
    void withoutAScreenshotTheSectionIsHidden() {
        RecognizeConfirmDialog* dialog = open(kRecognizeConfirmPhone, u"私人"_s, std::nullopt);
        QVERIFY(dialog);
        QVERIFY(!dialog->findChild<QComboBox*>(u"confirmUpload"_s));
        QVERIFY(!dialog->findChild<QComboBox*>(u"confirmFund"_s));
    }
};

// The confirm table as a user sees it (under a real X server).
class TestRecognizeConfirmScreenshot : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    QCoro::Task<> running_;

private slots:
    void init() {
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(720, 900)});
        QVERIFY(bed_->open());
        bed_->service().on("GET", u"/mosstally/ledger/list/"_s + kRecognizeConfirmPhone,
                           FakeReply::envelope(1000, recognizeConfirmLedgers()));
    }
    void cleanup() {
        bed_.reset();
        running_ = QCoro::Task<>();
    }

    // The third record has no category and an amount of 0, so the confirm stops at row 3 and the
    // first picture shows the table with its error message. The first record has a text source,
    // which the last picture needs.
    void screenshots() {
        auto records = std::make_shared<QList<RecognizedInfo>>();
        *records << record(u"餐饮"_s, 36.5) << record(u"交通"_s, 18) << record(QString(), 0);
        (*records)[0].description = u"老王面馆（中关村店）午餐"_s;
        (*records)[0].sourceKind = AiPendingKind::text;
        (*records)[0].sourceText = u"中午在老王面馆吃面 36.5"_s;
        // As in open() above, the coroutine lambda takes what it needs as parameters and captures
        // nothing, because it does not outlive this statement.
        running_ = [](PageTestBed* bed, RecognizedList r) -> QCoro::Task<> {
            co_await showRecognizeConfirmDialog(bed->window(), r, kRecognizeConfirmPhone, u"私人"_s,
                                                std::nullopt, false, u"/tmp/capture.png"_s);
        }(&*bed_, records);
        auto* dialog = bed_->find<RecognizeConfirmDialog>();
        QVERIFY(dialog);
        // Waits for the routed ledgers, so that the picture is not taken with the default names
        // alone.
        QTRY_COMPARE(dialog->offeredLedgers().size(), 3);
        dialog->handleConfirm();
        QCOMPARE(dialog->rowError(), u"第 3 行：类别不能为空"_s);
        grabAndSave(bed_->window(), u"recognize_confirm_rows.png"_s);
        QTest::mouseClick(dialog->cell(1, 1)->viewport(), Qt::LeftButton);
        QTRY_VERIFY(dialog->findChild<QListWidget*>(u"categoryPopupList"_s));
        // The popup is a window of its own and would be missing from a picture of the main window,
        // so it is settled and grabbed separately.
        QWidget* popup = dialog->findChild<QListWidget*>(u"categoryPopupList"_s)->window();
        QTRY_VERIFY(popup->isVisible());
        settleWindow(popup);
        // The folder comes from the environment variable when it is set, otherwise from the
        // system's temporary folder.
        popup->grab().save(qEnvironmentVariable("MOSS_SCREENSHOT_DIR", QDir::tempPath()) +
                           u"/recognize_confirm_category_popup.png"_s);
        popup->close();
        dialog->findChildren<QToolButton*>(u"confirmViewSource"_s).first()->click();
        QTRY_VERIFY(bed_->find<QLabel>(u"sourceTextTitle"_s));
        grabAndSave(bed_->window(), u"recognize_confirm_source_text.png"_s);
    }

    // Loading the ledger types first lets the dialog know 个体户 as a business ledger when it opens.
    // Both records map to 10201, a leaf, so the picture shows the account selector with that
    // proposal. The wait for fundInForce keeps the picture from being taken before the books have
    // arrived.
    void businessLedgerWithFundAccount() {
        bed_->service().on("GET", u"/mosstally/api/acct/subjects"_s,
                           FakeReply::envelope(1000, *json::parse(QByteArray(R"({"list":[
            {"code":"101","name":"现金","parent_code":"","is_leaf":true,"is_active":true},
            {"code":"10201","name":"工商银行","parent_code":"102","is_leaf":true,"is_active":true}]})"))));
        bed_->service().on("GET", u"/mosstally/api/acct/category-map"_s,
                           FakeReply::envelope(1000, *json::parse(QByteArray(R"({"list":[
            {"category":"餐饮","is_expense":true,"subject_code":"504","counter_subject_code":"10201"}]})"))));
        awaitTask(LedgerTypeStore::ensureLoaded(kRecognizeConfirmPhone));
        auto records = std::make_shared<QList<RecognizedInfo>>();
        *records << record(u"餐饮"_s, 36.5) << record(u"餐饮"_s, 12);
        running_ = [](PageTestBed* bed, RecognizedList r) -> QCoro::Task<> {
            co_await showRecognizeConfirmDialog(bed->window(), r, kRecognizeConfirmPhone, u"个体户"_s,
                                                std::nullopt, false, u"/tmp/capture.png"_s);
        }(&*bed_, records);
        auto* dialog = bed_->find<RecognizeConfirmDialog>();
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->fundInForce());
        QVERIFY(dialog->uploadChoice());
        grabAndSave(bed_->window(), u"recognize_confirm_business.png"_s);
    }
};

// The groups differ in what they need: the rules run without a window, the dialog tests need a GUI
// application, and the pictures need an X server. The moc include below is required because the
// Q_OBJECT classes are defined in a source file.
MOSS_TEST(TestRecognizedInfo, unit)
MOSS_GUI_TEST(TestRecognizeConfirmDialog, ui)
MOSS_GUI_TEST(TestRecognizeConfirmScreenshot, x11)
#include "test_recognize_confirm.moc"
