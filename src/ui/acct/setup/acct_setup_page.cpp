/*
 * Builds the set-up page of one ledger and keeps it in step with an AcctSetupWizard, which holds
 * the values being edited. The constructor makes the widgets card by card, and render() then
 * copies the wizard's state into them as often as needed. Input travels the other way: a handler
 * passes it to a wizard setter, and the wizard's changed signal, or the handler itself, calls
 * render(). Reads, judging and saving are coroutines started with spawn(); the first reads wait
 * until the page is first shown. A successful save leaves the page, while a refused or failed one
 * stays on it.
 */
#include "ui/acct/setup/acct_setup_page.h"
#include "ui/acct/acct_page_parts.h"

#include "base/acct_setup_lock_text.h"
#include "base/clock.h"
#include "base/life_guard.h"
#include "base/spawn.h"
#include "core/acct/acct_guide.h"
#include "core/acct/setup/acct_setup.h"
#include "core/acct/subjects/acct_chart_texts.h"
#include "ui/acct/acct_guide_card.h"
#include "ui/acct/setup/acct_opening_card.h"
#include "ui/acct/subjects/acct_controls.h"
#include "ui/kit/app_colors.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/load_state_stack.h"
#include "ui/kit/material_icons.h"
#include "ui/kit/navigator.h"
#include "ui/kit/page_guard.h"
#include "ui/kit/page_scaffold.h"
#include "ui/kit/ui_kit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleValidator>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Each text is at once the chip's label, the tail of its object name and the value exchanged with
// the wizard. renderScale() finds the chosen forms by comparing chip->text(), so new wording here
// would no longer match a form the wizard holds under the old text.
const QStringList kBasicForms{u"收支凭证粘贴簿"_s, u"进货销货登记簿"_s, u"税控装置记录"_s};
// The order is that of the drop-down. The constructor's first selection comes from indexOf() in
// this list, so rows and list must stay aligned.
const QStringList kBusinessTypes{u"PRODUCE"_s, u"TRADE"_s, u"SERVICE"_s};
// The example and the type code sit in roles of their own because renderScale() rewrites the
// visible text of an item; the code must stay readable from it afterwards.
constexpr int kExampleRole = Qt::UserRole + 1;
constexpr int kTypeRole = Qt::UserRole + 2;

// Any code other than the first two reads as a service, here and in bizTypeExample(). The box's
// handler falls back to SERVICE in the same way.
QString bizTypeName(const QString& type) {
    if (type == u"PRODUCE") return u"货物生产"_s;
    if (type == u"TRADE") return u"货物批发或零售"_s;
    return u"销售增值税应税劳务 / 原营业税"_s;
}

QString bizTypeExample(const QString& type) {
    if (type == u"PRODUCE") return u"如加工、制造、组装、修理修配后销售货物"_s;
    if (type == u"TRADE") return u"如进货后批发、门店/网店零售"_s;
    return u"如设计开发、软件开发、咨询、维修、餐饮住宿等服务"_s;
}

// In the open list a business type shows its title and, under it, a grey example; the closed box
// shows the title alone.
class BizTypeDelegate : public AcctOwnTextDelegate {
public:
    using AcctOwnTextDelegate::AcctOwnTextDelegate;
    // Room for both lines that paint() draws. With a font 16 pixels high this gives 16 * 2 + 14 =
    // 46, while paint() uses 4 + 16 + 2 + 16 + 4 = 42. A larger margin or gap there needs a larger
    // constant here.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QSize base = QStyledItemDelegate::sizeHint(option, index);
        return {base.width(), option.fontMetrics.height() * 2 + 14};
    }
    // Draws the panel first, so that the title and the example lie on top of it. Both lines are
    // cut with an ellipsis at the item's width. Pen and font are changed between save() and
    // restore(), since the same painter goes on to draw the other items.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        paintPanel(painter, option, index);
        const QRect area = option.rect.adjusted(10, 4, -10, -4);
        const int line = option.fontMetrics.height();
        painter->save();
        painter->setPen(option.palette.color(QPalette::Text));
        painter->drawText(
            QRect(area.left(), area.top(), area.width(), line), Qt::AlignLeft | Qt::AlignVCenter,
            option.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight, area.width()));
        QFont small = option.font;
        small.setPointSizeF(small.pointSizeF() * 0.85);
        painter->setFont(small);
        painter->setPen(AppColors::kBlueGrey);
        // The cut is measured with the small font's own metrics; those of option belong to the
        // larger title font and would shorten the example too early.
        painter->drawText(QRect(area.left(), area.top() + line + 2, area.width(), line),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(small).elidedText(index.data(kExampleRole).toString(), Qt::ElideRight,
                                                         area.width()));
        painter->restore();
    }
};

}  // namespace

// The wizard comes first because the builders already read it, for the business type and the book
// type. render() touches widgets of all the cards, so it must follow the last builder. The body
// uses the members phone_ and ledgerName_, as the parameters have been moved from.
AcctSetupPage::AcctSetupPage(QString phone, qint64 ledgerId, QString ledgerName, QWidget* parent)
    : QWidget(parent), phone_(std::move(phone)), ledgerId_(ledgerId), ledgerName_(std::move(ledgerName)) {
    setObjectName(u"acctSetupPage"_s);
    wizard_ = new AcctSetupWizard(phone_, ledgerId_, Clock::instance().now().date().year(), this);
    connect(wizard_, &AcctSetupWizard::changed, this, [this] { render(); });
    // Top down, in the order the page reads (and the keyboard moves through it).
    QVBoxLayout* column = buildFrame();
    buildNotices(column);
    buildScaleCard(column);
    buildBookTypeCard(column);
    buildPeriodCard(column);
    buildOpeningCard(column);
    buildFooter(column);
    render();
}

// Returns the column the cards are added to. It lies inside the load-state stack, while the app
// bar stands outside it and so stays on screen whichever state the stack shows.
QVBoxLayout* AcctSetupPage::buildFrame() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new AppBar(u"建账向导"_s));
    body_ = new ScrollColumn(kPageMaxWidth);
    QVBoxLayout* column = body_->column();
    column->setContentsMargins(16, 12, 16, 20);
    column->setSpacing(12);
    state_ = new LoadStateStack(body_, {.failedIcon = u"wifi_off"_s,
                                        .retryText = u"重新加载"_s,
                                        .failedKey = u"setupReadFailure"_s,
                                        .retryKey = u"setupReadRetry"_s});
    connect(state_, &LoadStateStack::retryRequested, this, [this] { spawn(retryReads(), this, [] {}); });
    layout->addWidget(state_, 1);
    return column;
}

void AcctSetupPage::buildNotices(QVBoxLayout* column) {
    // Styled by name in the style sheet, as the judged result below.
    lockedNotice_ = acct_parts::label(QString());
    lockedNotice_->setObjectName(u"setup_locked_notice"_s);
    column->addWidget(lockedNotice_);
    // The body starts empty and is filled by renderNotices(), because its ending depends on
    // whether the ledger keeps the basic books.
    guide_ = new AcctGuideCard(u"为什么先问“注册资金”和“月销售额”"_s, QString(),
                               u"《个体工商户建账管理暂行办法》第三、四、六条"_s);
    column->addWidget(guide_);
}

void AcctSetupPage::buildScaleCard(QVBoxLayout* column) {
    auto* scale = new Card();
    QVBoxLayout* body = scale->body();
    body->addWidget(acct_parts::roleLabel(u"规模信息（用于自动判定建账类型）"_s, "section15"));
    body->addWidget(acct_parts::roleLabel(u"经营类型（决定月销售额门槛）"_s, "note13"));
    businessTypes_ = new QComboBox();
    businessTypes_->setObjectName(u"setup_business_type"_s);
    businessTypes_->setItemDelegate(new BizTypeDelegate(businessTypes_));
    for (const QString& type : kBusinessTypes) {
        businessTypes_->addItem(bizTypeName(type));
        businessTypes_->setItemData(businessTypes_->count() - 1, bizTypeExample(type), kExampleRole);
        businessTypes_->setItemData(businessTypes_->count() - 1, type, kTypeRole);
    }
    businessTypes_->setCurrentIndex(int(kBusinessTypes.indexOf(wizard_->businessType())));
    // activated fires for a choice by the user and not for an index set in code, so a redraw
    // cannot come back here as an edit.
    connect(businessTypes_, &QComboBox::activated, this, [this](int index) {
        wizard_->setBusinessType(index >= 0 ? businessTypes_->itemData(index, kTypeRole).toString()
                                            : u"SERVICE"_s);
        // The type decides the sales threshold, so a result already given is worked out again at
        // once. Before the first result nothing is started, and the user still presses the button.
        if (wizard_->isJudged()) spawn(judge(), this, [] {});
        render();
    });
    body->addWidget(businessTypes_);
    body->addWidget(acct_parts::roleLabel(
        u"以上为法规原文表述；下方小字是举例，帮你对照自己的生意选。“销售增值税应税劳务”指营改增前缴纳增值税的加工、修理修配等劳务，现在设计开发、软件服务等也按这一类判断。"_s,
        "note"));
    capital_ = addAmountField(body, u"注册资金 / 资金数额（元）"_s, u"setup_capital"_s,
                              &AcctSetupWizard::setCapitalText);
    sales_ = addAmountField(body, u"上一年度月均销售额（新办户填预估，元）"_s, u"setup_sales"_s,
                            &AcctSetupWizard::setSalesText);
    // A registered profile fills in the fields the user has not typed in (the wizard holds them
    // already); only typing reaches the wizard as the user's own.
    connect(wizard_, &AcctSetupWizard::scaleTextsRead, this,
            [this](const QString& capital, const QString& sales) {
                // An empty text means the profile has nothing for that field, and what stands
                // there is kept. Without the blocker, setText() would fire textChanged and hand
                // the profile's value to the wizard as typed input. The blocker also holds back
                // the redraw in that handler, hence the one render() after the loop.
                for (auto [field, text] : {std::pair{capital_, capital}, std::pair{sales_, sales}}) {
                    if (text.isEmpty()) continue;
                    const QSignalBlocker quiet(field);
                    field->setText(text);
                }
                render();
            });
    judgeButton_ = new QPushButton(material_icons::icon(u"rule", AppColors::kTeal), QString());
    judgeButton_->setObjectName(u"setup_judge"_s);
    judgeButton_->setCursor(Qt::PointingHandCursor);
    connect(judgeButton_, &QPushButton::clicked, this, [this] {
        // The same two conditions disable the button in renderScale(); testing them again covers a
        // click that arrives before the redraw.
        if (!wizard_->isJudging() && !wizard_->isSaving()) spawn(judge(), this, [] {});
    });
    body->addWidget(judgeButton_);
    notReadyHint_ = acct_parts::roleLabel(
        u"填好“注册资金 / 资金数额”和“上一年度月均销售额（新办户填预估）”这两个数，才能为你判断建账类型。"_s,
        "note");
    body->addWidget(notReadyHint_);
    result_ = acct_parts::label(QString());
    result_->setObjectName(u"setup_judged"_s);
    body->addWidget(result_);
    basis_ = acct_parts::roleLabel(QString(), "note");
    basis_->setObjectName(u"setup_basis"_s);
    body->addWidget(basis_);
    body->addWidget(buildFormChips());
    filedSwitch_ = new QCheckBox(u"账套已向主管税务机关备案"_s);
    filedSwitch_->setObjectName(u"setup_filed"_s);
    connect(filedSwitch_, &QCheckBox::toggled, this, [this](bool on) { wizard_->setFiled(on); });
    body->addWidget(filedSwitch_);
    body->addWidget(acct_parts::roleLabel(
        u"法规要求把建账方式报税务机关备案；App 无法代替你办理，但会记录备案状态，并在“合规时限提醒”里持续提示未备案事项。"_s,
        "note"));
    column->addWidget(scale);
}

// Adds a labelled amount field and ties it to one wizard setter, passed as a member pointer so
// that both amounts share this code. The key becomes the object name. textChanged also fires for
// text set in code, which is why buildScaleCard() blocks signals when it fills in a profile.
QLineEdit* AcctSetupPage::addAmountField(QVBoxLayout* body, const QString& label, const QString& key,
                                         void (AcctSetupWizard::*setText)(QString)) {
    body->addWidget(acct_parts::roleLabel(label, "note13"));
    auto* field = new QLineEdit();
    field->setObjectName(key);
    // Limits typing to amounts from 0 with two decimals. A validator still lets unfinished input
    // through, such as an empty field, so the setter receives raw text and not a checked number.
    field->setValidator(new QDoubleValidator(0, 1e12, 2, field));
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    connect(field, &QLineEdit::textChanged, this, [this, setText](const QString& text) {
        (wizard_->*setText)(text);
        render();
    });
    body->addWidget(field);
    return field;
}

// The chips are independent of one another, with no button group, since several forms may be
// chosen together. The container is kept in chips_ so that renderScale() can show or hide the
// whole block.
QWidget* AcctSetupPage::buildFormChips() {
    chips_ = new QWidget();
    auto* chipsLayout = new QVBoxLayout(chips_);
    chipsLayout->setContentsMargins(0, 4, 0, 0);
    chipsLayout->addWidget(
        acct_parts::roleLabel(u"第三档账册形式（可多选，需经县以上税务机关批准）"_s, "title13"));
    auto* chipRow = new QHBoxLayout();
    chipRow->setSpacing(6);
    for (const QString& form : kBasicForms) {
        auto* chip = new QPushButton(form);
        chip->setObjectName(u"setup_form_"_s + form);
        chip->setCheckable(true);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setProperty("acctChip", true);
        // clicked comes from the user and carries the state after the click. setChecked() in
        // renderScale() fires toggled instead, so a redraw does not write the forms back.
        connect(chip, &QPushButton::clicked, this, [this, form](bool on) {
            wizard_->setBasicForm(form, on);
            render();
        });
        chipButtons_.append(chip);
        chipRow->addWidget(chip);
    }
    chipRow->addStretch(1);
    chipsLayout->addLayout(chipRow);
    return chips_;
}

// The three cards only display the result: no handler is connected to them, and renderBookCards()
// marks the one that matches the judged type.
void AcctSetupPage::buildBookTypeCard(QVBoxLayout* column) {
    auto* types = new Card();
    types->body()->addWidget(acct_parts::roleLabel(u"账本："_s + ledgerName_, "section14"));
    types->body()->addWidget(acct_parts::roleLabel(
        u"建账类型（由系统按你的经营规模判定，不能自己切换；一个纳税年度内不得变更）"_s, "note"));
    notJudgedHint_ = acct_parts::roleLabel(
        u"还没判定：请先在上方填好“注册资金 / 资金数额”和“上一年度月均销售额”，再点“帮我判断应该建哪种账”，系统会在下面标出你应该建的那一档。"_s,
        "warn12");
    types->body()->addWidget(notJudgedHint_);
    for (const QString& type : {u"FULL"_s, u"SIMPLE"_s, u"BASIC"_s}) {
        bookCards_.append(makeBookCard(type));
        types->body()->addWidget(bookCards_.last().frame);
    }
    column->addWidget(types);
}

AcctSetupPage::BookCard AcctSetupPage::makeBookCard(const QString& type) {
    auto* card = new QFrame();
    card->setObjectName(u"setup_book_card_"_s + type);
    card->setProperty("selected", false);
    card->setProperty("acctBookCard", true);
    auto* line = new QHBoxLayout(card);
    line->setContentsMargins(10, 8, 10, 8);
    auto* mark = new QLabel();
    line->addWidget(mark, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    auto* titleRow = new QHBoxLayout();
    titleRow->addWidget(
        acct_parts::roleLabel(acctSetupBookTypeName(type) + u"（"_s + acctBookTypeChartText(type) + u"）"_s,
                              "title14"),
        1);
    auto* tag = new QLabel();
    tag->setObjectName(u"setup_book_tag"_s);
    titleRow->addWidget(tag, 0, Qt::AlignTop);
    texts->addLayout(titleRow);
    QLabel* condition = acct_parts::roleLabel(QString(), "note");
    texts->addWidget(condition);
    line->addLayout(texts, 1);
    // The order must follow the members of BookCard. Three of the values are labels, so swapping
    // two of them would still compile and send texts to the wrong place.
    return {type, card, mark, tag, condition};
}

void AcctSetupPage::buildPeriodCard(QVBoxLayout* column) {
    auto* period = new Card();
    auto* periodRow = new QHBoxLayout();
    periodRow->addWidget(new QLabel(u"启用期间："_s));
    years_ = new QComboBox();
    years_->setObjectName(u"setup_year"_s);
    months_ = new QComboBox();
    months_->setObjectName(u"setup_month"_s);
    // The month number is stored as item data, and both the handler and renderPeriod() work with
    // it, so the label can be reworded freely.
    for (int month = 1; month <= 12; ++month) months_->addItem(u"%1 月"_s.arg(month), month);
    connect(years_, &QComboBox::activated, this, [this](int index) {
        const int year = years_->itemData(index).toInt();
        // activated also fires when the current entry is picked again; returning here spares a
        // needless new read of the opening balances.
        if (year == wizard_->year()) return;
        // loadOpening() takes no year, so the wizard has to hold the new one before the read is
        // started.
        wizard_->setYear(year);
        spawn(wizard_->loadOpening(), this, [] {});
        render();
    });
    // A new month needs no new read: the opening balances go by year.
    connect(months_, &QComboBox::activated, this,
            [this](int index) { wizard_->setStartMonth(months_->itemData(index).toInt()); });
    periodRow->addWidget(years_);
    periodRow->addWidget(months_);
    periodRow->addStretch(1);
    period->body()->addLayout(periodRow);
    // The start period stays locked once the books have started; the openings of every year that
    // has them (next year's, once December is closed) can still be looked at.
    openingYearRow_ = new QWidget();
    auto* openingYearLine = new QHBoxLayout(openingYearRow_);
    openingYearLine->setContentsMargins(0, 0, 0, 0);
    openingYearLine->addWidget(new QLabel(u"查看期初余额："_s));
    openingYearBox_ = new QComboBox();
    openingYearBox_->setObjectName(u"setup_opening_year"_s);
    connect(openingYearBox_, &QComboBox::activated, this, [this](int index) {
        const int year = openingYearBox_->itemData(index).toInt();
        if (year == wizard_->openingYear()) return;
        // This goes to the viewed year and not to setYear(), because the row shows only when the
        // ledger is locked and its start period is fixed.
        wizard_->setViewedYear(year);
        spawn(wizard_->loadOpening(), this, [] {});
        render();
    });
    openingYearLine->addWidget(openingYearBox_);
    openingYearLine->addStretch(1);
    period->body()->addWidget(openingYearRow_);
    column->addWidget(period);
}

void AcctSetupPage::buildOpeningCard(QVBoxLayout* column) {
    auto* opening = new Card();
    openingCard_ = new AcctOpeningCard(wizard_);
    connect(openingCard_, &AcctOpeningCard::toastRequested, this, &AcctSetupPage::toast);
    connect(openingCard_, &AcctOpeningCard::directionGuideRequested, this, [this] {
        // The guide takes the lists and the label by value, so the coroutine keeps its own copies
        // for as long as the dialog is open.
        spawn(showAcctOpeningDirectionGuide(this, wizard_->openingGuideLists(), wizard_->ownerSubjectLabel()),
              this, [] {});
    });
    opening->body()->addWidget(openingCard_);
    column->addWidget(opening);
}

void AcctSetupPage::buildFooter(QVBoxLayout* column) {
    tips_ = acct_parts::roleLabel(acctSetupTipsText(wizard_->bookType()), "note");
    tips_->setObjectName(u"setup_tips"_s);
    column->addWidget(tips_);
    step_ = acct_parts::roleLabel(QString(), "body");
    step_->setObjectName(u"setup_step"_s);
    column->addWidget(step_);
    main_ = primaryButton(QString());
    main_->setObjectName(u"setup_main"_s);
    // The button stays enabled before a judgement, so that a click can tell the user what to do
    // first; only a judged ledger goes on to saving.
    connect(main_, &QPushButton::clicked, this, [this] {
        if (wizard_->isJudged()) {
            spawn(saveAndEnable(), this, [] {});
        } else {
            toast(AcctSetupWizard::kJudgeFirst);
        }
    });
    column->addWidget(main_);
    column->addStretch(1);
}

// A page is shown again whenever it comes back into view, so started_ lets the reads begin once.
// They are started side by side and none waits for another. The guide's load is followed by an
// explicit render() because it is not the wizard's; the wizard's loads report through its own
// signals.
void AcctSetupPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (started_) return;
    started_ = true;
    spawn(AcctGuide::load(), this, [this] { render(); });
    spawn(wizard_->loadSubjects(), this, [] {});
    spawn(wizard_->loadProfile(), this, [] {});
    spawn(wizard_->loadOpening(), this, [] {});
}

// A message is dropped when the page is not the one shown, so a late reply does not speak over
// another page.
void AcctSetupPage::toast(const QString& text) {
    if (Navigator::isShown(this)) showAppToast(this, text, {.duration = std::chrono::seconds(6)});
}

QCoro::Task<> AcctSetupPage::retryReads() {
    // Not through the page guard: the spinner must end even when the reply comes while another
    // page covers this one.
    const LifeGuard alive = lifeGuard(this);
    retrying_ = true;
    // Drawn right after the flag is set, so the loading state appears before the reads are
    // awaited.
    render();
    co_await wizard_->retryFailedReads();
    // The page may have been destroyed during the wait; its members must not be touched unless the
    // guard still holds.
    if (!alive) co_return;
    retrying_ = false;
    render();
}

// An empty optional means there is nothing to tell. The result itself is not handled here: it
// lives in the wizard and reaches the widgets through render(), so a reply that comes while the
// page is covered costs no more than the toast.
QCoro::Task<> AcctSetupPage::judge() {
    auto page = guardPage(this);
    const std::optional<QString> said = co_await page(wizard_->judge());
    if (said) toast(*said);
}

// A notice with a single button: the cancel text is empty and the answer is ignored. A click
// outside does not close it, but Escape does. The strings are taken by value because a coroutine
// can outlive the caller's arguments.
QCoro::Task<> AcctSetupPage::showTextDialog(QString title, QString text, QString button, QString key) {
    co_await showConfirmDialog(this, {.title = title,
                                      .message = text,
                                      .confirmText = button,
                                      .cancelText = QString(),
                                      .dismiss = {.dismissOnOutsideClick = false, .escapeDismisses = true},
                                      .confirmKey = key});
}

// Asks the wizard first whether anything stands in the way, then saves and acts on the kind of
// outcome. Each refusal or failure returns early and keeps the page open; what runs to the end has
// succeeded and closes it.
QCoro::Task<> AcctSetupPage::saveAndEnable() {
    if (wizard_->isSaving()) co_return;
    auto page = guardPage(this);
    if (const std::optional<AcctSetupSaveBlock> block = wizard_->saveBlock()) {
        if (block->dialog) {
            // The reference points into block, which lives in the coroutine's frame until this
            // branch ends, so it stays valid across the wait.
            const AcctSetupNotice& notice = *block->dialog;
            co_await page(showTextDialog(notice.title, notice.text, notice.button, notice.key));
        } else {
            toast(block->toast);
        }
        co_return;
    }
    const AcctSetupSaveOutcome outcome = co_await page(wizard_->saveAndEnable());
    using Kind = AcctSetupSaveOutcome::Kind;
    if (outcome.kind == Kind::failed) {
        toast(u"建账失败："_s + outcome.message);
        co_return;
    }
    // The carried-forward balances disagree with last year's. The explanation is awaited before
    // the reload, so the rows do not change under the user while the reason is still being read.
    if (outcome.kind == Kind::carryMismatch) {
        const QString reason =
            outcome.message.isEmpty() ? u"期初余额应与上年年末结转一致。"_s : outcome.message;
        co_await page(showTextDialog(u"期初余额与上年年末对不上"_s,
                                     reason + acctOpeningMismatchWhyText(wizard_->bookType()), u"知道了"_s,
                                     u"setup_mismatch_ok"_s));
        co_await page(wizard_->reloadOpening());
        co_return;
    }
    // Half a success: the books are enabled but their opening balances were not saved. The toast
    // says both, and the reload shows what is stored now.
    if (outcome.kind == Kind::openingFailed) {
        toast(u"合规记账已启用；期初余额保存失败："_s + outcome.message);
        co_await page(wizard_->reloadOpening());
        co_return;
    }
    if (outcome.basic) {
        toast(
            u"建账完成："_s + outcome.message +
            u"。第三档账册不涉及会计科目，请到「账册」页按日登记收支（或导入税控开票汇总），报税时按应税所得表汇总。"_s);
    } else {
        // Without rows the message adds where opening balances can be entered later; with rows
        // that hint would be pointless.
        toast(
            outcome.withRows
                ? u"建账完成："_s + outcome.message
                : u"建账完成："_s + outcome.message +
                      u"。期初余额可在「建账设置与期初余额」中按年度录入（借贷必须平衡，不平衡不能保存）。"_s);
    }
    // Must come after the toast, since toast() stays silent once the page is no longer shown.
    if (Navigator* navigator = Navigator::of(this)) navigator->pop();
}

// Redraws the page from the wizard's state. It runs on each keystroke in the amount fields as well
// as on the wizard's signal, so it has to be repeatable: the parts update existing widgets and
// must not start reads or report a redraw as a user's edit.
void AcctSetupPage::render() {
    const AcctSetupWizard& w = *wizard_;
    // Nothing is editable before the stored values are known: the loading state until the first
    // reads are in.
    state_->showFor(retrying_ || w.isFirstReading(), w.readFailure().value_or(QString()), true);
    renderNotices();
    renderScale();
    renderBookCards();
    renderPeriod();
    openingCard_->refresh();
    renderFooter();
}

void AcctSetupPage::renderNotices() {
    const AcctSetupWizard& w = *wizard_;
    const bool basic = w.isBasicBook();
    lockedNotice_->setVisible(w.isLocked());
    // Closed months alone lock it: they are named, not vouchers or register rows the books lack.
    const QString closed = w.lockedClosedMonths();
    // Closed months are tested first, so they decide the wording even when the ledger also has
    // entries; the kind of book then picks between two texts. The text is set even while the
    // notice is hidden.
    lockedNotice_->setText(
        !closed.isEmpty()
            ? (basic
                   ? u"本账套的第三档账册 %1 已结账：本页的账册形式、备案状态与启用期间都不能再修改（改了会让已结账的账册与报表对不上）。"_s
                         .arg(closed)
                   : u"本账套 %1 已结账：本页的建账类型、备案状态、启用期间与期初余额都不能再修改（改了会让已结账的账簿与报表对不上）。如需更正期初，请通过「期初调整凭证」处理。"_s
                         .arg(closed))
        : basic
            ? u"本账套的第三档账册已经有登记数据：本页的账册形式、备案状态与启用期间都不能再修改（改了会让已登记的账册与报表对不上）。如需更正某笔登记，请在「第三档账册」页用「更正登记」处理（原记录保留、另存一条更正记录）。"_s
            : u"本账套已经开始记账（已有记账凭证，或账册里已有登记数据）：本页的建账类型、备案状态、启用期间与期初余额都不能再修改（改了会让已记账的账簿与报表对不上）。如需更正期初，请通过「期初调整凭证」处理。"_s);
    // The basic flag overrides the book type here, so the tips agree with the notice and the
    // guide, which go by the same flag.
    tips_->setText(acctSetupTipsText(basic ? u"BASIC"_s : w.bookType()));
    // Both endings begin with their own punctuation, so the head has to end without any.
    guide_->setBody(
        acctBookTypeGuideHead() +
        (basic ? u"。本账套判定为第三档账册：保存并启用即可，不需要会计科目，也没有期初余额需要设置。"_s
               : u"，并自动生成该档对应的会计科目，供你录入期初余额。"_s));
    guide_->refresh();
}

void AcctSetupPage::renderScale() {
    const AcctSetupWizard& w = *wizard_;
    const bool locked = w.isLocked();
    // The labels carry the sales threshold, which can change once the server's figures arrive, so
    // they are rebuilt on each redraw. Items are changed in place, which keeps the selection; the
    // code comes from kTypeRole because the label is not a key.
    for (int i = 0; i < businessTypes_->count(); ++i) {
        const QString type = businessTypes_->itemData(i, kTypeRole).toString();
        businessTypes_->setItemText(i, bizTypeName(type) + u"（"_s +
                                           acctWanLabel(acctFullBookSalesLine(type, w.serverThresholds())) +
                                           u" 万）"_s);
    }
    businessTypes_->setEnabled(!locked);
    capital_->setEnabled(!locked);
    sales_->setEnabled(!locked);
    const bool ready = w.scaleReady();
    judgeButton_->setText(w.isJudging() ? u"正在判定…"_s : u"帮我判断应该建哪种账"_s);
    // Judging needs both amounts and an unlocked ledger, and must not overlap with a running
    // judgement or a save.
    judgeButton_->setEnabled(ready && !w.isJudging() && !w.isSaving() && !locked);
    notReadyHint_->setVisible(!ready);
    result_->setVisible(w.isJudged());
    result_->setText(u"判定结果："_s + acctSetupBookTypeName(w.bookType()) + u"\n"_s + w.judgedText());
    basis_->setVisible(w.isJudged());
    basis_->setText(w.serverThresholds()
                        ? u"判定标准：按主管部门最新标定的规模门槛判定。"_s
                        : u"判定标准：暂未取到最新标定门槛，本次按软件出厂默认标准判定，不影响建账。"_s);
    chips_->setVisible(w.bookType() == u"BASIC");
    for (QPushButton* chip : std::as_const(chipButtons_)) {
        chip->setChecked(w.basicForms().contains(chip->text()));
        chip->setEnabled(!locked);
    }
    // If this changes the box, toggled fires and passes the wizard the value just read from it. A
    // redraw caused by that finds the box already right, so it goes no further.
    filedSwitch_->setChecked(w.isFiled());
    filedSwitch_->setEnabled(!locked);
}

void AcctSetupPage::renderBookCards() {
    const AcctSetupWizard& w = *wizard_;
    const bool judged = w.isJudged();
    notJudgedHint_->setVisible(!judged);
    for (const BookCard& card : std::as_const(bookCards_)) {
        // The judged test matters because the wizard has a book type even before a judgement;
        // without it a card would look chosen too early.
        const bool selected = judged && w.bookType() == card.type;
        // The frame's property remembers what was last drawn, so the style is touched when the
        // selection changes and not on each keystroke.
        if (card.frame->property("selected").toBool() != selected)
            setStyleProperty(card.frame, "selected", selected);
        card.mark->setPixmap(material_icons::icon(selected ? u"check_circle" : u"radio_button_unchecked",
                                                  selected ? AppColors::kTeal : AppColors::kHintGrey)
                                 .pixmap(22, 22));
        card.tag->setVisible(selected);
        // Tells a judgement made during this visit from one stored earlier. The text goes to each
        // card, but only the selected one shows its tag.
        card.tag->setText(w.isJudgedOnThisVisit() ? u"系统判定"_s : u"已登记"_s);
        card.condition->setText(acctBookTypeCondition(card.type, w.businessType(), w.serverThresholds()));
    }
}

namespace {

// Shows `years` in `box` ("2026 年" each) with `current` chosen. The entries change only when the
// years do: the page redraws on every keystroke, and a box emptied and filled again each time
// would also lose an open list's place.
void showYears(QComboBox* box, const QList<int>& years, int current) {
    bool same = box->count() == years.size();
    // Starting from equal sizes keeps years[i] in range; the loop stops at the first difference.
    // Order counts too, so the same years in another order rebuild the box.
    for (int i = 0; same && i < box->count(); ++i) same = box->itemData(i).toInt() == years[i];
    if (!same) {
        box->clear();
        for (const int year : years) box->addItem(u"%1 年"_s.arg(year), year);
    }
    // A year missing from the list gives -1 and an empty selection, so callers add the current
    // year to the list beforehand.
    const int index = box->findData(current);
    if (box->currentIndex() != index) box->setCurrentIndex(index);
}

}  // namespace

void AcctSetupPage::renderPeriod() {
    const AcctSetupWizard& w = *wizard_;
    const bool locked = w.isLocked();
    // The years offered: the current year and the five before it, and a stored year outside them.
    const int current = Clock::instance().now().date().year();
    QList<int> offered;
    // In 2026 this offers 2021 to 2026; a stored 2019 is then appended and stands last. Without it
    // the box could not show the ledger's own start year.
    for (int year = current - 5; year <= current; ++year) offered.append(year);
    if (!offered.contains(w.year())) offered.append(w.year());
    showYears(years_, offered, w.year());
    months_->setCurrentIndex(months_->findData(w.startMonth()));
    years_->setEnabled(!locked);
    months_->setEnabled(!locked);
    QList<int> viewable = w.openingYears();
    if (!viewable.contains(w.openingYear())) viewable.append(w.openingYear());
    // The year being viewed may just have been appended at the end, so the list is put in order
    // before it is shown.
    std::sort(viewable.begin(), viewable.end());
    showYears(openingYearBox_, viewable, w.openingYear());
    // Basic books have no opening balances to look at, and an unlocked ledger picks its year in
    // the row above.
    openingYearRow_->setVisible(locked && !w.isBasicBook());
}

void AcctSetupPage::renderFooter() {
    const AcctSetupWizard& w = *wizard_;
    const bool locked = w.isLocked();
    const bool basic = w.isBasicBook();
    // Once the books have started there is no step left to take: the locked notice above and
    // the button below say why.
    step_->setVisible(!locked);
    step_->setText(
        !w.isJudged()
            ? u"第 1 步：填好上方规模信息，点“帮我判断应该建哪种账”。系统会确定建账类型并自动生成对应会计科目，然后就可以录期初余额了。"_s
        : basic
            ? u"第 2 步：点击下方按钮启用合规记账。第三档账册只设收支凭证粘贴簿、进货销货登记簿（或使用税控装置），没有会计科目，也没有期初余额需要设置。"_s
            : u"第 2 步：录入期初余额（按年度、借贷必须平衡）后，点击下方按钮启用合规记账。期初余额可以填 0（新开业、确实没有期初余额时不加任何行即可）。"_s);
    const QString closed = w.lockedClosedMonths();
    // The first match wins: a lock by closed months, then any other lock, then a running save, and
    // last whether a judgement exists. A locked ledger therefore gives the reason for the lock
    // even though it is also judged.
    main_->setText(locked && !closed.isEmpty() ? acctSetupLockedByClosesMessage(closed)
                   : locked       ? (basic ? u"第三档账册已有登记数据，建账设置已锁定"_s
                                           : u"本账套已开始记账，建账设置已锁定"_s)
                   : w.isSaving() ? u"保存中…"_s
                   : w.isJudged() ? u"保存并启用合规记账"_s
                                  : u"请先点“帮我判断应该建哪种账”"_s);
    // A missing judgement does not disable the button, because its click handler answers that case
    // with a toast.
    main_->setEnabled(!w.isSaving() && !locked);
}
