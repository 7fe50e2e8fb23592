/*
 * Tests the library page in a window whose HTTP service, timers and toasts are under the test's
 * control. A test scripts the reply for a path, opens the page, acts through widgets found by
 * object name, then checks what is shown and what was sent. Replies can be held and released, and
 * the search delay ends only when fired, so races between replies, typing and closing are played
 * in a fixed order. The script must be in place before the page opens, since opening already reads
 * the library.
 */
#include "library_page_fixtures.h"
#include "support/await_task.h"
#include "support/metatypes.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/attachment/attachment_bound_records_page.h"
#include "ui/attachment/existing_attachments_model.h"
#include "ui/attachment/existing_attachments_page.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/navigator.h"
#include "ui/ports/attachment_pages.h"
#include "ui/kit/ui_kit.h"
#include "ui/shell/main_window.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QWidgetAction>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString kExistingAttachmentsPagePhone = u"13800138000"_s;
const QString kExistingAttachmentsPageReference = u"/mosstally/attachment/reference"_s;
constexpr qint64 kRecordId = 42;

// The example of the newest-first order: ids 1, 7, 3, 9 from the top.
QList<library_fixtures::Row> orderedLibrary() {
    // Served in an order that differs from the shown one, so the page has to sort. June puts id 1
    // first; ids 7 and 3 share the same minute, so the larger id leads; id 9 has no date and goes
    // last. Tests address cards by shown row: 0 is id 1, 1 is id 7, 2 is id 3, 3 is id 9.
    return {
        {.id = 3, .name = u"三号.pdf"_s, .createdAt = u"2024-05-01 10:00"_s, .refCount = 2},
        {.id = 9, .name = u"九号.docx"_s},
        {.id = 7, .name = u"七号.xlsx"_s, .createdAt = u"2024-05-01 10:00"_s, .voucherRefCount = 1},
        {.id = 1, .name = u"一号.pdf"_s, .createdAt = u"2024-06-01"_s, .refCount = 1, .voucherRefCount = 3}};
}

}  // namespace

// The library screen against a scripted service: loading and its failures, the debounced search
// and its generations, the three modes (pick for a draft, reference to a record, management with
// multi-select), and the way to the records that use an attachment.
class TestExistingAttachmentsPage : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    ExistingAttachmentsPage* page_ = nullptr;

    FakeService& service() { return bed_->service(); }
    // Looked up anew on each call, like the accessors below, so no pointer outlives a page. A
    // widget the page did not build gives null, which the tests use to check that a mode lacks it.
    QLineEdit* search() const { return bed_->find<QLineEdit>(u"existing_attachments_search"_s); }
    QToolButton* upload() const { return bed_->find<QToolButton>(u"existing_attachments_upload"_s); }
    QPushButton* selectAll() const { return bed_->find<QPushButton>(u"existing_attachments_select_all"_s); }
    QPushButton* shareSelected() const {
        return bed_->find<QPushButton>(u"existing_attachments_share_selected"_s);
    }
    QString selectionText() const {
        return bed_->find<QLabel>(u"existingAttachmentsSelectionText"_s)->text();
    }
    QWidget* shownBody() const {
        return page_->findChild<QStackedWidget*>(u"existingAttachmentsBody"_s)->currentWidget();
    }
    QAction* clearAction() const {
        return page_->findChild<QAction*>(u"existing_attachments_search_clear"_s);
    }
    // The keyword of every library read so far ("" for none).
    QStringList keywordsSent() {
        QStringList keywords;
        // A missing keyword and an empty one compare equal in the resulting list, so the tests
        // cannot tell them apart.
        for (const FakeRequest& request : bed_->service().requestsTo(library_fixtures::kAll))
            keywords << (request.queryItems.hasQueryItem(u"keyword"_s) ? request.queryValue(u"keyword"_s)
                                                                       : QString());
        return keywords;
    }
    // Recognised by its parent, since the bed's list may hold tickers of other owners. Gives null
    // when the page has none.
    ManualTicker* searchTicker() {
        for (ManualTicker* ticker : bed_->tickers().tickers())
            if (ticker->parent() == page_) return ticker;
        return nullptr;
    }
    int repliesTo(const QString& path) { return service().receivedCount(path); }

    void serve(const QList<library_fixtures::Row>& library) {
        // Scripting a path again replaces its earlier reply, which is how a test swaps the library
        // or turns a failure into a success. The unqualified rows() is found through the element
        // type of its argument; calls with a braced list have no such type and must name the
        // namespace.
        service().on("GET", library_fixtures::kAll, FakeReply::envelope(1000, rows(library)));
    }
    // Pushes the page over a first page and waits for its first list.
    void open(std::optional<qint64> recordId = std::nullopt, const QString& draftLabel = QString(),
              bool multiSelect = false) {
        // With the defaults this is plain management: no record, no draft, no multi-select. It
        // waits for the end of loading but does not look at errorText(), because the failure tests
        // open the page this way too.
        page_ = bed_->push(
            new ExistingAttachmentsPage(kExistingAttachmentsPagePhone, recordId, draftLabel, multiSelect));
        QTRY_VERIFY(!page_->isLoading());
    }

private slots:
    void init() {
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(420, 760)});
        QVERIFY(bed_->open());
        // The default library for tests that script nothing else. Those that do call on() or
        // serve() before open().
        serve(orderedLibrary());
    }
    void cleanup() {
        bed_.reset();
        page_ = nullptr;
    }

    // ---- the list ----

    void opensWithTheWholeLibraryNewestFirst() {
        open();
        // Opening sends exactly one read, without a keyword.
        QCOMPARE(keywordsSent(), QStringList{QString()});
        QCOMPARE(library_fixtures::shownNames(page_),
                 (QStringList{u"一号.pdf"_s, u"七号.xlsx"_s, u"三号.pdf"_s, u"九号.docx"_s}));
        // Only record references count as 已绑定. Id 7 has none but hangs on one voucher, so its line
        // says 未绑定 and still names the voucher; id 1 has 1 and 3 and names both. Times are cut
        // off, and a missing date reads 未知.
        QCOMPARE(library_fixtures::shownMetaLines(page_),
                 (QStringList{u"添加于 2024-06-01 · 已绑定 1 条记录 · 已挂接 3 张凭证"_s,
                              u"添加于 2024-05-01 · 未绑定（可引用到记账或凭证） · 已挂接 1 张凭证"_s,
                              u"添加于 2024-05-01 · 已绑定 2 条记录"_s,
                              u"添加于 未知 · 未绑定（可引用到记账或凭证）"_s}));
        // The stack holds the container around the list view, not the view itself, hence the
        // comparison with its parent.
        QCOMPARE(shownBody(), page_->view()->parentWidget());
        QVERIFY(upload()->isEnabled());
        QCOMPARE(upload()->toolTip(), u"批量上传附件（任意类型，不绑定记账流水）"_s);
        QCOMPARE(search()->placeholderText(), u"搜索附件名称"_s);
        QCOMPARE(bed_->find<AppBar>()->title(), u"现有附件"_s);
        // Neither the multi-select parts nor a selection outside that mode.
        QVERIFY(!selectAll());
        QVERIFY(!shareSelected());
    }

    // The menu of the last card, at the bottom of a short window, opens above its button, inside
    // the window, with its right edge on the button's.
    void aCardsMenuStaysInsideTheWindow() {
        bed_->window()->resize(420, 600);
        open();
        const QRect card = library_fixtures::cardRectOf(page_, 3);
        QMenu* menu = library_fixtures::openCardMenu(page_, 3);
        QVERIFY(menu);
        // The delegate gives the button's place in viewport coordinates, while a menu is a window
        // of its own with screen coordinates. The corner is mapped and the size kept, so both
        // rectangles can be compared.
        const QRect button(page_->view()->viewport()->mapToGlobal(
                               ExistingAttachmentDelegate::menuButtonRect(card).topLeft()),
                           ExistingAttachmentDelegate::menuButtonRect(card).size());
        const QRect placed = menu->geometry();
        QVERIFY(bed_->window()->frameGeometry().contains(placed));
        QVERIFY(!placed.intersects(button));
        QVERIFY(placed.right() <= button.right());
        menu->close();
    }

    // The two long texts show their first ten characters, with or without a blank after the date.
    // "2024-3-5" has only eight and stays whole; an empty text has a word of its own.
    void creationDates_data() {
        QTest::addColumn<QString>("createdAt");
        QTest::addColumn<QString>("shown");
        QTest::newRow("date and time") << u"2024-03-05 10:00:00"_s << u"2024-03-05"_s;
        QTest::newRow("no blank, long") << u"2024-03-05T10:00:00"_s << u"2024-03-05"_s;
        QTest::newRow("short") << u"2024-3-5"_s << u"2024-3-5"_s;
        QTest::newRow("empty") << QString() << u"未知"_s;
    }
    void creationDates() {
        QFETCH(QString, createdAt);
        QFETCH(QString, shown);
        // The counts are left at zero, so the line has no part beyond the date and the unbound
        // note.
        QCOMPARE(existingAttachmentMetaLine({.id = 1, .createdAt = createdAt}),
                 u"添加于 "_s + shown + u" · 未绑定（可引用到记账或凭证）"_s);
    }

    void loadFailures_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("error");
        Json wrongType = library_fixtures::rows({{.id = 1, .name = u"a.pdf"_s}});
        // One field of the wrong type in one row is enough to fail the whole list; the count is
        // not converted and the row is not skipped.
        wrongType[0]["ref_count"] = "1";
        QTest::newRow("a count as text")
            << FakeReply::envelope(1000, wrongType) << u"网络连接失败，请检查网络状态"_s;
        // The page shows its own text for this code, not the message "x" the service sent along.
        // The two replies after it carry no code and end as an unknown error, even with a success
        // flag.
        QTest::newRow("refused") << FakeReply::envelope(3704, nullptr, u"x"_s) << u"附件不存在"_s;
        QTest::newRow("no code") << FakeReply::json(Json{{"data", Json::array()}}) << u"未知错误"_s;
        QTest::newRow("success flag alone")
            << FakeReply::json(Json{{"success", true}, {"data", Json::array()}}) << u"未知错误"_s;
        QTest::newRow("dropped") << FakeReply::dropped() << u"网络连接失败，请检查网络状态"_s;
        QTest::newRow("not JSON") << FakeReply::raw("<html>", "text/html", 502)
                                  << u"网络连接失败，请检查网络状态"_s;
    }
    void loadFailures() {
        QFETCH(FakeReply, reply);
        QFETCH(QString, error);
        // Takes the place of the good library that init() scripted.
        service().on("GET", library_fixtures::kAll, reply);
        open();
        QCOMPARE(page_->errorText(), error);
        QCOMPARE(bed_->find<QLabel>(u"existingAttachmentsError"_s)->text(), error);
        QVERIFY(bed_->find<QPushButton>(u"existing_attachments_reload"_s)->isVisible());
        QCOMPARE(page_->proxy()->rowCount(), 0);

        // "重新加载" reads again with the search text.
        serve(orderedLibrary());
        // The blanks around the text are trimmed before sending, so the keyword read below is the
        // single character. Setting the text only starts the delay, which nobody fires here, so
        // the read comes from the button. The service returns all four rows whatever the keyword.
        search()->setText(u"  号 "_s);
        QTest::mouseClick(bed_->find<QPushButton>(u"existing_attachments_reload"_s), Qt::LeftButton);
        QTRY_COMPARE(page_->proxy()->rowCount(), 4);
        QCOMPARE(keywordsSent().last(), u"号"_s);
        QVERIFY(page_->errorText().isEmpty());
    }

    void anEmptyLibrary() {
        // A good code with null data counts as an empty library, not as a failed load.
        service().on("GET", library_fixtures::kAll, FakeReply::envelope(1000, nullptr));
        open(std::nullopt, QString(), true);
        QCOMPARE(shownBody()->findChild<QLabel*>(u"existingAttachmentsEmpty"_s)->text(), u"暂无附件"_s);
        // With nothing to select, the button is off and keeps the label 全选: zero of zero does not
        // count as everything selected.
        QVERIFY(!selectAll()->isEnabled());
        QCOMPARE(selectAll()->text(), u"全选"_s);
    }

    void theUploadButtonWaitsForTheList() {
        service().on("GET", library_fixtures::kAll,
                     FakeReply::envelope(1000, rows(orderedLibrary())).held(u"list"_s));
        // Pushed directly, because open() waits for loading to end and the held reply would keep
        // it waiting until it timed out.
        page_ = bed_->push(new ExistingAttachmentsPage(kExistingAttachmentsPagePhone));
        QTRY_COMPARE(service().heldCount(u"list"_s), 1);
        QVERIFY(page_->isLoading());
        QVERIFY(!upload()->isEnabled());
        service().release(u"list"_s);
        QTRY_VERIFY(upload()->isEnabled());
    }

    // A page closed while its list is on the way is left alone by the reply.
    void aReplyToAClosedPageChangesNothing() {
        service().on("GET", library_fixtures::kAll,
                     FakeReply::envelope(1000, rows(orderedLibrary())).held(u"list"_s));
        page_ = bed_->push(new ExistingAttachmentsPage(kExistingAttachmentsPagePhone));
        QTRY_COMPARE(service().heldCount(u"list"_s), 1);
        // Popping may delete the page, so the test follows it through a guarded pointer and
        // accepts either a page that is gone or one without rows.
        QPointer<ExistingAttachmentsPage> page(page_);
        bed_->navigator()->pop();
        service().release(u"list"_s);
        QTRY_COMPARE(repliesTo(library_fixtures::kAll), 1);
        // The reply has arrived, but its handlers may still be queued. Letting them run first
        // keeps the checks below from passing too early.
        QCoreApplication::processEvents();
        QVERIFY(!page || page->proxy()->rowCount() == 0);
        QVERIFY(bed_->toastText().isEmpty());
    }

    // ---- search ----

    void typingSearchesOnce350msAfterTheLastKey() {
        open();
        QTest::keyClicks(search(), u"abcd"_s);
        // Four keys and still only the opening read: each key merely restarts the wait. Firing the
        // ticker once then sends the complete "abcd".
        QCOMPARE(bed_->sentCount(library_fixtures::kAll), 1);
        ManualTicker* ticker = searchTicker();
        QVERIFY(ticker && ticker->isActive());
        QCOMPARE(ticker->period(), 350ms);
        QVERIFY(clearAction()->isVisible());
        ticker->fire();
        QTRY_COMPARE(keywordsSent(), (QStringList{QString(), u"abcd"_s}));
        QVERIFY(!ticker->isActive());
        QTRY_VERIFY(!page_->isLoading());
    }

    void submitAndClearSearchAtOnce() {
        open();
        search()->setText(u" 发票 "_s);
        QTest::keyClick(search(), Qt::Key_Return);
        QTRY_COMPARE(keywordsSent(), (QStringList{QString(), u"发票"_s}));
        // Return must also stop the wait started by the text change, or the same keyword would be
        // sent a second time when it ran out.
        QVERIFY(!searchTicker()->isActive());

        // Blanks search the whole library.
        search()->setText(u"   "_s);
        QTest::keyClick(search(), Qt::Key_Return);
        QTRY_COMPARE(keywordsSent().size(), 3);
        QCOMPARE(keywordsSent().last(), QString());

        // This text never goes out. The reads are the opening one, 发票, the blank search and the
        // one from clearing, four in all, the last without a keyword.
        search()->setText(u"合同"_s);
        clearAction()->trigger();
        QCOMPARE(search()->text(), QString());
        QVERIFY(!clearAction()->isVisible());
        QTRY_COMPARE(keywordsSent().size(), 4);
        QCOMPARE(keywordsSent().last(), QString());
        QVERIFY(!searchTicker()->isActive());
    }

    // The reply to an older keyword that arrives last never replaces the newer list.
    void anOlderSearchNeverReplacesANewerOne() {
        open();
        service().on("GET", library_fixtures::kAll, [](const FakeRequest& request) {
            // Only the old keyword's reply is held back; the new one is answered at once and so
            // overtakes it.
            if (request.queryValue(u"keyword"_s) == u"旧"_s)
                return FakeReply::envelope(1000, library_fixtures::rows({{.id = 5, .name = u"旧发票.pdf"_s}}))
                    .held(u"old"_s);
            return FakeReply::envelope(1000, library_fixtures::rows({{.id = 6, .name = u"新发票.pdf"_s}}));
        });
        search()->setText(u"旧"_s);
        searchTicker()->fire();
        // The old search must be on its way before the new text is typed, otherwise there would be
        // no late reply to test.
        QTRY_COMPARE(bed_->sentCount(library_fixtures::kAll), 2);
        search()->setText(u"新"_s);
        QTest::keyClick(search(), Qt::Key_Return);
        QTRY_COMPARE(library_fixtures::shownNames(page_), QStringList{u"新发票.pdf"_s});
        // One released reply proves that the old search was still open at this point.
        QCOMPARE(service().release(u"old"_s), 1);
        QTRY_COMPARE(repliesTo(library_fixtures::kAll), 3);
        QCoreApplication::processEvents();
        QCOMPARE(library_fixtures::shownNames(page_), QStringList{u"新发票.pdf"_s});
        // The late reply leaves the loading state of the newer search alone as well.
        QVERIFY(!page_->isLoading());
    }

    void theSearchWaitingWhenThePageLeavesIsDropped() {
        open();
        search()->setText(u"发票"_s);
        // Fetched before the pop because the lookup goes through page_. Firing it afterwards plays
        // a delay that runs out just as the page goes; the count stays at the opening read.
        ManualTicker* ticker = searchTicker();
        bed_->navigator()->pop();
        ticker->fire();
        QCoreApplication::processEvents();
        QCOMPARE(bed_->sentCount(library_fixtures::kAll), 1);
    }

    // ---- the three modes ----

    // Record entry opens it through the shell's factory.
    void aDraftPicksWithoutARequest() {
        // The factory is a replaceable function, so the test first makes sure it is set before
        // calling it. The page then comes back as a general widget and is cast to its real type.
        QVERIFY(AttachmentPages::existingAttachments);
        page_ = qobject_cast<ExistingAttachmentsPage*>(AttachmentPages::existingAttachments(
            kExistingAttachmentsPagePhone, std::nullopt, u"引用到正在记账的条目"_s, false));
        QVERIFY(page_);
        bed_->push(page_);
        QTRY_VERIFY(!page_->isLoading());
        QMenu* menu = library_fixtures::openCardMenu(page_, 1);
        QVERIFY(menu);
        QCOMPARE(library_fixtures::menuTexts(menu),
                 (QStringList{u"引用到正在记账的条目"_s, u"分享"_s, u"打开（图片在应用内，其它用默认应用）"_s,
                              u"重命名"_s, u"删除附件"_s}));
        menu->close();
        // Counts requests to all paths. Choosing the draft entry hands back id 7, shown in row 1,
        // and sends nothing; attaching it is left to whoever opened the page.
        const int before = bed_->sentCount();
        QVERIFY(library_fixtures::chooseFromMenu(page_, 1, u"existing_attachment_draft"_s));
        const QVariant result = awaitTask(bed_->resultOf(page_));
        QCOMPARE(result.value<ExistingAttachmentSelection>().attachmentId, 7);
        QCOMPARE(bed_->sentCount(), before);
    }

    void aRecordReferencesTheAttachment() {
        service().on("POST", kExistingAttachmentsPageReference, FakeReply::envelope(1000));
        open(kRecordId);
        QMenu* menu = library_fixtures::openCardMenu(page_, 3);
        QVERIFY(menu);
        QCOMPARE(library_fixtures::menuTexts(menu).first(), u"引用到当前记录"_s);
        // A page opened for a record offers its reference entry in place of the draft's.
        QVERIFY(!library_fixtures::menuAction(menu, u"existing_attachment_draft"_s));
        menu->close();
        QVERIFY(library_fixtures::chooseFromMenu(page_, 3, u"existing_attachment_reference"_s));
        const QVariant result = awaitTask(bed_->resultOf(page_));
        // The result is awaited first, so the reference request has been answered by the time its
        // body is read. Row 3 is id 9, and 42 is the record the page was opened with.
        QCOMPARE(result.value<ExistingAttachmentSelection>().attachmentId, 9);
        const FakeRequest sent = service().requestsTo(kExistingAttachmentsPageReference).last();
        QCOMPARE(json::dump(sent.json()), uR"({"attachment_id":9,"record_id":42})"_s);
        QCOMPARE(bed_->toastText(), u"已引用附件"_s);
        QCOMPARE(bed_->toast()->bar().backgroundColor, std::optional<QColor>(AppColors::kSuccess));
        QVERIFY(bed_->toast()->bar().centered);
        QCOMPARE(bed_->toast()->bar().duration, 1000ms);
    }

    // A known code has its own text, and the service's 重复 is not shown. A reply without a code and
    // a lost connection each have their own wording; the latter differs from the one for a failed
    // list.
    void aRefusedReferenceKeepsThePage_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("toast");
        QTest::newRow("already") << FakeReply::envelope(3710, nullptr, u"重复"_s)
                                 << u"该记录已引用此附件，无需重复引用"_s;
        QTest::newRow("no code") << FakeReply::json(Json::object()) << u"未知错误"_s;
        QTest::newRow("dropped") << FakeReply::dropped() << u"网络连接失败，请稍后重试"_s;
    }
    void aRefusedReferenceKeepsThePage() {
        QFETCH(FakeReply, reply);
        QFETCH(QString, toast);
        service().on("POST", kExistingAttachmentsPageReference, reply);
        open(kRecordId);
        QVERIFY(library_fixtures::chooseFromMenu(page_, 0, u"existing_attachment_reference"_s));
        QTRY_COMPARE(bed_->toastText(), toast);
        QCOMPARE(bed_->toast()->bar().backgroundColor, std::optional<QColor>(AppColors::kError));
        QVERIFY(bed_->toast()->bar().centered);
        QCOMPARE(bed_->toast()->bar().duration, 2000ms);
        // A refusal closes nothing, so the user can choose another attachment. Its toast stays two
        // seconds, against one for a success.
        QCOMPARE(bed_->top<ExistingAttachmentsPage>(), page_);
    }

    void manageWithMultiSelect() {
        open(std::nullopt, QString(), true);
        QCOMPARE(selectionText(), u"点击卡片可多选附件"_s);
        QCOMPARE(shareSelected()->text(), u"分享"_s);
        QVERIFY(!shareSelected()->isEnabled());
        QVERIFY(!library_fixtures::menuAction(library_fixtures::openCardMenu(page_, 0),
                                              u"existing_attachment_reference"_s));

        // Rows 2 and 0 make two; tapping row 2 again takes it out and leaves one; the check box of
        // row 3 brings it back to two.
        library_fixtures::clickCard(page_, 2);
        library_fixtures::clickCard(page_, 0);
        QCOMPARE(selectionText(), u"已选择 2 个附件"_s);
        QCOMPARE(shareSelected()->text(), u"分享选中（2）"_s);
        QVERIFY(shareSelected()->isEnabled());
        // A tap selects; it does not open the bound records.
        QCOMPARE(bed_->top<ExistingAttachmentsPage>(), page_);
        library_fixtures::clickCard(page_, 2);
        QCOMPARE(selectionText(), u"已选择 1 个附件"_s);
        // A click on the check box toggles too.
        const QRect rect = library_fixtures::cardRectOf(page_, 3);
        // The check box is painted by the delegate and is no widget, so its place has to be asked
        // for and the click sent to the viewport.
        const auto* delegate = static_cast<ExistingAttachmentDelegate*>(page_->view()->itemDelegate());
        QTest::mouseClick(page_->view()->viewport(), Qt::LeftButton, {},
                          delegate->checkBoxRect(rect).center());
        QCOMPARE(selectionText(), u"已选择 2 个附件"_s);

        QCOMPARE(selectAll()->text(), u"全选"_s);
        // From two of four the button fills up the selection instead of clearing it. Only with all
        // rows selected does it read 取消全选 and clear them.
        QTest::mouseClick(selectAll(), Qt::LeftButton);
        QCOMPARE(selectionText(), u"已选择 4 个附件"_s);
        QCOMPARE(selectAll()->text(), u"取消全选"_s);
        QTest::mouseClick(selectAll(), Qt::LeftButton);
        QCOMPARE(selectionText(), u"点击卡片可多选附件"_s);

        // Every reload clears the selection.
        QTest::mouseClick(selectAll(), Qt::LeftButton);
        // Return in the untouched, empty search field still reads the library again, and four
        // selected rows become none.
        QTest::keyClick(search(), Qt::Key_Return);
        QTRY_VERIFY(!page_->isLoading());
        QCOMPARE(page_->model()->selectedCount(), 0);
        QCOMPARE(selectionText(), u"点击卡片可多选附件"_s);
    }

    void theSelectionBarHidesWhileLoading() {
        open(std::nullopt, QString(), true);
        QWidget* bar = bed_->find<QWidget>(u"existingAttachmentsSelectionBar"_s);
        QVERIFY(bar->isVisible());
        // Scripted after the page has opened, so the first load ends normally and only the reload
        // started by Return is held.
        service().on("GET", library_fixtures::kAll,
                     FakeReply::envelope(1000, rows(orderedLibrary())).held(u"list"_s));
        QTest::keyClick(search(), Qt::Key_Return);
        QTRY_COMPARE(service().heldCount(u"list"_s), 1);
        QVERIFY(page_->isLoading());
        QVERIFY(!bar->isVisible());
        service().release(u"list"_s);
        QTRY_VERIFY(bar->isVisible());
    }

    void aTapShowsTheBoundRecords() {
        // The wildcard answers for any attachment, so the count for refs/3 below is what proves
        // that row 2 asked for id 3.
        service().on("GET", u"/mosstally/attachment/refs/*"_s, FakeReply::envelope(1000, Json::array()));
        open();
        library_fixtures::clickCard(page_, 2);
        QTRY_VERIFY(bed_->top<AttachmentBoundRecordsPage>());
        QTRY_COMPARE(service().countOf("GET", u"/mosstally/attachment/refs/3"_s), 1);
    }

    // ---- the menu's delete entry ----

    // A picture the registers' entries hold says so on its card, and cannot be deleted: an entry is
    // never edited, so it keeps its source document.
    void registerEntriesAreSaidApart() {
        // Both pictures have no record references, so they read 未绑定 although registers hold them.
        // The second shows the order of the parts: vouchers, then register entries.
        serve({{.id = 6, .name = u"发票.png"_s, .createdAt = u"2026-03-02"_s, .registerRefCount = 2},
               {.id = 5,
                .name = u"完税.png"_s,
                .createdAt = u"2026-03-01"_s,
                .voucherRefCount = 1,
                .registerRefCount = 1}});
        open();
        QCOMPARE(
            library_fixtures::shownMetaLines(page_),
            (QStringList{u"添加于 2026-03-02 · 未绑定（可引用到记账或凭证） · 已挂接 2 条台账记录"_s,
                         u"添加于 2026-03-01 · 未绑定（可引用到记账或凭证） · 已挂接 1 张凭证 · 已挂接 1 "
                         u"条台账记录"_s}));
        QMenu* menu = library_fixtures::openCardMenu(page_, 0);
        QVERIFY(menu);
        // A blocked delete is a widget action that carries a label with the reason, so the note is
        // read from its widget.
        auto* blocked =
            qobject_cast<QWidgetAction*>(library_fixtures::menuAction(menu, u"existing_attachment_delete"_s));
        QVERIFY(blocked);
        QVERIFY(!blocked->isEnabled());
        QCOMPARE(blocked->defaultWidget()->findChild<QLabel*>(u"existingAttachmentDeleteNote"_s)->text(),
                 u"已被 2 条台账记录引用，台账记录的原始凭证不能删除"_s);
        menu->close();
    }

    void deleteIsBlockedWhileReferenced_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("note");  // "" when enabled
        // Id 1 has one record and three vouchers; the voucher note wins and the record is not
        // mentioned. The rows are shown positions, so the last one is id 9, which nothing
        // references.
        QTest::newRow("vouchers first") << 0 << u"已被 3 张凭证引用，请先在对应凭证中解除绑定"_s;
        QTest::newRow("a voucher") << 1 << u"已被 1 张凭证引用，请先在对应凭证中解除绑定"_s;
        QTest::newRow("records") << 2 << u"已被 2 条记录引用，请先到记录里解除引用"_s;
        QTest::newRow("free") << 3 << QString();
    }
    void deleteIsBlockedWhileReferenced() {
        QFETCH(int, row);
        QFETCH(QString, note);
        open();
        QMenu* menu = library_fixtures::openCardMenu(page_, row);
        QVERIFY(menu);
        QAction* remove = library_fixtures::menuAction(menu, u"existing_attachment_delete"_s);
        QVERIFY(remove);
        QCOMPARE(menu->actions().last(), remove);
        QCOMPARE(remove->text(), u"删除附件"_s);
        // An empty note in the table means that the entry must be enabled; the widget with the
        // reason is checked only for blocked rows.
        QCOMPARE(remove->isEnabled(), note.isEmpty());
        if (!note.isEmpty()) {
            auto* blocked = qobject_cast<QWidgetAction*>(remove);
            QVERIFY(blocked);
            QCOMPARE(blocked->defaultWidget()->findChild<QLabel*>(u"existingAttachmentDeleteNote"_s)->text(),
                     note);
        }
        menu->close();
    }
};

MOSS_GUI_TEST(TestExistingAttachmentsPage, ui)
#include "test_existing_attachments_page.moc"
