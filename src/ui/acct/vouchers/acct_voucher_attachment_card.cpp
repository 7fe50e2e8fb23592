/*
 * Builds the attachment card of a voucher and the two bottom sheets that go with it, one to choose
 * an upload source and one to choose a library attachment. The card's widgets are made once in the
 * constructor; showVoucher() then sets texts and visibility from a view and replaces the document
 * lines. Clicks leave the card as signals, while the sheets hand their result back through a
 * co_await that yields nothing when they are dismissed. The pick sheet also renames attachments
 * while it stays open, and reports that through a flag it shares with its caller.
 */
#include "ui/acct/vouchers/acct_voucher_attachment_card.h"

#include "base/spawn.h"
#include "core/acct/vouchers/acct_voucher_attachment_lines.h"
#include "ui/acct/acct_tap_row.h"
#include "ui/kit/app_colors.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/label_kit.h"
#include "ui/kit/material_icons.h"
#include "ui/kit/ui_kit.h"
#include "ui/ports/attachment_pages.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace AppColors;

namespace {

// One line of a bound document: icon, name, subtitle, and the unbind icon unless reversed.
QWidget* boundLine(const AcctBoundAttachmentLine& shown, bool reversed, int index,
                   AcctVoucherAttachmentCard* card) {
    // The two actions of a line identify their document differently: unbinding sends the
    // attachment's key, previewing sends its place in the list. The place holds because
    // showVoucher() rebuilds the lines together, numbering them from 0.
    auto* line = new AcctTapRow();
    line->setObjectName(QStringLiteral("voucher_attachment_%1").arg(index));
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(4, 6, 4, 6);
    auto* icon = new QLabel();
    icon->setPixmap(material_icons::icon(u"description", kTeal).pixmap(22, 22));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    QLabel* title = plainLabel(shown.title, QStringLiteral("voucher_attachment_name"));
    texts->addWidget(title);
    QLabel* subtitle = plainLabel(shown.subtitle, QStringLiteral("voucher_attachment_kind"));
    subtitle->setProperty("acctMuted", true);
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);
    if (!reversed) {
        auto* unbind = new QToolButton();
        unbind->setObjectName(QStringLiteral("voucher_attachment_unbind_%1").arg(index));
        unbind->setToolTip(QStringLiteral("解除绑定（已记账凭证不可解绑既有原件）"));
        unbind->setIcon(material_icons::icon(u"link_off", kMutedText));
        unbind->setAutoRaise(true);
        unbind->setCursor(Qt::PointingHandCursor);
        row->addWidget(unbind, 0, Qt::AlignVCenter);
        // Copied out because `shown` refers to an element of the caller's list, which need not
        // exist any more when the button is clicked.
        const QString id = shown.key;
        QObject::connect(unbind, &QToolButton::clicked, card, [card, id] { emit card->unbindRequested(id); });
    }
    QObject::connect(line, &AcctTapRow::tapped, card, [card, index] { emit card->previewRequested(index); });
    return line;
}

// Ends with the source whose entry was tapped. A click beside the sheet or Esc ends it without a
// value.
class UploadSourceSheet : public ValueDialog<AcctAttachmentSource> {
public:
    explicit UploadSourceSheet(QWidget* parent)
        : ValueDialog<AcctAttachmentSource>(parent, Placement::bottomSheet,
                                            {.dismissOnOutsideClick = true, .escapeDismisses = true}) {
        setObjectName(QStringLiteral("voucherUploadSheet"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(16, 16, 16, 20);
        layout->setSpacing(6);
        QLabel* heading =
            plainLabel(QStringLiteral("上传原始凭证附件"), QStringLiteral("voucherUploadSheetTitle"));
        heading->setProperty("acctSheetHeading", true);
        layout->addWidget(heading);
        for (const AcctAttachmentSource source : acctVoucherAttachmentSources()) {
            // Both entries here lead to an upload; referring to an attachment already in the
            // library has its own button on the card and its own sheet.
            if (source == AcctAttachmentSource::existing) continue;
            // Splits the remaining sources in two: image gets the gallery wording and icon, and
            // whatever else the list offers gets the file wording.
            const bool image = source == AcctAttachmentSource::image;
            auto* entry = new AcctTapRow();
            entry->setObjectName(image ? QStringLiteral("voucher_upload_image")
                                       : QStringLiteral("voucher_upload_file"));
            auto* row = new QHBoxLayout(entry);
            row->setContentsMargins(8, 8, 8, 8);
            auto* icon = new QLabel();
            icon->setPixmap(material_icons::icon(image ? u"image" : u"folder_open", kTeal).pixmap(24, 24));
            row->addWidget(icon);
            auto* texts = new QVBoxLayout();
            texts->addWidget(
                plainLabel(image ? QStringLiteral("从相册选择图片") : QStringLiteral("从文件中选择"),
                           QStringLiteral("voucherUploadEntryTitle")));
            QLabel* hint =
                plainLabel(image ? QStringLiteral("可一次多选（小票、发票照片等），逐张上传并绑定")
                                 : QStringLiteral("电子发票 PDF、对账单、Excel 等任意文件，可一次多选"),
                           QStringLiteral("voucherUploadEntryHint"));
            hint->setProperty("acctMuted", true);
            texts->addWidget(hint);
            row->addLayout(texts, 1);
            // The loop variable is captured by value, so an entry keeps the source it was built
            // for after the loop has moved on.
            connect(entry, &AcctTapRow::tapped, this, [this, source] { finishWith(source); });
            layout->addWidget(entry);
        }
    }
};

// Ends with the key of the tapped attachment. Renaming a line does not end the sheet, so several
// can be renamed before one is chosen or the sheet is dismissed.
class PickSheet : public ValueDialog<QString> {
public:
    // `lines` is read only while the sheet is being built; what a row needs later is copied into
    // its handlers. The parent is kept as `page_` because the rename prompt is opened on it and
    // not on the sheet.
    PickSheet(QWidget* parent, const QList<AcctLibraryAttachmentLine>& lines, std::shared_ptr<bool> renamed)
        : ValueDialog<QString>(parent, Placement::bottomSheet,
                               {.dismissOnOutsideClick = true, .escapeDismisses = true}),
          page_(parent),
          renamed_(std::move(renamed)) {
        setObjectName(QStringLiteral("voucherPickSheet"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(16, 16, 16, 16);
        layout->setSpacing(6);
        QLabel* heading =
            plainLabel(QStringLiteral("选择要引用的现有附件"), QStringLiteral("voucherPickSheetTitle"));
        heading->setProperty("acctSheetHeading", true);
        layout->addWidget(heading);
        if (lines.isEmpty()) {
            QLabel* empty = plainLabel(QStringLiteral("暂无现有附件，请先在记账页上传"),
                                       QStringLiteral("voucherPickEmpty"));
            empty->setProperty("acctMuted", true);
            layout->addWidget(empty);
            // With nothing to list, the sheet stays at its heading and this note, without a scroll
            // area, and can only be dismissed.
            return;
        }
        auto* column = new QWidget();
        auto* rows = new QVBoxLayout(column);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(2);
        for (const AcctLibraryAttachmentLine& shown : lines) rows->addWidget(line(shown));
        // Takes up the spare height, so a short list stays at the top instead of spreading over
        // the viewport.
        rows->addStretch(1);
        auto* scroll = new QScrollArea();
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(column);
        // Reserves 56 pixels a line for at most six lines: 2 lines give 112, 10 lines give 336 and
        // scroll. Without a minimum the layout could squeeze the scroll area down to very little.
        scroll->setMinimumHeight(std::min<int>(int(lines.size()), 6) * 56);
        layout->addWidget(scroll, 1);
    }

private:
    // Builds one row with two separate targets: tapping the row finishes the sheet, the pencil
    // starts a rename.
    QWidget* line(const AcctLibraryAttachmentLine& shown) {
        auto* entry = new AcctTapRow();
        entry->setObjectName(QStringLiteral("voucher_pick_") + shown.key);
        auto* row = new QHBoxLayout(entry);
        row->setContentsMargins(4, 6, 4, 6);
        auto* check = new QLabel();
        // The width is fixed whether or not there is a tick, so the titles of bound and unbound
        // attachments line up. A bound line can be tapped like the others.
        check->setFixedWidth(22);
        if (shown.bound) check->setPixmap(material_icons::icon(u"check", kTeal).pixmap(20, 20));
        row->addWidget(check);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(2);
        QLabel* title = plainLabel(shown.title, QStringLiteral("voucher_pick_name"));
        texts->addWidget(title);
        QLabel* usage = plainLabel(shown.usage, QStringLiteral("voucher_pick_usage"));
        usage->setProperty("acctMuted", true);
        texts->addWidget(usage);
        row->addLayout(texts, 1);
        auto* rename = new QToolButton();
        rename->setObjectName(QStringLiteral("voucher_pick_rename_") + shown.key);
        rename->setToolTip(QStringLiteral("重命名"));
        rename->setIcon(material_icons::icon(u"edit", kMutedText));
        rename->setAutoRaise(true);
        row->addWidget(rename);
        const QString key = shown.key;
        connect(entry, &AcctTapRow::tapped, this, [this, key] { finishWith(key); });
        // The rename waits for the user and may resume after the label has been destroyed; the
        // guarded pointer then reads as null.
        QPointer<QLabel> titleLabel(title);
        connect(rename, &QToolButton::clicked, this,
                [this, shown, titleLabel] { spawn(renameIn(shown, titleLabel), QStringLiteral("凭证页")); });
        return entry;
    }

    // Both arguments are taken by value, since the coroutine goes on after the click handler that
    // started it has returned. `alive` watches the sheet itself and is tested before members are
    // used again after the wait.
    QCoro::Task<> renameIn(AcctLibraryAttachmentLine shown, QPointer<QLabel> title) {
        QPointer<QWidget> alive(this);
        if (!shown.id) {
            showAppToast(this, QStringLiteral("该附件缺少标识，无法重命名"));
            co_return;
        }
        // The rename prompt is a function pointer or hook supplied from elsewhere. If it is not
        // set, or the page is already gone, the click does nothing.
        if (!AttachmentPages::renameAttachment || !page_) co_return;
        // The prompt belongs to the page: a sheet stands outside the page stack, and work for it
        // would count as work for a page that is gone.
        const std::optional<QString> name = co_await AttachmentPages::renameAttachment(
            page_, shown.currentName, *shown.id, shown.refCount, shown.voucherRefCount);
        // No name means the prompt gave none. The sheet may also have been closed meanwhile, and
        // `renamed_` is reached through `this`, so this test has to come before it.
        if (!name || !alive) co_return;
        *renamed_ = true;
        // Rebuilds the title from the new name and repeats the mark of a bound attachment, which
        // would otherwise vanish from the line until the sheet is opened again.
        if (title) title->setText(*name + (shown.bound ? QStringLiteral("（已挂接到本凭证）") : QString()));
    }

    QPointer<QWidget> page_;
    // Shared with the caller, which reads it after the sheet has finished; a plain member would be
    // lost together with the sheet.
    std::shared_ptr<bool> renamed_;
};

}  // namespace

// Lays out the notes in fixed order, with those that depend on the voucher still unfiltered.
// showVoucher() has to run before the card tells the right story, since it decides which of them
// are visible.
AcctVoucherAttachmentCard::AcctVoucherAttachmentCard(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("voucherAttachmentCard"));
    setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(6);

    auto* header = new QHBoxLayout();
    auto* clip = new QLabel();
    clip->setPixmap(material_icons::icon(u"attach_file", kTeal).pixmap(20, 20));
    header->addWidget(clip);
    QLabel* title = plainLabel(QStringLiteral("原始凭证附件"), QStringLiteral("voucherAttachmentTitle"));
    title->setWordWrap(false);
    title->setProperty("acctCardTitle", true);
    header->addWidget(title);
    count_ = plainLabel(QString(), QStringLiteral("voucherAttachmentCount"));
    count_->setWordWrap(false);
    header->addWidget(count_);
    header->addStretch(1);
    layout->addLayout(header);

    rule_ = plainLabel(QString(), QStringLiteral("voucherAttachmentRule"));
    rule_->setProperty("acctMuted", true);
    layout->addWidget(rule_);
    redNote_ =
        plainLabel(QStringLiteral("本凭证是红字凭证：原始凭证不重复挂一次，原件随被红冲的原凭证一并保存。"),
                   QStringLiteral("voucherAttachmentRedNote"));
    layout->addWidget(redNote_);
    reversedNote_ = plainLabel(
        QStringLiteral(
            "本凭证已红冲：原始凭证仍随本凭证保存，不会转移到红字凭证上；已红冲凭证不再提供补件与解绑。"),
        QStringLiteral("voucherAttachmentReversedNote"));
    layout->addWidget(reversedNote_);
    // The document lines have a layout of their own, so they can be emptied and refilled without
    // disturbing the notes above and below.
    lines_ = new QVBoxLayout();
    lines_->setContentsMargins(0, 0, 0, 0);
    lines_->setSpacing(0);
    layout->addLayout(lines_);
    none_ = plainLabel(QString(), QStringLiteral("voucherAttachmentNone"));
    layout->addWidget(none_);
    openNote_ = plainLabel(
        QStringLiteral("点击附件：图片在应用内打开预览，PDF 等其它文件用手机上的默认应用打开（均为只读，"
                       "不会改动凭证上的原件）。已记账/已红冲凭证在记账后追加的附件属补充材料。"),
        QStringLiteral("voucherAttachmentOpenNote"));
    openNote_->setProperty("acctMutedSmall", true);
    layout->addWidget(openNote_);
    closedNote_ = plainLabel(QStringLiteral("已红冲凭证不能再补件；如确需补充说明材料，请在红字凭证上追加。"),
                             QStringLiteral("voucherAttachmentClosedNote"));
    closedNote_->setProperty("acctMuted", true);
    layout->addWidget(closedNote_);

    // Both buttons sit in one widget so that a reversed voucher can hide them with a single call.
    buttons_ = new QWidget();
    auto* buttons = new QHBoxLayout(buttons_);
    buttons->setContentsMargins(0, 0, 0, 0);
    auto* pick = new QPushButton(material_icons::icon(u"folder_open", kTeal), QStringLiteral("引用现有附件"));
    pick->setObjectName(QStringLiteral("voucher_attachment_pick"));
    pick->setFlat(true);
    auto* upload = new QPushButton(material_icons::icon(u"upload", kTeal), QStringLiteral("上传新附件"));
    upload->setObjectName(QStringLiteral("voucher_attachment_upload"));
    upload->setFlat(true);
    buttons->addWidget(pick);
    buttons->addWidget(upload);
    buttons->addStretch(1);
    layout->addWidget(buttons_);
    connect(pick, &QPushButton::clicked, this, &AcctVoucherAttachmentCard::pickRequested);
    connect(upload, &QPushButton::clicked, this, &AcctVoucherAttachmentCard::uploadRequested);
}

// Can be called any number of times: texts and visibility are set anew from the view and the old
// lines are dropped, so nothing of the previous voucher remains.
void AcctVoucherAttachmentCard::showVoucher(const AcctVoucherAttachmentView& voucher) {
    const bool anyBound = !voucher.lines.isEmpty();
    count_->setText(QStringLiteral("（%1）").arg(voucher.lines.size()));
    rule_->setText(acctAttachmentRuleText(anyBound, voucher.submitWithoutAttachmentAllowed));
    redNote_->setVisible(voucher.reversal);
    reversedNote_->setVisible(voucher.reversed);

    // Clearing can be reached from a click on one of these very lines, so a widget is not deleted
    // on the spot but once control is back in the event loop. Hiding and unparenting it at once
    // keeps it off the screen and keeps its object name from being found beside the new line of
    // the same number.
    while (QLayoutItem* item = lines_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        // takeAt() hands the layout item over to the caller, and the item does not own the widget,
        // so the two are released separately.
        delete item;
    }
    int index = 0;
    for (const AcctBoundAttachmentLine& shown : voucher.lines)
        lines_->addWidget(boundLine(shown, voucher.reversed, index++, this));

    // A depreciation voucher comes from the asset's schedule and is submitted without paper.
    none_->setVisible(!anyBound && !voucher.depreciation);
    // Set even while the label is hidden, so text and visibility need no particular order.
    none_->setText(voucher.reversal ? QStringLiteral("红字凭证无需另附原件（原件见被红冲的原凭证）")
                                    : QStringLiteral("尚未绑定原始凭证附件"));
    // The colour follows the voucher read last: muted on a red voucher, the error red otherwise.
    setStyleProperty(none_, "reversal", voucher.reversal);
    openNote_->setVisible(anyBound);
    closedNote_->setVisible(voucher.reversed);
    buttons_->setVisible(!voucher.reversed);
}

QCoro::Task<std::optional<AcctAttachmentSource>> showAcctVoucherUploadSheet(QWidget* context) {
    co_return co_await openValueDialog<AcctAttachmentSource>(new UploadSourceSheet(context));
}

QCoro::Task<std::optional<QString>> showAcctVoucherPickSheet(QWidget* context,
                                                             QList<AcctLibraryAttachmentLine> lines,
                                                             std::shared_ptr<bool> renamed) {
    co_return co_await openValueDialog<QString>(new PickSheet(context, lines, std::move(renamed)));
}
