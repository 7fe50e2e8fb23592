/*
 * Brings the category dialogs, the clarification dialog and the AI hint into chosen states and
 * saves a picture of the window at each. The pictures are not compared with anything here; the
 * checks only make sure that the widgets a step needs are there. Dialogs are spawned with a
 * callback that ignores the answer, since only their looks matter. Within a test the steps build
 * on each other: a search, a chip or a picked icon stays for the pictures after it.
 */
#include "base/spawn.h"
#include "core/acct/mapping/acct_mapping_view.h"
#include "support/choice_clicks.h"
#include "support/key_typing.h"
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "ui/acct/acct_ai_badge.h"
#include "ui/acct/vouchers/acct_clarify_dialog.h"
#include "ui/kit/app_toast.h"
#include "ui/ledger/add_category_dialog.h"
#include "ui/ledger/icon_picker.h"
#include "ui/shell/main_window.h"

#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

// The add dialog with a name and a picked icon, the icon picker unfiltered, searched and empty,
// the clarification dialog of a second round and the AI hint; the pictures are saved for a person
// to look at.
class TestCategoryDialogsScreenshot : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    QPointer<QWidget> page_;

    // A hidden widget counts as missing, so waiting on find() holds a picture back until the
    // widget is shown.
    template <class W = QPushButton>
    W* find(const QString& name) {
        W* widget = bed_->find<W>(name);
        return widget && widget->isVisible() ? widget : nullptr;
    }

private slots:
    void init() {
        // A fixed window size keeps the pictures of different runs alike in layout.
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(480, 780)});
        page_ = new QWidget();
        QVERIFY(bed_->open(page_));
    }
    void cleanup() { bed_.reset(); }

    void theAddDialogAndTheIconPicker() {
        // The page is passed along with the task and the answer is dropped; spawn() does not wait,
        // so the test goes on while the dialog is open.
        spawn(showAddCategoryDialog(page_, true), page_, [](std::optional<NewCategoryInput>) {});
        QTRY_VERIFY(find<QLineEdit>(QStringLiteral("add_category_name")));
        typeText(find<QLineEdit>(QStringLiteral("add_category_name")), QStringLiteral("宠物用品"));
        grabAndSave(bed_->window(), QStringLiteral("add_category_dialog.png"));

        find(QStringLiteral("add_category_pick_icon"))->click();
        QTRY_VERIFY(find<QListView>(QStringLiteral("icon_picker_grid")));
        grabAndSave(bed_->window(), QStringLiteral("icon_picker_all.png"));
        // The chip stays chosen for the next two pictures: first with a search that finds icons,
        // then with one that finds none.
        find(QStringLiteral("icon_picker_chip_餐饮"))->click();
        find<QLineEdit>(QStringLiteral("icon_picker_search"))->setText(QStringLiteral("水"));
        grabAndSave(bed_->window(), QStringLiteral("icon_picker_search.png"));
        // The leading space is part of the search, so nothing matches and the empty text takes the
        // place of the grid.
        find<QLineEdit>(QStringLiteral("icon_picker_search"))->setText(QStringLiteral(" home"));
        grabAndSave(bed_->window(), QStringLiteral("icon_picker_empty.png"));
        find<QLineEdit>(QStringLiteral("icon_picker_search"))->setText(QStringLiteral("pets"));
        // Back to all chips before the cell is clicked, so that 餐饮 no longer narrows the search
        // for "pets" and row 0 is its first match.
        find(QStringLiteral("icon_picker_chip_全部"))->click();
        auto* grid = find<QListView>(QStringLiteral("icon_picker_grid"));
        QVERIFY(clickItem(grid, grid->model()->index(0, 0)));
        // The picker has to be gone before the picture, which is meant to show the add dialog with
        // the picked icon.
        QTRY_VERIFY(!find<QListView>(QStringLiteral("icon_picker_grid")));
        grabAndSave(bed_->window(), QStringLiteral("add_category_dialog_icon.png"));
        find(QStringLiteral("add_category_cancel"))->click();
    }

    void theIncomeDialogAtItsNarrowest() {
        // Resized before the dialog opens, so the dialog is laid out for the narrow window from
        // the start.
        bed_->window()->resize(360, 640);
        spawn(showAddCategoryDialog(page_, false), page_, [](std::optional<NewCategoryInput>) {});
        QTRY_VERIFY(find<QLineEdit>(QStringLiteral("add_category_name")));
        // Fourteen letters are typed and twelve stay, "abcdefghijkl", which fills the field to its
        // limit.
        typeText(find<QLineEdit>(QStringLiteral("add_category_name")), QStringLiteral("abcdefghijklmn"));
        grabAndSave(bed_->window(), QStringLiteral("add_category_dialog_income_360.png"));
        find(QStringLiteral("add_category_pick_icon"))->click();
        QTRY_VERIFY(find<QListView>(QStringLiteral("icon_picker_grid")));
        grabAndSave(bed_->window(), QStringLiteral("icon_picker_360.png"));
        // Only the picker is cancelled; the add dialog beneath stays open until cleanup() takes
        // the bed down.
        find(QStringLiteral("icon_picker_cancel"))->click();
    }

    void theClarificationAndTheHint() {
        // The keys become part of the widget names used below: "use" with the option 经营 gives
        // acct_clarify_option_use_经营. Only the first question has a reason, so the picture shows a
        // question with one and a question without.
        const Json questions = Json::parse(R"([
            {"key":"use","question":"这笔支出主要用于经营还是个人生活？","options":["经营","个人生活"],
             "reason":"经营支出计入营业费用，个人生活支出不入账"},
            {"key":"invoice","question":"通常能取得发票吗？","options":["能","不能"]}])");
        const Json confirmed = Json::parse(R"([{"question":"付款方式？","answer":"微信"}])");
        spawn(showAcctClarifyDialog(page_, QStringLiteral("宠物用品"), 2,
                                    acctClarifyQuestionsFromJson(questions),
                                    acctClarifyAnswersFromJson(confirmed)),
              page_, [](std::optional<QList<AcctClarifyAnswer>>) {});
        QTRY_VERIFY(find(QStringLiteral("acct_clarify_submit")));
        find(QStringLiteral("acct_clarify_option_use_经营"))->click();
        // This option is not among those in the JSON. It is chosen before the typing because the
        // free text field of the question belongs to it.
        find(QStringLiteral("acct_clarify_option_invoice_其他（自己填写）"))->click();
        typeText(find<QLineEdit>(QStringLiteral("acct_clarify_text_invoice")), QStringLiteral("部分能"));
        grabAndSave(bed_->window(), QStringLiteral("acct_clarify_dialog.png"));
        find(QStringLiteral("acct_clarify_skip"))->click();

        AppToastBar bar;
        bar.text = QStringLiteral(
            "AI 已判定：借 504 营业费用 / 贷 101 现金（依据：财会字〔1997〕19号 第504号科目）");
        bar.backgroundColor = QColor(Qt::white);
        bar.textColor = QColor(0x26, 0x32, 0x38);
        // A function that makes the badge, not a finished widget. The cast gives the lambda the
        // return type QWidget*.
        bar.leading = [] { return static_cast<QWidget*>(acctAiBadge(10)); };
        // Long enough that the hint is still up when the picture is taken.
        bar.duration = std::chrono::minutes(1);
        AppToastHost::of(page_)->show(appToastBar(bar));
        // Opened after the hint, so that one picture holds both.
        auto* overlay = new AcctJudgingDialog(page_);
        spawn(openDialog(overlay), page_, [](int) {});
        grabAndSave(bed_->window(), QStringLiteral("acct_judging_and_hint.png"));
        // Ends the dialog from the code, which also lets the spawned task finish.
        overlay->reject();
    }
};

MOSS_GUI_TEST(TestCategoryDialogsScreenshot, x11)
#include "test_category_dialogs_screenshot.moc"
