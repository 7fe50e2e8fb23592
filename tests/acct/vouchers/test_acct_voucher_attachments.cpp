/*
 * Covers the original documents attached to a voucher, in two suites. The first calls the rule
 * functions directly with tables: reading rows, wording, file names, addresses and how a file may
 * be opened. The second puts the voucher edit page before a scripted service, a fake file picker
 * and a fake system shell, acts on the card, and then compares toasts, labels and the requests
 * sent. There the replies must be scripted before the action that asks for them, and a later
 * script for the same path takes over from the earlier one.
 */
#include "base/spawn.h"
#include "core/acct/vouchers/acct_voucher_attachments.h"
#include "core/acct/vouchers/acct_voucher_attachments_wire.h"
#include "core/acct/vouchers/acct_voucher_editor.h"
#include "core/foundation/files/temp_files.h"
#include "platform/native_host.h"
#include "support/await_task.h"
#include "support/device_fakes.h"
#include "support/multipart.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/acct/acct_tap_row.h"
#include "ui/acct/vouchers/acct_voucher_edit_page.h"
#include "ui/kit/app_colors.h"
#include "ui/kit/image_preview_dialog.h"
#include "ui/kit/ui_kit.h"
#include "ui/shell/standard_pages.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

const QString kAcctVoucherAttachmentsPhone = u"13800138000"_s;
const QString kAcctVoucherAttachmentsVoucher = u"/mosstally/api/acct/voucher"_s;
const QString kAcctVoucherAttachmentsBind = u"/mosstally/api/acct/voucher/attachment/bind"_s;
const QString kUpload = u"/mosstally/attachment/library/upload"_s;
const QString kAll = u"/mosstally/attachment/all"_s;

// The smallest PNG: a picture by its content.
const QByteArray kPng = QByteArray::fromBase64(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");

}  // namespace

// The card's words, the batch, the preview name, the address and what may be opened, as tables.
class TestAcctVoucherAttachmentRules : public QObject {
    Q_OBJECT

private slots:
    // Whether the voucher is read-only comes first, then the source and the two times: the time of
    // binding against the time of posting.
    void kindText_data() {
        QTest::addColumn<Json>("attachment");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QString>("postedAt");
        QTest::addColumn<QString>("kind");
        const Json before{{"bound_at", "2026-03-05 10:00:00"}, {"source", "voucher"}};
        const Json after{{"bound_at", "2026-03-06 09:00:00"}, {"source", "voucher"}};
        // Bound on the 6th, after the posting time of the 5th, and still an original: while the
        // voucher is editable the times are not compared.
        QTest::newRow("editable") << after << false << u"2026-03-05 12:00:00"_s << u"原始凭证（原件）"_s;
        QTest::newRow("posted, bound before")
            << before << true << u"2026-03-05 12:00:00"_s << u"原始凭证（原件）"_s;
        // The limit is inclusive: bound at 10:00:00 and posted at 10:00:00 is still an original.
        QTest::newRow("posted, bound at the same time")
            << before << true << u"2026-03-05 10:00:00"_s << u"原始凭证（原件）"_s;
        // Bound on 03-06 09:00, posted on 03-05 12:00: what arrives after posting is extra
        // material, not the original.
        QTest::newRow("posted, bound after") << after << true << u"2026-03-05 12:00:00"_s << u"补充材料"_s;
        // Without a binding time there is nothing to compare, and the wording follows the source,
        // here a record.
        QTest::newRow("read-only from a record, no time")
            << Json{{"source", "record"}} << true << u"2026-03-05 12:00:00"_s
            << u"原始凭证（原件·随记账流水带入）"_s;
        // Without a posting time neither original nor extra can be claimed, so the text just says
        // where the attachment was uploaded.
        QTest::newRow("read-only, no posting time") << after << true << QString() << u"凭证页上传的附件"_s;
    }
    void kindText() {
        QFETCH(Json, attachment);
        QFETCH(bool, readOnly);
        QFETCH(QString, postedAt);
        QFETCH(QString, kind);
        QCOMPARE(acctAttachmentKindText(acctBoundAttachmentOf(attachment), readOnly, postedAt), kind);
    }

    // A bound attachment of the voucher's detail, read once: rows as the service sends them and odd ones.
    void boundAttachmentReader_data() {
        QTest::addColumn<Json>("row");
        QTest::addColumn<AcctBoundAttachment>("read");
        // The key is text although the id is a number, so ids of either form can be compared
        // later.
        QTest::newRow("as the service sends it")
            << Json{{"attachment_id", 7},
                    {"id", 7},
                    {"name", "发票.pdf"},
                    {"source", "voucher"},
                    {"mime", "application/pdf"},
                    {"bound_at", "2026-03-05 10:00:00"},
                    {"url", "/mosstally/attachment/file/7"}}
            << AcctBoundAttachment{.key = u"7"_s,
                                   .title = u"发票.pdf"_s,
                                   .localName = u"发票.pdf"_s,
                                   .source = u"voucher"_s,
                                   .mime = u"application/pdf"_s,
                                   .boundAt = u"2026-03-05 10:00:00"_s,
                                   .servicePath = u"/mosstally/attachment/file/7"_s};
        // The title keeps the name as it was given, while localName, which ends up as a file name
        // on disk, has the slash replaced. The time is trimmed, and the address loses its host.
        QTest::newRow("from a record, an unsafe name, another host")
            << Json{{"attachment_id", 8},
                    {"name", "a/b.png"},
                    {"source", "record"},
                    {"mime", "image/png"},
                    {"bound_at", " 2026-03-06 09:00:00 "},
                    {"url", "https://other.example/mosstally/attachment/file/8"}}
            << AcctBoundAttachment{.key = u"8"_s,
                                   .title = u"a/b.png"_s,
                                   .localName = u"a_b.png"_s,
                                   .source = u"record"_s,
                                   .mime = u"image/png"_s,
                                   .boundAt = u"2026-03-06 09:00:00"_s,
                                   .servicePath = u"/mosstally/attachment/file/8"_s};
        // The trimmed id stands in for attachment_id, and file_path for url. The title stays empty
        // while localName gets a fixed word, since a file cannot go without a name.
        QTest::newRow("no name, an id as text, a file path")
            << Json{{"id", " 9 "}, {"file_path", "/f/9"}}
            << AcctBoundAttachment{.key = u"9"_s, .localName = u"attachment"_s, .servicePath = u"/f/9"_s};
    }
    void boundAttachmentReader() {
        QFETCH(Json, row);
        QTEST(acctBoundAttachmentOf(row), "read");
        // Elements that are no objects are dropped from the list and the good row is kept.
        QCOMPARE(acctBoundAttachmentsOf(Json::array({row, "junk", 3})),
                 QList<AcctBoundAttachment>{acctBoundAttachmentOf(row)});
        // A single row that is not in an array gives an empty list, not a list of one.
        QVERIFY(acctBoundAttachmentsOf(row).isEmpty());
    }

    // What holds a library attachment: vouchers, register entries and records, each said apart.
    void usageText_data() {
        // Each count above zero adds one part, in the order vouchers, register entries, records,
        // joined by a middle dot. With no part left the text says the attachment is free.
        QTest::addColumn<Json>("attachment");
        QTest::addColumn<QString>("usage");
        QTest::newRow("vouchers and records") << Json{{"voucher_ref_count", 2}, {"ref_count", 1}}
                                              << u"已被 2 张凭证引用 · 已绑定 1 条记账记录"_s;
        QTest::newRow("records") << Json{{"ref_count", 3}} << u"已绑定 3 条记账记录"_s;
        // A count sent as text is not read as a number: "2" counts as 0 here, so together with
        // ref_count 0 the attachment shows as unbound.
        QTest::newRow("count as text")
            << Json{{"voucher_ref_count", "2"}, {"ref_count", 0}} << u"未绑定（可引用到凭证）"_s;
        QTest::newRow("register entries")
            << Json{{"voucher_ref_count", 0}, {"register_ref_count", 1}} << u"已被 1 条台账记录引用"_s;
        QTest::newRow("all three") << Json{{"voucher_ref_count", 1},
                                           {"register_ref_count", 2},
                                           {"ref_count", 1}}
                                   << u"已被 1 张凭证引用 · 已被 2 条台账记录引用 · 已绑定 1 条记账记录"_s;
    }
    void usageText() {
        QFETCH(Json, attachment);
        QFETCH(QString, usage);
        QCOMPARE(acctAttachmentUsageText(attachment), usage);
    }

    void usageAndBinding() {
        // The keys read here are "12" and "14": the first from a number under attachment_id, the
        // second from padded text under id.
        const QList<AcctBoundAttachment> bound =
            acctBoundAttachmentsOf(Json::array({Json{{"attachment_id", 12}}, Json{{"id", " 14 "}}}));
        // A library row carries its id under id and the bound one under attachment_id; the two
        // must still match, as must text and number in the next check.
        QVERIFY(acctIsBoundToThisVoucher(Json{{"id", 12}}, bound));
        QVERIFY(acctIsBoundToThisVoucher(Json{{"attachment_id", "14"}}, bound));
        QVERIFY(!acctIsBoundToThisVoucher(Json{{"id", 13}}, bound));
        // Neither side has an id, so both keys are empty. Two empty keys must not count as the
        // same attachment.
        QVERIFY(!acctIsBoundToThisVoucher(Json{{"name", "x"}},
                                          acctBoundAttachmentsOf(Json::array({Json{{"name", "x"}}}))));
    }

    // The wording rests on two things in the reply: the count under bound and the list under
    // failed. The flag bind chooses between the words for attaching and for releasing.
    void changeText_data() {
        QTest::addColumn<bool>("bind");
        QTest::addColumn<Json>("data");
        QTest::addColumn<QString>("text");
        QTest::newRow("bound") << true << Json{{"bound", 1}, {"failed", Json::array()}}
                               << u"已挂接原始凭证"_s;
        // A reason of blanks counts as none and gives way to the standard one, so the message does
        // not end after its colon.
        QTest::newRow("blank reason")
            << true << Json{{"bound", 0}, {"failed", Json::array({Json{{"id", 3}, {"reason", " "}}})}}
            << u"挂接失败：该附件不可用于本凭证"_s;
        // Two went through and one failed, so both numbers are named, followed by the reason given
        // for the failure.
        QTest::newRow("some failed") << true
                                     << Json{{"bound", 2},
                                             {"failed", Json::array({Json{
                                                            {"id", 3}, {"reason", "该附件已挂接到本凭证"}}})}}
                                     << u"已挂接 2 个原始凭证；1 个未处理：该附件已挂接到本凭证"_s;
        // Releasing reports its successes under bound as well, and a missing failed list means
        // that nothing failed.
        QTest::newRow("unbound") << false << Json{{"bound", 1}} << u"已解除绑定原始凭证"_s;
        QTest::newRow("unbind refused")
            << false << Json{{"failed", Json::array({Json{{"reason", "已记账凭证不能解绑原始凭证"}}})}}
            << u"解除绑定失败：已记账凭证不能解绑原始凭证"_s;
        // An empty reply is told as a failure: without a count above zero no success may be
        // claimed.
        QTest::newRow("nothing at all") << false << Json::object() << u"解除绑定失败：该附件不可用于本凭证"_s;
    }
    void changeText() {
        QFETCH(bool, bind);
        QFETCH(Json, data);
        QFETCH(QString, text);
        QCOMPARE(acctAttachmentChangeText(bind, data), text);
    }

    void batchAndNames() {
        QStringList twelve;
        for (int i = 1; i <= 12; ++i) twelve << u"/tmp/f%1.pdf"_s.arg(i);
        // The first ten are kept in their order and the last two left out; a shorter choice passes
        // unchanged.
        QCOMPARE(acctVoucherAttachmentBatch(twelve), twelve.mid(0, 10));
        QCOMPARE(acctVoucherAttachmentBatch(twelve.mid(0, 3)).size(), 3);
        // Both separators are understood whatever the system, so a path with backslashes also
        // yields its last part.
        QCOMPARE(acctPickedFileName(u"C:\\票据\\发票.pdf"_s), u"发票.pdf"_s);
        QCOMPARE(acctPickedFileName(u"/home/u/小票.png"_s), u"小票.png"_s);
        QCOMPARE(acctPickedFileName(u"bare.txt"_s), u"bare.txt"_s);
        QCOMPARE(acctAttachmentLocalName(Json{{"name", "a/b:c.png"}}), u"a_b_c.png"_s);
        // One underscore for each unfit character: "<" before the x, ">" and "|" after it, then
        // "?", "*", the quote and the backslash after the y make four in a row.
        QCOMPARE(acctAttachmentLocalName(Json{{"name", "<x>|y?*\"\\.pdf"}}), u"_x__y____.pdf"_s);
        // With no name the attachment_id serves as one. A row that has just id gets the fixed word
        // instead, as the reader's table above shows.
        QCOMPARE(acctAttachmentLocalName(Json{{"attachment_id", 12}}), u"12"_s);
        QCOMPARE(acctAttachmentLocalName(Json::object()), u"attachment"_s);
    }

    // The token goes only to the configured service: a web address keeps its path alone.
    void addressReduction_data() {
        QTest::addColumn<Json>("attachment");
        QTest::addColumn<QString>("path");
        QTest::newRow("service path")
            << Json{{"url", "/mosstally/attachment/file/3"}} << u"/mosstally/attachment/file/3"_s;
        // The host is dropped and the path kept, so a request for this attachment still goes to
        // the application's own service.
        QTest::newRow("another host") << Json{{"url", "https://evil.example/mosstally/attachment/file/3"}}
                                      << u"/mosstally/attachment/file/3"_s;
        // The slash is added because the path is appended to the service's address.
        QTest::newRow("no leading slash")
            << Json{{"url", "mosstally/attachment/file/4"}} << u"/mosstally/attachment/file/4"_s;
        QTest::newRow("file_path when no url") << Json{{"file_path", "/f/5"}} << u"/f/5"_s;
        // A url of blanks counts as missing, and with no file_path either there is no address to
        // ask for.
        QTest::newRow("nothing") << Json{{"url", "  "}} << QString();
    }
    void addressReduction() {
        QFETCH(Json, attachment);
        QFETCH(QString, path);
        QCOMPARE(acctAttachmentServicePath(attachment), path);
    }

    // Three outcomes: pictures open inside the application, listed document types go to the
    // system's program, and the rest is just shown in its folder. The enum travels as int, a type
    // QTest can already store and print.
    void allowList_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mime");
        QTest::addColumn<int>("opening");
        const int inApp = int(AcctAttachmentOpening::inApp);
        const int system = int(AcctAttachmentOpening::systemApp);
        const int reveal = int(AcctAttachmentOpening::revealOnly);
        QTest::newRow("png") << u"a_b_c.png"_s << QString() << inApp;
        // A name without an extension may still be a picture by its declared type.
        QTest::newRow("picture by type") << u"scan"_s << u"image/jpeg"_s << inApp;
        // The extension is compared without regard to case.
        QTest::newRow("pdf") << u"发票.PDF"_s << QString() << system;
        QTest::newRow("ofd") << u"发票.ofd"_s << QString() << system;
        QTest::newRow("xlsx") << u"对账单.xlsx"_s << QString() << system;
        QTest::newRow("csv") << u"流水.csv"_s << QString() << system;
        QTest::newRow("txt") << u"说明.txt"_s << QString() << system;
        // The extension outweighs the declared type: an .exe announced as a PDF is not handed to
        // the system to be opened.
        QTest::newRow("executable") << u"发票.exe"_s << u"application/pdf"_s << reveal;
        QTest::newRow("script") << u"run.sh"_s << QString() << reveal;
        QTest::newRow("desktop launcher") << u"x.desktop"_s << QString() << reveal;
        // With neither an extension nor a type nothing is known about the file, so it falls to the
        // most careful outcome.
        QTest::newRow("no extension") << u"README"_s << QString() << reveal;
    }
    void allowList() {
        QFETCH(QString, name);
        QFETCH(QString, mime);
        QFETCH(int, opening);
        QCOMPARE(int(acctAttachmentOpening(name, mime)), opening);
    }

    void cardTexts() {
        // The first flag tells whether the voucher may be submitted without an attachment. When it
        // is false the text adds the condition that at least one must be bound before submitting.
        QCOMPARE(
            acctAttachmentRuleText(false, false),
            u"法规要求每笔业务都应有原始凭证：提交审核前必须先绑定至少 1 个原始凭证附件（可上传新附件或引用已有附件）。"_s);
        QCOMPARE(acctAttachmentRuleText(true, false),
                 u"法规要求每笔业务都应有原始凭证；可上传新附件或引用已有附件后绑定到本凭证。"_s);
        // Equal numbers give the plain success text; 2 of 3 names both numbers and asks for
        // another try.
        QCOMPARE(acctBatchDoneText(3, 3), u"已上传并绑定 3 个附件"_s);
        QCOMPARE(acctBatchDoneText(2, 3), u"已上传 2 / 3 个附件，其余失败请重试"_s);
        QCOMPARE(acctBatchProgressText(2, 3), u"正在上传 第 2/3 个…"_s);
        // Source, kind and type are joined by middle dots. The voucher is editable here, so the
        // kind is the plain original, although the source is a record.
        QCOMPARE(
            acctAttachmentSubtitle(acctBoundAttachmentOf(Json{{"source", "record"}, {"mime", "image/png"}}),
                                   false, QString()),
            u"来自记账流水 · 原始凭证（原件） · image/png"_s);
    }

    // The attachments column holds JSON as text, which the test parses and reads into the voucher
    // state.
    void attachmentView_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("reversalOf");
        QTest::addColumn<QString>("attachments");
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("reversal");
        QTest::addColumn<bool>("reversed");
        QTest::addColumn<bool>("depreciation");
        QTest::addColumn<bool>("withoutPaper");
        QTest::newRow("a draft with two")
            << u"DRAFT"_s << u"manual"_s << false << uR"([{"attachment_id": 5}, {"attachment_id": 6}])"_s << 2
            << false << false << false << false;
        // One object in place of an array gives no lines, as in acctBoundAttachmentsOf.
        QTest::newRow("not an array") << u"DRAFT"_s << u"manual"_s << false << uR"({"attachment_id": 5})"_s
                                      << 0 << false << false << false << false;
        // A reversed voucher still shows its attachment, but no longer needs one. Note the two
        // flags: reversal marks the red voucher itself, reversed the voucher it cancels.
        QTest::newRow("reversed") << u"REVERSED"_s << u"manual"_s << false << uR"([{"attachment_id": 5}])"_s
                                  << 1 << false << true << false << true;
        QTest::newRow("a red voucher")
            << u"POSTED"_s << u"reverse"_s << true << u"[]"_s << 0 << true << false << false << true;
        // A depreciation voucher may go without an attachment even as a draft; the manual draft in
        // the first row may not.
        QTest::newRow("depreciation")
            << u"DRAFT"_s << u"depreciation"_s << false << u"[]"_s << 0 << false << false << true << true;
    }
    void attachmentView() {
        QFETCH(QString, status);
        QFETCH(QString, source);
        QFETCH(bool, reversalOf);
        QFETCH(QString, attachments);
        QFETCH(int, lines);
        AcctVoucherState voucher{.status = status, .source = source, .postedAt = u"2026-03-16 10:00:00"_s};
        // Left unset unless the row asks for it, because the mere presence of a number marks a
        // reversal.
        if (reversalOf) voucher.reversalOf = 30;
        voucher.attachments = acctBoundAttachmentsOf(Json::parse(attachments.toStdString()));
        // Anything but DRAFT counts as read-only, and the lines below are built with the same
        // rule.
        const AcctVoucherAttachmentView view = acctVoucherAttachmentView(voucher, status != u"DRAFT");
        QCOMPARE(view.lines.size(), lines);
        QTEST(view.reversal, "reversal");
        QTEST(view.reversed, "reversed");
        QTEST(view.depreciation, "depreciation");
        QTEST(view.submitWithoutAttachmentAllowed, "withoutPaper");
        // Each line must equal the one built alone from the same attachment, so the view neither
        // reorders the lines nor words them differently.
        for (int i = 0; i < view.lines.size(); ++i)
            QCOMPARE(view.lines[i],
                     acctBoundAttachmentLine(voucher.attachments[i], status != u"DRAFT", voucher.postedAt));
    }

    void libraryLines() {
        const QList<AcctBoundAttachment> bound =
            acctBoundAttachmentsOf(Json::parse(R"([{"attachment_id": 6}])"));
        // The second row has no name and falls back to file_name. Its id 6 is in the bound list,
        // so the title gets a note and the line is flagged.
        const Json list = Json::parse(R"([{"id": 5, "name": "发票"}, {"id": 6, "file_name": "收据.png"}])");
        const QList<AcctLibraryAttachmentLine> lines = acctLibraryAttachmentLines(list, bound);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0].title, u"发票"_s);
        QVERIFY(!lines[0].bound);
        QCOMPARE(lines[1].title, u"收据.png（已挂接到本凭证）"_s);
        QVERIFY(lines[1].bound);
        // A reply that is no array gives an empty list to choose from.
        QVERIFY(acctLibraryAttachmentLines(Json::object(), bound).isEmpty());
    }
};

// The card of the editor against a scripted service.
class TestAcctVoucherAttachmentCard : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    // The fakes are members, so that a test can set the picker's answer beforehand and read
    // afterwards what the shell was asked to open.
    FakeFilePicker picker_;
    std::optional<ScopedOverride<FilePicker>> usePicker_;
    FakeSystemShell shell_;
    std::optional<ScopedOverride<SystemShell>> useShell_;
    // Not owned here: it is handed to the test bed by push(), and cleanup() clears it so that no
    // pointer outlives the page.
    AcctVoucherEditPage* page_ = nullptr;

    FakeService& service() { return bed_->service(); }

    // A full voucher whose two sides are both 3000, with the status and attachments put in by the
    // caller. Its posting time, 2026-03-16 10:00, stays the same in each status and is the limit
    // that theCardByStatus measures against.
    static Json detail(const char* status, Json attachments) {
        Json data = Json::parse(R"({"id": 31, "voucher_no": "记-202603-0002", "voucher_date": "2026-03-15",
            "source": "manual", "posted_at": "2026-03-16 10:00:00", "remark": "",
            "entries": [{"summary": "房租", "subject_code": "504", "debit": 3000.0, "credit": 0},
                        {"summary": "房租", "subject_code": "101", "debit": 0, "credit": 3000}]})");
        data["status"] = status;
        data["attachments"] = std::move(attachments);
        return data;
    }
    // Scripts the replies first and pushes the page last, because the page begins to load once it
    // is shown. Tests that need other replies set them after this call.
    bool open(const char* status = "DRAFT", Json attachments = Json::array()) {
        service().on("GET", u"/mosstally/api/acct/subject/pairing"_s,
                     FakeReply::envelope(1000, Json{{"list", Json::array()}}));
        service().on("GET", u"/mosstally/api/acct/subjects"_s,
                     FakeReply::envelope(1000, Json{{"list", Json::array()}}));
        service().on("GET", kAcctVoucherAttachmentsVoucher,
                     FakeReply::envelope(1000, detail(status, std::move(attachments))));
        service().on("GET", kAll, FakeReply::envelope(1000, Json::array()));
        // Ledger 7 and voucher 31 are the numbers expected again in the body of the bind request.
        page_ =
            new AcctVoucherEditPage(kAcctVoucherAttachmentsPhone, 7, AcctVoucherOpening{.id = 31}, 2026, 3);
        if (!bed_->open()) return false;
        bed_->push(page_);
        // Waits for the voucher and the subjects, up to five seconds. On a timeout it returns
        // false, which the QVERIFY around the call reports.
        return QTest::qWaitFor([this] { return !page_->isLoading() && page_->subjectsLoaded(); }, 5000);
    }
    // Writes into the test bed's home directory. A failed write ends the whole run, since the
    // upload tests would mean nothing without their files.
    QString writeFile(const QString& name, const QByteArray& bytes) const {
        const QString path = QDir(bed_->home().path()).filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) qFatal("cannot write");
        return path;
    }
    QStringList uploadedNames() {
        QStringList names;
        // A multipart request carries the file and plain fields side by side; the part called name
        // without a file name is the text field that holds the chosen title.
        for (const FakeRequest& request : service().requestsTo(kUpload))
            for (const MultipartPart& part : multipartParts(request.header("Content-Type"), request.body))
                if (part.name == u"name" && !part.fileName) names << QString::fromUtf8(part.data);
        return names;
    }

private slots:
    void init() {
        bed_.emplace();
        // Assigned anew so that picked files and opened documents of one test do not show up in
        // the next.
        picker_ = FakeFilePicker();
        usePicker_.emplace(picker_);
        shell_ = FakeSystemShell();
        useShell_.emplace(shell_);
    }
    // Runs in the reverse order of init(): the overrides are taken back before the test bed goes.
    void cleanup() {
        page_ = nullptr;
        useShell_.reset();
        usePicker_.reset();
        bed_.reset();
    }

    // Three documents one after another; the second is refused and the batch goes on; a reply that is
    // no JSON counts as a failed upload too.
    void aBatchGoesOnPastFailures() {
        QVERIFY(open());
        // The replies are used up in order. Three serve the batch, and the fourth, an HTML page
        // sent with status 200, is left for the single upload at the end of this test.
        service().onSequence("POST", kUpload,
                             {FakeReply::envelope(1000, Json{{"id", 11}}),
                              FakeReply::envelope(2003, nullptr, u"文件类型不支持"_s),
                              FakeReply::envelope(1000, Json{{"id", 13}}),
                              FakeReply::raw("<html>bad gateway</html>", "text/html", 200)});
        service().on("POST", kAcctVoucherAttachmentsBind,
                     FakeReply::envelope(1000, Json{{"bound", 1}, {"failed", Json::array()}}));
        const QStringList files{writeFile(u"一.pdf"_s, "%PDF-1.4 a"), writeFile(u"二.pdf"_s, "%PDF-1.4 b"),
                                writeFile(u"三.pdf"_s, "%PDF-1.4 c")};
        picker_.pickedMany = files;
        page_->findChild<QPushButton*>(u"voucher_attachment_upload"_s)->click();
        AcctTapRow* fromFiles = nullptr;
        // The assignment inside the macro repeats the search at each try, and leaves the pointer
        // set once the row has appeared.
        QTRY_VERIFY((fromFiles = bed_->find<AcctTapRow>(u"voucher_upload_file"_s)));
        fromFiles->click();
        // This toast comes at the end of the batch, so waiting for it makes the request counts
        // below final.
        QTRY_COMPARE(bed_->toastText(), u"已上传 2 / 3 个附件，其余失败请重试"_s);
        // PDFs only: no naming dialog, the files' own names.
        QCOMPARE(uploadedNames(), (QStringList{u"一.pdf"_s, u"二.pdf"_s, u"三.pdf"_s}));
        const QList<FakeRequest> binds = service().requestsTo(kAcctVoucherAttachmentsBind);
        // Three uploads but two binds: the refused file has no id to bind. With the read made on
        // opening, one read after each bind brings the voucher reads to 1 + 2 = 3.
        QCOMPARE(binds.size(), 2);
        // The upload answered with the number 11, and the bind sends it as text, alone in its
        // array.
        QCOMPARE(binds[0].json()["attachment_ids"], Json::array({"11"}));
        QCOMPARE(binds[1].json()["attachment_ids"], Json::array({"13"}));
        QCOMPARE(json::text(binds[0].json(), "action"), u"bind"_s);
        // Each bind is followed by a read of the voucher before the next upload.
        QCOMPARE(service().countOf("GET", kAcctVoucherAttachmentsVoucher), 3);

        const QString odd = writeFile(u"四.pdf"_s, "%PDF-1.4 d");
        // Calls the batch directly, without the button and the picker. awaitTask returns when the
        // batch is over, so the toast can be compared at once.
        awaitTask(AcctVoucherEditPage::uploadAndBindBatch(page_, {odd}));
        QCOMPARE(bed_->toastText(), u"已上传 0 / 1 个附件，其余失败请重试"_s);
        // Still the two from before: status 200 is not enough, and without an id in the reply
        // nothing is bound.
        QCOMPARE(service().countOf("POST", kAcctVoucherAttachmentsBind), 2);
    }

    void cancellingTheNamingDialogUploadsNothing() {
        QVERIFY(open());
        // Started with spawn and not awaited: the batch stands still until the naming dialog is
        // answered, and the test must go on to click it. A picture brings that dialog up, where
        // the PDFs above did not.
        spawn(AcctVoucherEditPage::uploadAndBindBatch(page_, {writeFile(u"小票.png"_s, kPng)}), u"test"_s);
        QPushButton* cancel = nullptr;
        QTRY_VERIFY(
            bed_->find<QWidget>(u"aiNamingOptionDialog"_s) &&
            (cancel =
                 bed_->find<QWidget>(u"aiNamingOptionDialog"_s)->findChild<QPushButton*>(u"dialogCancel"_s)));
        cancel->click();
        QTRY_VERIFY(!bed_->find<QWidget>(u"aiNamingOptionDialog"_s) ||
                    !bed_->find<QWidget>(u"aiNamingOptionDialog"_s)->isVisible());
        // Checked once the dialog is gone: neither an upload nor a read of the library may have
        // been sent.
        QCOMPARE(service().countOf("POST", kUpload), 0);
        QCOMPARE(service().countOf("GET", kAll), 0);
    }

    void twelveFilesTakeTen() {
        QVERIFY(open());
        // A reply set with on() serves each of the uploads, unlike the sequence in the batch test.
        service().on("POST", kUpload, FakeReply::envelope(1000, Json{{"id", 11}}));
        service().on("POST", kAcctVoucherAttachmentsBind,
                     FakeReply::envelope(1000, Json{{"bound", 1}, {"failed", Json::array()}}));
        QStringList files;
        for (int i = 1; i <= 12; ++i) files << writeFile(u"票%1.pdf"_s.arg(i), "%PDF-1.4");
        awaitTask(AcctVoucherEditPage::uploadAndBindBatch(page_, files));
        QCOMPARE(service().countOf("POST", kUpload), 10);
        // The two files left out are not counted as failures: the total is the ten that were
        // taken.
        QCOMPARE(bed_->toastText(), u"已上传并绑定 10 个附件"_s);
    }

    void aBindAnswerWithABlankReason() {
        QVERIFY(open());
        service().on(
            "POST", kAcctVoucherAttachmentsBind,
            FakeReply::envelope(
                1000, Json{{"bound", 0}, {"failed", Json::array({Json{{"id", 12}, {"reason", ""}}})}}));
        // The request was answered with the success code 1000, yet nothing was bound, so the
        // message must follow the contents of the reply and not its code.
        awaitTask(page_->changeAttachment(u"12"_s, true));
        QCOMPARE(bed_->toastText(), u"挂接失败：该附件不可用于本凭证"_s);
        // Compares the whole body, so a field added, missing or of another type fails here. The
        // attachment id is text, while ledger and voucher are numbers.
        QCOMPARE(service().requestsTo(kAcctVoucherAttachmentsBind).first().json(),
                 (Json{{"phone", kAcctVoucherAttachmentsPhone.toStdString()},
                       {"ledger_id", 7},
                       {"voucher_id", 31},
                       {"attachment_ids", Json::array({"12"})},
                       {"action", "bind"}}));
    }

    // The unbind icon asks first; "取消" sends nothing.
    void unbindAsksFirst() {
        QVERIFY(open("DRAFT", Json::array({Json{{"attachment_id", 12},
                                                {"name", "发票.pdf"},
                                                {"source", "voucher"},
                                                {"mime", "application/pdf"},
                                                {"url", "/mosstally/attachment/file/12"}}})));
        service().on("POST", kAcctVoucherAttachmentsBind,
                     FakeReply::envelope(1000, Json{{"bound", 1}, {"failed", Json::array()}}));
        // The number in the object name is the line's position on the card, not the attachment's
        // id.
        page_->findChild<QToolButton*>(u"voucher_attachment_unbind_0"_s)->click();
        QPushButton* confirm = nullptr;
        QTRY_VERIFY((confirm = bed_->find<QPushButton>(u"voucher_unbind_confirm"_s)));
        confirm->click();
        QTRY_COMPARE(bed_->toastText(), u"已解除绑定原始凭证"_s);
        // Attaching and releasing share one address, and the action field tells them apart.
        QCOMPARE(json::text(service().requestsTo(kAcctVoucherAttachmentsBind).first().json(), "action"),
                 u"unbind"_s);
    }

    // A preview answered with another status than 200 is never opened as the document.
    void aFailedPreviewOpensNothing() {
        // Three things come together: a name unfit for a file, an address on another host and a
        // posted voucher, whose attachments can still be viewed.
        QVERIFY(open("POSTED",
                     Json::array({Json{{"attachment_id", 12},
                                       {"name", "a/b:c.pdf"},
                                       {"source", "voucher"},
                                       {"mime", "application/pdf"},
                                       {"url", "https://elsewhere.example/mosstally/attachment/file/12"}}})));
        service().on("GET", u"/mosstally/attachment/file/12"_s,
                     FakeReply::raw("{\"code\":4001,\"message\":\"附件不存在\"}", "application/json", 404));
        // The argument is the position on the card.
        awaitTask(page_->previewAttachment(0));
        QCOMPARE(bed_->toastText(), u"附件打开失败，请检查网络后重试"_s);
        QVERIFY(shell_.opened.isEmpty());
        // The error's JSON must not be left on disk under the document's name, where it could
        // later pass for the PDF.
        QVERIFY(!QFile::exists(QDir(privateTempDir()).filePath(u"voucher_12_a_b_c.pdf"_s)));
        // The request went to the service, not to the other host.
        QCOMPARE(service().countOf("GET", u"/mosstally/attachment/file/12"_s), 1);

        service().on("GET", u"/mosstally/attachment/file/12"_s,
                     FakeReply::raw("%PDF-1.4 ok", "application/pdf"));
        // The same line again, now answered with the document: the earlier failure is not
        // remembered, and the file is fetched anew.
        awaitTask(page_->previewAttachment(0));
        QCOMPARE(shell_.opened.size(), 1);
        // The local name is made of the attachment's id and its cleaned name: 12 and "a/b:c.pdf"
        // give voucher_12_a_b_c.pdf. The id keeps two attachments of the same name apart.
        QVERIFY(shell_.opened.first().endsWith(u"voucher_12_a_b_c.pdf"_s));
    }

    void aPictureOpensInTheApplication() {
        // No type is given, so the extension .png alone decides that the picture opens inside the
        // application.
        QVERIFY(open("DRAFT", Json::array({Json{{"attachment_id", 12},
                                                {"name", "a/b:c.png"},
                                                {"source", "voucher"},
                                                {"url", "/mosstally/attachment/file/12"}}})));
        service().on("GET", u"/mosstally/attachment/file/12"_s, FakeReply::raw(kPng, "image/png"));
        // Not awaited, because the preview dialog stays open and the checks have to run meanwhile.
        spawn(page_->previewAttachment(0), u"test"_s);
        QTRY_VERIFY(bed_->find<QWidget>(u"imagePreviewDialog"_s));
        QTRY_COMPARE(bed_->find<QLabel>(u"previewTitle"_s)->text(), u"a_b_c.png"_s);
        // A picture must not reach the system's program as well.
        QVERIFY(shell_.opened.isEmpty());
    }

    // The pencil of a line in the pick sheet opens the rename prompt; the new name shows on the line
    // at once, and the voucher is read again when the sheet closes.
    void renamingFromThePickSheet() {
        installStandardPageFactories();
        QVERIFY(open());
        // Takes the place of the empty library set in open(), in time for the sheet, which asks
        // for the list when it opens.
        service().on("GET", kAll, FakeReply::envelope(1000, Json::parse(R"([
                {"id": 15, "name": "小票.jpg", "ref_count": 1, "voucher_ref_count": 0},
                {"id": 16, "name": "水电费.pdf", "ref_count": 0, "voucher_ref_count": 0}])")));
        service().on("POST", u"/mosstally/attachment/rename"_s, FakeReply::envelope(1000, Json::object()));
        QTest::mouseClick(page_->findChild<QPushButton*>(u"voucher_attachment_pick"_s), Qt::LeftButton);
        QToolButton* pencil = nullptr;
        // Lines are named by attachment id here, 15, unlike the card's buttons, which are numbered
        // by position.
        QTRY_VERIFY((pencil = bed_->find<QToolButton>(u"voucher_pick_rename_15"_s)) && pencil->isVisible());
        QCOMPARE(pencil->toolTip(), u"重命名"_s);
        QTest::mouseClick(pencil, Qt::LeftButton);
        QLineEdit* field = nullptr;
        QTRY_VERIFY((field = bed_->find<QLineEdit>(u"attachment_rename_input"_s)) && field->isVisible());
        // Selects the old name so that the typing replaces it instead of adding to it.
        field->selectAll();
        QTest::keyClicks(field, u"receipt-may.jpg"_s);
        QTest::mouseClick(bed_->find<QPushButton>(u"attachment_rename_save"_s), Qt::LeftButton);
        // The line is taken once and then watched: the new name has to appear on this very widget,
        // without the list being built anew.
        QWidget* line = bed_->find<QWidget>(u"voucher_pick_15"_s);
        QVERIFY(line);
        QTRY_COMPARE(line->findChild<QLabel*>(u"voucher_pick_name"_s)->text(), u"receipt-may.jpg"_s);
        QVERIFY(bed_->find<QWidget>(u"voucherPickSheet"_s)->isVisible());
        QCOMPARE(service().requestsTo(u"/mosstally/attachment/rename"_s).first().json(),
                 (Json{{"id", 15}, {"name", "receipt-may.jpg"}}));
        // Counted just before closing, so that exactly one further read can be put down to the
        // sheet's closing.
        const int reads = service().countOf("GET", kAcctVoucherAttachmentsVoucher);
        QTest::keyClick(bed_->find<QWidget>(u"voucherPickSheet"_s), Qt::Key_Escape);
        QTRY_COMPARE(service().countOf("GET", kAcctVoucherAttachmentsVoucher), reads + 1);
        // Renaming is no binding: leaving the sheet without a choice sends no bind request.
        QCOMPARE(service().countOf("POST", kAcctVoucherAttachmentsBind), 0);
    }

    // "Nothing bound" stands in red, and muted once the voucher read is a red voucher.
    void theNoneBoundNoteFollowsTheVoucher() {
        QVERIFY(open("DRAFT"));
        auto* none = page_->findChild<QLabel*>(u"voucherAttachmentNone"_s);
        QCOMPARE(none->text(), u"尚未绑定原始凭证附件"_s);
        // Takes the colour through the label's own foreground role, so the check holds whichever
        // palette role the label paints its text with.
        QCOMPARE(none->palette().color(none->foregroundRole()), AppColors::kError);

        Json red = detail("POSTED", Json::array());
        // The source "reverse" is what makes the reply a red voucher; the fixed detail says
        // "manual".
        red["source"] = "reverse";
        service().on("GET", kAcctVoucherAttachmentsVoucher, FakeReply::envelope(1000, red));
        // The label found before is read again afterwards, so reload() must change it in place and
        // not replace it.
        awaitTask(page_->reload());
        QCOMPARE(none->text(), u"红字凭证无需另附原件（原件见被红冲的原凭证）"_s);
        QCOMPARE(none->palette().color(none->foregroundRole()), AppColors::kMutedText);
    }

    void theCardByStatus() {
        // With posting at 03-16 10:00 the first, bound on 03-15, is an original, and the second,
        // bound on 03-17, is extra material.
        const Json bound = Json::array({Json{{"attachment_id", 12},
                                             {"name", "原件.pdf"},
                                             {"source", "record"},
                                             {"mime", "application/pdf"},
                                             {"bound_at", "2026-03-15 09:00:00"}},
                                        Json{{"attachment_id", 13},
                                             {"name", "补充.pdf"},
                                             {"source", "voucher"},
                                             {"mime", "application/pdf"},
                                             {"bound_at", "2026-03-17 09:00:00"}}});
        QVERIFY(open("POSTED", bound));
        QStringList kinds;
        for (QLabel* label : page_->findChildren<QLabel*>(u"voucher_attachment_kind"_s))
            kinds << label->text();
        QCOMPARE(kinds, (QStringList{u"来自记账流水 · 原始凭证（原件） · application/pdf"_s,
                                     u"凭证页上传 · 补充材料 · application/pdf"_s}));
        // Posting does not close the card: the material added later can still be released, and
        // more can be uploaded.
        QVERIFY(page_->findChild<QWidget*>(u"voucher_attachment_unbind_1"_s));
        // isVisibleTo asks whether the button would show if the page did, so the answer does not
        // depend on the window being on screen.
        QVERIFY(page_->findChild<QWidget*>(u"voucher_attachment_upload"_s)->isVisibleTo(page_));
        QCOMPARE(page_->findChild<QLabel*>(u"voucherAttachmentCount"_s)->text(), u"（2）"_s);

        // The same attachments under another status, so the differences below come from the status
        // alone.
        service().on("GET", kAcctVoucherAttachmentsVoucher,
                     FakeReply::envelope(1000, detail("REVERSED", bound)));
        awaitTask(page_->reload());
        // After a reversal the release buttons are not there at all, while the upload button still
        // exists and is hidden, with a note shown to explain it.
        QVERIFY(!page_->findChild<QWidget*>(u"voucher_attachment_unbind_0"_s));
        QVERIFY(!page_->findChild<QWidget*>(u"voucher_attachment_upload"_s)->isVisibleTo(page_));
        QVERIFY(page_->findChild<QLabel*>(u"voucherAttachmentClosedNote"_s)->isVisibleTo(page_));
    }
};

// The rules need no window and are registered as a unit test; the card suite is registered as a
// GUI test. Both classes carry Q_OBJECT in a .cpp, so the .moc include at the end must stay.
MOSS_TEST(TestAcctVoucherAttachmentRules, unit)
MOSS_GUI_TEST(TestAcctVoucherAttachmentCard, ui)

#include "test_acct_voucher_attachments.moc"
