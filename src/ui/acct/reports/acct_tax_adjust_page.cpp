/*
 * Shows one year's tax adjustment items with an amount field each, plus the book profit and the
 * taxable income. The controller holds the data and the page holds the widgets: each change signal
 * runs render(), which copies the controller's state into them. The item cards are rebuilt only
 * when the controller's revision moves, so other renders leave typed amounts alone. Saving runs
 * the other way, from the texts of the fields, by item key, to the controller, whose reply may be
 * shown as a toast.
 */
#include "ui/acct/reports/acct_tax_adjust_page.h"
#include "ui/acct/acct_page_parts.h"

#include "base/clock.h"
#include "base/money.h"
#include "base/spawn.h"
#include "core/acct/acct_guide.h"
#include "ui/acct/acct_guide_card.h"
#include "ui/acct/reports/acct_tax_adjust_guide_dialog.h"
#include "ui/kit/app_colors.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/load_state_stack.h"
#include "ui/kit/material_icons.h"
#include "ui/kit/page_guard.h"
#include "ui/kit/ui_kit.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

AcctTaxAdjustPage::AcctTaxAdjustPage(QString phone, qint64 ledgerId, QWidget* parent) : QWidget(parent) {
    // Read once, so the controller's starting year and the last entry of the year box agree even
    // if the page is built around midnight on New Year's Eve.
    const int thisYear = Clock::instance().now().date().year();
    adjust_ = new AcctTaxAdjustController(std::move(phone), ledgerId, thisYear, this);
    setObjectName(u"acctTaxAdjustPage"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    bar_ = new AppBar(QString());
    layout->addWidget(bar_);

    auto* column = new QWidget();
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(12, 8, 12, 12);
    columnLayout->setSpacing(10);

    auto* yearRow = new QHBoxLayout();
    yearRow->addWidget(new QLabel(u"填报年度："_s));
    year_ = new QComboBox();
    year_->setObjectName(u"tax_adjust_year"_s);
    // Offers six years, oldest first: if this year is 2025, the entries run from 2020 to 2025 and
    // index 5 is selected. The number is stored as item data, which chooseYear() receives and
    // render() searches for.
    for (int year = thisYear - 5; year <= thisYear; ++year)
        year_->addItem(QString::number(year) + u" 年"_s, year);
    year_->setCurrentIndex(year_->count() - 1);
    yearRow->addWidget(year_);
    yearRow->addStretch(1);
    auto* when = new QToolButton();
    when->setObjectName(u"tax_adjust_when_to_file_guide"_s);
    when->setText(u"什么时候填报？"_s);
    when->setToolTip(u"什么时候填报？"_s);
    when->setIcon(material_icons::icon(u"help_outline", AppColors::kTeal));
    when->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    when->setAutoRaise(true);
    yearRow->addWidget(when);
    columnLayout->addLayout(yearRow);

    auto* guide = new AcctGuideCard(
        u"这一步是把“账面利润”变成“要交税的所得”"_s,
        u"账面利润是按会计算出来的，税法不完全认。系统已按税法预置了常见调整项，你只要按提示填金额，系统会自动算出“应纳税所得额”。"_s,
        u"《个体工商户个人所得税计税办法》（国家税务总局令第35号）"_s);
    guide->setObjectName(u"tax_adjust_guide"_s);
    columnLayout->addWidget(guide);

    auto* figures = new QFrame();
    figures->setObjectName(u"tax_adjust_figures"_s);
    auto* figuresLayout = new QVBoxLayout(figures);
    figuresLayout->setContentsMargins(14, 12, 14, 12);
    figuresLayout->setSpacing(6);
    auto* profitRow = new QHBoxLayout();
    profit_ = new QLabel();
    profit_->setObjectName(u"tax_adjust_profit"_s);
    profitRow->addWidget(profit_);
    auto* profitHelp = new QToolButton();
    profitHelp->setObjectName(u"tax_adjust_profit_guide"_s);
    profitHelp->setToolTip(u"账面利润是怎么算出来的"_s);
    profitHelp->setIcon(material_icons::icon(u"help_outline", AppColors::kTeal));
    profitHelp->setAutoRaise(true);
    profitRow->addWidget(profitHelp);
    profitRow->addStretch(1);
    figuresLayout->addLayout(profitRow);
    taxable_ = new QLabel();
    taxable_->setObjectName(u"tax_adjust_taxable_income"_s);
    figuresLayout->addWidget(taxable_);
    figuresLayout->addWidget(acct_parts::roleLabel(
        u"账面利润＝账上已记账的收入−成本−税金−费用＋营业外收支净额；调整后应纳税所得额＝账面利润＋纳税调增合计−纳税调减合计（调减项只填金额，负号由系统自动处理）。按年度填报：在纳税年度结束之后的次年 3 月 31 日前、完成汇算清缴申报这段时间里填；要填上一年度的，用上方的「填报年度」切换。点问号看详细说明。"_s,
        "hint12"));
    columnLayout->addWidget(figures);

    auto* itemsHolder = new QWidget();
    items_ = new QVBoxLayout(itemsHolder);
    items_->setContentsMargins(0, 0, 0, 0);
    items_->setSpacing(10);
    stack_ = new LoadStateStack(itemsHolder, {.retryText = QString(),
                                              .emptyText = u"暂无调整项"_s,
                                              .failedKey = u"tax_adjust_message"_s,
                                              .emptyKey = u"tax_adjust_empty"_s});
    columnLayout->addWidget(stack_);

    save_ = primaryButton(u"保存并重新计算"_s);
    save_->setObjectName(u"tax_adjust_save"_s);
    columnLayout->addWidget(save_);
    columnLayout->addWidget(acct_parts::roleLabel(
        u"提示：调整结果只用于生成申报口径数据，实际申报请以主管税务机关要求为准；不确定的调整项建议咨询代账会计。"_s,
        "hint12"));
    columnLayout->addStretch(1);

    auto* scroll = new QScrollArea();
    scroll->setObjectName(u"tax_adjust_scroll"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // With a resizable widget and no horizontal bar, the column follows the viewport's width, so
    // long hints have to wrap instead of scrolling sideways.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(column);
    layout->addWidget(scroll, 1);

    connect(when, &QToolButton::clicked, this,
            [this] { spawn(showAcctTaxAdjustWhenToFileGuideDialog(this), this, [] {}); });
    connect(profitHelp, &QToolButton::clicked, this,
            [this] { spawn(showAcctTaxAdjustProfitGuideDialog(this), this, [] {}); });
    // activated fires only when the user picks an entry. render() also sets the index, and with
    // currentIndexChanged that would call chooseYear() again from inside a render.
    connect(year_, &QComboBox::activated, this, [this] { chooseYear(year_->currentData().toInt()); });
    connect(save_, &QPushButton::clicked, this, &AcctTaxAdjustPage::saveAll);
    // Connected before the load at the end of the constructor, so a change signalled while loading
    // already reaches render().
    connect(adjust_, &AcctTaxAdjustController::changed, this, &AcctTaxAdjustPage::render);
    spawn(AcctGuide::load(), u"纳税调整"_s);
    render();
    spawn(adjust_->load(), this, [] {});
}

// Leaves the widgets alone: the title, box and figures follow when the controller signals a
// change.
void AcctTaxAdjustPage::chooseYear(int year) {
    spawn(adjust_->setYear(year), this, [] {});
}

void AcctTaxAdjustPage::saveAll() {
    spawn(save(), this, [] {});
}

// Sends every field's text as typed, without parsing or checking it here. It returns silently when
// the controller can't save, so it doesn't depend on the button being disabled.
QCoro::Task<> AcctTaxAdjustPage::save() {
    const PageGuard page = guardPage(this);
    if (!adjust_->canSave()) co_return;
    QHash<QString, QString> texts;
    // The texts are copied out before the wait, because a render during the save may rebuild the
    // cards and replace the fields.
    for (auto it = fields_.cbegin(); it != fields_.cend(); ++it) texts.insert(it.key(), it.value()->text());
    // The wait goes through the page guard because the page may be closed before the save ends,
    // and the toast below still needs it.
    const std::optional<QString> said = co_await page(adjust_->save(std::move(texts)));
    if (said) showAppToast(this, *said);
}

void AcctTaxAdjustPage::rebuildItems() {
    // Cleared first, since the map points at line edits inside the cards about to be deleted;
    // save() must not find the old ones.
    fields_.clear();
    while (QLayoutItem* item = items_->takeAt(0)) {
        // takeAt() hands over the layout item, which is deleted at once, but not its widget. The
        // card goes later, from the event loop, so a rebuild started by one of its own events
        // doesn't destroy it in mid-call.
        if (QWidget* widget = item->widget()) widget->deleteLater();
        delete item;
    }
    for (const AcctTaxAdjustItemTexts& texts : adjust_->items()) {
        const bool deduct = texts.deduct;
        auto* card = new QFrame();
        card->setObjectName(u"card"_s);
        auto* cardLayout = new QVBoxLayout(card);
        cardLayout->setContentsMargins(14, 10, 14, 12);
        cardLayout->setSpacing(6);
        cardLayout->addWidget(acct_parts::roleLabel(texts.title, "title14"));
        if (!texts.note.isEmpty()) cardLayout->addWidget(acct_parts::roleLabel(texts.note, "brown12"));
        // For a deduction the user types a plain positive amount, such as 500. The page passes
        // "500" on unchanged and leaves the sign to the controller.
        auto* caption = new QLabel(deduct ? u"调减金额（元，填正数）"_s : u"调整金额（元）"_s);
        caption->setObjectName(u"fieldLabel"_s);
        cardLayout->addWidget(caption);
        auto* field = new QLineEdit(texts.amount);
        field->setObjectName(u"tax_adjust_amount_"_s + texts.code);
        // Only a hint for on-screen keyboards: other characters can still be typed or pasted, and
        // they reach the controller.
        field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        cardLayout->addWidget(field);
        if (deduct)
            cardLayout->addWidget(acct_parts::roleLabel(u"只填金额即可，系统自动按调减处理"_s, "hint12"));
        // save() returns each text under this key, so keys must be unique among the items; a
        // repeated key would keep only the last field. The object name uses the code instead.
        fields_.insert(texts.key, field);
        items_->addWidget(card);
    }
}

void AcctTaxAdjustPage::render() {
    bar_->setTitle(u"纳税调整（%1）"_s.arg(adjust_->year()));
    // Locked during a load, so the user can't start another year switch from the box until it
    // ends.
    year_->setEnabled(!adjust_->isLoading());
    // findData() gives -1 for a year outside the list, and the max turns that into the first entry
    // so the box isn't left blank. With 2020 to 2025 listed, 2023 gives index 3.
    year_->setCurrentIndex(std::max(0, year_->findData(adjust_->year())));
    profit_->setText(u"账面利润：¥"_s + formatFixed(adjust_->profit(), 2));
    taxable_->setText(u"调整后应纳税所得额：¥"_s + formatFixed(adjust_->taxableIncome(), 2));
    save_->setEnabled(adjust_->canSave());
    // Rebuilding discards whatever is in the fields, so it happens only for a new revision. A
    // render that merely reports loading or an error keeps the user's unsaved amounts.
    if (adjust_->revision() != shownRevision_) {
        shownRevision_ = adjust_->revision();
        rebuildItems();
    }
    // Runs after any rebuild, so the state shown matches the cards now in the layout.
    stack_->showFor(adjust_->isLoading(), adjust_->error(), !adjust_->items().isEmpty());
}
