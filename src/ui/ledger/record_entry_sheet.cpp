/*
 * Builds the bottom sheet in which a new income or expense record is typed in, and turns its
 * fields into one RecordEntryInput. The constructor lays out the form from the setup. After that
 * the widgets hold the ledger, amount, fund and description, while the posted flag and the picked
 * attachments live in members, each with a method that redraws it after a change. Picking
 * attachments is a coroutine that can outlast the sheet, so it tests for that after each wait.
 * Submitting checks the amount first and closes the sheet with a value only when that check
 * passes.
 */
#include "ui/ledger/record_entry_sheet.h"

#include "base/life_guard.h"
#include "base/logger.h"
#include "base/spawn.h"
#include "core/attachment/attachment_record.h"
#include "core/foundation/net/upload_content_guard.h"
#include "core/foundation/startup/ui_config.h"
#include "core/record/record_amount.h"
#include "platform/file_picker.h"
#include "ui/kit/amount_box.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/material_icons.h"
#include "ui/kit/navigator.h"
#include "ui/kit/ui_kit.h"
#include "ui/ports/attachment_pages.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QColor kRecordEntrySheetExpenseRed = AppColors::kExpenseRed;
const QColor kRecordEntrySheetIncomeGreen = AppColors::kIncomeGreen;
// Added to the text shown in the ledger box only; the item's data keeps the bare name.
const QString kReadOnlySuffix = QStringLiteral("（只读）");
const QColor kAttachTeal = AppColors::kAttachTeal;
const QColor kAttachGrey = AppColors::kAttachGrey;
// At most this many files are taken from one pick.
constexpr int kMaxFilesPerPick = 10;

// The switch has no default, so a compiler can warn when a new source gets no case. The existing
// source breaks out to the return below, which also covers a value outside the enumerators.
QString sourceIconName(AcctAttachmentSource source) {
    switch (source) {
        case AcctAttachmentSource::image:
            return QStringLiteral("image");
        case AcctAttachmentSource::file:
            return QStringLiteral("insert_drive_file");
        case AcctAttachmentSource::existing:
            break;
    }
    return QStringLiteral("folder_open");
}

// Where the attachments of a new record come from: one tile per source, and the note under them.
class RecordEntrySheetAttachmentSourceSheet : public ValueDialog<AcctAttachmentSource> {
public:
    // Choosing a tile closes the dialog with that source. Dismissing it by an outside click or
    // Escape gives no value, which pickAttachments takes as the end of the pick.
    explicit RecordEntrySheetAttachmentSourceSheet(QWidget* parent)
        : ValueDialog<AcctAttachmentSource>(parent, Placement::bottomSheet,
                                            {.dismissOnOutsideClick = true, .escapeDismisses = true}) {
        setObjectName(QStringLiteral("recordAttachmentSourceSheet"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(24, 20, 24, 18);
        layout->setSpacing(14);
        auto* tiles = new QHBoxLayout();
        tiles->setSpacing(16);
        for (const AcctAttachmentSource source : acctAttachmentSources()) {
            auto* tile = new QToolButton();
            tile->setObjectName(QStringLiteral("record_attachment_source_") +
                                acctAttachmentSourceKey(source));
            tile->setProperty("attachmentSource", true);
            tile->setText(acctAttachmentSourceLabel(source));
            tile->setIcon(material_icons::icon(sourceIconName(source), AppColors::kPrimary));
            tile->setIconSize(QSize(30, 30));
            tile->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
            tile->setCursor(Qt::PointingHandCursor);
            tile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            tile->setMinimumHeight(76);
            // The source is captured by value because the loop variable is gone by the time a tile
            // is clicked.
            connect(tile, &QToolButton::clicked, this, [this, source] { finishWith(source); });
            tiles->addWidget(tile, 1);
        }
        layout->addLayout(tiles);
        auto* note = new QLabel(QStringLiteral("图片、文件都可一次多选，保存后逐个挂到这笔流水"));
        note->setObjectName(QStringLiteral("recordAttachmentSourceNote"));
        note->setAlignment(Qt::AlignCenter);
        note->setWordWrap(true);
        layout->addWidget(note);
    }
};

}  // namespace

// The parent is kept in context_ as well, because pickAttachments needs the widget that opened the
// sheet and treats the sheet's own parentWidget() as the layer to hide. Unlike the source sheet
// above, this one ignores outside clicks, so a stray click can't discard typed input.
RecordEntrySheet::RecordEntrySheet(QWidget* parent, RecordEntrySheetSetup setup)
    : ValueDialog<RecordEntryInput>(parent, Placement::bottomSheet,
                                    {.dismissOnOutsideClick = false, .escapeDismisses = true}),
      setup_(std::move(setup)),
      context_(parent) {
    setObjectName(QStringLiteral("recordEntrySheet"));
    const bool expense = setup_.isExpense;
    const QString direction = expense ? QStringLiteral("expense") : QStringLiteral("income");

    auto* content = new QWidget();
    auto* body = new QVBoxLayout(content);
    body->setContentsMargins(20, 18, 20, 6);
    body->setSpacing(12);

    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(8);
    auto* arrow = new QLabel();
    arrow->setObjectName(QStringLiteral("recordEntryArrow"));
    arrow->setPixmap(
        material_icons::icon(expense ? "arrow_upward" : "arrow_downward",
                             expense ? kRecordEntrySheetExpenseRed : kRecordEntrySheetIncomeGreen)
            .pixmap(QSize(22, 22)));
    arrow->setFixedSize(22, 22);
    titleRow->addWidget(arrow);
    auto* title = new QLabel(setup_.category + QStringLiteral(" — ") +
                             (expense ? QStringLiteral("支出") : QStringLiteral("收入")));
    title->setObjectName(QStringLiteral("recordEntryTitle"));
    // A QLabel guesses the format by default, so a category name containing something like <b>
    // would be drawn as markup without this.
    title->setTextFormat(Qt::PlainText);
    titleRow->addWidget(title, 1);
    attach_ = new QToolButton();
    attach_->setObjectName(QStringLiteral("recordEntryAttach"));
    attach_->setToolTip(QStringLiteral("添加附件"));
    attach_->setCursor(Qt::PointingHandCursor);
    attach_->setFixedSize(34, 34);
    attach_->setIconSize(QSize(20, 20));
    connect(attach_, &QToolButton::clicked, this, [this] {
        // A click while a pick is still running is ignored. Two picks at once would stack their
        // dialogs and share the one picking_ flag.
        if (!picking_) spawn(pickAttachments(), QStringLiteral("记账附件"));
    });
    // The badge sits on the control's top-right corner, over the row's spacing.
    attachBadge_ = new QLabel(attach_);
    attachBadge_->setObjectName(QStringLiteral("recordEntryAttachBadge"));
    attachBadge_->setAlignment(Qt::AlignCenter);
    titleRow->addWidget(attach_);
    body->addLayout(titleRow);
    // Needs both the button and its badge, so it comes after they are made. With no attachments
    // yet it draws the grey icon and hides the badge.
    showAttachmentCount();

    ledger_ = new QComboBox();
    ledger_->setObjectName(QStringLiteral("recordEntryLedger"));
    // The shown text and the item's data differ for a read-only ledger: "Home" is listed as
    // "Home（只读）" but carries "Home". Lookups and submit use the data, so the suffix never gets
    // into the record.
    for (const QString& name : setup_.ledgerNames)
        ledger_->addItem(setup_.readOnlySharedNames.contains(name) ? name + kReadOnlySuffix : name, name);
    // findData gives -1 for a ledger that isn't listed, and max turns that into 0, the first name.
    // With an empty list the box stays without a selection, and submit falls back to the setup's
    // ledger.
    ledger_->setCurrentIndex(std::max(0, ledger_->findData(setup_.chosenLedger)));
    body->addWidget(formRow(QStringLiteral("账本"), ledger_));

    amount_ = new QLineEdit();
    amount_->setObjectName(QStringLiteral("recordEntryAmount"));
    amount_->setPlaceholderText(QStringLiteral("0.00"));
    // This only advises an on-screen keyboard. It doesn't restrict what can be typed, so submit
    // still has to check the text.
    amount_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    amount_->setAccessibleName(QStringLiteral("金额"));
    auto* amountField = new QWidget();
    auto* amountColumn = new QVBoxLayout(amountField);
    amountColumn->setContentsMargins(0, 0, 0, 0);
    amountColumn->setSpacing(4);
    amountColumn->addWidget(new AmountBox(amount_, QStringLiteral("recordEntry")));
    amountError_ = new QLabel();
    amountError_->setObjectName(QStringLiteral("recordEntryAmountError"));
    amountError_->hide();
    amountColumn->addWidget(amountError_);
    body->addWidget(formRow(QStringLiteral("金额"), amountField));
    // textEdited fires for the user's typing and not for setText, so filling the field from code
    // leaves a shown error in place.
    connect(amount_, &QLineEdit::textEdited, this, [this] {
        // An error stays until the next attempt, but not on a field the user is correcting.
        if (amountError_->isHidden()) return;
        amountError_->hide();
        setStyleProperty(amount_->parentWidget(), "invalid", false);
    });

    // fund_ stays null when there are no options, and submit tests for that before reading it.
    if (!setup_.fundOptions.isEmpty()) {
        fund_ = new QComboBox();
        fund_->setObjectName(QStringLiteral("recordEntryFund"));
        for (const RecordFundOption& option : setup_.fundOptions)
            fund_->addItem(option.code + u' ' + option.name, option.code);
        // Adding the first item to the empty box has already made it current, so -1 has to be set
        // to show that nothing is chosen. A code missing from the list ends the same way, since
        // findData returns -1 for it. submit then passes an empty fundCode.
        fund_->setCurrentIndex(setup_.fundCode.isEmpty() ? -1 : fund_->findData(setup_.fundCode));
        body->addWidget(formRow(QStringLiteral("交易资金"), fund_));
        auto* hint = new QLabel(
            QStringLiteral("请确认这笔钱实际是从哪个资金账户收付的；与账单不一致会让账面资金对不上。"));
        hint->setObjectName(QStringLiteral("recordEntryFundHint"));
        hint->setWordWrap(true);
        body->addWidget(hint);
    }

    description_ = new QPlainTextEdit();
    description_->setObjectName(QStringLiteral("recordEntryDescription"));
    description_->setPlaceholderText(QStringLiteral("添加描述文字..."));
    // Tab moves on to the next field instead of putting a tab character into the description.
    description_->setTabChangesFocus(true);
    description_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    description_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Two lines high; more text scrolls.
    const int lineHeight = description_->fontMetrics().lineSpacing();
    // The 18 pixels on top of the two lines leave room for the frame and margins: a line spacing
    // of 17 gives 2 * 17 + 18 = 52.
    description_->setFixedHeight(2 * lineHeight + 18);
    body->addWidget(formRow(QStringLiteral("备注（可选）"), description_));

    auto* postedRow = new QFrame();
    postedRow->setObjectName(QStringLiteral("recordEntryPostedRow"));
    auto* postedLayout = new QHBoxLayout(postedRow);
    postedLayout->setContentsMargins(12, 6, 8, 6);
    auto* postedLabel = new QLabel(QStringLiteral("入账"));
    postedLabel->setObjectName(QStringLiteral("formLabel"));
    postedLayout->addWidget(postedLabel);
    postedLayout->addStretch(1);
    posted_ = new QPushButton();
    posted_->setObjectName(QStringLiteral("recordEntryPosted"));
    posted_->setCursor(Qt::PointingHandCursor);
    // In a dialog a focused push button takes over as the default one unless this is off. Enter
    // would then toggle the flag instead of saving. The cancel button turns it off for the same
    // reason.
    posted_->setAutoDefault(false);
    connect(posted_, &QPushButton::clicked, this, &RecordEntrySheet::togglePosted);
    postedLayout->addWidget(posted_);
    body->addWidget(postedRow);
    showPosted();

    auto* buttons = new QHBoxLayout();
    buttons->setContentsMargins(20, 8, 20, 18);
    buttons->setSpacing(12);
    cancel_ = new QPushButton(QStringLiteral("取消"));
    cancel_->setObjectName(QStringLiteral("recordEntryCancel"));
    cancel_->setAutoDefault(false);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel_, 1);
    save_ = primaryButton(QStringLiteral("保存"));
    save_->setObjectName(QStringLiteral("recordEntrySave"));
    setStyleProperty(save_, "direction", direction);
    // Enter in the amount field triggers this button, and so submit.
    save_->setDefault(true);
    connect(save_, &QPushButton::clicked, this, &RecordEntrySheet::submit);
    buttons->addWidget(save_, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Only the form scrolls. The button row is added to the outer layout below it, so cancel and
    // save stay visible when the form is taller than the sheet.
    layout->addWidget(new DialogScrollArea(content));
    layout->addLayout(buttons);

    // After the dialog has given the focus to its first field.
    QTimer::singleShot(0, amount_, [edit = amount_] { edit->setFocus(Qt::OtherFocusReason); });
}

// Draws the icon colour, the "attached" style property and the badge from attachments_. Call it
// after each change to that member, since nothing else keeps them in step.
void RecordEntrySheet::showAttachmentCount() {
    const int count = attachments_.count();
    attach_->setIcon(material_icons::icon("attach_file", count > 0 ? kAttachTeal : kAttachGrey));
    setStyleProperty(attach_, "attached", count > 0);
    attachBadge_->setText(QString::number(count));
    attachBadge_->setVisible(count > 0);
    attachBadge_->adjustSize();
    // The badge is at least as wide as it is high, and a wider number stretches it to the left. On
    // the 34 pixel button a hint of 9 gives side 16 at x = 18, and a hint of 22 gives side 22 at x
    // = 12, so the right edge stays at 34.
    const int side = std::max(16, attachBadge_->sizeHint().width());
    attachBadge_->setFixedSize(side, 16);
    attachBadge_->move(attach_->width() - side, 0);
    attachBadge_->raise();
}

// Asks for a source, then takes either one attachment from the library or several files from the
// system dialog, and adds the result to attachments_. Cancelling at any step leaves attachments_
// as it was.
QCoro::Task<> RecordEntrySheet::pickAttachments() {
    // Made before the first wait, because the sheet can be destroyed during any of them. After a
    // wait, gone() has to be tested before any member is touched, isClosed() included, which is
    // why it stands first in the conditions below.
    const LifeGuard alive(this);
    picking_ = true;
    // Lets the attach button work again. The lambda may run after the sheet is gone, so it asks
    // the guard before writing the member.
    const auto done = [this, &alive] {
        if (!alive.gone()) picking_ = false;
    };
    const std::optional<AcctAttachmentSource> source =
        co_await openValueDialog<AcctAttachmentSource>(new RecordEntrySheetAttachmentSourceSheet(this));
    if (alive.gone() || isClosed() || !source) co_return done();

    if (*source == AcctAttachmentSource::existing) {
        Navigator* navigator = nullptr;
        // Walks up from the widget that opened the sheet and stops at the nearest ancestor with a
        // navigator. context_ is a QPointer, so if that widget has been destroyed the loop doesn't
        // run and the pick ends here.
        for (QWidget* w = context_; w && !navigator; w = w->parentWidget()) navigator = Navigator::of(w);
        if (!navigator || !AttachmentPages::existingAttachments) co_return done();
        // The library is a page under this sheet's layer: the layer steps aside while it is open.
        QPointer<QWidget> layer = parentWidget();
        if (layer) layer->hide();
        const QVariant result = co_await navigator->push(AttachmentPages::existingAttachments(
            setup_.phone, std::nullopt, QStringLiteral("引用到正在记账的条目"), false));
        if (alive.gone() || isClosed()) co_return;
        if (layer) layer->show();
        // Leaving the page without a choice gives a result that doesn't convert, and then nothing
        // is added.
        if (result.canConvert<ExistingAttachmentSelection>()) {
            attachments_.libraryIds.append(result.value<ExistingAttachmentSelection>().attachmentId);
            showAttachmentCount();
        }
        co_return done();
    }

    // Pictures come from the same dialog on the desktop.
    QStringList paths;
    try {
        paths = co_await FilePicker::instance().pickFiles();
    } catch (const std::exception& e) {
        Logger::logError(QStringLiteral("❌ 打开系统文件对话框失败: ") + errorText(e));
    }
    if (alive.gone() || isClosed() || paths.isEmpty()) co_return done();
    if (paths.size() > kMaxFilesPerPick) {
        // The first ten paths in the order of the pick are kept: 13 files lose the last three. The
        // toast text spells out the limit, so it has to change together with kMaxFilesPerPick.
        paths = paths.mid(0, kMaxFilesPerPick);
        showAppToast(this, QStringLiteral("一次最多选择 10 个附件，已取前 10 个（其余请再选一次）"));
    }
    QStringList names;
    for (const QString& path : paths) names << baseNameOfPath(path);
    if (!AttachmentPages::attachmentNamesBeforeSave) co_return done();
    // Shows the file names for settling before anything is stored. No value drops the whole pick,
    // not just one file.
    const std::optional<QStringList> finalNames =
        co_await AttachmentPages::attachmentNamesBeforeSave(context_, this, names, paths);
    if (alive.gone() || isClosed() || !finalNames) co_return done();
    // Names and paths belong together by index, so paths must keep its order up to here. The loop
    // stops at the shorter list, which keeps at() in range if the counts differ.
    for (qsizetype i = 0; i < paths.size() && i < finalNames->size(); ++i)
        attachments_.files.append({finalNames->at(i), paths[i]});
    showAttachmentCount();
    done();
}

void RecordEntrySheet::togglePosted() {
    isPosted_ = !isPosted_;
    showPosted();
}

void RecordEntrySheet::showPosted() {
    posted_->setText(isPosted_ ? QStringLiteral("是") : QStringLiteral("否"));
    // The button's text is only "是" or "否", which says nothing when read aloud alone, so the
    // accessible name puts the label in front: "入账：是".
    posted_->setAccessibleName(QStringLiteral("入账：") + posted_->text());
    setStyleProperty(posted_, "posted", isPosted_);
}

// Nothing is handed over until the amount passes. On a failure the sheet stays open with all its
// input, and the error, the "invalid" mark and the focus all point at the amount field. The
// textEdited handler clears the first two again.
void RecordEntrySheet::submit() {
    const RecordAmountCheck check = checkRecordAmount(amount_->text());
    if (!check.amount) {
        amountError_->setText(check.error);
        amountError_->show();
        setStyleProperty(amount_->parentWidget(), "invalid", true);
        amount_->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The data holds the name without the read-only suffix. It is empty when the box has no
    // selection, and the ledger from the setup is used then.
    QString ledger = ledger_->currentData().toString();
    if (ledger.isEmpty()) ledger = setup_.chosenLedger;
    finishWith({.ledger = ledger,
                .amount = *check.amount,
                .description = description_->toPlainText().trimmed(),
                .isPosted = isPosted_,
                .fundCode = fund_ ? fund_->currentData().toString() : QString(),
                .attachments = attachments_});
}

QCoro::Task<std::optional<RecordEntryInput>> showRecordEntrySheet(QWidget* parent,
                                                                  RecordEntrySheetSetup setup) {
    co_return co_await openValueDialog<RecordEntryInput>(new RecordEntrySheet(parent, std::move(setup)));
}
