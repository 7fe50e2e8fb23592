/*
 * Lets the user check, correct and confirm drafts of invoices or tax payment vouchers before they
 * are handed back to the caller. Each draft becomes a Row and each Row a card, whose editors write
 * straight back into it by index; the list of rows is the shared state and the cards are a view of
 * it. Typing leads to refresh(), which renews texts and the save button, while a removal or a
 * binding change remakes the cards through rebuild(). confirm() turns the rows back into drafts,
 * checks their attachment names and finishes the dialog once that check passes.
 */
#include "ui/acct/registers/acct_invoice_import_dialog.h"

#include "base/spawn.h"
#include "core/acct/registers/acct_invoice_tax_import.h"
#include "core/attachment/attachment_library.h"
#include "ui/acct/acct_page_parts.h"
#include "ui/acct/registers/acct_invoice_tax_dialogs.h"
#include "ui/kit/app_colors.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/form_kit.h"
#include "ui/kit/image_preview_dialog.h"
#include "ui/kit/label_kit.h"
#include "ui/kit/material_icons.h"
#include "ui/kit/popup_menu.h"
#include "ui/kit/spinner.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int kAcctInvoiceImportDialogThumb = 44;
// The mark of a field the recognition left empty on a card that takes no input (a red invoice).
const QString kUnread = QStringLiteral("未识别");
// Decoded at three times the box, never at full size.
constexpr int kThumbDecodeWidth = 132;

// A field whose long label wraps, so that a card never grows wider than the dialog.
FormField* wrappedField(const QString& caption, QWidget* editor) {
    auto* field = new FormField(caption, editor);
    // The label is found by its object name inside the FormField; if none bears that name, the
    // field is returned with its label as built.
    if (auto* label = field->findChild<QLabel*>(u"fieldLabel"_s)) label->setWordWrap(true);
    return field;
}

// The thumbnail of a picture: decoded at 132 px wide, cropped to a square, corners rounded.
// A null pixmap when it cannot be decoded.
QPixmap thumbnailOf(const QString& path) {
    QImageReader reader(path);
    // Applies the orientation stored in the picture, so a photo taken sideways stands upright. The
    // scaling below works on the size before that turn: a 4000×3000 photo is read at 132×99 and
    // comes out as 99×132 after a quarter turn.
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // Scales down only; a picture of 132 px or less is read as it is. The height follows in whole
    // numbers: 4000×3000 gives 3000 * 132 / 4000 = 99. A strip of 10000×50 would give 0, which
    // std::max lifts to 1, since an empty size could not be decoded into a picture.
    if (size.isValid() && size.width() > kThumbDecodeWidth)
        reader.setScaledSize(
            QSize(kThumbDecodeWidth, std::max(1, size.height() * kThumbDecodeWidth / size.width())));
    const QImage image = reader.read();
    if (image.isNull()) return {};
    // Takes the largest centred square: for 132×99 the side is 99, cut from x = (132 - 99) / 2 =
    // 16 and y = 0, then enlarged to 132×132.
    const int side = std::min(image.width(), image.height());
    const QImage square =
        image.copy((image.width() - side) / 2, (image.height() - side) / 2, side, side)
            .scaled(kThumbDecodeWidth, kThumbDecodeWidth, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPixmap out(kThumbDecodeWidth, kThumbDecodeWidth);
    // A new pixmap holds undefined pixels; without this fill the corners outside the clip path
    // would show them.
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    // The radius counts in decoded pixels: 18 of 132 becomes 6 of the 44 px at which the card
    // shows the picture.
    clip.addRoundedRect(out.rect(), 18, 18);
    painter.setClipPath(clip);
    painter.drawImage(0, 0, square);
    return out;
}

// One card's state.
struct Row {
    // Has no default, so a Row must be started with its kind, as rowOf() does; the other members
    // can be filled afterwards.
    AcctInvoiceKind kind;
    QString sourceId;
    int imageIndex = 0;
    QString imagePath;
    int orderInSource = 1;
    // Whether the picture is kept as the voucher's attachment. The row menu flips it; the voucher
    // itself is handed over either way.
    bool bound = true;
    QString attachmentName;
    QString direction;
    QString no, date, amount, tax, partner, taxType, period;
    // The verdict of the last name check in confirm(), shown on the card until a rename, a binding
    // change or a removal clears it. It takes no part in enabling the save button.
    std::optional<QString> nameError;
    QStringList partnerOptions;
    // A red invoice: shown as read, marked, never saved.
    bool red = false;
    QString blueNo;
    // The fields (by their editors' name prefix) the recognition left empty: marked to check while
    // they stay empty.
    QSet<QString> unread;

    bool hasSourceImage() const { return !imagePath.trimmed().isEmpty(); }
    QString sourceLabel() const { return acctInvoiceSourceLabel(imageIndex, orderInSource); }
    // Makes a fresh draft from the present texts. Trimming happens here and not while typing, so
    // the Row keeps exactly what stands in the editor and the cursor is not disturbed; an amount
    // typed as " 12.50 " leaves as "12.50".
    AcctInvoiceDraft toDraft() const {
        AcctInvoiceDraftFields fields;
        fields.orderInSource = orderInSource;
        fields.no = no.trimmed();
        fields.amount = amount.trimmed();
        fields.tax = tax.trimmed();
        fields.direction = direction;
        fields.partner = partner.trimmed();
        fields.taxType = taxType.trimmed();
        fields.period = period.trimmed();
        fields.attachmentName = attachmentName;
        fields.red = red;
        fields.blueNo = blueNo;
        return AcctInvoiceDraft(date.trimmed(), bound, kind, sourceId, imageIndex, imagePath, fields);
    }
    // Built on a new draft at each call, so the answer follows the latest keystroke and the rules
    // stay in AcctInvoiceDraft alone.
    std::optional<QString> validationError() const { return toDraft().validationError(); }
    std::optional<QString> unsavedReason() const { return toDraft().unsavedReason(); }
};

// The way in, with Row::toDraft() as the way back: a property of the draft that must survive the
// dialog has to be copied in both.
Row rowOf(const AcctInvoiceDraft& draft) {
    Row row{draft.kind()};
    row.sourceId = draft.id();
    row.imageIndex = draft.imageIndex();
    row.imagePath = draft.imagePath();
    row.orderInSource = draft.orderInSource();
    row.bound = draft.keepsImage();
    row.attachmentName = draft.attachmentName();
    row.direction = draft.direction();
    row.no = draft.no();
    row.date = draft.date();
    row.amount = draft.amount();
    row.tax = draft.tax();
    row.partner = draft.partner();
    row.taxType = draft.taxType();
    row.period = draft.period();
    row.partnerOptions = draft.partnerOptions();
    row.red = draft.red();
    row.blueNo = draft.blueNo();
    // The keys must match, letter for letter, the prefixes card() hands to field(), or an empty
    // value would go unmarked. Keys without an editor for the row's kind, such as the period of an
    // invoice, are recorded too and simply never looked up. A value of blanks counts as unread.
    const QList<QPair<QString, QString>> values{{u"voucher_import_no_"_s, row.no},
                                                {u"voucher_import_direction_"_s, row.direction},
                                                {u"voucher_import_date_"_s, row.date},
                                                {u"voucher_import_amount_"_s, row.amount},
                                                {u"voucher_import_tax_"_s, row.tax},
                                                {u"voucher_import_partner_"_s, row.partner},
                                                {u"voucher_import_tax_type_"_s, row.taxType},
                                                {u"voucher_import_period_"_s, row.period}};
    for (const auto& [key, value] : values)
        if (value.trimmed().isEmpty()) row.unread.insert(key);
    // The set is filled once and not shortened as the user types, so a field that was filled and
    // then emptied again is marked anew, even after rebuild() has made a new editor.
    return row;
}

// The mark of a field to check: a field the recognition did not read stays empty, tinted, with a
// note in place of a value, until the user fills it.
void markToCheck(QWidget* editor, bool toCheck) {
    // A property never set reads as false, so marking a fresh editor with false ends here. The
    // check also spares restyling at every keystroke, as refilling a field changes the mark just
    // once.
    if (editor->property("toCheck").toBool() == toCheck) return;
    editor->setProperty("toCheck", toCheck);
    // A style sheet does not notice by itself that a property used in a selector has changed;
    // taking the style off and putting it on again makes it match the rules afresh.
    editor->style()->unpolish(editor);
    editor->style()->polish(editor);
}

// A flat button laid out by a layout of its own: as tall as the lines it holds once their fonts are
// applied, so that the sheet that sizes itself by its entries shows every one whole.
class RowActionButton : public QPushButton {
public:
    // QPushButton measures its own text and icon, both absent here, and ignores the layout inside
    // it; the layout's hint therefore replaces it, raised to at least 44 px in height. The width
    // is left as the layout wants it.
    QSize sizeHint() const override {
        return layout() ? layout()->sizeHint().expandedTo(QSize(0, kLeastHeight)) : QPushButton::sizeHint();
    }
    QSize minimumSizeHint() const override {
        return layout() ? layout()->minimumSize().expandedTo(QSize(0, kLeastHeight))
                        : QPushButton::minimumSizeHint();
    }

private:
    static constexpr int kLeastHeight = 44;
};

// The row menu: a header and the actions the row allows.
class RowActionsSheet : public ValueDialog<QString> {
public:
    // Finishes with a short action word ("view", "rename", "bind", "unbind" or "remove") which
    // rowActions() compares literally; a new entry needs a branch there. The position counts from
    // 0 and is shown from 1. The row is read during construction only, so later changes to it do
    // not reach an open sheet.
    RowActionsSheet(QWidget* parent, int position, const Row& row)
        : ValueDialog<QString>(parent, Placement::bottomSheet,
                               {.dismissOnOutsideClick = true, .escapeDismisses = true}) {
        setObjectName(u"voucher_import_actions"_s);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 14, 0, 14);
        layout->setSpacing(0);
        auto* head = new QVBoxLayout();
        head->setContentsMargins(20, 0, 20, 8);
        head->addWidget(acct_parts::roleLabel(u"凭证 "_s + QString::number(position + 1), "title",
                                              u"voucher_import_actions_title"_s));
        head->addWidget(acct_parts::roleLabel(
            row.hasSourceImage() ? u"来源："_s + row.sourceLabel() : u"没有识别到来源图片"_s, "hint12",
            u"voucher_import_actions_source"_s));
        layout->addLayout(head);
        // The picture's actions need a picture, while removal is offered for every row. Of binding
        // and unbinding just the one that would change something is listed.
        if (row.hasSourceImage()) {
            entry(layout, u"image"_s, u"查看图片"_s, QString(), u"view"_s, u"voucher_import_image_view"_s);
            entry(layout, u"drive_file_rename_outline"_s, u"重命名图片"_s, QString(), u"rename"_s,
                  u"voucher_import_image_rename"_s);
            if (row.bound)
                entry(layout, u"link_off"_s, u"不绑定这张图片"_s, u"不再作为附件保存，凭证仍会入库"_s,
                      u"unbind"_s, u"voucher_import_image_unbind"_s);
            else
                entry(layout, u"link"_s, u"绑定这张图片"_s, u"保存时把这张图片作为凭证的附件一起保存"_s,
                      u"bind"_s, u"voucher_import_image_bind"_s);
        }
        entry(layout, u"delete_outline"_s, u"不保存这条"_s, u"把这条凭证从本次导入里移除"_s, u"remove"_s,
              u"voucher_import_remove"_s, AppColors::kError);
    }

private:
    // The note may be empty, which leaves the title as the single line of the entry. The action
    // word is copied into the click handler, because the parameters are gone by the time of the
    // click.
    void entry(QVBoxLayout* layout, const QString& icon, const QString& title, const QString& note,
               const QString& action, const QString& name, const QColor& tone = AppColors::kTeal) {
        auto* button = new RowActionButton();
        button->setObjectName(name);
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setProperty("invoiceImportAction", true);
        auto* row = new QHBoxLayout(button);
        row->setContentsMargins(20, 10, 20, 10);
        row->setSpacing(12);
        auto* glyph = new QLabel();
        glyph->setPixmap(material_icons::icon(icon, tone).pixmap(22, 22));
        // The glyph and the labels lie on top of the button; letting the mouse through them makes
        // the whole entry react as one button.
        glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(glyph);
        auto* column = new QVBoxLayout();
        column->setSpacing(1);
        auto* t = acct_parts::roleLabel(title, "body14", QString(), false);
        t->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(t);
        if (!note.isEmpty()) {
            auto* n = acct_parts::roleLabel(note, "hint12", QString(), false);
            n->setAttribute(Qt::WA_TransparentForMouseEvents);
            column->addWidget(n);
        }
        row->addLayout(column, 1);
        connect(button, &QPushButton::clicked, this, [this, action] { finishWith(action); });
        layout->addWidget(button);
    }
};

// "重命名图片": the new name, trimmed; "保存" only while acctInvoiceAttachmentNameError has nothing.
class RenameImageDialog : public ValueDialog<QString> {
public:
    RenameImageDialog(QWidget* parent, const QString& name)
        : ValueDialog<QString>(parent, Placement::centered,
                               {.dismissOnOutsideClick = true, .escapeDismisses = true}) {
        const FormDialogParts parts = buildFormDialog(this, {.title = u"重命名图片"_s,
                                                             .objectName = u"voucher_import_rename"_s,
                                                             .saveKey = u"voucher_import_image_name_save"_s});
        auto* edit = new QLineEdit(name);
        edit->setObjectName(u"voucher_import_image_name"_s);
        parts.fields->addWidget(new FormField(u"图片名称"_s, edit));
        parts.fields->addWidget(acct_parts::roleLabel(
            u"保存后用这个名称存进附件库，其它记录也能引用它；图片类型后缀会按原图自动保留"_s, "note",
            u"voucher_import_image_name_help"_s));
        auto* error = acct_parts::roleLabel(QString(), "error12", u"voucher_import_image_name_error"_s);
        parts.fields->addWidget(error);
        // Captures plain pointers by value: the widgets belong to the dialog and the connection
        // below ends with it, so they are valid whenever this runs.
        const auto check = [edit, error, save = parts.save] {
            const std::optional<QString> problem = acctInvoiceAttachmentNameError(edit->text());
            error->setText(problem.value_or(QString()));
            error->setVisible(problem.has_value());
            save->setEnabled(!problem);
        };
        connect(edit, &QLineEdit::textChanged, this, check);
        // Asks the name rule once more instead of relying on the button's state. The rule sees the
        // text as typed, and the trimmed form is what the dialog returns.
        connect(parts.save, &QPushButton::clicked, this, [this, edit] {
            if (!acctInvoiceAttachmentNameError(edit->text())) finishWith(edit->text().trimmed());
        });
        // textChanged does not fire for the text given to the constructor, so the first state of
        // the error label and the save button has to be set by hand.
        check();
        edit->setFocus(Qt::OtherFocusReason);
    }
};

// Finishes with the drafts to save. A card knows its row by index, which holds only as long as
// rows_ keeps its order; whatever removes or moves a row must call rebuild() afterwards. Work that
// waits for a menu, a dialog or the library runs as a coroutine and must check on waking that this
// dialog still exists and is open.
class InvoiceImportDialog : public ValueDialog<QList<AcctInvoiceDraft>> {
public:
    InvoiceImportDialog(QWidget* parent, const QList<AcctInvoiceDraft>& drafts, AcctInvoiceKind kind)
        : ValueDialog<QList<AcctInvoiceDraft>>(parent, Placement::centered,
                                               {.dismissOnOutsideClick = true, .escapeDismisses = true}),
          kind_(kind) {
        setObjectName(u"voucher_import_dialog"_s);
        setPreferredWidth(460);
        // Rows keep the order of the drafts, and the card titles number them in that order,
        // starting at 1.
        for (const AcctInvoiceDraft& draft : drafts) rows_.append(rowOf(draft));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(18, 16, 18, 14);
        layout->setSpacing(8);
        auto* title =
            new QLabel(kind == AcctInvoiceKind::invoice ? u"确认导入的发票"_s : u"确认导入的完税凭证"_s);
        title->setObjectName(u"dialogTitle"_s);
        layout->addWidget(title);
        summary_ = acct_parts::roleLabel(QString(), "hint12", u"voucher_import_hint"_s);
        layout->addWidget(summary_);
        nameHint_ = acct_parts::roleLabel(QString(), "error12", u"voucher_import_name_hint"_s);
        layout->addWidget(nameHint_);
        auto* scroll = new QScrollArea();
        scroll->setObjectName(u"voucher_import_cards"_s);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        // Sideways scrolling is ruled out, so the cards have to fit the width; wrappedField()
        // serves this by breaking long labels.
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setMinimumHeight(360);
        cards_ = new QWidget();
        cardsLayout_ = new QVBoxLayout(cards_);
        cardsLayout_->setContentsMargins(0, 0, 4, 0);
        cardsLayout_->setSpacing(10);
        scroll->setWidget(cards_);
        layout->addWidget(scroll, 1);
        auto* buttons = new QHBoxLayout();
        buttons->addStretch(1);
        auto* cancel = new QPushButton(u"取消"_s);
        cancel->setObjectName(u"dialogCancel"_s);
        // Buttons in a QDialog are auto-default unless told otherwise, and Enter in a text field
        // would then press one. Switched off here and on the save button, so that Enter while
        // filling a card neither cancels nor saves.
        cancel->setAutoDefault(false);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        buttons->addWidget(cancel);
        save_ = new QPushButton(u"确认并保存"_s);
        save_->setObjectName(u"voucher_import_save"_s);
        save_->setProperty("primary", true);
        save_->setAutoDefault(false);
        // The spinner sits in the middle of the button itself; refresh() blanks the button's text
        // while it turns, so the two do not overlap.
        auto* ring = new QHBoxLayout(save_);
        ring->setContentsMargins(0, 0, 0, 0);
        saving_ = new Spinner(save_, Spinner::Tone::white, 16);
        saving_->setVisible(false);
        ring->addWidget(saving_, 0, Qt::AlignCenter);
        connect(save_, &QPushButton::clicked, this, [this] { spawn(confirm(), u"识图导入"_s); });
        buttons->addWidget(save_);
        layout->addLayout(buttons);
        // Must come last: it fills cardsLayout_ and then calls refresh(), which uses the summary,
        // the hint, the save button and the spinner created above.
        rebuild();
    }

private:
    // Binds one text member of a row to a line editor, the member being chosen by pointer so that
    // one handler serves all text fields. The key plus the index makes the object name, for
    // example "voucher_import_no_2" for the third card. A trailing widget shares the editor's
    // line; without one the editor stands alone. Returns the editor so that a picker can write
    // into it.
    QLineEdit* field(QVBoxLayout* column, int index, const QString& caption, const QString& key,
                     QString Row::*member, QWidget* trailing = nullptr) {
        auto* edit = new QLineEdit(rows_[index].*member);
        edit->setObjectName(key + QString::number(index));
        // A red invoice is shown as read: its figures are not to be turned into a blue one's. What
        // was not read is marked on it as on a blue one, without asking for a value it never takes.
        const bool red = rows_[index].red;
        edit->setReadOnly(red);
        const bool unread = rows_[index].unread.contains(key);
        if (unread) {
            edit->setPlaceholderText(red ? kUnread : u"未识别，请对照图片填写"_s);
            markToCheck(edit, edit->text().trimmed().isEmpty());
        }
        // textChanged and not textEdited: it also fires on setText(), which is how a choice from
        // the partner menu or the tax type picker reaches the row. The connection is made after
        // the starting text is set, so building a card does not run refresh() early.
        connect(edit, &QLineEdit::textChanged, this,
                [this, index, member, edit, unread](const QString& text) {
                    // The text goes into the row first, because refresh() judges the rows and not
                    // the editors.
                    if (index < rows_.size()) rows_[index].*member = text;
                    if (unread) markToCheck(edit, text.trimmed().isEmpty());
                    refresh();
                });
        QWidget* editor = edit;
        if (trailing) {
            editor = new QWidget();
            auto* line = new QHBoxLayout(editor);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(4);
            line->addWidget(edit, 1);
            line->addWidget(trailing);
        }
        column->addWidget(wrappedField(caption, editor));
        return edit;
    }

    QToolButton* pickButton(const QString& key, const QString& tooltip) {
        auto* button = new QToolButton();
        button->setObjectName(key);
        button->setToolTip(tooltip);
        button->setIcon(material_icons::icon(u"arrow_drop_down"_s, AppColors::kTeal));
        button->setAutoRaise(true);
        return button;
    }

    // Builds the card of one row and appends its two error labels to errorLabels_, so it may be
    // called only from rebuild(), in row order. The error texts stay empty until refresh() fills
    // them.
    QWidget* card(int index) {
        const Row& row = rows_[index];
        const QString n = QString::number(index);
        auto* card = new QFrame();
        card->setObjectName(u"voucher_import_card_"_s + n);
        card->setProperty("invoiceImportCard", true);
        card->setProperty("red", row.red);
        auto* column = new QVBoxLayout(card);
        column->setContentsMargins(12, 10, 12, 10);
        column->setSpacing(6);

        auto* head = new QHBoxLayout();
        head->setSpacing(10);
        auto* thumb = new QToolButton();
        thumb->setObjectName(u"voucher_import_thumb_"_s + n);
        thumb->setFixedSize(kAcctInvoiceImportDialogThumb, kAcctInvoiceImportDialogThumb);
        thumb->setIconSize(QSize(kAcctInvoiceImportDialogThumb, kAcctInvoiceImportDialogThumb));
        thumb->setAutoRaise(true);
        // Without a picture the button is disabled and gets no click handler. A picture that
        // cannot be decoded still gets one, with a generic icon in place of the thumbnail.
        if (!row.hasSourceImage()) {
            thumb->setIcon(material_icons::icon(u"hide_image"_s, AppColors::kHintGrey));
            thumb->setIconSize(QSize(28, 28));
            thumb->setEnabled(false);
        } else {
            const QPixmap picture = thumbnailOf(row.imagePath);
            if (picture.isNull()) {
                thumb->setIcon(material_icons::icon(u"image"_s, AppColors::kHintGrey));
                thumb->setIconSize(QSize(28, 28));
            } else {
                thumb->setIcon(QIcon(picture));
            }
            // Captures the index and not the row: the reference above is good only while the card
            // is being built, since a later change to the list may move its rows.
            connect(thumb, &QToolButton::clicked, this, [this, index] {
                if (index < rows_.size())
                    spawn(showInAppImagePreview(this, rows_[index].imagePath,
                                                {.title = rows_[index].sourceLabel()}),
                          u"识图导入"_s);
            });
        }
        head->addWidget(thumb);
        auto* names = new QVBoxLayout();
        names->setSpacing(2);
        names->addWidget(acct_parts::roleLabel(u"凭证 "_s + QString::number(index + 1), "title14",
                                               u"voucher_import_title_"_s + n));
        names->addWidget(acct_parts::roleLabel(u"来源："_s + row.sourceLabel(), "hint12",
                                               u"voucher_import_source_"_s + n));
        head->addLayout(names, 1);
        if (row.red) {
            auto* chip = new QLabel(u"红字发票"_s);
            chip->setObjectName(u"voucher_import_red_chip_"_s + n);
            chip->setProperty("invoiceImportChip", u"red"_s);
            head->addWidget(chip, 0, Qt::AlignTop);
        }
        auto* more = new QToolButton();
        more->setObjectName(u"voucher_import_more_"_s + n);
        more->setToolTip(u"更多操作"_s);
        more->setAutoRaise(true);
        // Lets an unbound picture be seen on the card without opening the menu. The icon is chosen
        // here only, which is why a change of binding has to go through rebuild().
        const bool unboundPicture = row.hasSourceImage() && !row.bound;
        more->setIcon(unboundPicture ? material_icons::icon(u"hide_image"_s, AppColors::kHintGrey)
                                     : material_icons::icon(u"more_horiz"_s, AppColors::kTeal));
        connect(more, &QToolButton::clicked, this,
                [this, index] { spawn(rowActions(index), u"识图导入"_s); });
        head->addWidget(more, 0, Qt::AlignTop);
        column->addLayout(head);

        if (kind_ == AcctInvoiceKind::invoice) {
            field(column, index, u"发票号码"_s, u"voucher_import_no_"_s, &Row::no);
            auto* direction = new QComboBox();
            direction->setObjectName(u"voucher_import_direction_"_s + n);
            direction->addItem(u"开票（销项）"_s, u"开票"_s);
            direction->addItem(u"收票（进项）"_s, u"收票"_s);
            // An unread direction shows no choice: "开票" standing in would file a received invoice
            // among the issued ones.
            const int chosen = direction->findData(row.direction.trimmed());
            if (chosen < 0) direction->setPlaceholderText(row.red ? kUnread : u"未识别，请选择"_s);
            // The combo box chose its first entry by itself when that was added, so -1 must be set
            // explicitly to show the placeholder. With "收票" findData() gives 1; with a blank or
            // unknown direction it gives -1.
            direction->setCurrentIndex(chosen);
            markToCheck(direction, chosen < 0);
            direction->setEnabled(!row.red);
            // activated fires for choices by the user and not for setCurrentIndex(). The stored
            // value is the item's data, "开票" or "收票", and not the longer text shown in the list.
            connect(direction, &QComboBox::activated, this, [this, index, direction](int i) {
                if (index < rows_.size()) rows_[index].direction = direction->itemData(i).toString();
                markToCheck(direction, i < 0);
                refresh();
            });
            column->addWidget(wrappedField(u"方向（开票＝销项 / 收票＝进项）"_s, direction));
            field(column, index, u"开票日期（yyyy-MM-dd）"_s, u"voucher_import_date_"_s, &Row::date);
            field(column, index, u"含税金额（元）"_s, u"voucher_import_amount_"_s, &Row::amount);
            field(column, index, u"税额（元，选填）"_s, u"voucher_import_tax_"_s, &Row::tax);
            // No pick button when there is nothing to choose from or when the card takes no input;
            // field() then leaves out the extra container and the connection below is skipped.
            QToolButton* pick = row.partnerOptions.isEmpty() || row.red
                                    ? nullptr
                                    : pickButton(u"voucher_import_partner_pick_"_s + n, u"选择往来方"_s);
            QLineEdit* partner =
                field(column, index, u"往来方（选填，客户或供应商；可下拉选择，也可直接输入）"_s,
                      u"voucher_import_partner_"_s, &Row::partner, pick);
            if (pick)
                connect(pick, &QToolButton::clicked, this, [this, index, pick, partner] {
                    spawn(choosePartner(index, pick, partner), u"识图导入"_s);
                });
        } else {
            // A tax payment voucher always gets its pick button: the types come from a picker of
            // their own and not from the draft.
            QToolButton* pick = pickButton(u"voucher_import_tax_type_pick_"_s + n, u"选择常用税种"_s);
            QLineEdit* type = field(column, index, u"税种（可下拉选择，也可直接输入）"_s,
                                    u"voucher_import_tax_type_"_s, &Row::taxType, pick);
            connect(pick, &QToolButton::clicked, this,
                    [this, type] { spawn(chooseTaxType(type), u"识图导入"_s); });
            field(column, index, u"凭证号（选填）"_s, u"voucher_import_no_"_s, &Row::no);
            field(column, index, u"缴款日期（yyyy-MM-dd）"_s, u"voucher_import_date_"_s, &Row::date);
            field(column, index, u"金额（元）"_s, u"voucher_import_amount_"_s, &Row::amount);
            field(column, index, u"所属期（选填，yyyy-MM，便于与申报期核对）"_s, u"voucher_import_period_"_s,
                  &Row::period);
        }
        auto* nameError = acct_parts::roleLabel(QString(), "error12", u"voucher_import_name_error_"_s + n);
        column->addWidget(nameError);
        auto* error = acct_parts::roleLabel(QString(), "error12", u"voucher_import_error_"_s + n);
        column->addWidget(error);
        if (const std::optional<QString> reason = row.unsavedReason())
            column->addWidget(acct_parts::roleLabel(*reason, "error12", u"voucher_import_red_"_s + n));
        // The place in this list is the row's index, by which refresh() finds the labels. First
        // the name error, second the validation error.
        errorLabels_.append(qMakePair(nameError, error));
        return card;
    }

    // Every card made again: after a removal, a binding or a new name.
    void rebuild() {
        // The labels listed here belong to cards about to go; clearing the list first keeps
        // refresh() from ever writing to them.
        errorLabels_.clear();
        // takeAt() hands over the layout item but leaves its widget alive, so both are disposed
        // of. The widget goes by deleteLater() because the card may hold the very button whose
        // click led here. The closing stretch has no widget, and only its item is deleted.
        while (QLayoutItem* item = cardsLayout_->takeAt(0)) {
            if (item->widget()) item->widget()->deleteLater();
            delete item;
        }
        for (int i = 0; i < rows_.size(); ++i) cardsLayout_->addWidget(card(i));
        // The stretch went with the other items in the loop above; it is added again to keep a few
        // short cards at the top of the area.
        cardsLayout_->addStretch(1);
        refresh();
    }

    // The texts that follow every keystroke: summary, hints, errors and the save button.
    void refresh() {
        // Changes texts and visibility but never makes or removes widgets, so the field being
        // typed in keeps its focus and cursor.
        summary_->setText(acctInvoiceImportSummary(int(rows_.size())));
        nameHint_->setText(nameHintText_);
        nameHint_->setVisible(!nameHintText_.isEmpty());
        // Rows left unsaved (red invoices) neither count nor hold the others back.
        bool valid =
            std::any_of(rows_.begin(), rows_.end(), [](const Row& row) { return !row.unsavedReason(); });
        // The starting value above is false for an empty list or one of unsaved rows only, which
        // keeps the save button off. With three rows, one red and two complete, it stays true; as
        // soon as one of those two reports an error it turns false.
        for (int i = 0; i < rows_.size() && i < errorLabels_.size(); ++i) {
            const std::optional<QString> error =
                rows_[i].unsavedReason() ? std::nullopt : rows_[i].validationError();
            // A name error is shown further down but does not count here, so the user can press
            // save again and have the names checked afresh.
            valid = valid && !error;
            errorLabels_[i].second->setText(error.value_or(QString()));
            errorLabels_[i].second->setVisible(error.has_value());
            errorLabels_[i].first->setText(rows_[i].nameError.value_or(QString()));
            errorLabels_[i].first->setVisible(rows_[i].nameError.has_value());
        }
        // While the names are being checked the button is off, blank and covered by the spinner,
        // whatever the rows say.
        save_->setEnabled(valid && !confirming_);
        save_->setText(confirming_ ? QString() : u"确认并保存"_s);
        saving_->setVisible(confirming_);
    }

    // Drops verdicts a change has made stale: for one row, or for every row when no index is
    // given. The common hint goes in both cases, as it speaks for the whole of the last check. The
    // callers must refresh() or rebuild() afterwards to show it.
    void clearNameMessages(std::optional<int> only) {
        for (int i = 0; i < rows_.size(); ++i)
            if (!only || *only == i) rows_[i].nameError.reset();
        nameHintText_.clear();
    }

    QCoro::Task<> rowActions(int index) {
        // Guards against the dialog being destroyed while a sheet is open: the coroutine would
        // wake with a dangling this, whereas the QPointer then reads null.
        QPointer<InvoiceImportDialog> self(this);
        if (index >= rows_.size()) co_return;
        const std::optional<QString> action =
            co_await openValueDialog<QString>(new RowActionsSheet(this, index, rows_[index]));
        // self has to be tested first, since isClosed() already goes through this. The index is
        // tested again because rows_ may have become shorter during the wait.
        if (!self || isClosed() || !action || index >= rows_.size()) co_return;
        if (*action == u"remove") {
            rows_.removeAt(index);
            // The cards behind the removed one move up: after removing row 1 of 0 to 3, the old
            // row 2 becomes 1. rebuild() gives the editors and handlers their new index.
            clearNameMessages(std::nullopt);
            rebuild();
        } else if (*action == u"view") {
            const Row& row = rows_[index];
            // The preview is headed by the attachment's name, or by the source label when that
            // name is blank.
            const QString title =
                row.attachmentName.trimmed().isEmpty() ? row.sourceLabel() : row.attachmentName;
            co_await showInAppImagePreview(this, row.imagePath, {.title = title});
        } else if (*action == u"rename") {
            const std::optional<QString> name =
                co_await openValueDialog<QString>(new RenameImageDialog(this, rows_[index].attachmentName));
            // A second wait needs the same checks once more; those after the first say nothing
            // about what happened while the name was being typed.
            if (!self || isClosed() || !name || index >= rows_.size()) co_return;
            rows_[index].attachmentName = *name;
            clearNameMessages(index);
            // No card shows the attachment's name, so refreshing the messages is enough and the
            // cards can stay.
            refresh();
        } else if (*action == u"bind" || *action == u"unbind") {
            rows_[index].bound = *action == u"bind";
            clearNameMessages(index);
            rebuild();
        }
    }

    QCoro::Task<> choosePartner(int index, QToolButton* anchor, QLineEdit* edit) {
        QPointer<InvoiceImportDialog> self(this);
        // The editor needs a guard of its own: rebuild() can delete it while the dialog lives on.
        QPointer<QLineEdit> target(edit);
        if (index >= rows_.size()) co_return;
        QList<PopupMenuEntry> entries;
        for (const QString& option : rows_[index].partnerOptions)
            entries.append({.value = option, .label = option});
        const std::optional<QString> chosen = co_await showPopupMenu(anchor, anchor->rect(), entries);
        if (!self || isClosed() || !chosen || !target) co_return;
        // Writes into the editor and not into the row; the editor's textChanged handler then
        // stores the value, updates the mark and refreshes.
        target->setText(*chosen);
    }

    // Takes no index, as the editor's own handler knows which row it writes to. The same two
    // guards apply as in choosePartner().
    QCoro::Task<> chooseTaxType(QLineEdit* edit) {
        QPointer<InvoiceImportDialog> self(this);
        QPointer<QLineEdit> target(edit);
        const std::optional<QString> chosen = co_await pickAcctTaxType(this);
        if (!self || isClosed() || !chosen || !target) co_return;
        target->setText(*chosen);
    }

    // Checks the attachment names and, if they pass, finishes with the drafts. Otherwise the
    // dialog stays open with the messages filled in, ready for another try.
    QCoro::Task<> confirm() {
        // A second call during the check would start another one, so it ends here at once.
        if (confirming_) co_return;
        QPointer<InvoiceImportDialog> self(this);
        QList<AcctInvoiceDraft> drafts;
        // The row index of each draft, needed because unsaved rows are skipped. With rows 0, 1 and
        // 2 of which 1 is red, saved is {0, 2}, and the error for draft 1 belongs to row 2.
        QList<int> saved;
        for (int i = 0; i < rows_.size(); ++i)
            if (!rows_[i].unsavedReason()) {
                drafts.append(rows_[i].toDraft());
                saved.append(i);
            }
        // Set before the wait, so that refresh() switches the button off and starts the spinner
        // before control goes back to the event loop.
        confirming_ = true;
        nameHintText_.clear();
        refresh();
        const std::optional<QStringList> library = co_await fetchAttachmentLibraryNames();
        // When the dialog has gone or closed there is nothing left to show, so the state is not
        // reset.
        if (!self || isClosed()) co_return;
        // An empty optional in place of the library's names is handed on as it is; how to judge it
        // is left to acctInvoiceCheckNames().
        const AcctInvoiceNameCheck check = acctInvoiceCheckNames(drafts, library);
        confirming_ = false;
        // Both lists are bounded, so a shorter list of errors leaves the remaining rows untouched,
        // and an index beyond the present rows is skipped.
        for (int k = 0; k < saved.size() && k < check.errors.size(); ++k)
            if (saved[k] < rows_.size()) rows_[saved[k]].nameError = check.errors[k];
        nameHintText_ = check.hint;
        // Comes after confirming_ is reset, as it is this call that brings the button's text back
        // and hides the spinner.
        refresh();
        if (check.passed()) finishWith(drafts);
    }

    AcctInvoiceKind kind_;
    // The single source of what is shown and returned; editors, menu actions and confirm() all
    // work on it by index.
    QList<Row> rows_;
    QLabel* summary_;
    QLabel* nameHint_;
    QWidget* cards_;
    QVBoxLayout* cardsLayout_;
    QPushButton* save_;
    Spinner* saving_;
    // One pair per card, in row order: the name error and the validation error. Filled by card(),
    // emptied by rebuild().
    QList<QPair<QLabel*, QLabel*>> errorLabels_;
    // The hint of the last name check, kept apart from its label because refresh() sets the label
    // anew each time.
    QString nameHintText_;
    // True from the start of a name check until its result is in; guards confirm() and drives the
    // button's look.
    bool confirming_ = false;
};

}  // namespace

// Drafts and kind must agree: the kind given here decides the title and which fields the cards
// show, not the kind held by each draft. The result holds only rows without an unsavedReason(), as
// confirm() leaves the others out.
QCoro::Task<std::optional<QList<AcctInvoiceDraft>>> showAcctInvoiceImportDialog(
    QWidget* context, QList<AcctInvoiceDraft> drafts, AcctInvoiceKind kind) {
    co_return co_await openValueDialog<QList<AcctInvoiceDraft>>(
        new InvoiceImportDialog(context, drafts, kind));
}
