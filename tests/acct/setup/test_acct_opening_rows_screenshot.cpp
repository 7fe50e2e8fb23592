/*
 * Scripts the service's replies, opens the set-up page on books with opening rows, and checks from
 * widget geometry, scroll position and recorded style calls how the rows are drawn and placed.
 * init lays down the clock, the sign-in and the subject and pairing replies; each test then hands
 * its own opening reply to openPage, which must run before a widget is looked up. Widgets are
 * found by object name, so renaming a control breaks these tests.
 */
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "ui/acct/subjects/acct_controls.h"
#include "ui/acct/setup/acct_setup_page.h"
#include "ui/kit/page_scaffold.h"
#include "ui/shell/main_window.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kAcctOpeningRowsPhone = u"13800138000"_s;

// Notes every list item the style is asked to draw with its text: the subject drop-down's delegate
// draws its own text, so the style must never be handed one as well.
class AcctOpeningRowsTextSpy : public QProxyStyle {
public:
    QStringList texts;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        // Only an option that really is a view item and still carries text is recorded; a delegate
        // that blanks the text before calling the style leaves the list empty.
        if (element == CE_ItemViewItem) {
            // drawControl is const in QStyle, so the list is reached through const_cast; that
            // holds because the spy itself is created non-const.
            if (const auto* item = qstyleoption_cast<const QStyleOptionViewItem*>(option);
                item && !item->text.isEmpty())
                const_cast<AcctOpeningRowsTextSpy*>(this)->texts << item->text;
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

}  // namespace

// The opening rows of simple books at the window's default width, under a window manager: the
// subject drop-down open (each subject drawn once), a row whose subject and amount read whole, and
// a row added at the bottom of a long table that stays in view. The pictures are saved for a person
// to look at.
class TestAcctOpeningRowsScreenshot : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    FakeClock clock_{QDateTime(QDate(2026, 3, 14), QTime(9, 30))};
    std::optional<ScopedOverride<Clock>> useClock_;

    AcctSetupPage* page() const { return bed_->top<AcctSetupPage>(); }
    // The replies are scripted before the page is pushed, as the page reads them on opening. The
    // wait wants at least one row, so callers pass a list that is not empty. A failed check here
    // returns only from this helper; the caller runs on and must check what it looks up.
    void openPage(const char* opening) {
        bed_->service().on("GET", u"/mosstally/api/acct/profile"_s,
                           FakeReply::envelope(1000, Json::parse(R"({"registered":true,"book_type":"SIMPLE",
                               "enabled":false,"start_year":2026,"start_month":1})")));
        bed_->service().on("GET", u"/mosstally/api/acct/opening"_s,
                           FakeReply::envelope(1000, Json::parse(opening)));
        QVERIFY(bed_->open(new QWidget()));
        bed_->push(new AcctSetupPage(kAcctOpeningRowsPhone, 2, u"个体户"_s));
        QTRY_VERIFY(page() && page()->wizard()->subjectCount() > 0 && !page()->wizard()->openingRows().isEmpty());
        settleWindow(bed_->window());
    }
    // Searched afresh at each call, so the box of a row added later is found too; value(0) on an
    // empty list gives null, which the callers check.
    QList<QComboBox*> subjectBoxes() {
        return bed_->window()->findChildren<QComboBox*>(u"opening_subject"_s);
    }

private slots:
    void init() {
        useClock_.emplace(clock_);
        // The main window's own default size.
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(420, 860)});
        bed_->signIn(kAcctOpeningRowsPhone);
        bed_->service().on("GET", u"/mosstally/api/acct/subjects"_s,
                           FakeReply::envelope(1000, Json::parse(R"({"list":[
            {"code":"01","name":"现金及存款","direction":"DEBIT","category":"ASSET"},
            {"code":"02","name":"应收款项","direction":"DEBIT","category":"ASSET"},
            {"code":"03","name":"存货","direction":"DEBIT","category":"ASSET"},
            {"code":"06","name":"长期资产","direction":"DEBIT","category":"ASSET"},
            {"code":"10","name":"应付款项","direction":"CREDIT","category":"LIABILITY"},
            {"code":"21","name":"业主资金","direction":"CREDIT","category":"EQUITY"}]})")));
        bed_->service().on("GET", u"/mosstally/api/acct/subject/pairing"_s,
                           FakeReply::envelope(1000, Json::parse(R"({"list":[]})")));
    }
    void cleanup() {
        // The bed goes before the clock override, so its pages do not outlive the clock they were
        // opened under.
        bed_.reset();
        useClock_.reset();
    }

    void subjectDropDownDrawsEachItemOnce() {
        openPage(R"({"list":[{"subject_code":"01","debit_balance":50000,"credit_balance":0}]})");
        QComboBox* box = subjectBoxes().value(0);
        QVERIFY(box);
        AcctOpeningRowsTextSpy spy;
        // Set on the popup's view before the click, so the first painting is recorded. setStyle
        // does not take ownership: the spy is a local and must be taken off the view before it is
        // destroyed.
        box->view()->setStyle(&spy);
        QTest::mouseClick(box, Qt::LeftButton);
        QTRY_VERIFY(box->view()->isVisible());
        QWidget* popup = box->view()->window();
        settleWindow(popup);
        popup->repaint();
        grabAndSave(popup, u"acct_opening_subject_dropdown.png"_s);
        grabAndSave(bed_->window(), u"acct_opening_subject_dropdown_window.png"_s);
        // Copied now and compared last: a failing QCOMPARE returns at once and would leave the
        // view holding a style that is gone.
        const QStringList drawnByTheStyle = spy.texts;
        box->hidePopup();
        box->view()->setStyle(nullptr);
        QCOMPARE(drawnByTheStyle, QStringList());
    }

    void rowReadsWholeAtTheDefaultWidth() {
        openPage(R"({"list":[{"subject_code":"01","debit_balance":1234567.89,"credit_balance":0}]})");
        QComboBox* box = subjectBoxes().value(0);
        QVERIFY(box);
        QCOMPARE(box->currentText(), u"01 现金及存款"_s);
        // The text area of the closed drop-down holds the subject's whole label.
        QStyleOptionComboBox option;
        // initFrom copies the widget's state, rectangle and font metrics but knows nothing of
        // combo boxes, so editable is set by hand.
        option.initFrom(box);
        option.editable = false;
        const QRect text =
            box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
        QVERIFY2(text.width() >= box->fontMetrics().horizontalAdvance(box->currentText()),
                 qPrintable(u"%1 < %2"_s.arg(text.width())
                                .arg(box->fontMetrics().horizontalAdvance(box->currentText()))));
        auto* debit = bed_->window()->findChild<QLineEdit*>(u"opening_debit"_s);
        QVERIFY(debit);
        // The amount shows from its first digit: the field does not scroll its text.
        debit->setCursorPosition(debit->text().size());
        // The text may take the field's width less 16 pixels: a field 120 wide passes with up to
        // 104 of text.
        QVERIFY2(debit->width() - 16 >= debit->fontMetrics().horizontalAdvance(debit->text()),
                 qPrintable(u"%1 for %2"_s.arg(debit->width()).arg(debit->text())));
        bed_->find<ScrollColumn>()->ensureWidgetVisible(bed_->find<QWidget>(u"opening-row-0"_s), 0, 120);
        grabAndSave(bed_->window(), u"acct_opening_row_default_width.png"_s);
    }

    void addedRowStaysInView() {
        QString rows;
        // The codes repeat every four rows, so i = 5 gives "02"; the comma goes before each row
        // but the first.
        for (int i = 0; i < 8; ++i)
            rows += (i ? u","_s : QString()) +
                    uR"({"subject_code":"%1","debit_balance":100,"credit_balance":0})"_s.arg(
                        QStringList{u"01"_s, u"02"_s, u"03"_s, u"06"_s}[i % 4]);
        openPage(qPrintable(u"{\"list\":["_s + rows + u"]}"_s));
        auto* addRow = bed_->find<AcctListAddRow>(u"opening_add"_s);
        QVERIFY(addRow);
        QPushButton* add = addRow->button();
        auto* area = bed_->find<ScrollColumn>();
        QVERIFY(area);
        area->ensureWidgetVisible(add, 0, 40);
        settleWindow(bed_->window());
        // A value above 0 proves the table is longer than the viewport; otherwise the added row
        // would be in view without any scrolling.
        const int before = area->verticalScrollBar()->value();
        QVERIFY(before > 0);
        QTest::mouseClick(add, Qt::LeftButton);
        QTRY_COMPARE(page()->wizard()->openingRows().size(), 9);
        QTRY_VERIFY(subjectBoxes().size() == 9 && subjectBoxes().last()->hasFocus());
        settleWindow(bed_->window());
        QWidget* added = bed_->find<QWidget>(u"opening-row-8"_s);
        QVERIFY(added);
        // Mapped to the viewport, so the scroll position counts. The whole row must fit: in a
        // viewport 700 high, a row 60 high at 660 ends at 719 and fails.
        const QRect shown(added->mapTo(area->viewport(), QPoint(0, 0)), added->size());
        QVERIFY2(area->viewport()->rect().contains(shown),
                 qPrintable(u"row at %1..%2 of %3"_s.arg(shown.top())
                                .arg(shown.bottom())
                                .arg(area->viewport()->height())));
        grabAndSave(bed_->window(), u"acct_opening_row_added.png"_s);
    }
};

MOSS_GUI_TEST(TestAcctOpeningRowsScreenshot, x11wm)
#include "test_acct_opening_rows_screenshot.moc"
