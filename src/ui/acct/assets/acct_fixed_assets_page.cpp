/*
 * Lists a ledger's fixed assets as cards with depreciation charts and runs the actions on them:
 * add, correct, dispose and depreciate. Each action is a coroutine that awaits a dialog, ends
 * quietly when it is cancelled, passes the input to the assets controller and reports the outcome
 * in a toast. The dialogs check their text with the form functions and return it as typed, without
 * converting it to numbers or dates. The controller's change signal drives render(), which
 * rebuilds the cards only when the list revision has moved and otherwise just hands the charts
 * their current models.
 */
#include "ui/acct/assets/acct_fixed_assets_page.h"

#include "base/clock.h"
#include "base/money.h"
#include "base/spawn.h"
#include "core/acct/acct_guide.h"
#include "core/acct/assets/acct_fixed_asset_figures.h"
#include "core/acct/assets/acct_fixed_asset_form.h"
#include "ui/acct/acct_guide_card.h"
#include "ui/acct/acct_page_parts.h"
#include "ui/acct/assets/acct_depreciation_chart.h"
#include "ui/acct/subjects/acct_controls.h"
#include "ui/kit/app_colors.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/form_kit.h"
#include "ui/kit/load_state_stack.h"
#include "ui/kit/material_icons.h"
#include "ui/kit/page_guard.h"
#include "ui/kit/ui_kit.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Reads the same Clock as depreciate(), so the dates filled into the dialogs and the period in the
// confirmation follow one source of time.
QString acctFixedAssetsPageTodayText() {
    return Clock::instance().now().date().toString(u"yyyy-MM-dd"_s);
}

// A small line of plain text; its tone ("brown", "brownTitle", "hint", "figure" or "error") picks
// its colour and weight in the style sheet.
QLabel* smallText(const QString& text, const char* tone, const QString& name = QString()) {
    auto* label = new QLabel(text);
    if (!name.isEmpty()) label->setObjectName(name);
    // Without this, QLabel guesses the format, and text that looks like markup would be rendered
    // as rich text instead of being shown as typed.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // Set before the label is first shown, so the style sheet sees the tone when it first styles
    // the label. Changing the property later would need the style to be applied again.
    label->setProperty("assetText", QString::fromLatin1(tone));
    return label;
}

// The cast is unchecked: pass only fields whose editor is a QLineEdit. The disposal type field
// holds a combo box and must not come through here.
QString acctFixedAssetsPageTextOf(FormField* field) {
    return static_cast<QLineEdit*>(field->editor())->text();
}

// The add dialog: five fields, each error under its field, "保存" only while all pass.
class AddDialog : public ValueDialog<AcctFixedAssetInput> {
public:
    explicit AddDialog(QWidget* parent)
        : ValueDialog(parent, Placement::centered,
                      {.dismissOnOutsideClick = false, .escapeDismisses = true}) {
        const FormDialogParts parts = buildFormDialog(this, {.title = u"新增固定资产"_s,
                                                             .objectName = u"fixed_asset_add_dialog"_s,
                                                             .saveText = u"保存"_s,
                                                             .saveKey = u"fixed_asset_save"_s,
                                                             .width = 420});
        save_ = parts.save;
        QVBoxLayout* column = parts.fields;
        name_ = new FormField(u"名称（如：设备、车辆）"_s,
                              acct_parts::lineEdit(u"fixed_asset_name"_s, QString()));
        value_ = new FormField(u"原值（元）"_s,
                               acct_parts::lineEdit(u"fixed_asset_value"_s, QString(), QString(), true));
        date_ = new FormField(u"启用日期（yyyy-MM-dd）"_s,
                              acct_parts::lineEdit(u"fixed_asset_date"_s, acctFixedAssetsPageTodayText()));
        // Life and residual rate both start at 5. For an original value of 12000 the formula in
        // the notes below then gives (12000 − 600) ÷ 5 ÷ 12 = 190 a month.
        life_ = new FormField(u"折旧年限（年）"_s,
                              acct_parts::lineEdit(u"fixed_asset_life"_s, u"5"_s, QString(), true));
        rate_ = new FormField(u"预计残值率（%，默认 5）"_s,
                              acct_parts::lineEdit(u"fixed_asset_residual"_s, u"5"_s, QString(), true));
        // The signals are connected only once all five fields exist, because refresh() reads each
        // of them whichever one changed.
        for (FormField* field : {name_, value_, date_, life_, rate_}) {
            column->addWidget(field);
            connect(static_cast<QLineEdit*>(field->editor()), &QLineEdit::textChanged, this,
                    [this] { refresh(); });
        }
        column->addWidget(smallText(u"折旧年限是什么意思、有什么用："_s, "brownTitle"));
        for (
            const QString& line :
            {u"折旧年限＝你估计这项固定资产能用的年数（也叫预计使用年限）。"_s,
             u"它的作用：把这笔大额支出按年限分摊到每个月，而不是一次全算进当期费用——月折旧额 ＝（原值 − 预计残值）÷ 折旧年限 ÷ 12。"_s,
             u"分摊出来的折旧计入「营业费用」（简易账为 32 科目），因此会减少当期账面利润，也就是减少当期应税所得与要交的经营所得个人所得税。"_s,
             u"年限取长了，每月折旧就少、当期税相对多；取短了每月折旧多、当期税相对少——但必须按资产实际可用年限合理确定，且一贯使用，不能随意改来调节利润。"_s,
             u"本产品按「平均年限法」按月计提（152 累计折旧），残值率默认 5%（可后续支持修改）；已提足折旧继续使用、提前报废的资产不再补提折旧。"_s})
            column->addWidget(smallText(u"· "_s + line, "brown"));
        column->addWidget(smallText(
            u"依据：财会字〔1997〕19号 第152号科目（累计折旧）二、三、四；第151号科目（固定资产）六。税法未对个体户固定资产统一规定最低折旧年限，当地税务机关另有口径的从其规定。"_s,
            "hint"));
        column->addWidget(smallText(u"预计残值率说明："_s, "brownTitle"));
        for (
            const QString& line :
            {u"预计残值＝资产用到期后预计还能收回的价值（如报废时的残料变卖收入）；这部分价值不通过折旧摊入费用，所以折旧基数要减掉它。"_s,
             u"月折旧额 ＝（原值 − 原值×残值率）÷ 折旧年限 ÷ 12。"_s,
             u"5% 是本产品的默认值，不是法规规定：《个体工商户个人所得税计税办法》全文未出现「残值」，财会字〔1997〕19号 只要求用「估计残值」计算折旧额（第151号科目说明 五），未规定比例。可按资产实际情况填写 0~100%。"_s})
            column->addWidget(smallText(u"· "_s + line, "brown"));
        connect(save_, &QPushButton::clicked, this, [this] {
            // Relies on the state refresh() last set, so the dialog finishes only with input that
            // passed the check of the whole form.
            if (!save_->isEnabled()) return;
            // The values are positional: name, original value, date, life, residual rate.
            // UpdateDialog fills the same type in the same order.
            finishWith({acctFixedAssetsPageTextOf(name_), acctFixedAssetsPageTextOf(value_),
                        acctFixedAssetsPageTextOf(date_), acctFixedAssetsPageTextOf(life_),
                        acctFixedAssetsPageTextOf(rate_)});
        });
        // The texts filled in above were set before the signals were connected, so the first
        // errors and the first state of the save button come from this call.
        refresh();
    }

private:
    // Works everything out again from the current texts on each edit, so no error or button state
    // can be left over from an earlier value.
    void refresh() {
        // Hides the error of a blank field unless `always` is set, so a newly opened form does not
        // complain about fields not yet filled in. Only the message is held back; the save button
        // is decided separately below. A field with nothing but spaces counts as blank.
        const auto shown = [](FormField* field, std::optional<QString> error, bool always) {
            field->setError(always || !acctFixedAssetsPageTextOf(field).trimmed().isEmpty()
                                ? error.value_or(QString())
                                : QString());
        };
        shown(name_, acctFixedAssetNameError(acctFixedAssetsPageTextOf(name_)), false);
        shown(value_, acctFixedAssetValueError(acctFixedAssetsPageTextOf(value_)), false);
        // The date starts out filled, so a blank one means the user cleared it, and its error
        // shows at once.
        shown(date_, acctFixedAssetDateError(acctFixedAssetsPageTextOf(date_)), true);
        shown(life_, acctFixedAssetLifeError(acctFixedAssetsPageTextOf(life_)), false);
        shown(rate_, acctFixedAssetResidualRateError(acctFixedAssetsPageTextOf(rate_)), false);
        // The argument order here is date, life, name, rate, value, unlike the order in
        // finishWith(). All of them are texts, so a swapped pair would still compile.
        save_->setEnabled(
            acctFixedAssetFormValid(acctFixedAssetsPageTextOf(date_), acctFixedAssetsPageTextOf(life_),
                                    acctFixedAssetsPageTextOf(name_), acctFixedAssetsPageTextOf(rate_),
                                    acctFixedAssetsPageTextOf(value_)));
    }

    QPushButton* save_;
    FormField* name_;
    FormField* value_;
    FormField* date_;
    FormField* life_;
    FormField* rate_;
};

// The correction dialog: no error per field; "保存更正" shows the first error and stays open.
class UpdateDialog : public ValueDialog<AcctFixedAssetInput> {
public:
    // The asset is read only while the dialog is being built; the handlers use the line edits, so
    // nothing keeps a reference to it.
    UpdateDialog(QWidget* parent, const AcctFixedAsset& asset)
        : ValueDialog(parent, Placement::centered,
                      {.dismissOnOutsideClick = false, .escapeDismisses = true}) {
        const FormDialogParts parts = buildFormDialog(this, {.title = u"更正固定资产卡片"_s,
                                                             .objectName = u"fixed_asset_update_dialog"_s,
                                                             .saveText = u"保存更正"_s,
                                                             .saveKey = u"fixed_asset_update_submit"_s,
                                                             .width = 400});
        QVBoxLayout* column = parts.fields;
        column->addWidget(smallText(
            u"更正会记录变更前后的值（留痕）。原值属金额要素，本页不提供修改——若原值录错，请先「处置」该卡片（转 153 固定资产清理）再按正确金额重新登记。"_s,
            "hint"));
        const AcctFixedAssetCardTexts& texts = asset.texts;
        name_ = acct_parts::lineEdit(u"fixed_asset_update_name"_s, texts.name);
        // Life and rate are prefilled from texts kept for this form, apart from the display lines
        // that the card shows.
        life_ = acct_parts::lineEdit(u"fixed_asset_update_life"_s, texts.lifeStart, QString(), true);
        rate_ = acct_parts::lineEdit(u"fixed_asset_update_rate"_s, texts.rateStart, QString(), true);
        column->addWidget(new FormField(u"名称"_s, name_));
        column->addWidget(new FormField(u"折旧年限（年）"_s, life_));
        column->addWidget(new FormField(u"预计残值率（%）"_s, rate_));
        error_ = smallText(QString(), "error", u"fixed_asset_update_error"_s);
        // Hidden while empty so that it takes no space in the column.
        error_->hide();
        column->addWidget(error_);
        connect(parts.save, &QPushButton::clicked, this, [this] {
            // The check runs only on submit. Nothing listens to edits here, so a message stays
            // visible until a later click replaces it or closes the dialog.
            if (const std::optional<QString> error =
                    acctFixedAssetUpdateFormError(life_->text(), name_->text(), rate_->text())) {
                error_->setText(*error);
                error_->show();
                return;
            }
            // Original value and date are sent empty because this dialog has no fields for them;
            // they do not mean that the stored ones should be cleared.
            finishWith({name_->text(), QString(), QString(), life_->text(), rate_->text()});
        });
    }

private:
    QLineEdit* name_;
    QLineEdit* life_;
    QLineEdit* rate_;
    QLabel* error_;
};

// The disposal dialog: type, date and both clearing amounts; "确认处置" only without a form error.
class DisposeDialog : public ValueDialog<AcctFixedAssetDisposal> {
public:
    DisposeDialog(QWidget* parent, const AcctFixedAsset& asset)
        : ValueDialog(parent, Placement::centered,
                      {.dismissOnOutsideClick = false, .escapeDismisses = true}) {
        const FormDialogParts parts = buildFormDialog(this, {.title = u"处置固定资产："_s + asset.texts.name,
                                                             .objectName = u"fixed_asset_dispose_dialog"_s,
                                                             .saveText = u"确认处置"_s,
                                                             .saveKey = u"fixed_asset_dispose_submit"_s,
                                                             .width = 420});
        save_ = parts.save;
        QVBoxLayout* column = parts.fields;
        column->addWidget(smallText(
            u"处置会生成凭证：借 153 固定资产清理（净值）／借 152 累计折旧（已提折旧）／贷 151 固定资产（原价）；清理收入与清理费用一并结转，净损益转入 511 营业外收支。处置后该卡片不再计提折旧、记录保留（不删除）。清理收入与清理费用为必填：不发生就填 0，不能留空。"_s,
            "hint"));
        // Where the money of the disposal moves, and that the draft can still be changed.
        column->addWidget(smallText(
            u"清理收入与费用按「102 银行存款」收付生成草稿；若实际经现金或其他账户收付，可在提交审核前到凭证里修改。"_s,
            "hint", u"fixed_asset_dispose_money_note"_s));
        typeBox_ = new QComboBox();
        typeBox_->setObjectName(u"fixed_asset_dispose_type"_s);
        // The visible label is separate from the code stored as item data, and it is the code that
        // goes into the result.
        typeBox_->addItem(u"出售"_s, u"SELL"_s);
        typeBox_->addItem(u"报废"_s, u"SCRAP"_s);
        typeBox_->addItem(u"毁损"_s, u"DAMAGE"_s);
        // Index 1 is the SCRAP entry and must agree with the initial type_value_. The change
        // signal is connected further down, so this selection does not update the member by
        // itself.
        typeBox_->setCurrentIndex(1);
        type_ = new FormField(u"处置方式"_s, typeBox_);
        date_ = new FormField(
            u"处置日期（yyyy-MM-dd）"_s,
            acct_parts::lineEdit(u"fixed_asset_dispose_date"_s, acctFixedAssetsPageTodayText()));
        income_ =
            new FormField(u"清理收入（元，必填，不发生填 0）"_s,
                          acct_parts::lineEdit(u"fixed_asset_dispose_income"_s, QString(), QString(), true));
        expense_ =
            new FormField(u"清理费用（元，必填，不发生填 0）"_s,
                          acct_parts::lineEdit(u"fixed_asset_dispose_expense"_s, QString(), QString(), true));
        column->addWidget(type_);
        // Connected after all three fields exist, since refresh() reads them together; the type
        // box has its own signal below.
        for (FormField* field : {date_, income_, expense_}) {
            column->addWidget(field);
            connect(static_cast<QLineEdit*>(field->editor()), &QLineEdit::textChanged, this,
                    [this] { refresh(); });
        }
        connect(typeBox_, &QComboBox::currentIndexChanged, this, [this] {
            const QString chosen = typeBox_->currentData().toString();
            // With no current item the data reads as an empty text, and the last valid choice is
            // then kept.
            if (!chosen.isEmpty()) type_value_ = chosen;
            refresh();
        });
        connect(save_, &QPushButton::clicked, this, [this] {
            if (!save_->isEnabled()) return;
            // Positional again: type, date, income, expense. The form check in refresh() takes
            // them in another order.
            finishWith({type_value_, acctFixedAssetsPageTextOf(date_), acctFixedAssetsPageTextOf(income_),
                        acctFixedAssetsPageTextOf(expense_)});
        });
        // Settles the first state: both amounts start blank, and the notes above call them
        // required, with 0 for none.
        refresh();
    }

private:
    // The form check yields a single error, while the dialog shows errors under their fields. Type
    // and date errors are therefore picked out of that one message, and the two amounts are
    // checked on their own, so both can show an error at the same time.
    void refresh() {
        const std::optional<QString> form = acctFixedAssetDisposeFormError(
            acctFixedAssetsPageTextOf(date_), type_value_, acctFixedAssetsPageTextOf(expense_),
            acctFixedAssetsPageTextOf(income_));
        // Matched by the exact wording. If the form check changes this message, the text here must
        // change with it, or saving would be disabled with no reason shown under the field.
        type_->setError(form == u"请选择处置方式"_s ? *form : QString());
        // Also tied to wording, but looser: a message that mentions the disposal date goes under
        // the date field.
        date_->setError(form && form->contains(u"处置日期") ? *form : QString());
        income_->setError(acctFixedAssetClearAmountError(u"清理收入"_s, acctFixedAssetsPageTextOf(income_))
                              .value_or(QString()));
        expense_->setError(acctFixedAssetClearAmountError(u"清理费用"_s, acctFixedAssetsPageTextOf(expense_))
                               .value_or(QString()));
        // Follows the form check alone, not the errors shown under the fields.
        save_->setEnabled(!form);
    }

    QPushButton* save_;
    QComboBox* typeBox_;
    // Kept beside the combo box so that the result always has a type code, even when the box
    // reports none.
    QString type_value_ = u"SCRAP"_s;
    FormField* type_;
    FormField* date_;
    FormField* income_;
    FormField* expense_;
};

}  // namespace

// The result is empty when the dialog is closed without saving, and callers take that as a cancel.
QCoro::Task<std::optional<AcctFixedAssetInput>> showAcctFixedAssetAddDialog(QWidget* parent) {
    co_return co_await openValueDialog<AcctFixedAssetInput>(new AddDialog(parent));
}

// The asset is taken by value so that the coroutine owns it for as long as the dialog is open,
// even if the list is reloaded meanwhile.
QCoro::Task<std::optional<AcctFixedAssetInput>> showAcctFixedAssetUpdateDialog(QWidget* parent,
                                                                               AcctFixedAsset asset) {
    co_return co_await openValueDialog<AcctFixedAssetInput>(new UpdateDialog(parent, asset));
}

QCoro::Task<std::optional<AcctFixedAssetDisposal>> showAcctFixedAssetDisposeDialog(QWidget* parent,
                                                                                   AcctFixedAsset asset) {
    co_return co_await openValueDialog<AcctFixedAssetDisposal>(new DisposeDialog(parent, asset));
}

AcctFixedAssetsPage::AcctFixedAssetsPage(QString phone, qint64 ledgerId, QWidget* parent)
    : QWidget(parent), assets_(new AcctFixedAssetsController(std::move(phone), ledgerId, this)) {
    setObjectName(u"acctFixedAssetsPage"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new AppBar(u"固定资产与折旧"_s));

    auto* column = new QWidget();
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(12, 8, 12, 8);
    columnLayout->setSpacing(10);
    auto* guide = new AcctGuideCard(
        u"有设备、车辆、装修这类“大件”才需要这一页"_s,
        u"固定资产不能一次全算成费用，要按年限慢慢摊销（计提折旧），每月的折旧额会进“营业费用”，从而影响你要交的税。系统按月自动算好并生成凭证草稿。\n固定资产卡片不允许删除：资产减少（出售、报废、毁损）要走「处置」转入 153 固定资产清理，录错了请用「更正卡片」留痕修改；卡片在固定资产报废清理后还要保管 5 年（《会计档案管理办法》附表1）。"_s,
        u"《个体工商户个人所得税计税办法》；财会字〔1997〕19号（151/152/153 科目）；《会计档案管理办法》附表1（固定资产卡片报废清理后保管 5 年）"_s);
    guide->setObjectName(u"fixed_asset_guide"_s);
    columnLayout->addWidget(guide);

    auto* depreciateCard = new QFrame();
    depreciateCard->setObjectName(u"card"_s);
    auto* depreciateRow = new QHBoxLayout(depreciateCard);
    depreciateRow->setContentsMargins(14, 10, 14, 10);
    auto* depreciateText = new QLabel(u"按当前月份计提折旧（生成凭证草稿，不影响已记账凭证）"_s);
    depreciateText->setWordWrap(true);
    depreciateRow->addWidget(depreciateText, 1);
    depreciate_ = primaryButton(u"计提折旧"_s);
    depreciate_->setObjectName(u"fixed_asset_depreciate"_s);
    depreciateRow->addWidget(depreciate_);
    columnLayout->addWidget(depreciateCard);

    auto* cardsHolder = new QWidget();
    cards_ = new QVBoxLayout(cardsHolder);
    cards_->setContentsMargins(0, 0, 0, 0);
    cards_->setSpacing(10);
    // A refused list reads in the place of the cards, like an empty one; the add row stays below.
    state_ = new LoadStateStack(cardsHolder, {.compact = true,
                                              .retryText = QString(),
                                              .emptyText = u"暂无固定资产"_s,
                                              .failedKey = u"fixed_asset_failed"_s,
                                              .emptyKey = u"fixed_asset_empty"_s});
    state_->setObjectName(u"fixed_asset_state"_s);
    // The stack was given the holder of the cards, so the stack goes into the column and the
    // holder is not added separately.
    columnLayout->addWidget(state_);
    auto* addRow = new AcctListAddRow(u"新增固定资产"_s, [this] { openAdd(); });
    addRow->setObjectName(u"fixed_asset_add"_s);
    columnLayout->addWidget(addRow);
    columnLayout->addStretch(1);

    auto* scroll = new QScrollArea();
    scroll->setObjectName(u"fixed_asset_scroll"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(column);
    layout->addWidget(scroll, 1);

    connect(depreciate_, &QPushButton::clicked, this, [this] { openDepreciate(); });
    // Connected before load() is spawned, so changes signalled during the load reach render().
    connect(assets_, &AcctFixedAssetsController::changed, this, &AcctFixedAssetsPage::render);
    spawn(AcctGuide::load(), u"固定资产"_s);
    // Gives the page its first state without waiting for the load started below.
    render();
    spawn(assets_->load(), this, [] {});
}

// Builds one card from the texts prepared by the controller. The menu actions keep only the id, so
// the asset is looked up at the click and the dialog opens with the current record instead of the
// one drawn here.
QWidget* AcctFixedAssetsPage::card(const AcctFixedAsset& asset) {
    const qint64 id = asset.id;
    auto* frame = new QFrame();
    frame->setObjectName(u"card"_s);
    frame->setProperty("assetId", id);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(14, 10, 14, 10);
    layout->setSpacing(4);
    auto* head = new QHBoxLayout();
    const AcctFixedAssetCardTexts& texts = asset.texts;
    auto* title = new QLabel(texts.name);
    title->setObjectName(u"fixed_asset_title"_s);
    title->setTextFormat(Qt::PlainText);
    head->addWidget(title, 1);
    auto* menu = new QToolButton();
    menu->setObjectName(u"fixed_asset_menu_"_s + texts.idText);
    menu->setToolTip(u"更多"_s);
    menu->setIcon(material_icons::icon(u"more_vert", AppColors::kBlueGrey));
    menu->setAutoRaise(true);
    menu->setProperty("assetMenu", true);
    menu->setPopupMode(QToolButton::InstantPopup);
    // QToolButton::setMenu() does not take ownership, so it is this parent that frees the menu
    // together with its card.
    auto* actions = new QMenu(menu);
    // The numbers passed on are read by openCardAction(): 0 corrects the card, 1 disposes of the
    // asset.
    connect(actions->addAction(u"更正卡片"_s), &QAction::triggered, this,
            [this, id] { openCardAction(id, 0); });
    connect(actions->addAction(u"处置（出售/报废/毁损）"_s), &QAction::triggered, this,
            [this, id] { openCardAction(id, 1); });
    menu->setMenu(actions);
    head->addWidget(menu);
    layout->addLayout(head);

    for (const QString& line : texts.lines) layout->addWidget(smallText(line, "figure"));
    layout->addWidget(smallText(texts.lastDepreciation, "hint"));
    auto* chart = new AcctFixedAssetDepreciationChart();
    // render() finds the chart again by this exact name, so the prefix and the id format must stay
    // the same in both places.
    chart->setObjectName(u"fixed_asset_chart_"_s + QString::number(id));
    // Takes whatever the controller has at this moment; months that arrive later come in through
    // render().
    chart->setModel(assets_->chart(id));
    layout->addWidget(chart);
    return frame;
}

void AcctFixedAssetsPage::render() {
    // A card's months arriving redraws its chart alone; the cards are made anew only with the list.
    if (assets_->listRevision() == shownRevision_) {
        // Offers a model to each chart, not just the one whose months arrived. setModel() ignores
        // an equal model, so the other charts are not repainted. An asset without a chart on the
        // page is skipped.
        for (const AcctFixedAsset& asset : assets_->assets()) {
            if (auto* chart = findChild<AcctFixedAssetDepreciationChart*>(u"fixed_asset_chart_"_s +
                                                                          QString::number(asset.id)))
                chart->setModel(assets_->chart(asset.id));
        }
        return;
    }
    shownRevision_ = assets_->listRevision();
    // takeAt(0) moves the remaining items up, so index 0 is right on each pass, and a null item
    // ends the loop.
    while (QLayoutItem* item = cards_->takeAt(0)) {
        // Out of the page at once, so a chart looked up by name is always a current card's.
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            // Deleted later rather than at once, because a render can be set off while an event of
            // the old card is still being handled.
            widget->deleteLater();
        }
        // takeAt() hands over the layout item, which is separate from the widget and has to be
        // freed as well.
        delete item;
    }
    // Lies behind the revision check above, so a change in loading or error state reaches the
    // stack only when the controller has also moved its list revision.
    state_->showFor(assets_->isLoading(), QString(), !assets_->assets().isEmpty(), assets_->error());
    for (const AcctFixedAsset& asset : assets_->assets()) cards_->addWidget(card(asset));
}

void AcctFixedAssetsPage::openAdd() {
    spawn(add(), this, [] {});
}
void AcctFixedAssetsPage::openDepreciate() {
    spawn(depreciate(), this, [] {});
}

// The id may belong to an asset that has left the list since the menu was built; nothing happens
// then. The found asset is copied into the coroutine, which can outlast the current list.
void AcctFixedAssetsPage::openCardAction(qint64 id, int entry) {
    const std::optional<AcctFixedAsset> asset = assets_->asset(id);
    if (!asset) return;
    if (entry == 0) spawn(update(*asset), this, [] {});
    if (entry == 1) spawn(dispose(*asset), this, [] {});
}

QCoro::Task<> AcctFixedAssetsPage::add() {
    // The page can be closed while the dialog or the request is pending, so both awaits go through
    // this guard before the page is used again.
    const PageGuard page = guardPage(this);
    const std::optional<AcctFixedAssetInput> input = co_await page(showAcctFixedAssetAddDialog(this));
    // A cancelled dialog ends here: nothing is sent and no toast appears.
    if (!input) co_return;
    const AcctFixedAssetOutcome result = co_await page(assets_->add(*input));
    // The dialog has already returned its value, so a refusal is told only by the toast, with the
    // message from the outcome.
    showAppToast(this, result.success ? u"已保存固定资产卡片"_s : result.message);
}

QCoro::Task<> AcctFixedAssetsPage::update(AcctFixedAsset asset) {
    const PageGuard page = guardPage(this);
    const std::optional<AcctFixedAssetInput> input =
        co_await page(showAcctFixedAssetUpdateDialog(this, asset));
    if (!input) co_return;
    // Only the id of the copied asset is used from here on; the new values come from the dialog.
    const AcctFixedAssetOutcome result = co_await page(assets_->update(asset.id, *input));
    showAppToast(this, result.success ? u"已更正固定资产卡片（变更已留痕）"_s : result.message);
}

// Runs like update(), but a failure message gets a prefix that says the disposal was what failed.
QCoro::Task<> AcctFixedAssetsPage::dispose(AcctFixedAsset asset) {
    const PageGuard page = guardPage(this);
    const std::optional<AcctFixedAssetDisposal> input =
        co_await page(showAcctFixedAssetDisposeDialog(this, asset));
    if (!input) co_return;
    const AcctFixedAssetOutcome result = co_await page(assets_->dispose(asset.id, *input));
    showAppToast(this, result.success ? u"已处置并生成凭证草稿（153 固定资产清理）"_s
                                      : u"处置失败："_s + result.message);
}

QCoro::Task<> AcctFixedAssetsPage::depreciate() {
    const PageGuard page = guardPage(this);
    // A click during a running depreciation ends here, before a second confirmation is asked for.
    if (assets_->depreciating()) co_return;
    // Used only in the question to the user, for example "2024-03" for any day in March 2024. The
    // call to the controller below takes no period.
    const QString period = Clock::instance().now().toString(u"yyyy-MM"_s);
    const bool confirmed = co_await page(showConfirmDialog(
        this, {.title = u"计提折旧"_s,
               .message = u"将按 "_s + period + u" 为全部在用资产生成折旧凭证草稿，确认吗？"_s,
               .confirmKey = u"fixed_asset_depreciate_confirm"_s}));
    if (!confirmed) co_return;
    const std::optional<AcctFixedAssetOutcome> result = co_await page(assets_->depreciate());
    // An empty result carries no outcome to report, so the page stays silent; success and refusal
    // both come as a value.
    if (!result) co_return;
    showAppToast(this, result->success ? u"已计提折旧并生成凭证草稿"_s : u"计提失败："_s + result->message);
}
