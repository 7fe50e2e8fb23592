/*
 * Exercises how attachment names are checked and settled before files are saved, and how a single
 * attachment is renamed. Tests that need user input start a task and hold it, work the open dialog
 * through widgets found by object name, then await the task for a name, a list of names or
 * nullopt. Replies must be scripted on the fake service before the task starts, because the
 * library read comes ahead of any dialog in the save and rename flows. Each test gets a new bed
 * from init, and its toasts, log lines and recorded requests are what the later assertions read.
 */
#include "support/await_task.h"
#include "support/fake_service.h"
#include "support/metatypes.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/attachment/attachment_name_checks.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/navigator.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

const QString kAttachmentNameChecksAll = QStringLiteral("/mosstally/attachment/all");
const QString kAttachmentNameChecksRename = QStringLiteral("/mosstally/attachment/rename");
// This is the wording the dialogs show from their own check. The service's refusal in
// renameFailures ends differently, so a match here shows that the clash was caught before any
// rename was sent.
const QString kTaken = QStringLiteral("附件库里已经有同名附件，请换一个名称");

// Builds the data part of a library reply with just an id and a name per row. The id matters to
// the rename tests, where the row of the attachment being renamed must not count as a clash.
Json attachmentNameChecksLibrary(std::initializer_list<std::pair<qint64, const char*>> rows) {
    Json list = Json::array();
    for (const auto& [id, name] : rows) {
        Json row = Json::object();
        row["id"] = id;
        row["name"] = name;
        list.push_back(row);
    }
    return list;
}

}  // namespace

// The name checks before a save and the two name dialogs, on a page of a navigator against a
// scripted service.
class TestAttachmentNameChecks : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    QWidget* page_ = nullptr;

    // The accessors below dereference bed_ unchecked, so they can be used only between init, which
    // fills it, and cleanup, which empties it.
    FakeService& service() { return bed_->service(); }
    Navigator* navigator() const { return bed_->navigator(); }
    AppDialog* dialog() const { return bed_->find<AppDialog>(); }
    template <class W>
    W* inDialog(const QString& name) const {
        // Gives null both when no dialog is open and when the open one has no child of that type
        // and name. Tests use the returned widgets without a check, which is why they first verify
        // that dialog() is there.
        AppDialog* open = dialog();
        return open ? open->findChild<W*>(name) : nullptr;
    }
    QLineEdit* conflictField() const {
        return inDialog<QLineEdit>(QStringLiteral("attachment_name_conflict_input"));
    }
    QPushButton* conflictSave() const {
        return inDialog<QPushButton>(QStringLiteral("attachment_name_conflict_save"));
    }
    QLineEdit* renameField() const { return inDialog<QLineEdit>(QStringLiteral("attachment_rename_input")); }
    QPushButton* renameSave() const {
        return inDialog<QPushButton>(QStringLiteral("attachment_rename_save"));
    }
    QString status() const {
        const QLabel* label = inDialog<QLabel>(QStringLiteral("attachmentNameStatus"));
        // A hidden label reads as empty even if it still holds text, so comparing status() with an
        // empty string asserts that the user sees no message.
        return label && label->isVisible() ? label->text() : QString();
    }
    QStringList notes() const {
        QStringList texts;
        if (AppDialog* open = dialog()) {
            for (const QLabel* note : open->findChildren<QLabel*>(QStringLiteral("attachmentNameNote")))
                texts << note->text();
        }
        return texts;
    }
    // Replaces the field's text as typing would (QTest cannot type Chinese key by key).
    void type(QLineEdit* field, const QString& text) {
        // With the whole text selected, a single Backspace empties the field whatever its length;
        // insert then puts the new text in as one edit.
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        field->insert(text);
    }
    QString writeFile(const QString& name, const QByteArray& bytes) const {
        const QString path = bed_->home().path() + u'/' + name;
        QFile file(path);
        // A short write counts as a failure too. The empty path returned then means "no file" to
        // the name checks, so a test that relies on content detection fails on its expected
        // extension.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return QString();
        return path;
    }

private slots:
    void init() {
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(420, 760)});
        QVERIFY(bed_->open());
        page_ = bed_->push(new QWidget());
    }
    void cleanup() { bed_.reset(); }

    // ---- the conflict dialog ----

    void conflictDialogTakesOnlyAFreeTypedName() {
        // The task is kept instead of awaited, since it finishes only once the dialog is answered
        // below. This dialog needs no library read, so it is already open when the call returns
        // and a plain QVERIFY is enough.
        auto task = showAttachmentNameConflictDialog(page_, QStringLiteral("发票(2).jpg"),
                                                     attachmentTakenSet({QStringLiteral("发票.jpg")}));
        QVERIFY(dialog());
        QCOMPARE(inDialog<QLabel>(QStringLiteral("dialogTitle"))->text(), QStringLiteral("附件名称重复"));
        QCOMPARE(inDialog<QLabel>(QStringLiteral("dialogMessage"))->text(),
                 QStringLiteral(
                     "附件库里已经有同名附件，为了不把两张附件混在一起，请给这张附件换一个名称后再保存。"));
        QLineEdit* field = conflictField();
        // The suggested name is filled in and is not in the taken set, so saving is possible at
        // once and the status line carries the hint instead of an error.
        QCOMPARE(field->text(), QStringLiteral("发票(2).jpg"));
        QCOMPARE(QApplication::focusWidget(), field);
        QCOMPARE(status(), QStringLiteral("例如：9 月房租发票；文件类型后缀按原文件自动保留"));
        QVERIFY(conflictSave()->isEnabled());
        QCOMPARE(conflictSave()->text(), QStringLiteral("用这个名称保存"));

        // One entry per refusal. "发票.JPG" clashes with the taken "发票.jpg" because case is ignored,
        // blanks alone count as no name, and 61 characters is one over the limit. The field itself
        // must accept that 61st character, or the length error could not appear.
        const QList<std::pair<QString, QString>> steps = {
            {QStringLiteral("发票.JPG"), kTaken},
            {QStringLiteral("   "), QStringLiteral("请填写附件名称")},
            {QString(61, u'票'), QStringLiteral("附件名称不能超过 60 字")},
            {QStringLiteral("九月/房租"), QStringLiteral("附件名称不能包含斜杠")},
        };
        for (const auto& [text, error] : steps) {
            type(field, text);
            QCOMPARE(status(), error);
            QVERIFY(!conflictSave()->isEnabled());
            // Return does nothing while the name is refused.
            QTest::keyClick(field, Qt::Key_Return);
            // Presence alone would not prove the point, as a closed dialog may still be found for
            // a moment; the closed state is checked as well.
            QVERIFY(dialog() && !dialog()->isClosed());
        }
        // The outer spaces are accepted while typing and are gone from the name the task returns.
        type(field, QStringLiteral("  九月房租发票.jpg  "));
        QVERIFY(conflictSave()->isEnabled());
        QTest::mouseClick(conflictSave(), Qt::LeftButton);
        QCOMPARE(awaitTask(std::move(task)), QStringLiteral("九月房租发票.jpg"));
    }

    void conflictDialogClosesWithoutAName_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("cancel") << QStringLiteral("cancel");
        QTest::newRow("outside") << QStringLiteral("outside");
        QTest::newRow("escape") << QStringLiteral("escape");
    }
    void conflictDialogClosesWithoutAName() {
        QFETCH(QString, how);
        auto task = showAttachmentNameConflictDialog(page_, QStringLiteral("a(2).pdf"), {});
        QVERIFY(dialog());
        if (how == u"cancel") {
            QTest::mouseClick(inDialog<QPushButton>(QStringLiteral("dialogCancel")), Qt::LeftButton);
        } else if (how == u"outside") {
            // The click must land on the scrim beside the dialog panel, so it aims 5 pixels in
            // from the corner. A larger panel or a smaller window in init could cover that point.
            QWidget* scrim = bed_->find<QWidget>(QStringLiteral("dialogScrim"));
            QTest::mouseClick(scrim, Qt::LeftButton, {}, QPoint(5, 5));
        } else {
            QTest::keyClick(conflictField(), Qt::Key_Escape);
        }
        // All three ways out give nullopt, which callers can tell apart from any name.
        QCOMPARE(awaitTask(std::move(task)), std::nullopt);
    }

    // ---- the rename dialog ----

    void renameDialogNotes_data() {
        QTest::addColumn<qint64>("records");
        QTest::addColumn<qint64>("vouchers");
        QTest::addColumn<QStringList>("expected");
        // The counts 3 and 2 are written into these texts, so they have to change together with
        // the numbers in the rows below.
        const QString recordNote = QStringLiteral(
            "该附件已被 3 "
            "条记账记录引用：改名后这些记录里显示的名称也会同步改变，附件文件内容与绑定关系不受影响。");
        const QString voucherNote = QStringLiteral(
            "该附件还被 2 张记账凭证作为原始凭证引用：改名后这些凭证里显示的名称同样会同步改变。");
        QTest::newRow("none") << qint64(0) << qint64(0) << QStringList();
        QTest::newRow("records") << qint64(3) << qint64(0) << QStringList{recordNote};
        QTest::newRow("vouchers") << qint64(0) << qint64(2) << QStringList{voucherNote};
        // A count of zero leaves its note out. With both counts set, the list comparison also
        // fixes the order: records first, then vouchers.
        QTest::newRow("both") << qint64(3) << qint64(2) << QStringList{recordNote, voucherNote};
    }
    void renameDialogNotes() {
        QFETCH(qint64, records);
        QFETCH(qint64, vouchers);
        QFETCH(QStringList, expected);
        // The two counts stand on either side of the taken set: records before it, vouchers after
        // it.
        auto task = showAttachmentRenameDialog(page_, QStringLiteral("收据.png"), records, {}, vouchers);
        QVERIFY(dialog());
        QCOMPARE(inDialog<QLabel>(QStringLiteral("dialogTitle"))->text(), QStringLiteral("重命名附件"));
        QCOMPARE(notes(), expected);
        QCOMPARE(renameField()->placeholderText(), QStringLiteral("如：9 月房租发票.jpg"));
        QCOMPARE(renameSave()->text(), QStringLiteral("保存"));
        dialog()->reject();
        QCOMPARE(awaitTask(std::move(task)), std::nullopt);
    }

    void renameDialogRefusesALongNameAtOnce() {
        // 58 characters plus the 4 of ".pdf" make 62, so the current name already breaks the limit
        // of 60 and must be refused before any edit.
        const QString longName = QString(58, u'长') + QStringLiteral(".pdf");
        auto task =
            showAttachmentRenameDialog(page_, longName, 1, attachmentTakenSet({QStringLiteral("短.pdf")}), 0);
        QVERIFY(dialog());
        QLineEdit* field = renameField();
        QCOMPARE(QApplication::focusWidget(), field);
        QCOMPARE(status(), QStringLiteral("附件名称不能超过 60 字"));
        QVERIFY(!renameSave()->isEnabled());
        type(field, QStringLiteral("短.PDF"));
        QCOMPARE(status(), kTaken);
        QVERIFY(!renameSave()->isEnabled());
        // 56 plus 4 is exactly 60: the extension counts towards the limit, and the limit itself is
        // still allowed.
        type(field, QString(56, u'长') + QStringLiteral(".pdf"));
        // Unlike the conflict dialog, this one shows no hint under an acceptable name.
        QCOMPARE(status(), QString());
        QVERIFY(renameSave()->isEnabled());
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(awaitTask(std::move(task)), QString(56, u'长') + QStringLiteral(".pdf"));
    }

    // ---- names before a save ----

    void twoNewFilesOfOneNameInOneBatch() {
        // The library holds an unrelated name, so the clash below can come only from within the
        // batch.
        service().on("GET", kAttachmentNameChecksAll,
                     FakeReply::envelope(1000, attachmentNameChecksLibrary({{1, "收据.jpg"}})));
        auto task = resolveAttachmentNamesBeforeSave(
            page_, nullptr, {QStringLiteral("发票.jpg"), QStringLiteral("发票.jpg")}, {});
        // The dialog opens after the library reply has been handled, so the test has to wait for
        // it here, unlike in the tests that open a dialog directly.
        QTRY_VERIFY(dialog());
        // The first file keeps "发票.jpg" without a question; the second is the one asked about,
        // with the next free number suggested.
        QCOMPARE(conflictField()->text(), QStringLiteral("发票(2).jpg"));
        // The first name of the batch counts as taken in the dialog too.
        type(conflictField(), QStringLiteral("发票.JPG"));
        QCOMPARE(status(), kTaken);
        // What the user types is kept as typed, not put into stored form again.
        type(conflictField(), QStringLiteral("九月:房租.jpg"));
        QTest::mouseClick(conflictSave(), Qt::LeftButton);
        QCOMPARE(awaitTask(std::move(task)),
                 (QStringList{QStringLiteral("发票.jpg"), QStringLiteral("九月:房租.jpg")}));
        // One read of the library serves the whole batch, including the name typed in the dialog.
        QCOMPARE(service().countOf("GET", kAttachmentNameChecksAll), 1);
    }

    // Names are matched to paths by position. The first gains ".png" from the file's content, and
    // the blank one becomes "附件" with the ".pdf" of its file. The third has an empty path and the
    // fourth has no entry in the shorter path list, so both keep their extensions; in the third,
    // ":" and "?" are each stored as "_".
    void namesAreTrimmedCorrectedByContentAndStored() {
        service().on("GET", kAttachmentNameChecksAll, FakeReply::envelope(1000, Json::array()));
        const QString png = writeFile(QStringLiteral("scan"), QByteArray("\x89PNG\r\n\x1a\n", 8) + "data");
        const QString pdf = writeFile(QStringLiteral("x.pdf"), "%PDF-1.4");
        const QStringList names{QStringLiteral("  扫描件 "), QStringLiteral("   "),
                                QStringLiteral("a:b?.pdf"), QStringLiteral("合同.doc")};
        const QStringList paths{png, pdf, QString()};
        const std::optional<QStringList> result =
            awaitTask(resolveAttachmentNamesBeforeSave(page_, nullptr, names, paths));
        QCOMPARE(result, (QStringList{QStringLiteral("扫描件.png"), QStringLiteral("附件.pdf"),
                                      QStringLiteral("a_b_.pdf"), QStringLiteral("合同.doc")}));
        QVERIFY(!dialog());
    }

    void unreadableLibraryStopsTheSave() {
        // Without the library's names a clash cannot be ruled out, so the save stops with nullopt
        // instead of going on unchecked. The user gets a toast, and the log gets one warning.
        service().on("GET", kAttachmentNameChecksAll, FakeReply::dropped());
        const std::optional<QStringList> result =
            awaitTask(resolveAttachmentNamesBeforeSave(page_, nullptr, {QStringLiteral("发票.jpg")}, {}));
        QCOMPARE(result, std::nullopt);
        QCOMPARE(bed_->toastText(), QStringLiteral("暂时无法核对附件名称是否重复，请稍后重试"));
        const QStringList warning = bed_->log().linesContaining(
            QStringLiteral("附件名查重未完成（读不到附件库名称），已中止本次附件保存"));
        QCOMPARE(warning.size(), 1);
        QVERIFY(warning.first().contains(QStringLiteral("\"logger\":\"attachment\"")));
        QVERIFY(warning.first().contains(QStringLiteral("\"level\":\"WARN\"")));
    }

    void cancelledClashStopsTheWholeSave() {
        // Both names are taken, so a check that went on after the cancel would open a second
        // dialog for "合同.pdf".
        service().on(
            "GET", kAttachmentNameChecksAll,
            FakeReply::envelope(1000, attachmentNameChecksLibrary({{1, "发票.jpg"}, {2, "合同.pdf"}})));
        auto task = resolveAttachmentNamesBeforeSave(
            page_, nullptr, {QStringLiteral("发票.jpg"), QStringLiteral("合同.pdf")}, {});
        QTRY_VERIFY(dialog());
        QTest::mouseClick(inDialog<QPushButton>(QStringLiteral("dialogCancel")), Qt::LeftButton);
        QCOMPARE(awaitTask(std::move(task)), std::nullopt);
        QCOMPARE(bed_->toastText(), QStringLiteral("已取消：附件名与已有附件重名，请改名后再保存"));
        // The second name was never looked at.
        QTRY_VERIFY(!dialog());
    }

    void screenNoLongerShownTakesTheSuggestion() {
        service().on("GET", kAttachmentNameChecksAll,
                     FakeReply::envelope(1000, attachmentNameChecksLibrary({{1, "发票.jpg"}})));
        // This widget is never pushed onto the navigator, so there is no shown screen to ask on
        // and the suggested names are used without a dialog.
        QWidget elsewhere;
        const std::optional<QStringList> result = awaitTask(resolveAttachmentNamesBeforeSave(
            &elsewhere, nullptr, {QStringLiteral("发票.JPG"), QStringLiteral("发票.jpg")}, {}));
        // "发票.JPG" clashes with the library's "发票.jpg" and becomes "发票(2).JPG", keeping the case
        // of its extension. For the second file the plain name is taken by the library and number
        // 2 by the first file, again ignoring case, so it gets number 3.
        QCOMPARE(result, (QStringList{QStringLiteral("发票(2).JPG"), QStringLiteral("发票(3).jpg")}));
        QVERIFY(!dialog());
        const QStringList info = bed_->log().linesContaining(
            QStringLiteral("附件名与已有附件重名，已自动改名：发票.JPG → 发票(2).JPG"));
        QCOMPARE(info.size(), 1);
        QVERIFY(info.first().contains(QStringLiteral("\"logger\":\"attachment\"")));
    }

    // ---- rename by dialog ----

    void renameThroughTheDialog() {
        // The attachment itself is left out of the check: its own name never counts as taken.
        service().on(
            "GET", kAttachmentNameChecksAll,
            FakeReply::envelope(1000, attachmentNameChecksLibrary({{7, "收据.png"}, {8, "发票.png"}})));
        service().on("POST", kAttachmentNameChecksRename, FakeReply::envelope(1000));
        // The arguments after the name are the attachment's id, 7, then 2 records and 1 voucher;
        // both counts are above zero, hence the two notes expected below.
        auto task = promptAndRenameAttachment(page_, QStringLiteral("收据.png"), 7, 2, 1);
        QTRY_VERIFY(dialog());
        QCOMPARE(renameField()->text(), QStringLiteral("收据.png"));
        QVERIFY(renameSave()->isEnabled());
        QCOMPARE(notes().size(), 2);
        type(renameField(), QStringLiteral("发票.PNG"));
        QCOMPARE(status(), kTaken);
        type(renameField(), QStringLiteral(" 三月:收据 "));
        QTest::mouseClick(renameSave(), Qt::LeftButton);
        // The spaces are trimmed but the colon stays, as with a name typed in the conflict dialog.
        // The same text appears in the task's result, the request body and the toast.
        QCOMPARE(awaitTask(std::move(task)), QStringLiteral("三月:收据"));
        const QList<FakeRequest> renames = service().requestsTo(kAttachmentNameChecksRename);
        QCOMPARE(renames.size(), 1);
        QCOMPARE(renames.first().json(), Json::parse(R"({"id":7,"name":"三月:收据"})"));
        QCOMPARE(bed_->toastText(), QStringLiteral("已重命名为「三月:收据」"));
    }

    void renameSendsNothingWhenNothingChanges_data() {
        QTest::addColumn<QString>("typed");
        // The empty string is not typed; it tells the test body to press cancel instead.
        QTest::newRow("cancelled") << QString();
        // Trimmed, this equals the current name, so saving it counts as no change and ends in
        // nullopt just like a cancel.
        QTest::newRow("same name") << QStringLiteral("  收据.png ");
    }
    void renameSendsNothingWhenNothingChanges() {
        QFETCH(QString, typed);
        service().on("GET", kAttachmentNameChecksAll,
                     FakeReply::envelope(1000, attachmentNameChecksLibrary({{7, "收据.png"}})));
        auto task = promptAndRenameAttachment(page_, QStringLiteral("收据.png"), 7, 0);
        QTRY_VERIFY(dialog());
        if (typed.isEmpty()) {
            QTest::mouseClick(inDialog<QPushButton>(QStringLiteral("dialogCancel")), Qt::LeftButton);
        } else {
            type(renameField(), typed);
            QTest::mouseClick(renameSave(), Qt::LeftButton);
        }
        QCOMPARE(awaitTask(std::move(task)), std::nullopt);
        QCOMPARE(service().countOf("POST", kAttachmentNameChecksRename), 0);
    }

    void renameWithoutTheLibraryOpensNoDialog() {
        // A reply that arrives with a code other than the 1000 used for success is treated like a
        // dropped one: no names, so no dialog and no rename. The task can therefore be awaited
        // directly.
        service().on("GET", kAttachmentNameChecksAll, FakeReply::envelope(5001));
        QCOMPARE(awaitTask(promptAndRenameAttachment(page_, QStringLiteral("收据.png"), 7, 0)), std::nullopt);
        QVERIFY(!dialog());
        QCOMPARE(bed_->toastText(), QStringLiteral("暂时无法核对附件名称是否重复，请稍后重试"));
        QCOMPARE(service().countOf("POST", kAttachmentNameChecksRename), 0);
        QCOMPARE(service().requestsTo(kAttachmentNameChecksAll).first().path, kAttachmentNameChecksAll);
    }

    // A refusal that carries a code is an ordinary answer: its message, or a general text when it
    // has none, goes into the toast and nothing is logged. A body that is not an object and a lost
    // connection both show the network text and log an error.
    void renameFailures_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<bool>("logged");
        QTest::newRow("refused with a message")
            << FakeReply::envelope(3712, nullptr, QStringLiteral("附件库里已经有同名附件，请改名后再保存"))
            << QStringLiteral("重命名失败：附件库里已经有同名附件，请改名后再保存") << false;
        QTest::newRow("refused without a message")
            << FakeReply::json({{"code", 3705}}) << QStringLiteral("重命名失败：请稍后重试") << false;
        QTest::newRow("not an object")
            << FakeReply::raw("[]", "application/json") << QStringLiteral("重命名失败，请检查网络") << true;
        QTest::newRow("dropped") << FakeReply::dropped() << QStringLiteral("重命名失败，请检查网络") << true;
    }
    void renameFailures() {
        QFETCH(FakeReply, reply);
        QFETCH(QString, toast);
        QFETCH(bool, logged);
        // The empty library leaves the new name free, so the failure under test can come only from
        // the rename request.
        service().on("GET", kAttachmentNameChecksAll, FakeReply::envelope(1000, Json::array()));
        service().on("POST", kAttachmentNameChecksRename, reply);
        auto task = promptAndRenameAttachment(page_, QStringLiteral("收据.png"), 7, 0);
        QTRY_VERIFY(dialog());
        type(renameField(), QStringLiteral("新收据.png"));
        QTest::mouseClick(renameSave(), Qt::LeftButton);
        QCOMPARE(awaitTask(std::move(task)), std::nullopt);
        QCOMPARE(bed_->toastText(), toast);
        // Exactly one request in every row: a failed rename is not repeated, not even after a
        // dropped connection.
        QCOMPARE(service().countOf("POST", kAttachmentNameChecksRename), 1);
        const QStringList errors = bed_->log().linesContaining(QStringLiteral("重命名附件失败"));
        QCOMPARE(errors.size(), logged ? 1 : 0);
        if (logged) QVERIFY(errors.first().contains(QStringLiteral("\"logger\":\"app\"")));
    }

    // A screen closed while the library is read opens nothing and shows nothing.
    void renameOfAClosedScreenEndsQuietly() {
        service().on("GET", kAttachmentNameChecksAll, FakeReply::envelope(1000, Json::array()));
        QWidget* second = new QWidget();
        auto secondResult = navigator()->push(second);
        auto task = promptAndRenameAttachment(second, QStringLiteral("收据.png"), 7, 0);
        // The pop comes before the task is awaited, so the screen is leaving while the rename is
        // still at its library read.
        navigator()->pop();
        QCOMPARE(awaitTask(std::move(task)), std::nullopt);
        QVERIFY(!dialog());
        QCOMPARE(bed_->toastText(), QString());
        // Shows that the read was really sent, so the silence above comes from the closed screen
        // and not from a rename that never began.
        QCOMPARE(service().countOf("GET", kAttachmentNameChecksAll), 1);
    }
};

MOSS_GUI_TEST(TestAttachmentNameChecks, ui)
#include "test_attachment_name_checks.moc"
