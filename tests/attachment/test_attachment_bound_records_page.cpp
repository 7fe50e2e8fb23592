/*
 * Opens the page that lists the records using attachment 7 and checks its title, body and error
 * texts. A test scripts the reply for the refs path first, because pushing the page is enough to
 * start the load. It then waits until loading ends and looks at the widget the page's stack
 * currently shows, which is the list, the empty notice or the error.
 */
#include "support/metatypes.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/attachment/attachment_bound_records_page.h"
#include "ui/kit/ui_kit.h"

#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The last segment is the attachment id, so it has to match the .id = 7 given to the page. With
// another id the request would miss the scripted reply.
const QString kRefs = u"/mosstally/attachment/refs/7"_s;

}  // namespace

// The records that use one attachment, against a scripted service.
class TestAttachmentBoundRecordsPage : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    AttachmentBoundRecordsPage* page_ = nullptr;

    QString title() const { return bed_->find<AppBar>()->title(); }
    QWidget* shownBody() const { return page_->findChild<QStackedWidget*>()->currentWidget(); }
    // The reply must be scripted before this call. QTRY_VERIFY keeps the event loop running while
    // it waits, which the load needs to finish.
    void open() {
        page_ = bed_->push(new AttachmentBoundRecordsPage({.id = 7, .name = u"发票.pdf"_s}));
        QTRY_VERIFY(!page_->isLoading());
    }

private slots:
    void init() {
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(420, 760)});
        QVERIFY(bed_->open());
    }
    void cleanup() { bed_.reset(); }

    void recordsInTheServicesOrder() {
        Json records = Json::array();
        records.push_back({{"id", 3},
                           {"category", "餐饮"},
                           {"amount", 32.5},
                           {"description", "午饭"},
                           {"is_expense", true},
                           {"is_posted", false},
                           {"ledger", "个体户"},
                           {"record_date", "2024-03-05"},
                           {"record_time", "12:10"}});
        records.push_back({{"id", 4},
                           {"category", "工资"},
                           {"amount", 8000},
                           {"is_expense", false},
                           {"record_date", "2024-03-01"},
                           {"record_time", "09:00"}});
        // The reply is held under a key, so the page stays in its loading state until release() is
        // called with the same key. That is why this test does not use open(), which would wait
        // for the end of loading.
        bed_->service().on("GET", kRefs, FakeReply::envelope(1000, records).held(u"refs"_s));
        page_ = bed_->push(new AttachmentBoundRecordsPage({.id = 7, .name = u"发票.pdf"_s}));
        QCOMPARE(title(), u"绑定的条目（0）"_s);
        // Waits until the request has reached the service. From there on the title and the loading
        // flag can be checked without racing the reply.
        QTRY_COMPARE(bed_->service().heldCount(u"refs"_s), 1);
        QCOMPARE(title(), u"绑定的条目（0）"_s);
        QVERIFY(page_->isLoading());
        bed_->service().release(u"refs"_s);
        QTRY_VERIFY(!page_->isLoading());
        QCOMPARE(title(), u"绑定的条目（2）"_s);
        QCOMPARE(shownBody(), page_->view()->parentWidget());
        // The texts come in display order. Amounts get two decimals and no grouping, so 32.5
        // becomes ¥32.50 and 8000 becomes ¥8000.00, and date and time are joined by a blank.
        QCOMPARE(BoundRecordDelegate::textsOf(page_->model()->record(0)),
                 (QStringList{u"支出"_s, u"餐饮"_s, u"¥32.50"_s, u"午饭"_s, u"2024-03-05 12:10"_s,
                              u"· 个体户"_s, u"未入账"_s}));
        // Without a description there is no line for it; without a ledger it is the personal one,
        // without a posting flag it is posted.
        QCOMPARE(BoundRecordDelegate::textsOf(page_->model()->record(1)),
                 (QStringList{u"收入"_s, u"工资"_s, u"¥8000.00"_s, u"2024-03-01 09:00"_s, u"· 私人"_s,
                              u"入账"_s}));
        // The first record has a description line and the second has none, so row heights must
        // follow the content. One uniform height would fail here.
        QVERIFY(page_->view()->visualRect(page_->model()->index(0)).height() >
                page_->view()->visualRect(page_->model()->index(1)).height());
    }

    void noRecords() {
        // Success with null data is an empty list and not an error.
        bed_->service().on("GET", kRefs, FakeReply::envelope(1000, nullptr));
        open();
        QCOMPARE(title(), u"绑定的条目（0）"_s);
        QCOMPARE(shownBody()->findChild<QLabel*>(u"boundRecordsEmpty"_s)->text(),
                 u"该附件暂未被任何记账记录引用"_s);
    }

    void failures_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("error");
        // The shown text follows from the code 3704, since the service's own message is only "x".
        QTest::newRow("refused") << FakeReply::envelope(3704, nullptr, u"x"_s) << u"附件不存在"_s;
        // Without a code the reply is an error, even though its data is a valid empty list.
        QTest::newRow("no code") << FakeReply::json(Json{{"data", Json::array()}}) << u"未知错误"_s;
        // One amount of the wrong type spoils the whole reply, which the page reports with the
        // same words as a dropped connection.
        QTest::newRow("amount as text") << FakeReply::envelope(1000, Json::array({{{"amount", "12"}}}))
                                        << u"网络连接失败，请检查网络状态"_s;
        QTest::newRow("dropped") << FakeReply::dropped() << u"网络连接失败，请检查网络状态"_s;
    }
    void failures() {
        QFETCH(FakeReply, reply);
        QFETCH(QString, error);
        bed_->service().on("GET", kRefs, reply);
        open();
        QCOMPARE(page_->errorText(), error);
        QCOMPARE(shownBody()->findChild<QLabel*>(u"boundRecordsError"_s)->text(), error);
        // No reload here.
        QVERIFY(!shownBody()->findChild<QPushButton*>());
        QCOMPARE(title(), u"绑定的条目（0）"_s);
    }
};

MOSS_GUI_TEST(TestAttachmentBoundRecordsPage, ui)
#include "test_attachment_bound_records_page.moc"
