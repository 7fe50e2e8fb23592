/*
 * Shows and edits the opening balances held by the setup wizard. The wizard keeps the rows and the
 * card keeps only editors for them: a chosen subject, a typed amount or a removal goes to the
 * wizard, and its openingRowsChanged signal runs refresh(). That takes one view from the wizard
 * and brings the notes, hint cards and row editors into line with it. Editors and wizard rows are
 * matched by index, so the two lists must keep the same order. A separate dialog at the end
 * explains which column a balance belongs in.
 */
#include "ui/acct/setup/acct_opening_card.h"
#include "ui/acct/acct_page_parts.h"

#include "core/acct/setup/acct_setup_wizard.h"
#include "core/acct/subjects/acct_chart_texts.h"
#include "ui/acct/subjects/acct_controls.h"
#include "ui/kit/app_colors.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/material_icons.h"
#include "ui/kit/ui_kit.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// A widget on its way out: hidden and nameless at once, deleted once the event loop is back.
void discard(QWidget* widget) {
    widget->hide();
    // Leaving the parent also takes the widget out of its layout and out of name searches, so a
    // successor with the same name can be made straight away.
    widget->setParent(nullptr);
    // The deletion has to wait, because this can run inside a signal of the widget's own child: a
    // click on a row's remove button may end in that very row being discarded.
    widget->deleteLater();
}

// Holds the list of tag texts of an item; Qt::UserRole itself holds the subject's code.
constexpr int kTagsRole = Qt::UserRole + 1;
constexpr int kItemHeight = 60;

// A box of the card: its colours follow its kind in the style sheet ("basic", "info", "locked").
QLabel* openingCardBox(const char* kind, const QString& name) {
    QLabel* box = acct_parts::label(QString());
    box->setProperty("openingBox", QString::fromLatin1(kind));
    box->setObjectName(name);
    return box;
}

// A subject in the drop-down: its text (two lines in the open list) and its tags at the right.
class SubjectOptionDelegate : public AcctOwnTextDelegate {
public:
    using AcctOwnTextDelegate::AcctOwnTextDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), kItemHeight};
    }
    // Draws the tags from the right edge inwards and gives the text the width that is left, so a
    // long name wraps instead of running under the tags.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        paintPanel(painter, option, index);
        painter->save();
        const QStringList tags = index.data(kTagsRole).toStringList();
        int right = option.rect.right() - 8;
        QFont small = option.font;
        small.setPointSizeF(small.pointSizeF() * 0.8);
        small.setBold(true);
        const QFontMetrics tagMetrics(small);
        painter->setFont(small);
        // Going backwards puts the last tag at the far right, so the tags still read in list
        // order. A tag text 20 pixels wide gets a box of 28, and the next box ends about 4 pixels
        // to the left of it.
        for (auto it = tags.crbegin(); it != tags.crend(); ++it) {
            const int width = tagMetrics.horizontalAdvance(*it) + 8;
            const QRect box(right - width, option.rect.center().y() - 9, width, 18);
            painter->setPen(Qt::NoPen);
            painter->setBrush(QColor(0xE0, 0xF2, 0xF1));
            painter->drawRoundedRect(box, 4, 4);
            painter->setPen(AppColors::kTeal);
            painter->drawText(box, Qt::AlignCenter, *it);
            right = box.left() - 4;
        }
        painter->setFont(option.font);
        const bool enabled = index.flags() & Qt::ItemIsEnabled;
        painter->setPen(enabled ? option.palette.color(QPalette::Text) : AppColors::kDisabledGrey);
        // The text starts 8 pixels in and stops a little before the tags. In an item spanning 0 to
        // 299 without tags, right is 291, the width is 291 - 0 - 12 = 279, and the text covers 8
        // to 286.
        const QRect text(option.rect.left() + 8, option.rect.top() + 4, right - option.rect.left() - 12,
                         option.rect.height() - 8);
        painter->drawText(text, Qt::AlignVCenter | Qt::TextWordWrap, index.data().toString());
        painter->restore();
    }
};

}  // namespace

namespace {

// Makes the slot's box when it applies (in its place, shown at once) and takes it away when it no
// longer does; the box made by `make`, its text set on every call.
QLabel* openingCardSyncBox(QVBoxLayout* layout, QWidget*& widget, bool wanted,
                           const std::function<QLabel*()>& make, const QString& text) {
    if (!wanted) {
        if (widget) discard(widget);
        // widget is a reference to the slot's own pointer. Clearing it keeps the next call from
        // writing to a label that is about to be deleted, and makes that call build a new one if
        // the box is wanted again.
        widget = nullptr;
        return nullptr;
    }
    if (!widget) {
        widget = make();
        layout->addWidget(widget);
        widget->show();
    }
    auto* label = static_cast<QLabel*>(widget);
    if (label->text() != text) label->setText(text);
    return label;
}

// A slot is an empty nested layout that holds a place in the card. Boxes come and go inside it, so
// a box made late still appears between its fixed neighbours and not at the end of the card.
QVBoxLayout* openingCardSlot(QVBoxLayout* parent) {
    auto* slot = new QVBoxLayout();
    slot->setContentsMargins(0, 0, 0, 0);
    slot->setSpacing(0);
    parent->addLayout(slot);
    return slot;
}

// The subjects offered as one text: the drop-downs are filled again only when it changes.
QString openingCardOptionsText(const QList<AcctOpeningSubjectOption>& options) {
    QStringList parts;
    for (const AcctOpeningSubjectOption& option : options) {
        QStringList tags;
        for (const AcctSubjectTag& tag : option.tags) tags.append(tag.text);
        // The control characters keep fields and options apart. Without them code 10 with text 1
        // and code 1 with text 01 would both read 101, and a changed list could pass for the old
        // one. The last field is 1 for a selectable subject and 0 for the others, so a change in
        // that alone also counts.
        parts.append(option.code + u'\x1f' + option.text + u'\x1f' + tags.join(u',') + u'\x1f' +
                     (option.selectable ? u'1' : u'0'));
    }
    return parts.join(u'\x1e');
}

}  // namespace

AcctOpeningCard::AcctOpeningCard(AcctSetupWizard* wizard, QWidget* parent)
    : QWidget(parent), wizard_(wizard) {
    setObjectName(u"acctOpeningCard"_s);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(8);
    layout_->addWidget(acct_parts::roleLabel(u"期初余额（按年度设置，借贷必须平衡）"_s, "section15"));
    // The slots are made in the order in which their boxes are to appear, which fixes their places
    // before it is known which boxes will be needed.
    basicBox_.layout = openingCardSlot(layout_);
    what_ = acct_parts::roleLabel(QString(), "note");
    layout_->addWidget(what_);
    how_ = acct_parts::roleLabel(QString(), "note");
    how_->setObjectName(u"opening_how"_s);
    layout_->addWidget(how_);
    guide_ = new QPushButton(material_icons::icon(u"help_outline", AppColors::kTeal),
                             u"不知道怎么判断填借方还是贷方？"_s);
    guide_->setObjectName(u"opening_direction_guide"_s);
    guide_->setFlat(true);
    connect(guide_, &QPushButton::clicked, this, &AcctOpeningCard::directionGuideRequested);
    layout_->addWidget(guide_, 0, Qt::AlignLeft);
    carriedBox_.layout = openingCardSlot(layout_);
    closedBox_.layout = openingCardSlot(layout_);
    lockedBox_.layout = openingCardSlot(layout_);
    totals_ = new QLabel();
    totals_->setObjectName(u"opening_totals"_s);
    totals_->setWordWrap(true);
    layout_->addWidget(totals_);
    pairing_.layout = openingCardSlot(layout_);
    issue_.layout = openingCardSlot(layout_);
    rows_ = new QVBoxLayout();
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(layout_->spacing());
    layout_->addLayout(rows_);
    add_ = new AcctListAddRow(
        u"添加期初余额行"_s, [this] { addRow(); }, u"添加期初余额行"_s, 6);
    add_->setObjectName(u"opening_add"_s);
    layout_->addWidget(add_);
    // Nothing has been read from the wizard up to here: the notes and totals stay empty and there
    // are no row editors until refresh() runs.
    connect(wizard_, &AcctSetupWizard::openingRowsChanged, this, &AcctOpeningCard::refresh);
}

// Sets the explanatory parts of the card. A basic book gets its own box in place of the two notes
// and the guide button, and the written-by-close and locked boxes are held back for it. The
// carried-forward box depends on its own flag alone.
void AcctOpeningCard::refreshNotes() {
    const bool basic = wizard_->isBasicBook();
    const bool hasSubjects = wizard_->subjectCount() > 0;
    const int year = wizard_->openingYear();
    openingCardSyncBox(
        basicBox_.layout, basicBox_.widget, basic,
        [] { return openingCardBox("basic", u"opening_basic_box"_s); },
        u"第三档账册不需要录入期初余额：\n· 依据《个体工商户建账管理暂行办法》第六条，这一档只设收支凭证粘贴簿 / 进货销货登记簿（或使用税控装置），不设会计科目，因此没有“科目余额”要结转；\n· 你只需在启用后到「账册」页按日登记收支（或导入税控开票汇总），报税时按应税所得表汇总即可。\n· 所以这里的“添加期初余额行”已停用；如果之后经营规模达到建账标准，可在建账类型里重新判定为复式账 / 简易账，那时才需要录期初余额。"_s);
    what_->setVisible(!basic);
    how_->setVisible(!basic);
    guide_->setVisible(!basic);
    what_->setText(acctOpeningWhatToEnterText(wizard_->bookType()));
    how_->setText(hasSubjects ? acctOpeningHowToEnterText(wizard_->bookType()) : acctOpeningNoSubjectsText());
    // Without subjects the line above shows the no-subjects text and the guide is disabled; a
    // read-only opening disables it too.
    guide_->setEnabled(hasSubjects && !wizard_->isOpeningReadOnly());

    QString carried;
    if (wizard_->isCarriedForward()) {
        // When the wizard names no source year, the year before the opening year is used: for 2025
        // the text then says 2024.
        carried =
            u"本年期初余额已按 %1 年年末余额自动结转，下面已按科目填好（共 %2 行），请逐项核对后保存即可。\n· 与上年年末一致是法规要求：期初余额就是上年的“结转数”，不能每年重新填、更不能填 0（上年有现金、存货、欠款时）。\n· 确需调整：请勿在这里改动，等启用后通过「期初调整凭证」处理，否则本年年初会与上年对不上。"_s
                .arg(wizard_->sourceYear().value_or(year - 1))
                .arg(wizard_->openingRows().size());
        // The verdict on the balance is added only once the opening is loaded; until then the text
        // makes no statement about it.
        if (wizard_->isOpeningLoaded()) {
            carried +=
                wizard_->isCarriedBalanceOk()
                    ? u"\n· 系统核对：结转的期初借贷合计一致（平衡）。"_s
                    : u"\n· 注意：结转的期初借贷不一致，通常说明上年账务本身有问题，请先在上年账套用红冲/补充登记更正后再结转。"_s;
        }
    }
    openingCardSyncBox(
        carriedBox_.layout, carriedBox_.widget, wizard_->isCarriedForward(),
        [] { return openingCardBox("info", u"opening_carried_box"_s); }, carried);
    // The text names two years: for an opening year of 2025 it says that the December closing of
    // 2024 wrote the figures.
    openingCardSyncBox(
        closedBox_.layout, closedBox_.widget, wizard_->isWrittenByClose() && !basic,
        [] { return openingCardBox("info", u"opening_written_by_close_box"_s); },
        u"%1 年期初余额是 %2 年 12 月结账时按年末余额结转写入的，只能查看，不能修改。"_s.arg(year).arg(year -
                                                                                                       1));
    // The text depends on the closed months: when there are none it says that bookkeeping has
    // begun, otherwise it names them.
    openingCardSyncBox(
        lockedBox_.layout, lockedBox_.widget, wizard_->isLocked() && !basic,
        [] { return openingCardBox("locked", u"opening_locked_box"_s); },
        wizard_->lockedClosedMonths().isEmpty()
            ? u"本账套已经开始记账，期初余额不能再直接修改（否则已记账的账簿会对不上）。如需更正，请通过「期初调整凭证」处理。"_s
            : u"本账套 %1 已结账，期初余额不能再直接修改（否则已结账的账簿与报表会对不上）。如需更正，请通过「期初调整凭证」处理。"_s
                  .arg(wizard_->lockedClosedMonths()));

    add_->button()->setText(basic ? u"第三档账册不涉及会计科目，无需录入期初余额"_s : u"添加期初余额行"_s);
    // A basic book and a read-only opening both disable the button, but only the basic book
    // changes its text to give the reason.
    add_->button()->setEnabled(!basic && !wizard_->isOpeningReadOnly());
}

// Keeps at most one pairing card and one issue card. A card that is still wanted receives new
// content instead of being replaced, so the widget and its place last through a refresh.
void AcctOpeningCard::refreshCards(const AcctOpeningCardView& view) {
    const bool hasSubjects = wizard_->subjectCount() > 0;
    const auto sync = [](Slot& slot, bool wanted, const QString& name,
                         AcctDebitCreditHintCard::Content content) {
        if (!wanted) {
            if (slot.widget) discard(slot.widget);
            slot.widget = nullptr;
            return;
        }
        if (auto* card = static_cast<AcctDebitCreditHintCard*>(slot.widget)) {
            card->setContent(std::move(content));
            return;
        }
        auto* card = new AcctDebitCreditHintCard(std::move(content));
        card->setObjectName(name);
        slot.layout->addWidget(card);
        card->show();
        slot.widget = card;
    };
    AcctDebitCreditHintCard::Content pairing;
    if (view.pairingCard) {
        const AcctOpeningHint& hint = *view.pairingCard;
        pairing = {.subjectLabel = hint.subjectLabel,
                   .side = hint.side,
                   .partnerLabels = hint.partnerLabels,
                   .reversedLabels = hint.reversedLabels,
                   .tone = AcctHintTone::warning};
        // The button for the gap needs both a text from the hint and rows that may still change.
        // addRowForGap() asks the wizard once more when it is pressed.
        if (!hint.gapButtonText.isEmpty() && !wizard_->isOpeningReadOnly()) {
            pairing.actionText = hint.gapButtonText;
            // Side and amount are copied into the action, because hint refers to a view that is
            // gone by the time the button is pressed.
            pairing.action = [this, side = hint.gapSide, amount = hint.gap.toFixed(2)] {
                addRowForGap(side, amount);
            };
        }
    }
    // Without subjects no card is shown, even when the view has one; the content built above is
    // then simply dropped.
    sync(pairing_, hasSubjects && view.pairingCard, u"opening_pairing_card"_s, std::move(pairing));
    AcctDebitCreditHintCard::Content issue;
    if (view.issueCard) {
        const AcctOpeningHint& hint = *view.issueCard;
        issue = {.title = hint.title,
                 .secondText = hint.secondText,
                 .subjectLabel = hint.subjectLabel,
                 .side = hint.side,
                 .partnerLabels = hint.partnerLabels,
                 .reversedLabels = hint.reversedLabels,
                 .tone = AcctHintTone::error};
    }
    sync(issue_, hasSubjects && view.issueCard, u"opening_issue_card"_s, std::move(issue));
}

// Replaces the whole list of a box and selects the entry with the given code. For a code that is
// not in the list findData() returns -1, which leaves the box without a selection.
void AcctOpeningCard::fillSubjects(QComboBox* box, const QList<AcctOpeningSubjectOption>& options,
                                   const QString& code) {
    // Changing the model and the index makes a combo box emit signals; blocking them keeps a
    // refill from looking like a choice.
    const QSignalBlocker blocker(box);
    auto* model = new QStandardItemModel(box);
    for (const AcctOpeningSubjectOption& option : options) {
        QStringList tags;
        for (const AcctSubjectTag& tag : option.tags) tags.append(tag.text);
        auto* item = new QStandardItem(option.text);
        item->setData(option.code, Qt::UserRole);
        item->setData(tags, kTagsRole);
        // Such a subject stays visible but the user cannot pick it. Setting the index from code
        // still works, so a row that already holds its code goes on showing it.
        if (!option.selectable) item->setFlags(item->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
        model->appendRow(item);
    }
    // The model before goes with it (the box owns it).
    box->setModel(model);
    box->setCurrentIndex(box->findData(code.trimmed(), Qt::UserRole));
}

// Builds the controls of one row, leaving subject list and values to refreshRows(). The handlers
// keep the index given here, which holds because editors are added and dropped only at the end. If
// the first of three rows is removed, the third editor goes and the first two are rewritten with
// the rows that moved up.
AcctOpeningCard::RowEditor AcctOpeningCard::makeEditor(int index) {
    RowEditor editor;
    editor.frame = new QFrame();
    editor.frame->setObjectName(u"opening-row-%1"_s.arg(index));
    editor.frame->setProperty("openingRow", true);
    auto* frameLayout = new QVBoxLayout(editor.frame);
    frameLayout->setContentsMargins(6, 6, 6, 6);
    frameLayout->setSpacing(4);
    auto* line = new QHBoxLayout();
    auto* subjectBox = new QVBoxLayout();
    subjectBox->addWidget(acct_parts::roleLabel(u"科目（编码 + 名称）"_s, "note"));
    editor.subject = new QComboBox();
    editor.subject->setObjectName(u"opening_subject"_s);
    editor.subject->setItemDelegate(new SubjectOptionDelegate(editor.subject));
    // The row shares the card's width: each control takes its part of it, never its text's width.
    editor.subject->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    editor.subject->setMinimumContentsLength(4);
    editor.subject->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    editor.subject->setMinimumWidth(96);
    // The open list may be wider than the box, which can shrink to 96 pixels, so names and tags
    // keep room there.
    editor.subject->view()->setMinimumWidth(300);
    // activated is emitted for a choice by the user and not for setCurrentIndex(), so
    // refreshRows() can set the selection without writing back to the wizard.
    connect(editor.subject, &QComboBox::activated, this, [this, box = editor.subject, index](int chosen) {
        wizard_->setRowCode(index, chosen >= 0 ? box->itemData(chosen, Qt::UserRole).toString() : QString());
    });
    subjectBox->addWidget(editor.subject);
    // The subject takes the row's whole width and the two amounts share the line under it: at the
    // window's default width neither a subject's name nor an amount is cut.
    line->addLayout(subjectBox, 1);
    auto* amounts = new QHBoxLayout();
    // Builds one amount column and returns its label and field through the references, so that
    // refreshRows() can reach them. The side names the field and tells the wizard which amount
    // changed. The field takes up to 12 digits and two decimals: 1234.56 and .5 can be typed,
    // 1.234 cannot.
    const auto amountField = [this, index](QLabel*& label, QLineEdit*& field, const QString& title,
                                           const QString& side) {
        auto* box = new QVBoxLayout();
        label = new QLabel(title);
        box->addWidget(label);
        field = new QLineEdit();
        field->setObjectName(u"opening_"_s + side);
        // Decimal text only: digits and one point, no sign.
        field->setValidator(
            new QRegularExpressionValidator(QRegularExpression(u"^\\d{0,12}(\\.\\d{0,2})?$"_s), field));
        field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        field->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        field->setMinimumWidth(60);
        // textEdited follows typing only, so a setText() during a refresh does not come back as an
        // edit.
        connect(field, &QLineEdit::textEdited, this,
                [this, index, side](const QString& typed) { wizard_->setRowAmount(index, side, typed); });
        box->addWidget(field);
        return box;
    };
    amounts->addLayout(amountField(editor.debitLabel, editor.debit, u"借方"_s, u"debit"_s), 1);
    amounts->addLayout(amountField(editor.creditLabel, editor.credit, u"贷方"_s, u"credit"_s), 1);
    editor.remove = new QPushButton(material_icons::icon(u"close", AppColors::kHintGrey), QString());
    editor.remove->setObjectName(u"opening_remove"_s);
    editor.remove->setIconSize(QSize(18, 18));
    editor.remove->setFlat(true);
    connect(editor.remove, &QPushButton::clicked, this, [this, index] { wizard_->removeRow(index); });
    line->addWidget(editor.remove, 0, Qt::AlignBottom);
    frameLayout->addLayout(line);
    frameLayout->addLayout(amounts);
    editor.hint = acct_parts::label(QString());
    editor.hint->setObjectName(u"opening_hint"_s);
    frameLayout->addWidget(editor.hint);
    return editor;
}

// Brings the editors into line with the wizard's rows: drop the surplus, refill the subject lists
// if the options changed, append missing editors, then update them all. The surplus must go first,
// because the refill reads rows[index] for each editor that remains.
void AcctOpeningCard::refreshRows(const AcctOpeningCardView& view) {
    const QList<AcctOpeningRowText>& rows = wizard_->openingRows();
    const bool locked = wizard_->isOpeningReadOnly();
    const bool hasSubjects = wizard_->subjectCount() > 0;
    const int active = wizard_->activeRow();
    // Third-tier books have no rows to edit.
    const qsizetype wanted = wizard_->isBasicBook() ? 0 : rows.size();
    while (editors_.size() > wanted) discard(editors_.takeLast().frame);
    const QString options = openingCardOptionsText(view.options);
    // Runs before new editors are made, so it refills only the older boxes; the loop below fills
    // each new one itself, whether or not the options changed.
    if (options != optionsShown_) {
        optionsShown_ = options;
        for (int index = 0; index < editors_.size(); ++index)
            fillSubjects(editors_[index].subject, view.options, rows[index].code);
    }
    while (editors_.size() < wanted) {
        const int index = int(editors_.size());
        RowEditor editor = makeEditor(index);
        fillSubjects(editor.subject, view.options, rows[index].code);
        editor.debit->setText(rows[index].debit);
        editor.credit->setText(rows[index].credit);
        rows_->addWidget(editor.frame);
        editor.frame->show();
        editors_.append(editor);
    }
    for (int index = 0; index < editors_.size(); ++index) {
        const RowEditor& editor = editors_[index];
        // value() gives an empty row view if there are fewer views than rows, and the const
        // reference keeps that returned copy alive for this pass.
        const AcctOpeningRowView& rowView = view.rows.value(index);
        const AcctOpeningRowText& row = rows[index];
        // The row being edited stands out.
        if (editor.frame->property("active").toBool() != (index == active))
            setStyleProperty(editor.frame, "active", index == active);
        editor.subject->setPlaceholderText(hasSubjects ? QString() : u"点“帮我判断”后自动生成"_s);
        editor.subject->setEnabled(hasSubjects && !locked);
        editor.remove->setEnabled(!locked);
        // The comparison matters while the user types: setText() moves the cursor to the end,
        // which would disturb an edit in the middle of the number.
        if (editor.debit->text() != row.debit) editor.debit->setText(row.debit);
        if (editor.credit->text() != row.credit) editor.credit->setText(row.credit);
        // A row carries its amount on one side. With 100 in debit and credit empty, debit stays
        // open and credit is disabled; clearing debit opens both again.
        editor.debit->setEnabled(row.credit.trimmed().isEmpty() && !locked);
        editor.credit->setEnabled(row.debit.trimmed().isEmpty() && !locked);
        // The column the subject's balance belongs in stands out.
        for (const auto& [label, side] :
             {std::pair{editor.debitLabel, u"debit"_s}, std::pair{editor.creditLabel, u"credit"_s}}) {
            const QString look = rowView.suggestColumn == side ? u"suggested"_s : u"plain"_s;
            if (label->property("openingColumn").toString() != look)
                setStyleProperty(label, "openingColumn", look);
        }
        // The code is looked up again on each pass, since after a removal this editor may stand
        // for another row. An index of -1 clears the selection.
        const int shown = editor.subject->findData(row.code.trimmed(), Qt::UserRole);
        if (editor.subject->currentIndex() != shown) editor.subject->setCurrentIndex(shown);
        editor.hint->setVisible(!rowView.hint.isEmpty());
        editor.hint->setText(rowView.hint);
        // Run-time style: the hint's colour follows whether it warns.
        editor.hint->setStyleSheet(u"font-size: 12px; color: %1;"_s.arg(
            rowView.hintWarns ? AppColors::kWarningOrange.name() : AppColors::kTeal.name()));
    }
}

// Takes the view once, for the active row and side, and hands the same one to the cards and the
// rows, so that totals, hints and editors describe the same state.
void AcctOpeningCard::refresh() {
    const AcctOpeningCardView view = wizard_->openingCardView(wizard_->activeRow(), wizard_->activeSide());
    refreshNotes();
    totals_->setVisible(wizard_->subjectCount() > 0);
    totals_->setText(view.totals);
    // Balanced or not decides the colour; the active row, the suggested column and the hint's
    // warning below likewise.
    // Run-time style: the totals' colour follows the balance.
    totals_->setStyleSheet(u"font-weight: 700; color: %1;"_s.arg(view.balanced ? AppColors::kTeal.name()
                                                                               : AppColors::kError.name()));
    refreshCards(view);
    refreshRows(view);
}

// No refusal means that a row may be added. An empty refusal stops without a message, and a
// refusal with text is shown as a toast.
void AcctOpeningCard::addRow() {
    if (const std::optional<QString> refusal = wizard_->addRowRefusal()) {
        if (!refusal->isEmpty()) emit toastRequested(*refusal);
        return;
    }
    wizard_->addRow();
    // The active row is read after the wizard has added the row, since the value from before could
    // not point to it.
    revealRow(wizard_->activeRow());
}

// The action behind the pairing card's button. It passes the same refusal check as addRow(), as
// the wizard's state may have changed since the card was drawn.
void AcctOpeningCard::addRowForGap(const QString& side, const QString& amount) {
    if (const std::optional<QString> refusal = wizard_->addRowRefusal()) {
        if (!refusal->isEmpty()) emit toastRequested(*refusal);
        return;
    }
    // The amount goes into the named column and the other stays empty: debit with 50.00 adds a row
    // with 50.00 in debit and nothing in credit. The subject is left open, and the toast below
    // asks the user to choose it.
    wizard_->addRow(side == u"debit" ? amount : QString(), side == u"credit" ? amount : QString(), side);
    revealRow(wizard_->activeRow());
    emit toastRequested(u"已按差额加了一行（金额 "_s + amount + u" 元），请从下拉里选择对应的"_s +
                        (side == u"debit" ? u"借方"_s : u"贷方"_s) + u"科目"_s);
}

void AcctOpeningCard::revealRow(int index) {
    // The new row is shown and laid out by queued events: look once those have run.
    QTimer::singleShot(0, this, [this, index] {
        // The check belongs inside the callback, because rows can be removed between the call and
        // the moment it runs.
        if (index < 0 || index >= editors_.size()) return;
        const RowEditor& editor = editors_[index];
        // A box disabled for lack of subjects or by a read-only opening is not given the focus,
        // but its row is still scrolled into view.
        if (editor.subject->isEnabled()) editor.subject->setFocus(Qt::OtherFocusReason);
        // The card holds no pointer to a scroll area, so it climbs its parents to the nearest one
        // and brings the row into view with 24 pixels to spare above or below. If there is none,
        // the loop ends without scrolling.
        for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
            if (auto* area = qobject_cast<QScrollArea*>(up)) {
                area->ensureWidgetVisible(editor.frame, 0, 24);
                return;
            }
        }
    });
}

// Explains in a dialog which column an opening balance belongs in. Most of the text is fixed; the
// caller supplies the subject lists for the two columns and the label of the credit subject that
// usually takes a missing amount.
QCoro::Task<> showAcctOpeningDirectionGuide(QWidget* parent, AcctOpeningGuideLists lists,
                                            QString ownerLabel) {
    auto* dialog = new AppDialog(parent);
    dialog->setObjectName(u"opening_direction_dialog"_s);
    dialog->setPreferredWidth(420);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(20, 18, 20, 14);
    layout->addWidget(acct_parts::roleLabel(u"期初余额填借方还是贷方？"_s, "heading"));
    auto* content = new QWidget();
    auto* lines = new QVBoxLayout(content);
    lines->setContentsMargins(0, 0, 0, 0);
    // Appends a heading and its body to the scrolled content, so the order of the calls below is
    // the reading order.
    const auto section = [lines](const QString& heading, const QString& text) {
        lines->addWidget(acct_parts::roleLabel(heading, "section14"));
        QLabel* body = acct_parts::roleLabel(text, "body");
        body->setProperty("guideText", true);
        lines->addWidget(body);
    };
    section(
        u"一句话规则"_s,
        u"期初金额填哪一列，看这个科目的“余额方向”：科目表里每个科目都标着借方余额或贷方余额（选完科目后，输入框下方会直接告诉你填哪一列）。"_s);
    section(
        u"不用背借和贷：按“家底”摆两列"_s,
        u"不用背借和贷，按“家底”摆两列就行：\n· 你拥有的（现金、银行存款、存货、设备、别人欠你的钱）→ 填“借方”；\n· 你欠的（向别人借的钱、欠供应商的钱）+ 自己投进去的钱（业主投资）→ 填“贷方”；\n· 两边合计必须相等。最常见的差额就是“自己投了多少”填少了，把差额补到贷方「"_s +
            ownerLabel + u"」即可。"_s);
    section(u"你这个账套的科目速查"_s, u"填「借方」："_s + lists.debit + u"\n填「贷方」："_s + lists.credit);
    section(
        u"两种特殊情况"_s,
        u"· 某个科目余额是负数（例如银行账户透支、红字余额）：按实际方向填到另一列，系统只提示方向、不强制锁定；\n· 损益类科目（营业收入、营业成本、营业费用等）在启用年度年初通常还没有发生额，一般不用填期初。\n\n依据：《个体工商户会计制度（试行）》财会字〔1997〕19号（资产 = 负债 + 业主权益，科目表规定各科目余额方向）。"_s);
    // Only the sections scroll. The button is added to the outer layout, so it stays visible
    // however long the subject lists are.
    layout->addWidget(new DialogScrollArea(content), 1);
    auto* ok = new QPushButton(u"知道了"_s);
    ok->setObjectName(u"opening_direction_ok"_s);
    // accept() closes the dialog, which lets the awaited openDialog() below finish.
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignRight);
    co_await openDialog(dialog);
}
