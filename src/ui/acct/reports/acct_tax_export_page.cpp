/*
 * Shows the tax-filing figures of a chosen year and month and offers the year's archive package
 * for download. The pickers write to the controller, and its changed signal leads back to
 * render(), which rebuilds the rows. The export button starts a chain of coroutines:
 * exportPackage() gets the files from the controller, showArchiveSheet() lists them in a bottom
 * sheet, and downloadItem() fetches one and reveals its mark. In archive-only mode there is no
 * month box, the constructor loads no figures, and a note takes the place of the rows.
 */
#include "ui/acct/acct_page_parts.h"
#include "ui/acct/reports/acct_tax_export_page.h"

#include "base/clock.h"
#include "base/spawn.h"
#include "core/acct/acct_download.h"
#include "ui/kit/app_colors.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/load_state_stack.h"
#include "ui/kit/material_icons.h"
#include "ui/kit/page_guard.h"
#include "ui/kit/ui_kit.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kArchiveOnlyNote =
    u"第三档账册按《个体工商户建账管理暂行办法》第六条设置收支凭证粘贴簿 / 进货销货登记簿（或使用税控装置），不设会计科目、也不按增值税或经营所得口径汇总，因此本页只提供「会计档案归档包」：把选定年度的账册记录、报表与原始凭证附件打包下载到本机，供按年限保管（注销账号前也需要先下载一份）。"_s;
const QString kBasisNote =
    u"口径说明：增值税按不含税销售额；经营所得按收入总额-成本-费用-损失并按《个体工商户个人所得税计税办法》调整（业主工资不得扣除、招待费/广告费限额、经营与家庭混用支出划分、无合法凭证支出不得扣除）。以上数据供填报核对，不代替申报。"_s;
const QString kPageNote =
    u"归档包：含报表与账簿、账簿与科目、归档清单、原始凭证附件本体与其他会计资料（银行余额调节表）；银行对账单本体请自行保管（本包不含）。凭证与账簿保存 30 年、报表与涉税资料 / 银行对账单与调节表 10 年。下载链接 30 分钟内有效、下载后即失效（一次性），重新生成一次即可再取；文件下载到本机后请自行长期保管。"_s;
const QString kSheetNotice =
    u"下载链接 30 分钟内有效，下载后链接即失效（一次性）；请尽快把文件保存到本机。包内附带原始凭证附件本体与其他会计资料（银行余额调节表）；银行对账单本体请自行保管。"_s;

// A thin line is 1 pixel high, the two group kinds 3. render() filters out the none kind
// beforehand; here it would come out as a 3 pixel bar without a name.
QFrame* divider(AcctTaxExportDivider kind) {
    auto* bar = new QFrame();
    const bool heavy = kind != AcctTaxExportDivider::thin;
    bar->setFixedHeight(heavy ? 3 : 1);
    // The style sheet colours each kind by its name.
    if (kind == AcctTaxExportDivider::group) bar->setObjectName(u"tax_export_group_divider"_s);
    if (kind == AcctTaxExportDivider::subgroup) bar->setObjectName(u"tax_export_subgroup_divider"_s);
    if (kind == AcctTaxExportDivider::thin) bar->setObjectName(u"tax_export_divider"_s);
    return bar;
}

// A row of the sheet that runs its action when pressed anywhere but on its buttons.
class PressableRow : public QFrame {
public:
    explicit PressableRow(std::function<void()> pressed) : pressed_(std::move(pressed)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Qt sends the release to the widget that took the press even when the pointer has left
        // it, so the position check lets the user cancel by dragging off the row. The tool buttons
        // accept their own mouse events, which therefore do not arrive here.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) pressed_();
    }

private:
    std::function<void()> pressed_;
};

}  // namespace

AcctTaxExportPage::AcctTaxExportPage(QString phone, qint64 ledgerId, bool archiveOnly, QWidget* parent)
    : QWidget(parent) {
    setObjectName(u"acctTaxExportPage"_s);
    // One reading of the date serves the controller, the year list and the month selection, so
    // they agree even if midnight passes during construction.
    const QDate today = Clock::instance().now().date();
    figures_ = new AcctTaxExportController(std::move(phone), ledgerId, archiveOnly, today.year(), today.month(), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new AppBar(archiveOnly ? u"会计档案归档包"_s : u"申报口径导出"_s));

    auto* pickers = new QHBoxLayout();
    pickers->setContentsMargins(12, 8, 12, 8);
    pickers->setSpacing(8);
    year_ = new QComboBox();
    year_->setObjectName(u"tax_export_year"_s);
    // Six years, oldest first: with 2025 as the current year the list runs from 2020 to 2025, and
    // the last entry is the one selected.
    for (int y = today.year() - 5; y <= today.year(); ++y) year_->addItem(u"%1 年"_s.arg(y), y);
    year_->setCurrentIndex(year_->count() - 1);
    pickers->addWidget(year_);
    if (!archiveOnly) {
        month_ = new QComboBox();
        month_->setObjectName(u"tax_export_month"_s);
        // The full year carries 0 as its data, which the change handler below turns into no month
        // at all.
        month_->addItem(u"全年"_s, 0);
        for (int m = 1; m <= 12; ++m) month_->addItem(u"%1 月"_s.arg(m), m);
        // The full year sits at index 0, so month n sits at index n and the month number serves as
        // the index: March is index 3.
        month_->setCurrentIndex(today.month());
        pickers->addWidget(month_);
    }
    pickers->addStretch(1);
    layout->addLayout(pickers);

    middle_ = new QStackedWidget();
    auto* note = acct_parts::label(kArchiveOnlyNote);
    note->setObjectName(u"tax_export_archive_only_note"_s);
    note->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    // The note becomes page 0 and the load states page 1. render() switches by these numbers, so
    // the order of the two addWidget() calls must stay.
    middle_->addWidget(note);
    auto* scroll = new QScrollArea();
    scroll->setObjectName(u"tax_export_rows"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget();
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);
    rows_ = new QVBoxLayout();
    rows_->setSpacing(0);
    contentLayout->addLayout(rows_);
    // The stretch lies outside rows_, so render() can empty that layout without losing it, and a
    // short list stays at the top.
    contentLayout->addStretch(1);
    scroll->setWidget(content);
    figuresBody_ = new LoadStateStack(scroll, {.retryText = QString(),
                                               .emptyText = u"暂无申报口径数据"_s,
                                               .failedKey = u"tax_export_error"_s,
                                               .emptyKey = u"tax_export_message"_s});
    middle_->addWidget(figuresBody_);
    layout->addWidget(middle_, 1);

    auto* bottom = new QVBoxLayout();
    bottom->setContentsMargins(12, 8, 12, 12);
    bottom->setSpacing(6);
    if (!archiveOnly) {
        auto* basis = acct_parts::roleLabel(kBasisNote, "muted", u"tax_export_basis_note"_s);
        bottom->addWidget(basis);
    }
    auto* pageNote = acct_parts::roleLabel(kPageNote, "muted", u"archive_one_shot_page_note"_s);
    bottom->addWidget(pageNote);
    export_ = primaryButton(u"生成归档导出包"_s);
    export_->setObjectName(u"archive_export"_s);
    connect(export_, &QPushButton::clicked, this, [this] { spawn(exportPackage(), this, [] {}); });
    bottom->addWidget(export_);
    layout->addLayout(bottom);

    connect(figures_, &AcctTaxExportController::changed, this, &AcctTaxExportPage::render);
    // The pickers are connected only after their first selection is made, so preselecting the
    // current year and month calls neither setYear() nor setMonth().
    connect(year_, &QComboBox::currentIndexChanged, this,
            [this](int index) { figures_->setYear(year_->itemData(index).toInt()); });
    if (month_)
        connect(month_, &QComboBox::currentIndexChanged, this, [this](int index) {
            const int month = month_->itemData(index).toInt();
            figures_->setMonth(month > 0 ? std::optional(month) : std::nullopt);
        });
    // The changed signal was connected just above, so the first state is drawn by hand. In
    // archive-only mode this call is what brings up the note, as no load follows it.
    render();
    if (!archiveOnly) spawn(figures_->load(), this, [] {});
}

// Draws the controller's present state. The rows are rebuilt only when the stack ends up showing
// content; in its other states the old ones stay in the layout until content returns.
void AcctTaxExportPage::render() {
    if (figures_->archiveOnly()) {
        middle_->setCurrentIndex(0);
        return;
    }
    middle_->setCurrentIndex(1);
    const QList<AcctTaxExportRow>& rows = figures_->rows();
    figuresBody_->showFor(figures_->isLoading(), figures_->error(), !rows.isEmpty());
    if (figuresBody_->state() != LoadStateStack::State::content) return;
    // takeAt() hands over the layout item but not the widget inside it, so each is disposed of
    // separately: the item at once, the widget when control is back in the event loop.
    while (QLayoutItem* item = rows_->takeAt(0)) {
        if (QWidget* widget = item->widget()) widget->deleteLater();
        delete item;
    }
    for (const AcctTaxExportRow& row : rows) {
        if (row.dividerAbove != AcctTaxExportDivider::none) rows_->addWidget(divider(row.dividerAbove));
        rows_->addWidget(
            acct_parts::figureRow(u"tax_export_row_"_s + row.item, row.title, row.note, row.amount));
    }
}

// A toast text from the controller ends the run before the sheet. An outcome with neither a toast
// nor files shows nothing.
QCoro::Task<> AcctTaxExportPage::exportPackage() {
    const PageGuard page = guardPage(this);
    AcctTaxExportController::ExportOutcome outcome = co_await page(figures_->exportPackage());
    if (!outcome.toast.isEmpty()) {
        showAppToast(this, outcome.toast);
        co_return;
    }
    // The list is moved into the sheet's coroutine, which keeps it in its own frame.
    if (!outcome.items.isEmpty()) co_await page(showArchiveSheet(std::move(outcome.items)));
}

// PACKAGE is shared even when the flag is false, so pressing its row shares it; any other item
// follows the flag. The arguments are taken by value because they are used after a suspension,
// when the caller's own may be gone.
QCoro::Task<> AcctTaxExportPage::downloadItem(AcctArchiveItem item, bool share, QPointer<QLabel> mark) {
    const PageGuard page = guardPage(this);
    const bool shareIt = share || item.key == u"PACKAGE";
    const AcctDownloadResult result = co_await page(shareIt ? downloadAndShareAcctFile(item.downloadUrl, item.fileName)
                                                            : downloadAndOpenAcctFile(item.downloadUrl, item.fileName));
    showAppToast(this, result.success ? item.title + u"："_s + result.message : result.message);
    // The label can be deleted with its sheet while the download runs. The QPointer is then null
    // and the mark is skipped.
    if (result.success && mark) mark->show();
}

QCoro::Task<> AcctTaxExportPage::showArchiveSheet(QList<AcctArchiveItem> items) {
    auto* sheet = new AppDialog(this, AppDialog::Placement::bottomSheet, {.dismissOnOutsideClick = true});
    sheet->setObjectName(u"archive_sheet"_s);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(8);
    layout->addWidget(acct_parts::roleLabel(u"归档包已生成（共 %1 件）"_s.arg(items.size()), "title16"));
    auto* notice = acct_parts::roleLabel(kSheetNotice, "warning12", u"archive_one_shot_notice"_s);
    layout->addWidget(notice);
    for (const AcctArchiveItem& item : items) {
        auto* done = acct_parts::roleLabel(u"已下载"_s, "success12", u"archive_done_"_s + item.key);
        done->hide();
        const QPointer<QLabel> mark(done);
        // The item and the pointer are copied into the lambda, so a later press does not depend on
        // the loop's reference.
        const auto download = [this, item, mark](bool share) {
            spawn(downloadItem(item, share, mark), this, [] {});
        };
        // Pressing the row downloads; PACKAGE is shared, the others opened.
        auto* row = new PressableRow([download] { download(false); });
        row->setObjectName(u"archive_item_"_s + item.key);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(4, 6, 4, 6);
        rowLayout->setSpacing(10);
        auto* icon = new QLabel();
        icon->setPixmap(material_icons::icon(acctArchiveIconOf(item.key), AppColors::kTeal).pixmap(28, 28));
        rowLayout->addWidget(icon);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(2);
        texts->addWidget(acct_parts::roleLabel(item.title, "title14"));
        texts->addWidget(acct_parts::roleLabel(
            item.sizeText.isEmpty() ? item.fileName : item.fileName + u"　"_s + item.sizeText, "muted"));
        rowLayout->addLayout(texts, 1);
        rowLayout->addWidget(done);
        // Adds one tool button at the right of the current row. It captures by reference and is
        // called only within this pass of the loop, while the connection inside copies what a
        // later click needs.
        const auto button = [&](const QString& name, const QString& iconName, const QString& tip, bool share) {
            auto* b = new QToolButton();
            b->setObjectName(name + item.key);
            b->setToolTip(tip);
            b->setIcon(material_icons::icon(iconName, AppColors::kSlateText));
            b->setAutoRaise(true);
            b->setCursor(Qt::PointingHandCursor);
            connect(b, &QToolButton::clicked, row, [download, share] { download(share); });
            rowLayout->addWidget(b);
        };
        // PACKAGE gets no open button, since downloadItem() would share it anyway.
        if (item.key != u"PACKAGE") button(u"archive_open_"_s, u"open_in_new"_s, u"用其他应用打开"_s, false);
        button(u"archive_share_"_s, u"share"_s, u"分享到其他应用"_s, true);
        layout->addWidget(row);
    }
    co_await openDialog(sheet);
}
