/*
 * Shows the reports of one ledger for a chosen year and month, one tab per report type, above the
 * month-close card and the export card. AcctReportController holds the period, the answers and the
 * input texts; the widgets pass the user's choices to it and are redrawn from it when it signals a
 * change. The period boxes are corrected before the redraw, and each tab skips a redraw when
 * neither its revision nor its period text has changed. The controller must exist before the
 * widgets are built, and its loading starts last, once everything is connected.
 */
#include "ui/acct/acct_page_parts.h"
#include "ui/acct/reports/acct_report_page.h"

#include "base/clock.h"
#include "base/spawn.h"
#include "core/acct/reports/acct_report.h"
#include "ui/acct/close/acct_close_card.h"
#include "ui/acct/reports/acct_loss_compensation_guide_dialog.h"
#include "ui/acct/subjects/acct_controls.h"
#include "ui/kit/app_colors.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/load_state_stack.h"
#include "ui/kit/material_icons.h"
#include "ui/kit/page_guard.h"
#include "ui/kit/table_kit.h"
#include "ui/kit/ui_kit.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kBasicNote =
    u"本表按第三档账册汇总：账册里的「支出」合计进营业费用、「收入」合计进营业收入，两者之差就是本年经营所得（依据 17号令第六条、第十条第二款）。该档不设会计科目，所以年末资产、负债与业主权益没有核算口径，相应栏目不填列。"_s;
const QString kSnapshotLine = u"本期间已结账，下表为该月结账时生成的快照数据"_s;

// A line with an icon in front: the scope notice, the snapshot line and the unclassified notice.
// The style sheet gives the text its colour by the row's name; the icon is drawn in `color`.
QWidget* noticeRow(const QString& icon, const QString& text, const QColor& color, const QString& name) {
    auto* row = new QWidget();
    row->setObjectName(name);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 6, 12, 6);
    layout->setSpacing(6);
    auto* mark = new QLabel();
    mark->setPixmap(material_icons::icon(icon, color).pixmap(16, 16));
    layout->addWidget(mark, 0, Qt::AlignTop);
    layout->addWidget(acct_parts::label(text), 1);
    return row;
}

// Relies on noticeRow adding the icon label before the text label: findChildren lists direct
// children in the order they were added, so the last label is the text. A label added to the row
// after it would be returned instead, and a row without labels breaks the precondition of last().
QLabel* acctReportNoticeText(QWidget* row) {
    return row->findChildren<QLabel*>().last();
}

// A list report: the row's title over its note, the amount on the right; a thicker line closes a
// section.
QList<TableColumn<AcctReportRow>> acctReportListColumns() {
    return {{.title = u"项目"_s,
             .text = [](const AcctReportRow& row) { return row.title; },
             .note = [](const AcctReportRow& row) { return row.blankNote; }},
            {.title = u"金额"_s,
             .alignment = Qt::AlignRight,
             .text = [](const AcctReportRow& row) { return row.amountText; },
             .strong = true}};
}

// One line of the balance sheet: an asset beside a liability or equity row; either may be missing.
struct AcctReportSheetLine {
    std::optional<AcctReportRow> left;
    std::optional<AcctReportRow> right;
};

// Makes one of the four sheet columns. The flag right picks the side of the line and amount picks
// the figure over the title; both are captured by value because the table calls the lambda long
// after this function has returned.
TableColumn<AcctReportSheetLine> acctReportSheetColumn(QString title, bool right, bool amount) {
    return {.title = std::move(title),
            .alignment = amount ? Qt::AlignRight : Qt::AlignLeft,
            .text = [right, amount](const AcctReportSheetLine& line) {
                const std::optional<AcctReportRow>& row = right ? line.right : line.left;
                // The shorter side has run out of rows here, so its title and amount cells stay
                // blank.
                if (!row) return QString();
                return amount ? row->amountText : row->cellTitle;
            }};
}

QList<TableColumn<AcctReportSheetLine>> acctReportSheetColumns() {
    return {acctReportSheetColumn(u"资产"_s, false, false), acctReportSheetColumn(u"金额"_s, false, true),
            acctReportSheetColumn(u"负债及业主权益"_s, true, false),
            acctReportSheetColumn(u"金额"_s, true, true)};
}

QList<AcctReportSheetLine> acctReportSheetLines(const AcctBalanceSheetRows& split) {
    QList<AcctReportSheetLine> lines;
    for (int i = 0; i < split.bodyRows(); ++i)
        lines.append({i < split.leftBody.size() ? std::optional(split.leftBody[i]) : std::nullopt,
                      i < split.rightBody.size() ? std::optional(split.rightBody[i]) : std::nullopt});
    return lines;
}

// A report's table: as tall as its rows (the tab scrolls), no scrolling of its own.
QTableView* acctReportTable(QAbstractItemModel* model, const QString& name) {
    auto* view = new QTableView();
    view->setObjectName(name);
    view->setModel(model);
    styleTable(view);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return view;
}

LoadStateStack* acctReportState(QWidget* content) {
    return new LoadStateStack(content, {.emptyText = u"暂无报表数据（需先完成凭证记账）"_s,
                                        .failedKey = u"acct_report_message"_s,
                                        .retryKey = u"acct_report_retry"_s,
                                        .emptyKey = u"acct_report_empty"_s});
}

}  // namespace

// "报表附注项（亏损弥补）": the year's two inputs; both income tabs show one, over one state.
class AcctReportInputsCard : public QFrame {
public:
    // The card knows no controller: help and save are plain requests, and edited gets the current
    // text of both fields whichever one was typed in. The page supplies the callbacks in buildTab.
    AcctReportInputsCard(std::function<void()> help, std::function<void()> save,
                         std::function<void(QString, QString)> edited) {
        setObjectName(u"acct_report_inputs_card"_s);
        setAttribute(Qt::WA_StyledBackground, true);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(12, 10, 12, 10);
        layout->setSpacing(8);
        auto* header = new QHBoxLayout();
        header->setSpacing(4);
        header->addWidget(acct_parts::roleLabel(u"报表附注项（亏损弥补）"_s, "title14"));
        auto* helpButton = new QToolButton();
        helpButton->setObjectName(u"acct_report_inputs_help"_s);
        helpButton->setToolTip(u"这两项怎么填（含义、来源与获取办法）"_s);
        helpButton->setIcon(material_icons::icon(u"help_outline"_s, AppColors::kTeal));
        helpButton->setAutoRaise(true);
        helpButton->setCursor(Qt::PointingHandCursor);
        QObject::connect(helpButton, &QToolButton::clicked, this, [help] { help(); });
        header->addWidget(helpButton);
        header->addStretch(1);
        locked_ = acct_parts::namedLabel(u"本年度已完成年末结转，不可修改"_s, u"acct_report_inputs_locked"_s);
        header->addWidget(locked_);
        save_ = new QPushButton(u"保存"_s);
        save_->setObjectName(u"acct_report_inputs_save"_s);
        save_->setFlat(true);
        save_->setCursor(Qt::PointingHandCursor);
        QObject::connect(save_, &QPushButton::clicked, this, [save] { save(); });
        header->addWidget(save_);
        layout->addLayout(header);

        auto* fields = new QHBoxLayout();
        fields->setSpacing(12);
        // Adds a caption over a line edit to the row and returns the edit, so the two fields share
        // the width equally.
        const auto field = [&](const QString& label, const QString& name) {
            auto* box = new QVBoxLayout();
            box->setSpacing(4);
            box->addWidget(acct_parts::roleLabel(label, "muted"));
            auto* edit = new QLineEdit();
            edit->setObjectName(name);
            edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
            box->addWidget(edit);
            fields->addLayout(box, 1);
            return edit;
        };
        loss_ = field(u"应弥补的以前年度亏损（元）"_s, u"acct_report_inputs_loss"_s);
        overdue_ = field(u"转入逾期亏损（元）"_s, u"acct_report_inputs_overdue"_s);
        layout->addLayout(fields);
        // textEdited fires for the user's typing but not for setText, so setTexts can write into
        // the fields without coming back through this callback.
        const auto typed = [this, edited] { edited(loss_->text(), overdue_->text()); };
        QObject::connect(loss_, &QLineEdit::textEdited, this, typed);
        QObject::connect(overdue_, &QLineEdit::textEdited, this, typed);
        error_ = acct_parts::namedLabel(QString(), u"acct_report_inputs_error"_s);
        layout->addWidget(error_);
    }

    // Takes the controller's state and hides QWidget::show() for this type. The fields and the
    // button are usable when the inputs are loaded, the year is not closed and no save is running;
    // a closed year also swaps the button for the locked line. The texts are not touched here but
    // in setTexts.
    void show(const AcctReportController& reports) {
        const bool enabled = reports.inputsLoaded() && !reports.yearClosed() && !reports.saving();
        locked_->setVisible(reports.yearClosed());
        save_->setVisible(!reports.yearClosed());
        save_->setText(reports.saving() ? u"保存中…"_s : u"保存"_s);
        save_->setEnabled(enabled);
        loss_->setEnabled(enabled);
        overdue_->setEnabled(enabled);
        error_->setText(reports.inputsError());
        error_->setVisible(!reports.inputsError().isEmpty());
    }
    // A field that already holds the text is left alone, because setText moves the cursor to the
    // end and drops the undo history. Without the check, typing in the middle of a number could
    // throw the cursor to its end, since every edit is synced back to the card it came from.
    void setTexts(const QString& loss, const QString& overdue) {
        if (loss_->text() != loss) loss_->setText(loss);
        if (overdue_->text() != overdue) overdue_->setText(overdue);
    }

private:
    QLabel* locked_;
    QPushButton* save_;
    QLineEdit* loss_;
    QLineEdit* overdue_;
    QLabel* error_;
};

// The handles renderTab needs to update one tab. The page allocates one per report type and
// deletes it in its destructor; the widgets and models it points to belong to their Qt parents,
// not to this struct.
struct AcctReportPage::TabParts {
    QWidget* page = nullptr;
    // The period the figures cover; the balance sheet's shows with its rows.
    QLabel* scope = nullptr;
    // These two point to the whole notice row, so the icon is hidden along with the text, while
    // scope points to the label inside its row.
    QWidget* snapshot = nullptr;
    QWidget* unclassified = nullptr;
    LoadStateStack* state = nullptr;
    QTableView* table = nullptr;
    // One of the two, by the report's shape.
    RowTableModel<AcctReportRow>* rows = nullptr;
    // Set for the balance sheet alone, where rows stays null; the other reports have it the other
    // way round. buildTab and renderTab must therefore branch on the same type test.
    RowTableModel<AcctReportSheetLine>* sheet = nullptr;
    // What the tab shows now, so a render that changes nothing leaves it as it is.
    QString shown;
};

// Builds the screen from top to bottom and then connects it. The controller comes first because
// the tabs are made from its list of types, and phone and bookType are moved into it, so later
// code reads them back from the controller.
AcctReportPage::AcctReportPage(QString phone, qint64 ledgerId, QString bookType, QWidget* parent)
    : QWidget(parent) {
    setObjectName(u"acctReportPage"_s);
    const QDate today = Clock::instance().now().date();
    reports_ = new AcctReportController(std::move(phone), ledgerId, std::move(bookType), today.year(), today.month(),
                                        this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new AppBar(u"报表与月末结账"_s));
    tabs_ = new QTabBar(this);
    tabs_->setObjectName(u"acct_report_tabs"_s);
    tabs_->setExpanding(false);
    tabs_->setDrawBase(false);
    // Tabs and stack pages are both added in the order of types(), which lets a tab index serve
    // directly as the stack index.
    for (const QString& type : reports_->types()) tabs_->addTab(acctReportTabLabel(type));
    layout->addWidget(tabs_);

    auto* column = new QWidget();
    column->setObjectName(u"acct_report_body"_s);
    auto* body = new QVBoxLayout(column);
    body->setContentsMargins(0, 0, 0, 8);
    body->setSpacing(8);

    auto* period = new QHBoxLayout();
    period->setContentsMargins(12, 8, 12, 0);
    period->setSpacing(8);
    year_ = new QComboBox();
    year_->setObjectName(u"acct_report_year"_s);
    month_ = new QComboBox();
    month_->setObjectName(u"acct_report_month"_s);
    // Runs before this constructor connects anything, so a correction it passes to the controller
    // cannot reach render, which needs the status label and the tab parts made further down.
    fillPeriodBoxes();
    status_ = new QLabel();
    status_->setObjectName(u"acct_report_status"_s);
    copy_ = new QToolButton();
    copy_->setObjectName(u"acct_report_copy"_s);
    copy_->setToolTip(u"复制本表数据"_s);
    copy_->setIcon(material_icons::icon(u"content_copy"_s, AppColors::kSlateText));
    copy_->setAutoRaise(true);
    copy_->setCursor(Qt::PointingHandCursor);
    period->addWidget(year_);
    period->addWidget(month_);
    period->addWidget(status_);
    period->addStretch(1);
    period->addWidget(copy_);
    body->addLayout(period);

    stack_ = new QStackedWidget();
    stack_->setObjectName(u"acct_report_stack"_s);
    for (const QString& type : reports_->types()) {
        auto* parts = new TabParts;
        // Stored under its type before buildTab fills it; render later looks up every type here
        // and dereferences the result without a check.
        parts_.insert(type, parts);
        stack_->addWidget(buildTab(type, *parts));
    }
    // The reports take the height the cards below leave, whatever their tabs hold: each tab scrolls
    // itself, and a tall tab must not push the whole body into scrolling.
    stack_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    body->addWidget(stack_, 1);
    closeSlot_ = new QVBoxLayout();
    closeSlot_->setContentsMargins(12, 0, 12, 0);
    auto* closeCard = new AcctCloseCard(reports_->phone(), reports_->ledgerId());
    closeSlot_->addWidget(closeCard);
    body->addLayout(closeSlot_);
    exportSlot_ = new QVBoxLayout();
    exportSlot_->setContentsMargins(12, 0, 12, 0);
    exportSlot_->addWidget(exportCard());
    body->addLayout(exportSlot_);
    layout->addWidget(new AdaptiveBodyHeight(640, column), 1);

    // Refills the boxes when the start of the books becomes known or changes, or when the year
    // differs from the one they were filled for, since the months on offer depend on both. It is
    // connected ahead of render because slots run in the order of connection, so the period is
    // corrected before the screen is drawn.
    connect(reports_, &AcctReportController::changed, this, [this] {
        if (reports_->booksStart() != filledStart_ || reports_->year() != filledYear_) fillPeriodBoxes();
    });
    connect(reports_, &AcctReportController::changed, this, &AcctReportPage::render);
    // The close card follows the selected period and what the screen knows of the year; a close
    // reads the period status again.
    const auto syncCloseCard = [this, closeCard] {
        closeCard->setBookType(reports_->bookType());
        closeCard->setYearState(reports_->inputsLoaded(), reports_->yearEndDone());
        closeCard->setPeriod(reports_->year(), reports_->month(),
                             reports_->periodStatus().trimmed().toUpper() == u"CLOSED"_s);
    };
    connect(reports_, &AcctReportController::changed, closeCard, syncCloseCard);
    // No change signal has arrived yet, so the card is given the starting period and year state by
    // hand.
    syncCloseCard();
    connect(closeCard, &AcctCloseCard::closed, this, [this] { spawn(reports_->loadPeriodStatus(), this, [] {}); });
    connect(closeCard, &AcctCloseCard::yearEndLeft, this,
            [this] { spawn(reports_->loadYearState(), this, [] {}); });
    connect(reports_, &AcctReportController::inputTextsReplaced, this, &AcctReportPage::syncInputTexts);
    connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
        stack_->setCurrentIndex(index);
        render();
    });
    // The item data carries the bare number; the visible text has a suffix and would not convert
    // with toInt.
    connect(year_, &QComboBox::currentIndexChanged, this,
            [this](int index) { reports_->setYear(year_->itemData(index).toInt()); });
    connect(month_, &QComboBox::currentIndexChanged, this,
            [this](int index) { reports_->setMonth(month_->itemData(index).toInt()); });
    connect(copy_, &QToolButton::clicked, this, &AcctReportPage::copyCurrentReport);
    // Draws the starting state before open() is called, so the page does not show unset labels and
    // notices while it waits for the first answer.
    render();
    reports_->open();
}

// Frees just the TabParts structs; the widgets go with the page as its children. The destructor
// has to stand in this file, where TabParts is a complete type.
AcctReportPage::~AcctReportPage() { qDeleteAll(parts_); }

// Builds the tab of one report type, fills parts with its handles and returns the scroll area for
// the stack. The balance sheet keeps its scope and notices inside the load state's content, while
// the other reports place the scope and the input card above it, so these stay in place during
// loading or after a failure.
QWidget* AcctReportPage::buildTab(const QString& type, TabParts& parts) {
    auto* scroll = new QScrollArea();
    scroll->setObjectName(u"acct_report_tab_"_s + type);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    parts.page = scroll;
    auto* content = new QWidget();
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 8);
    contentLayout->setSpacing(6);

    // Starts without text, as does the unclassified notice; renderTab fills both in through the
    // labels.
    QWidget* scope = noticeRow(u"calendar_month"_s, QString(), AppColors::kSlateText, u"acct_report_scope"_s);
    parts.scope = acctReportNoticeText(scope);
    parts.snapshot = noticeRow(u"info_outline"_s, kSnapshotLine, AppColors::kTeal, u"acct_report_snapshot"_s);
    parts.unclassified =
        noticeRow(u"warning_amber"_s, QString(), AppColors::kWarningOrange, u"acct_report_unclassified"_s);
    // What the load state stack shows once the answer is in.
    auto* rows = new QWidget();
    auto* rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(0);
    // The notices sit right on the figures.
    auto* figures = new QVBoxLayout();
    figures->setSpacing(0);
    if (type == kAcctBalanceSheetReport) {
        // Scope, notices and the two columns show together, once the sheet is in.
        rowsLayout->addWidget(scope);
        rowsLayout->addWidget(parts.snapshot);
        rowsLayout->addWidget(parts.unclassified);
        parts.sheet = new RowTableModel<AcctReportSheetLine>(acctReportSheetColumns(), this);
        parts.sheet->setRowRule([](const AcctReportSheetLine&) { return RowRule::thin; });
        parts.sheet->setTotalsFill(AppColors::kTileFill);
        parts.table = acctReportTable(parts.sheet, u"acct_balance_sheet"_s);
        // Shares for asset title, asset amount, right-hand title and right-hand amount, in the
        // order of acctReportSheetColumns; a column added there needs a share here.
        stretchColumnsInRatio(parts.table, {3, 2, 3, 2});
    } else {
        contentLayout->addWidget(scope);
        auto* cardHolder = new QWidget();
        auto* cardLayout = new QVBoxLayout(cardHolder);
        cardLayout->setContentsMargins(12, 0, 12, 0);
        // All three callbacks lead back to the page. An edit is stored in the controller first and
        // then copied to every card, which is how the same input on another tab follows while the
        // user types.
        auto* card = new AcctReportInputsCard(
            [this] { spawn(showAcctLossCompensationGuideDialog(this), this, [] {}); },
            [this] { spawn(saveInputs(), this, [] {}); },
            [this](QString loss, QString overdue) {
                reports_->setInputTexts(loss, overdue);
                syncInputTexts();
            });
        // The list does not own the cards; it lets render and syncInputTexts reach each of them.
        cards_.append(card);
        cardLayout->addWidget(card);
        contentLayout->addWidget(cardHolder);
        if (reports_->isBasic())
            contentLayout->addWidget(acct_parts::namedLabel(kBasicNote, u"acct_report_basic_note"_s));
        // A closed month's answer says so over its failure or emptiness too.
        figures->addWidget(parts.snapshot);
        figures->addWidget(parts.unclassified);
        parts.rows = new RowTableModel<AcctReportRow>(acctReportListColumns(), this);
        // A non-empty sectionAfter marks the last row of a section, which gets the thicker line.
        parts.rows->setRowRule([](const AcctReportRow& row) {
            return row.sectionAfter.isEmpty() ? RowRule::thin : RowRule::section;
        });
        parts.table = acctReportTable(parts.rows, u"acct_report_table"_s);
        // Without a header the row titles and amounts speak for themselves; column 0 takes the
        // spare width, which pushes the amounts to the right edge.
        parts.table->horizontalHeader()->hide();
        parts.table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    }
    rowsLayout->addWidget(parts.table);
    fitTableHeight(parts.table);
    parts.state = acctReportState(rows);
    connect(parts.state, &LoadStateStack::retryRequested, reports_, &AcctReportController::refresh);
    figures->addWidget(parts.state);
    contentLayout->addLayout(figures);
    // Takes up the spare height below a short report, so its parts stay at the top instead of
    // spreading out.
    contentLayout->addStretch(1);
    // The layout must already be set on content when the scroll area receives it, and the scroll
    // area owns content from then on.
    scroll->setWidget(content);
    return scroll;
}

QWidget* AcctReportPage::exportCard() {
    auto* card = new QFrame();
    card->setObjectName(u"acct_report_export_card"_s);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(12, 10, 12, 12);
    layout->setSpacing(6);
    layout->addWidget(acct_parts::roleLabel(u"导出报表（可打印、可盖章）"_s, "title14"));
    layout->addWidget(acct_parts::roleLabel(
        u"对外报送的报表要“依次编页、加封面、装订成册、加盖公章”，封面需注明个体户名称、地址、开业年份、报表年度、送出日期，并由业主和会计主管人员签名盖章。导出时会自动带封面、页码与签章位。"_s,
        "muted"));
    exportButton_ = primaryButton(u"导出 PDF（含封面与签章位）"_s);
    exportButton_->setObjectName(u"acct_report_export"_s);
    exportButton_->setIcon(material_icons::icon(u"description"_s, AppColors::kWhite));
    connect(exportButton_, &QPushButton::clicked, this, [this] { spawn(exportReports(), this, [] {}); });
    layout->addWidget(exportButton_);
    return card;
}

// Runs the export and reports its outcome in one of three ways: nothing for an empty text, a toast
// for an ordinary message, and a dialog to acknowledge when information the report needs is
// missing.
QCoro::Task<> AcctReportPage::exportReports() {
    const PageGuard page = guardPage(this);
    const AcctReportController::ExportOutcome outcome = co_await page(reports_->exportReports());
    if (outcome.text.isEmpty()) co_return;
    if (!outcome.missingInfo) {
        showAppToast(this, outcome.text);
        co_return;
    }
    co_await page(showConfirmDialog(this, {.title = u"还不能导出报表"_s,
                                           .message = outcome.text,
                                           .confirmText = u"知道了"_s,
                                           .cancelText = QString(),
                                           .confirmKey = u"acct_report_export_missing_ok"_s}));
}

// Answers null for a type without a tab, because value() yields a null pointer for an unknown key;
// tabState and reportTable do the same.
QWidget* AcctReportPage::tabWidget(const QString& type) const {
    TabParts* parts = parts_.value(type);
    return parts ? parts->page : nullptr;
}

LoadStateStack* AcctReportPage::tabState(const QString& type) const {
    TabParts* parts = parts_.value(type);
    return parts ? parts->state : nullptr;
}

QTableView* AcctReportPage::reportTable(const QString& type) const {
    TabParts* parts = parts_.value(type);
    return parts ? parts->table : nullptr;
}

// A tab bar without a current tab reports -1, which the clamp turns into the first type. With
// three types the index is held between 0 and 2.
QString AcctReportPage::currentReportType() const {
    const QStringList& types = reports_->types();
    return types.value(std::clamp(tabs_->currentIndex(), 0, int(types.size()) - 1));
}

void AcctReportPage::syncInputTexts() {
    for (AcctReportInputsCard* card : cards_) card->setTexts(reports_->lossText(), reports_->overdueText());
}

// The controller does the saving and answers the text to show; an empty answer means there is
// nothing to tell the user.
QCoro::Task<> AcctReportPage::saveInputs() {
    const PageGuard page = guardPage(this);
    const QString toast = co_await page(reports_->saveInputs());
    if (!toast.isEmpty()) showAppToast(this, toast);
}

// Copies the text kept with the stored answer of the current tab, not what the table shows. No
// stored answer and an answer without rows are told apart, so the user knows whether waiting can
// help.
void AcctReportPage::copyCurrentReport() {
    const QString type = currentReportType();
    const std::optional<AcctReportController::Stored> stored = reports_->stored(type);
    if (!stored) {
        showAppToast(this, u"报表数据还在加载，请稍后再试"_s);
        return;
    }
    if (stored->rows.isEmpty()) {
        showAppToast(this, u"暂无可复制的表格数据"_s);
        return;
    }
    QGuiApplication::clipboard()->setText(stored->copyText);
    showAppToast(this, u"已复制"_s + acctReportTypeName(type) + u" "_s + QString::number(stored->copyCount) +
                           u" 行数据到剪贴板"_s);
}

// Fills both boxes with the periods on offer and moves the selection into that range. With the
// years 2023 to 2025 in ascending order, 2021 becomes 2023 and 2030 becomes 2025. A month that is
// not offered becomes the first one: with April to December on offer, February becomes April. Both
// option lists must be non-empty.
void AcctReportPage::fillPeriodBoxes() {
    const std::optional<AcctBooksStart> start = reports_->booksStart();
    const QList<int> years = acctReportYearOptions(Clock::instance().now().date().year(), start);
    int year = reports_->year();
    if (!years.contains(year)) year = year < years.first() ? years.first() : years.last();
    const QList<int> months = acctReportMonthOptions(year, start);
    int month = reports_->month();
    if (!months.contains(month)) month = months.first();
    // Stored before the controller is told anything, so a change signal raised by the calls at the
    // end is compared with the new values rather than the old ones.
    filledStart_ = start;
    filledYear_ = year;
    {
        // clear() moves the index to -1, whose item data converts to 0, and the first added item
        // moves it to 0. Unblocked, these steps would send year 0 and then the first option to the
        // controller as if the user had picked them. The block ends with this scope.
        const QSignalBlocker blockYear(year_);
        const QSignalBlocker blockMonth(month_);
        year_->clear();
        for (const int y : years) year_->addItem(u"%1 年"_s.arg(y), y);
        year_->setCurrentIndex(year_->findData(year));
        month_->clear();
        for (const int m : months) month_->addItem(u"%1 月"_s.arg(m), m);
        month_->setCurrentIndex(month_->findData(month));
    }
    // The boxes were silent while being filled, so a corrected period has to be passed on here.
    // The month goes first, so that anything reacting to the new year already finds the corrected
    // month.
    if (month != reports_->month()) reports_->setMonth(month);
    if (year != reports_->year()) reports_->setYear(year);
}

// Redraws the whole screen from the controller, hidden tabs included, which keeps a tab ready when
// it is switched to. It runs on every change signal, so renderTab has to be cheap when nothing
// concerns its tab.
void AcctReportPage::render() {
    const QString status = acctPeriodStatusText(reports_->periodStatus());
    status_->setText(status);
    status_->setVisible(!status.isEmpty());
    // The style sheet colours a closed period's status grey.
    setStyleProperty(status_, "closed", reports_->periodStatus() == u"CLOSED");
    for (AcctReportInputsCard* card : cards_) card->show(*reports_);
    for (const QString& type : reports_->types()) renderTab(type, *parts_.value(type));
}

// Brings one tab in line with the controller's answer for it. The scope text is set on every call;
// the rest is skipped while the key below stays the same.
void AcctReportPage::renderTab(const QString& type, TabParts& parts) {
    const AcctReportController::Tab& tab = reports_->tab(type);
    const QString scope = acctPeriodScopeText(type, reports_->year(), reports_->month());
    parts.scope->setText(scope);
    // What the tab depends on.
    const QString shown = QString::number(tab.revision) + u'|' + scope;
    if (shown == parts.shown) return;
    parts.shown = shown;
    const bool sheet = type == kAcctBalanceSheetReport;
    // Success is not required, so the line can show over a failed or empty answer; on the balance
    // sheet it lies inside the stack's content and shows with the rows.
    parts.snapshot->setVisible(tab.fromSnapshot && !tab.loading);
    const QString& notice = tab.unclassifiedNotice;
    acctReportNoticeText(parts.unclassified)->setText(notice);
    // Needs a finished, successful answer with rows, since the notice speaks about the figures
    // below it.
    parts.unclassified->setVisible(!notice.isEmpty() && tab.success && !tab.loading && !tab.rows.isEmpty());
    // Rows of an earlier answer go while the next loads: the tab is only as tall as what it shows.
    if (sheet) {
        const bool rows = tab.success && !tab.loading;
        parts.sheet->setRows(rows ? acctReportSheetLines(tab.sheet) : QList<AcctReportSheetLine>());
        // Passing no value during loading or after a failure clears the totals of the earlier
        // answer together with its rows.
        parts.sheet->setTotalsRow(
            rows ? std::optional(AcctReportSheetLine{tab.sheet.leftTotal, tab.sheet.rightTotal})
                 : std::nullopt);
    } else {
        parts.rows->setRows(tab.success && !tab.loading ? tab.rows : QList<AcctReportRow>());
    }
    // The second argument is empty on success and must not be empty on failure, hence the fallback
    // text for an answer without a message. Whether there is content is judged by tab.rows for
    // every type, including the balance sheet, whose table is filled from tab.sheet.
    parts.state->showFor(tab.loading,
                         tab.success ? QString() : (tab.message.isEmpty() ? u"加载失败"_s : tab.message),
                         !tab.rows.isEmpty());
}
