/*
 * Drives the ledger sharing screen through its widgets against scripted service replies and checks
 * what it shows, which requests it sends and which toast it ends on. A fresh bed is set up before
 * every test with good default answers; a test then replaces the answer of the path it is about,
 * before the page is opened if the first list read matters, since opening already sends it. Typing
 * and clicking go through helpers that look widgets up by object name, and results are read from
 * the page state, the toast and the recorded requests. Replies tagged as held stay pending until
 * released, which exposes the states in between. Countdown seconds are fired by hand, so no test
 * waits for real ones.
 */
#include "core/foundation/session/login_manager.h"
#include "support/await_task.h"
#include "support/metatypes.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/navigator.h"
#include "ui/kit/ui_kit.h"
#include "ui/ledger/ledger_share_log_page.h"
#include "ui/ledger/ledger_share_page.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// The signed-in owner. The expected request bodies and the masked form 138****8000 spell this
// number out as literals, so a change here has to be made there as well.
const QString kLedgerSharePagePhone = QStringLiteral("13800138000");
const QString kSharesPath = QStringLiteral("/mosstally/api/ledger/shares");
// Carries the target number in the path itself, so an answer or a count for it is matched only if
// the page put the trimmed number into the address.
const QString kCheckPath = QStringLiteral("/mosstally/api/check_phone/13912345678");
const QString kSendCodePath = QStringLiteral("/mosstally/api/send_code/ledger_share");
const QString kSharePath = QStringLiteral("/mosstally/api/ledger/share");
const QString kPermissionPath = QStringLiteral("/mosstally/api/ledger/share/permission");
const QString kLedgerSharePageRemarkPath = QStringLiteral("/mosstally/api/ledger/share/remark");
const QString kLedgerSharePageDeletePath = QStringLiteral("/mosstally/api/ledger/share/delete");
// Expected both when no reply arrives and when the reply cannot be read as an envelope, such as an
// HTML page or a code sent as text.
const QString kLedgerSharePageNetworkFailure = QStringLiteral("网络连接失败，请检查网络状态");

// A target that can write (with a remark), one that reads (permission in another case and with
// spaces counts as write), one without a known phone, one whose id does not parse, and elements
// that are no share rows.
const char* const kLedgerSharePageList = R"({"list":[
    {"share_id":5,"target_phone_masked":"139****5678","remark":"小王","permission":"write"},
    {"share_id":"6","target_phone_masked":" 137****0001 ","permission":" WRITE "},
    {"share_id":7,"target_phone_masked":"","remark":"小李"},
    {"share_id":"abc","target_phone_masked":"136****0002","permission":"read"},
    3, "x", null]})";

// Meant for the valid JSON literals of these tests: the parse result is unwrapped directly, with
// no branch for text that does not parse.
Json ledgerSharePageParsed(const char* text) {
    return json::parse(QByteArray(text)).value();
}

}  // namespace

// The sharing page against a scripted service: the list and its states, the code request with its
// checks, registration check and countdown, the share, and each row's permission toggle, remark,
// deletion and log, with the refusals and their texts.
class TestLedgerSharePage : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    // A member because the list answers capture this and read it when a request arrives, not when
    // the answer is registered.
    Json list_;

    FakeService& service() { return bed_->service(); }
    // Null while a page of another type is on top, which is why the waits test the pointer before
    // they ask it anything.
    LedgerSharePage* page() const { return bed_->top<LedgerSharePage>(); }
    // The lookups give null for a widget that does not exist yet, such as a field of a dialog
    // still to open; wait for it or go through type and click, which check first.
    QLineEdit* field(const QString& name) const { return bed_->find<QLineEdit>(name); }
    QPushButton* button(const QString& name) const { return bed_->find<QPushButton>(name); }
    QLabel* label(const QString& name) const { return bed_->find<QLabel>(name); }
    // The request must have been recorded already, so callers first wait for the toast or for a
    // held reply that proves it was sent.
    Json bodyOf(const QString& path, int index = 0) { return service().requestsTo(path).at(index).json(); }
    // Counts since the last clearRequests. Tests that clear after openPage drop the first list
    // read, so a later count of 1 for the shares path means exactly one reload.
    int sent(const QString& path) { return service().requestsTo(path).size(); }

    // Puts the page at the bottom of the navigator and waits until its first read has ended,
    // whether well or badly; the failed list states rely on that. The helpers that use QVERIFY
    // return void because the macro leaves the function without a value.
    void openPage() {
        QVERIFY(bed_->open(new LedgerSharePage(kLedgerSharePagePhone, 12, QStringLiteral("店铺"))));
        QTRY_VERIFY(page() && !page()->isLoading());
    }
    // Inserting over a full selection replaces the old text, and inserting an empty text just
    // deletes it, so this also clears a field. The insertion keeps to the field's maximum length,
    // which the check of the six-character code field depends on.
    void type(const QString& name, const QString& text) {
        QLineEdit* edit = field(name);
        QVERIFY2(edit, qPrintable(name));
        edit->selectAll();
        edit->insert(text);
    }
    // Sets both fields each time: without a code argument, a code typed earlier is wiped. Use type
    // to change one field and keep the other.
    void fill(const QString& phone, const QString& code = QString()) {
        type(QStringLiteral("ledger_share_target_phone"), phone);
        type(QStringLiteral("ledger_share_code"), code);
    }
    // Existence and visibility are checked first, so a missing or hidden button fails under its
    // own name instead of as a click that had no effect.
    void click(const QString& name) {
        QPushButton* target = button(name);
        QVERIFY2(target, qPrintable(name));
        QVERIFY2(target->isVisible(), qPrintable(name));
        QTest::mouseClick(target, Qt::LeftButton);
    }
    // The texts the rows show, in order: title | badge | toggle.
    QStringList rowTexts() const {
        QStringList out;
        for (const LedgerShareRow& row : page()->shareRows()) {
            // Widgets of a row are named after its share id. A row whose id did not parse uses
            // "null" in place of the number, which stays unique only while the list holds a single
            // such row.
            const QString key = row.shareId ? QString::number(*row.shareId) : QStringLiteral("null");
            const QWidget* frame = bed_->find<QWidget>(QStringLiteral("ledger_share_row_") + key);
            if (!frame) {
                // Puts a readable marker into the list, so the comparison fails with the key of
                // the absent row instead of dereferencing a null frame.
                out << QStringLiteral("missing ") + key;
                continue;
            }
            // The title is searched inside the row's own frame because its object name has no id
            // in it and repeats from row to row.
            out << frame->findChild<QLabel*>(QStringLiteral("shareTitle"))->text() + u'|' +
                       frame->findChild<QLabel*>(QStringLiteral("ledger_share_permission_") + key)->text() +
                       u'|' +
                       frame->findChild<QPushButton*>(QStringLiteral("ledger_share_toggle_") + key)->text();
        }
        return out;
    }
    // The object name alone does not single out this heading, so the text prefix picks it. An
    // empty string comes back when none matches, which then fails the comparison in the caller.
    QString sharesHeading() const {
        for (QLabel* heading : page()->findChildren<QLabel*>(QStringLiteral("shareCardTitle")))
            if (heading->text().startsWith(QStringLiteral("共享对象"))) return heading->text();
        return QString();
    }
    std::chrono::milliseconds toastDuration() const { return bed_->toast()->bar().duration; }

private slots:
    // Qt Test runs this before each test function and again before each data row, so an answer
    // replaced in one row cannot reach the next.
    void init() {
        bed_.emplace();
        list_ = ledgerSharePageParsed(kLedgerSharePageList);
        // Answers with the list as it stands at the time of each request, so reloads after a
        // share, toggle, remark or deletion get the same four rows again.
        service().on("GET", kSharesPath,
                     [this](const FakeRequest&) { return FakeReply::envelope(1000, list_); });
        // The wildcard covers whatever number is typed. The registration test sets an answer for
        // one exact number on top of it and counts on that one being used.
        service().on("GET", QStringLiteral("/mosstally/api/check_phone/*"),
                     FakeReply::envelope(1000, ledgerSharePageParsed(R"({"registered":true})")));
        service().on("POST", kSendCodePath, FakeReply::envelope(1000));
        service().on("POST", kSharePath,
                     FakeReply::envelope(1000, ledgerSharePageParsed(
                                                   R"({"share_id":9,"target_phone_masked":"139****5678"})")));
        service().on("POST", kPermissionPath, FakeReply::envelope(1000));
        service().on("POST", kLedgerSharePageRemarkPath, FakeReply::envelope(1000));
        service().on("POST", kLedgerSharePageDeletePath, FakeReply::envelope(1000));
        bed_->signIn(kLedgerSharePagePhone, TestSession::tokenOnly());
    }
    // Runs after failed rows too and destroys the bed, so pages, tickers and recorded requests do
    // not outlive their test.
    void cleanup() { bed_.reset(); }

    // Checks the whole first view in one pass: title, guide, list read, rows, the badge property
    // and the add form.
    void showsTheGuideAndTheRows() {
        openPage();
        QCOMPARE(bed_->navigator()->top()->findChild<AppBar*>()->title(), QStringLiteral("共享账本 · 店铺"));
        QCOMPARE(
            label(QStringLiteral("ledgerShareGuideText"))->text(),
            QStringLiteral(
                "共享账本给其他人：共享对象**默认只能查看**（只读）；需要让对方修改本账本数据时，再单独给 "
                "TA 授权「写权限」。每次共享都用**你自己手机收到的 6 "
                "位验证码**确认，验证码不会发给对方。你可以在下方看到每个共享对象，并查看 TA "
                "对本账本的操作日志（仅保留最近 30 天）。"));
        const FakeRequest read = service().requestsTo(kSharesPath).at(0);
        QCOMPARE(read.queryValue(QStringLiteral("phone")), kLedgerSharePagePhone);
        QCOMPARE(read.queryValue(QStringLiteral("ledger_id")), QStringLiteral("12"));

        // Seven elements were sent and four are counted: the number, the text and the null are
        // dropped, while the object with the unreadable id stays a row.
        QCOMPARE(sharesHeading(), QStringLiteral("共享对象（4）"));
        // Remark and phone are joined by a dot, and a row without a remark shows its phone alone.
        // The phone " 137****0001 " is trimmed, " WRITE " counts as write, an empty phone is shown
        // as unknown, and a missing permission reads as read-only. The toggle names the opposite
        // of the current state.
        QCOMPARE(rowTexts(),
                 (QStringList{"小王 · 139****5678|可写|取消写权限", "137****0001|可写|取消写权限",
                              "小李 · （手机号未知）|只读|授权写权限", "136****0002|只读|授权写权限"}));
        // The badge also carries its state as a property, in the plain form "write" or "read",
        // apart from the text shown.
        QCOMPARE(label(QStringLiteral("ledger_share_permission_5"))->property("permissionBadge"),
                 QVariant(QStringLiteral("write")));
        QCOMPARE(label(QStringLiteral("ledger_share_permission_7"))->property("permissionBadge"),
                 QVariant(QStringLiteral("read")));
        // A row without a usable id still gets its buttons; that they do nothing is checked in
        // aRowWithoutAnIdDoesNothing.
        for (const QString& key :
             {QStringLiteral("remark_"), QStringLiteral("logs_"), QStringLiteral("delete_")})
            QVERIFY2(button(QStringLiteral("ledger_share_") + key + QStringLiteral("null")), qPrintable(key));
        QCOMPARE(button(QStringLiteral("ledger_share_delete_5"))->text(), QStringLiteral("删除"));

        // The add form.
        QCOMPARE(field(QStringLiteral("ledger_share_target_phone"))->placeholderText(),
                 QStringLiteral("请输入对方的 11 位手机号"));
        QCOMPARE(field(QStringLiteral("ledger_share_code"))->placeholderText(),
                 QStringLiteral("你的手机收到的 6 位数字"));
        // The mask keeps the first three and the last four digits: 13800138000 becomes
        // 138****8000.
        QCOMPARE(label(QStringLiteral("shareNote"))->text(),
                 QStringLiteral("验证码会发送到你的手机 138****8000，填入后即完成共享（对方默认只读）。"));
        QCOMPARE(button(QStringLiteral("ledger_share_send_code"))->text(), QStringLiteral("获取验证码"));
        QCOMPARE(button(QStringLiteral("ledger_share_submit"))->text(), QStringLiteral("确认共享"));
        // The code field takes six characters.
        type(QStringLiteral("ledger_share_code"), QStringLiteral("1234567"));
        QCOMPARE(field(QStringLiteral("ledger_share_code"))->text(), QStringLiteral("123456"));
    }

    // The shape of the reply decides between empty and failed. Absent data, an object without a
    // list, or a list without objects count as empty, even under code 5001. Data that is an array,
    // a list that is an object, an unreadable body and a lost connection count as failed.
    void listStates_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("shown");
        const QString empty = QStringLiteral("本账本还没有共享给其他人");
        const QString failed = QStringLiteral("共享对象读取失败，请检查网络后重试");
        QTest::newRow("an empty list")
            << FakeReply::envelope(1000, ledgerSharePageParsed(R"({"list":[]})")) << empty;
        QTest::newRow("no data") << FakeReply::envelope(1000) << empty;
        QTest::newRow("another code, no list")
            << FakeReply::envelope(5001, ledgerSharePageParsed("{}")) << empty;
        QTest::newRow("no elements that are objects")
            << FakeReply::envelope(1000, ledgerSharePageParsed(R"({"list":[1,"a"]})")) << empty;
        QTest::newRow("data a list") << FakeReply::envelope(1000, ledgerSharePageParsed("[]")) << failed;
        QTest::newRow("list an object")
            << FakeReply::envelope(1000, ledgerSharePageParsed(R"({"list":{}})")) << failed;
        QTest::newRow("not JSON") << FakeReply::raw("<html>", "text/html", 502) << failed;
        QTest::newRow("no connection") << FakeReply::dropped() << failed;
    }
    void listStates() {
        QFETCH(FakeReply, reply);
        QFETCH(QString, shown);
        // Has to come before openPage, because the page sends its first read while it opens.
        service().on("GET", kSharesPath, reply);
        openPage();
        // The branch follows what the page reports, not what the row expects. A wrong state is
        // still caught, because the text of that state is then compared with the expected one and
        // differs.
        const bool failed = !page()->errorText().isEmpty();
        if (failed) {
            QCOMPARE(page()->errorText(), shown);
            QVERIFY(label(QStringLiteral("shareError"))->isVisible());
            QCOMPARE(label(QStringLiteral("shareError"))->text(), shown);
            QVERIFY(button(QStringLiteral("ledger_share_retry"))->isVisible());
            // An unreadable list must not look like an empty one, so the two messages exclude each
            // other.
            QVERIFY(!label(QStringLiteral("shareEmpty"))->isVisible());
            // "重试" reads again, and a good list shows.
            service().on("GET", kSharesPath,
                         [this](const FakeRequest&) { return FakeReply::envelope(1000, list_); });
            click(QStringLiteral("ledger_share_retry"));
            // The retry has no toast to wait for; the four rows of the default list show that the
            // new answer was used.
            QTRY_COMPARE(page()->shareRows().size(), 4);
            QVERIFY(page()->errorText().isEmpty());
            QVERIFY(!label(QStringLiteral("shareError"))->isVisible());
        } else {
            QVERIFY(label(QStringLiteral("shareEmpty"))->isVisible());
            QCOMPARE(label(QStringLiteral("shareEmpty"))->text(), shown);
            QCOMPARE(sharesHeading(), QStringLiteral("共享对象（0）"));
        }
    }

    // Once a list has been read, a failing reload leaves its count in the heading, both while the
    // read is under way and after it has failed.
    void aFailedReloadKeepsTheCountOfTheRowsHeld() {
        openPage();
        // Replaced after the page has opened, so that the first read succeeds and only the reload
        // after the deletion is held and then dropped.
        service().on("GET", kSharesPath, FakeReply::dropped().held(u"reload"_s));
        click(QStringLiteral("ledger_share_delete_5"));
        QTRY_VERIFY(button(QStringLiteral("ledger_share_delete_confirm")));
        click(QStringLiteral("ledger_share_delete_confirm"));
        // The held read proves that the deletion was answered and the reload is on its way; the
        // loading state below is checked at that moment.
        QTRY_COMPARE(service().heldCount(u"reload"_s), 1);
        QVERIFY(page()->isLoading());
        QCOMPARE(sharesHeading(), QStringLiteral("共享对象（4）"));
        // A read whose connection closed unanswered is sent again once: both are dropped.
        QTRY_VERIFY((service().release(u"reload"_s), !page()->isLoading()));
        QCOMPARE(page()->errorText(), QStringLiteral("共享对象读取失败，请检查网络后重试"));
        // Still the old four although a deletion went through, since no newer list was read.
        QCOMPARE(sharesHeading(), QStringLiteral("共享对象（4）"));
        const QWidget* row = bed_->find<QWidget>(QStringLiteral("ledger_share_row_5"));
        // The row may be gone or just hidden; either way it must not show next to the error text.
        QVERIFY(!row || !row->isVisible());
    }

    // Both wrong second digits stand in numbers of the right length, so length alone is not enough
    // to pass. The owner's number is typed with spaces around it, so the comparison with the own
    // number has to work on the trimmed text.
    void codeRequestChecksTheNumberFirst_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("toast");
        const QString bad = QStringLiteral("请输入正确的 11 位共享对象手机号");
        QTest::newRow("second digit 0") << "10012345678" << bad;
        QTest::newRow("second digit 2") << "12012345678" << bad;
        QTest::newRow("10 digits") << "1391234567" << bad;
        QTest::newRow("12 digits") << "139123456789" << bad;
        QTest::newRow("empty") << "" << bad;
        QTest::newRow("the owner's own") << " 13800138000 "
                                         << "不能把账本共享给自己";
    }
    void codeRequestChecksTheNumberFirst() {
        QFETCH(QString, typed);
        QFETCH(QString, toast);
        openPage();
        // Drops the list read of the opening, so the zero below means that neither the
        // registration check nor the code request left the page.
        service().clearRequests();
        fill(typed);
        click(QStringLiteral("ledger_share_send_code"));
        QTRY_COMPARE(bed_->toastText(), toast);
        QCOMPARE(toastDuration(), 3000ms);
        QCOMPARE(service().requests().size(), 0);
        QVERIFY(!page()->isSending());
        QVERIFY(button(QStringLiteral("ledger_share_send_code"))->isEnabled());
    }

    // Only a readable answer with code 1000 can stop the code request, and it does so unless
    // "registered" is a JSON true: false, absent and the text "true" all stop it. A check that
    // itself fails, by another code, a lost connection or an unreadable body, does not hold the
    // owner up.
    void registrationCheck_data() {
        QTest::addColumn<FakeReply>("check");
        QTest::addColumn<bool>("sends");
        QTest::newRow("registered") << FakeReply::envelope(1000,
                                                           ledgerSharePageParsed(R"({"registered":true})"))
                                    << true;
        QTest::newRow("not registered")
            << FakeReply::envelope(1000, ledgerSharePageParsed(R"({"registered":false})")) << false;
        QTest::newRow("without registered")
            << FakeReply::envelope(1000, ledgerSharePageParsed("{}")) << false;
        QTest::newRow("without data") << FakeReply::envelope(1000) << false;
        QTest::newRow("registered as text")
            << FakeReply::envelope(1000, ledgerSharePageParsed(R"({"registered":"true"})")) << false;
        QTest::newRow("another code") << FakeReply::envelope(5001) << true;
        QTest::newRow("no connection") << FakeReply::dropped() << true;
        QTest::newRow("not JSON") << FakeReply::raw("oops", "text/plain") << true;
    }
    void registrationCheck() {
        QFETCH(FakeReply, check);
        QFETCH(bool, sends);
        service().on("GET", kCheckPath, check);
        openPage();
        // The spaces must not reach the service: the exact check path and the body compared below
        // both hold the trimmed number.
        fill(QStringLiteral("  13912345678 "));
        click(QStringLiteral("ledger_share_send_code"));
        // The flag has to span the check and the code request that follows. If it dropped in
        // between, this wait would end early and the count of code requests would be wrong.
        QTRY_VERIFY(!page()->isSending());
        // (A dropped connection may be tried twice by the network layer.)
        QVERIFY(sent(kCheckPath) >= 1);
        if (!sends) {
            QCOMPARE(bed_->toastText(),
                     QStringLiteral("该手机号还没有注册青禾簿，请让对方先用这个号码注册后再共享"));
            QCOMPARE(toastDuration(), 5000ms);
            QCOMPARE(sent(kSendCodePath), 0);
            // A stopped request starts no countdown, so the owner can correct the number and ask
            // again at once.
            QCOMPARE(page()->countdown(), 0);
            QVERIFY(button(QStringLiteral("ledger_share_send_code"))->isEnabled());
            return;
        }
        QCOMPARE(sent(kSendCodePath), 1);
        // The ledger id goes out as a number, the phone numbers as text.
        QCOMPARE(
            bodyOf(kSendCodePath),
            ledgerSharePageParsed(R"({"phone":"13800138000","ledger_id":12,"target_phone":"13912345678"})"));
        QCOMPARE(bed_->toastText(), QStringLiteral("验证码已发送到你的手机 138****8000，请查看短信"));
        QCOMPARE(toastDuration(), 4000ms);
    }

    // Follows one button through its states: disabled with its usual label while the request is
    // pending, disabled with the seconds once the code is sent, enabled again at zero.
    void theCodeButtonCountsDown() {
        service().on("POST", kSendCodePath, FakeReply::envelope(1000).held(u"code"_s));
        openPage();
        fill(QStringLiteral("13912345678"));
        QPushButton* code = button(QStringLiteral("ledger_share_send_code"));
        click(QStringLiteral("ledger_share_send_code"));
        // The registration check is answered first; only when the code request itself is held is
        // the page known to be in its second step.
        QTRY_COMPARE(service().heldCount(u"code"_s), 1);
        QVERIFY(page()->isSending());
        QVERIFY(!code->isEnabled());
        QCOMPARE(code->text(), QStringLiteral("获取验证码"));
        service().release(u"code"_s);
        QTRY_VERIFY(!page()->isSending());
        QCOMPARE(code->text(), QStringLiteral("60s 后重发"));
        QVERIFY(!code->isEnabled());
        // Each firing stands for one second: 60 less 59 leaves 1, still disabled, and the next one
        // reaches 0 and brings the label back.
        bed_->tickers().fireAll(59);
        QCOMPARE(code->text(), QStringLiteral("1s 后重发"));
        QVERIFY(!code->isEnabled());
        bed_->tickers().fireAll();
        QCOMPARE(code->text(), QStringLiteral("获取验证码"));
        QVERIFY(code->isEnabled());
        // At zero the ticker has to be stopped, not merely ignored.
        QCOMPARE(bed_->tickers().active().size(), 0);
    }

    // A known code gets its own text, an unknown or absent code the general one. A code of the
    // wrong type, "1000" as text, is treated like an unreadable reply and not as success.
    void codeRequestRefusals_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("toast");
        QTest::newRow("too often") << FakeReply::envelope(3002, nullptr, QString(), 429) << "验证码发送失败";
        QTest::newRow("unknown code") << FakeReply::envelope(4321) << "操作失败，请稍后重试";
        QTest::newRow("no code") << FakeReply::json(Json::object()) << "操作失败，请稍后重试";
        QTest::newRow("code as text")
            << FakeReply::json(ledgerSharePageParsed(R"({"code":"1000"})")) << kLedgerSharePageNetworkFailure;
        QTest::newRow("no connection") << FakeReply::dropped() << kLedgerSharePageNetworkFailure;
        QTest::newRow("not JSON") << FakeReply::raw("<html>", "text/html", 502)
                                  << kLedgerSharePageNetworkFailure;
    }
    void codeRequestRefusals() {
        QFETCH(FakeReply, reply);
        QFETCH(QString, toast);
        service().on("POST", kSendCodePath, reply);
        openPage();
        fill(QStringLiteral("13912345678"));
        click(QStringLiteral("ledger_share_send_code"));
        QTRY_COMPARE(bed_->toastText(), toast);
        QVERIFY(!page()->isSending());
        // The countdown starts only after a success, so a refusal leaves the button usable right
        // away.
        QCOMPARE(page()->countdown(), 0);
        QVERIFY(button(QStringLiteral("ledger_share_send_code"))->isEnabled());
    }

    // Each row breaks one field and keeps the other valid, so the toast can come only from the
    // check that the row is named for. "12a456" has the right length and fails on the letter.
    void shareChecksTheFields_data() {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("toast");
        QTest::newRow("a bad number") << "1391234567"
                                      << "123456"
                                      << "请输入正确的 11 位共享对象手机号";
        QTest::newRow("five digits") << "13912345678"
                                     << "12345"
                                     << "请输入手机收到的 6 位数字验证码";
        QTest::newRow("a letter") << "13912345678"
                                  << "12a456"
                                  << "请输入手机收到的 6 位数字验证码";
        QTest::newRow("no code") << "13912345678"
                                 << ""
                                 << "请输入手机收到的 6 位数字验证码";
    }
    void shareChecksTheFields() {
        QFETCH(QString, phone);
        QFETCH(QString, code);
        QFETCH(QString, toast);
        openPage();
        fill(phone, code);
        click(QStringLiteral("ledger_share_submit"));
        QTRY_COMPARE(bed_->toastText(), toast);
        // The field checks run before anything is sent, so a code the page can tell is malformed
        // never reaches the service.
        QCOMPARE(sent(kSharePath), 0);
    }

    // The success text names the masked phone from the reply, trimmed, and falls back to a shorter
    // text without it. The last column tells whether the share went through and drives the checks
    // on fields, reload and toast duration.
    void sharing_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<bool>("done");
        QTest::newRow("shared") << FakeReply::envelope(
                                       1000,
                                       ledgerSharePageParsed(R"({"target_phone_masked":" 139****5678 "})"))
                                << "已共享给 139****5678（默认只读，写权限需你单独授权）" << true;
        QTest::newRow("no masked phone") << FakeReply::envelope(1000) << "已完成共享（默认只读）" << true;
        QTest::newRow("a wrong code") << FakeReply::envelope(3003) << "验证码不匹配" << false;
        QTest::newRow("not registered") << FakeReply::envelope(3101) << "用户不存在" << false;
        QTest::newRow("no connection") << FakeReply::dropped() << kLedgerSharePageNetworkFailure << false;
    }
    void sharing() {
        QFETCH(FakeReply, reply);
        QFETCH(QString, toast);
        QFETCH(bool, done);
        // Holding the reply keeps the page in its submitting state long enough to look at it.
        service().on("POST", kSharePath, reply.held(u"share"_s));
        openPage();
        service().clearRequests();
        // The owner's own number is not refused here: the service answers for it.
        fill(QStringLiteral(" 13912345678 "), QStringLiteral("123456"));
        QPushButton* submit = button(QStringLiteral("ledger_share_submit"));
        click(QStringLiteral("ledger_share_submit"));
        // Checked directly after the click, before events are processed: the button must be locked
        // at once, so that a second click cannot send the share twice.
        QVERIFY(page()->isSubmitting());
        QCOMPARE(submit->text(), QStringLiteral("提交中…"));
        QVERIFY(!submit->isEnabled());
        QTRY_COMPARE(service().heldCount(u"share"_s), 1);
        QVERIFY(page()->isSubmitting());
        service().release(u"share"_s);
        // No code was requested in this test; the page leaves it to the service to judge whether
        // the code fits.
        QTRY_COMPARE(bed_->toastText(), toast);
        QVERIFY(!page()->isSubmitting());
        QCOMPARE(submit->text(), QStringLiteral("确认共享"));
        QVERIFY(submit->isEnabled());
        QCOMPARE(bodyOf(kSharePath),
                 ledgerSharePageParsed(R"({"phone":"13800138000","ledger_id":12,"target_phone":"13912345678",
                                                "code":"123456"})"));
        // Both fields are emptied after a share and kept after a refusal, so a mistyped code can
        // be corrected without entering the number again.
        QCOMPARE(field(QStringLiteral("ledger_share_target_phone"))->text().isEmpty(), done);
        QCOMPARE(field(QStringLiteral("ledger_share_code"))->text().isEmpty(), done);
        // A share reloads the list before it says so.
        QCOMPARE(sent(kSharesPath), done ? 1 : 0);
        QCOMPARE(toastDuration(), done ? 4000ms : 3000ms);
    }

    // A successful share empties the fields but leaves the waiting time for the next code alone:
    // 60 stays in force and one tick makes it 59.
    void theCountdownRunsOnAfterASharing() {
        openPage();
        fill(QStringLiteral("13912345678"));
        click(QStringLiteral("ledger_share_send_code"));
        QTRY_COMPARE(page()->countdown(), 60);
        // Uses type, not fill, so that the phone number entered above is kept.
        type(QStringLiteral("ledger_share_code"), QStringLiteral("123456"));
        click(QStringLiteral("ledger_share_submit"));
        QTRY_VERIFY(!page()->isSubmitting());
        bed_->tickers().fireAll();
        QCOMPARE(page()->countdown(), 59);
    }

    // The permission column is the value to be sent, the opposite of the row's current one: row 6
    // holds " WRITE " and so sends "read", row 7 has no permission and sends "write". Row 7 has no
    // phone either, which leaves two spaces in its toast where the number would stand.
    void togglingWrite_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("permission");
        QTest::addColumn<QString>("toast");
        QTest::newRow("withdrawn") << "5" << FakeReply::envelope(1000) << "read"
                                   << "已取消 139****5678 的写权限（回到只读）";
        QTest::newRow("upper-case write") << "6" << FakeReply::envelope(1000) << "read"
                                          << "已取消 137****0001 的写权限（回到只读）";
        QTest::newRow("granted") << "7" << FakeReply::envelope(1000) << "write"
                                 << "已授权  写权限";
        QTest::newRow("refused") << "5" << FakeReply::envelope(3507) << "read"
                                 << "账本不存在";
        QTest::newRow("no connection")
            << "5" << FakeReply::dropped() << "read" << kLedgerSharePageNetworkFailure;
    }
    void togglingWrite() {
        QFETCH(QString, id);
        QFETCH(FakeReply, reply);
        QFETCH(QString, permission);
        QFETCH(QString, toast);
        service().on("POST", kPermissionPath, reply);
        openPage();
        service().clearRequests();
        click(QStringLiteral("ledger_share_toggle_") + id);
        QTRY_COMPARE(bed_->toastText(), toast);
        // The share id is expected as a number for row 6 too, although the list delivers it as
        // text.
        Json body = ledgerSharePageParsed(R"({"phone":"13800138000","ledger_id":12})");
        body["share_id"] = id.toLongLong();
        body["permission"] = json::str(permission);
        QCOMPARE(bodyOf(kPermissionPath), body);
        // The texts of success start with this character and those of the refusals here do not. A
        // new row whose refusal text starts the same way would be taken for a success.
        const bool done = toast.startsWith(QStringLiteral("已"));
        QCOMPARE(sent(kSharesPath), done ? 1 : 0);
        QCOMPARE(toastDuration(), done ? 4000ms : 3000ms);
        // Switching the permission acts at once, without a confirmation, unlike deleting.
        QVERIFY(!bed_->find<AppDialog>());
    }

    // The title names the masked phone only if it is known, and the field starts with the stored
    // remark, or empty if there is none. An empty entry is no cancellation: it is sent as an empty
    // remark and has its own toast.
    void remarks_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("initial");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("toast");
        QTest::newRow("saved") << "5"
                               << "设置备注名（139****5678）"
                               << "小王"
                               << " 张三 " << FakeReply::envelope(1000) << "备注名已保存：张三";
        QTest::newRow("cleared") << "5"
                                 << "设置备注名（139****5678）"
                                 << "小王"
                                 << "" << FakeReply::envelope(1000) << "已清除备注名";
        QTest::newRow("no phone known") << "7"
                                        << "设置备注名"
                                        << "小李"
                                        << "李四" << FakeReply::envelope(1000) << "备注名已保存：李四";
        QTest::newRow("refused") << "6"
                                 << "设置备注名（137****0001）"
                                 << ""
                                 << "王五" << FakeReply::envelope(2003)
                                 << "提交的信息不完整或不符合要求，请检查后重试";
        QTest::newRow("no connection") << "6"
                                       << "设置备注名（137****0001）"
                                       << ""
                                       << "王五" << FakeReply::dropped() << kLedgerSharePageNetworkFailure;
    }
    void remarks() {
        QFETCH(QString, id);
        QFETCH(QString, title);
        QFETCH(QString, initial);
        QFETCH(QString, typed);
        QFETCH(FakeReply, reply);
        QFETCH(QString, toast);
        service().on("POST", kLedgerSharePageRemarkPath, reply);
        openPage();
        service().clearRequests();
        click(QStringLiteral("ledger_share_remark_") + id);
        // The dialog opens after the click, so its field is awaited before the helpers use it.
        QTRY_VERIFY(field(QStringLiteral("ledger_share_remark_field")));
        AppDialog* dialog = bed_->find<AppDialog>();
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("dialogTitle"))->text(), title);
        QCOMPARE(field(QStringLiteral("ledger_share_remark_field"))->text(), initial);
        QCOMPARE(field(QStringLiteral("ledger_share_remark_field"))->placeholderText(),
                 QStringLiteral("如：张三（留空表示清除备注名）"));
        type(QStringLiteral("ledger_share_remark_field"), typed);
        click(QStringLiteral("ledger_share_remark_save"));
        QTRY_COMPARE(bed_->toastText(), toast);
        Json body = ledgerSharePageParsed(R"({"phone":"13800138000","ledger_id":12})");
        body["share_id"] = id.toLongLong();
        // For the typed " 张三 " the body must hold "张三", the same text that the toast repeats.
        body["remark"] = json::str(typed.trimmed());
        QCOMPARE(bodyOf(kLedgerSharePageRemarkPath), body);
        // Both success texts contain this word and both refusal texts lack it, so it tells whether
        // a reload is due. The reload must have been sent by the time the toast shows.
        QCOMPARE(sent(kSharesPath), toast.contains(QStringLiteral("备注名")) ? 1 : 0);
    }

    // Dismissing the dialog must be kept apart from saving an empty field, which would clear the
    // remark.
    void aCancelledRemarkSendsNothing() {
        openPage();
        service().clearRequests();
        click(QStringLiteral("ledger_share_remark_5"));
        QTRY_VERIFY(bed_->find<AppDialog>());
        bed_->find<AppDialog>()->reject();
        QTRY_VERIFY(!bed_->find<AppDialog>());
        QCOMPARE(service().requests().size(), 0);
    }

    // The first column picks how the dialog is left. An empty toast marks the rows where nothing
    // may be sent; their replies are never used.
    void deleting_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("toast");
        QTest::newRow("deleted") << "confirm" << FakeReply::envelope(1000) << "已删除共享对象 139****5678";
        QTest::newRow("cancelled") << "cancel" << FakeReply::envelope(1000) << "";
        QTest::newRow("beside the dialog") << "outside" << FakeReply::envelope(1000) << "";
        QTest::newRow("refused") << "confirm" << FakeReply::envelope(4001) << "内容不存在或已被删除";
        QTest::newRow("no connection") << "confirm" << FakeReply::dropped() << kLedgerSharePageNetworkFailure;
    }
    void deleting() {
        QFETCH(QString, answer);
        QFETCH(FakeReply, reply);
        QFETCH(QString, toast);
        service().on("POST", kLedgerSharePageDeletePath, reply);
        openPage();
        service().clearRequests();
        click(QStringLiteral("ledger_share_delete_5"));
        QTRY_VERIFY(bed_->find<AppDialog>());
        AppDialog* dialog = bed_->find<AppDialog>();
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("dialogTitle"))->text(),
                 QStringLiteral("删除共享对象"));
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("dialogMessage"))->text(),
                 QStringLiteral(
                     "确定删除共享对象 139****5678 吗？\n删除后该对象将立即失去对本账本的读 / 写权限。"));
        QPushButton* confirm = button(QStringLiteral("ledger_share_delete_confirm"));
        QCOMPARE(confirm->text(), QStringLiteral("删除"));
        // The property marks the button as one for an irreversible action, apart from its label.
        QVERIFY(confirm->property("destructive").toBool());
        if (answer == u"confirm") {
            click(QStringLiteral("ledger_share_delete_confirm"));
        } else if (answer == u"cancel") {
            click(QStringLiteral("dialogCancel"));
        } else {
            // A point near the corner of the scrim lies outside the dialog itself; a click there
            // counts as a cancellation.
            QTest::mouseClick(bed_->find<QWidget>(QStringLiteral("dialogScrim")), Qt::LeftButton, {},
                              QPoint(4, 4));
        }
        QTRY_VERIFY(!bed_->find<AppDialog>());
        if (toast.isEmpty()) {
            QCOMPARE(service().requests().size(), 0);
            return;
        }
        QTRY_COMPARE(bed_->toastText(), toast);
        QCOMPARE(bodyOf(kLedgerSharePageDeletePath),
                 ledgerSharePageParsed(R"({"phone":"13800138000","ledger_id":12,"share_id":5})"));
        // The body text of the reply tells success from refusal: it contains 1000 only in the
        // success envelope, and only then is the list read again.
        QCOMPARE(sent(kSharesPath), reply.body.contains("1000") ? 1 : 0);
    }

    // Uses the row whose id is the text "abc". Without an id there is nothing to name in a
    // request, so its buttons and the row itself must neither send, ask nor navigate.
    void aRowWithoutAnIdDoesNothing() {
        openPage();
        bed_->log().clear();
        for (const QString& action : {QStringLiteral("toggle_"), QStringLiteral("remark_"),
                                      QStringLiteral("logs_"), QStringLiteral("delete_")})
            click(QStringLiteral("ledger_share_") + action + QStringLiteral("null"));
        QTest::mouseClick(bed_->find<QWidget>(QStringLiteral("ledger_share_row_null")), Qt::LeftButton, {},
                          QPoint(5, 5));
        // Gives anything the clicks may have queued a chance to run, as the checks below look only
        // once and do not wait.
        QCoreApplication::processEvents();
        QCOMPARE(bed_->sentCount(), 0);
        QVERIFY(!bed_->find<AppDialog>());
        // A depth of 1 is the sharing page alone, so no log page was opened.
        QCOMPARE(bed_->navigator()->depth(), 1);
    }

    void theLogOpensFromItsButtonAndFromTheRow() {
        service().on("GET", QStringLiteral("/mosstally/api/ledger/share/logs"), FakeReply::envelope(1000));
        openPage();
        click(QStringLiteral("ledger_share_logs_6"));
        QTRY_VERIFY(bed_->top<LedgerShareLogPage>());
        QTRY_COMPARE(sent(QStringLiteral("/mosstally/api/ledger/share/logs")), 1);
        const FakeRequest read =
            service().requestsTo(QStringLiteral("/mosstally/api/ledger/share/logs")).at(0);
        // The list sent this id as text and the log request carries the parsed number.
        QCOMPARE(read.queryValue(QStringLiteral("share_id")), QStringLiteral("6"));
        QCOMPARE(read.queryValue(QStringLiteral("ledger_id")), QStringLiteral("12"));
        // The row's trimmed phone and permission text, as the service sent it.
        QCOMPARE(
            bed_->top<LedgerShareLogPage>()->findChild<QLabel*>(QStringLiteral("shareLogTarget"))->text(),
            QStringLiteral("137****0001 · 可写"));
        QCOMPARE(
            bed_->top<LedgerShareLogPage>()->findChild<QLabel*>(QStringLiteral("shareLogLedger"))->text(),
            QStringLiteral("账本：店铺"));
        // Remembered so that coming back from the log can be shown not to read the list again.
        const int reads = sent(kSharesPath);
        bed_->navigator()->pop();
        QTRY_VERIFY(page());
        QCOMPARE(sent(kSharesPath), reads);

        // A click on the row beside its buttons opens the log too.
        QWidget* row = bed_->find<QWidget>(QStringLiteral("ledger_share_row_7"));
        // Aims at the middle of the width and close to the top edge, where the click meets the row
        // and not one of its buttons.
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() / 2, 12));
        QTRY_VERIFY(bed_->top<LedgerShareLogPage>());
        // Without a phone the log page falls back to a general name, not to the row's remark, and
        // the missing permission reads as read-only here as well.
        QCOMPARE(
            bed_->top<LedgerShareLogPage>()->findChild<QLabel*>(QStringLiteral("shareLogTarget"))->text(),
            QStringLiteral("共享对象 · 只读"));
    }

    // The two replies are chosen so that an open page would react to both: the first with a toast
    // and a countdown, the second with a refusal toast.
    void nothingShowsAfterTheScreenClosed() {
        service().on("POST", kSendCodePath, FakeReply::envelope(1000).held(u"replies"_s));
        service().on("POST", kSharePath, FakeReply::envelope(3003).held(u"replies"_s));
        // Opens the bed without the sharing page and pushes that on top, so that the pop below
        // really closes it.
        QVERIFY(bed_->open());
        bed_->push(new LedgerSharePage(kLedgerSharePagePhone, 12, QStringLiteral("店铺")));
        QTRY_VERIFY(page() && !page()->isLoading());
        fill(QStringLiteral("13912345678"), QStringLiteral("123456"));
        click(QStringLiteral("ledger_share_send_code"));
        // Sharing does not wait for the code request, so both can be pending together; one shared
        // tag lets them be released at once.
        click(QStringLiteral("ledger_share_submit"));
        QTRY_COMPARE(service().heldCount(u"replies"_s), 2);
        bed_->navigator()->pop();
        // Both replies come and are read; the closed screen says nothing and counts nothing down.
        QCOMPARE(service().release(u"replies"_s), 2);
        // Waits until both replies have arrived on the client side. Without it the empty toast
        // below would prove nothing, since the replies might still be on their way.
        QTRY_COMPARE(service().receivedCount(kSendCodePath) + service().receivedCount(kSharePath), 2);
        QCoreApplication::processEvents();
        QCOMPARE(bed_->toastText(), QString());
        QCOMPARE(bed_->tickers().active().size(), 0);
    }

    // The counterpart to the test above: here the countdown is already running when the page is
    // closed.
    void closingStopsTheCountdown() {
        QVERIFY(bed_->open());
        bed_->push(new LedgerSharePage(kLedgerSharePagePhone, 12, QStringLiteral("店铺")));
        QTRY_VERIFY(page() && !page()->isLoading());
        fill(QStringLiteral("13912345678"));
        click(QStringLiteral("ledger_share_send_code"));
        QTRY_COMPARE(page()->countdown(), 60);
        // Makes sure there is one ticker to stop, so the zero after the pop is a real change.
        QCOMPARE(bed_->tickers().active().size(), 1);
        bed_->navigator()->pop();
        // Waited for, not read once, so the page may be torn down some time after the pop.
        QTRY_COMPARE(bed_->tickers().active().size(), 0);
    }
};

// Registers the class as a GUI test in the ui group. The include that follows is needed because a
// Q_OBJECT class defined in a source file has its moc output compiled into that same file.
MOSS_GUI_TEST(TestLedgerSharePage, ui)
#include "test_ledger_share_page.moc"
