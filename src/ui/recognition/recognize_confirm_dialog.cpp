/*
 * Lets the user check and correct recognized records in a table, and choose their ledger, the
 * upload and the fund account, before they are booked. Row i of rows_ belongs to entry i of the
 * shared record list, so both must grow and shrink together. Text edits stay in the cell editors
 * until Confirm copies them into the records, while the expense flag changes in the record at
 * once. Ledger names, fund accounts and categories arrive through coroutines that check that the
 * dialog is still open before using it again. Confirm validates, stores an outcome and closes; the
 * caller receives that outcome from showRecognizeConfirmDialog().
 */
#include "ui/recognition/recognize_confirm_dialog.h"

#include "base/spawn.h"
#include "core/acct/mapping/acct_record_draft.h"
#include "core/foundation/files/file_opener.h"
#include "core/ledger/ledger_type_store.h"
#include "core/ui/failure_text.h"
#include "ui/kit/app_colors.h"
#include "ui/kit/image_preview_dialog.h"
#include "ui/kit/material_icons.h"
#include "ui/kit/ui_kit.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QComboBox>
#include <QCoro/QCoroSignal>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <numeric>

using namespace Qt::StringLiterals;

namespace {

constexpr int kRecognizeConfirmDialogMaxWidth = 560;

// These values index columns() and columnMinimumWidths(), so all three must keep the same order.
// In the stacked layout kDate is also the first column of the second line.
enum Column { kType, kCategory, kAmount, kDate, kTime, kDescription, kActions };

// A bordered cell; `shade` ("head", "even" or "odd") picks its background in the style sheet.
QWidget* framed(QWidget* content, const QString& shade) {
    auto* cell = new QFrame();
    cell->setObjectName(u"confirmCell"_s);
    cell->setProperty("confirmShade", shade);
    auto* layout = new QVBoxLayout(cell);
    layout->setContentsMargins(4, 2, 4, 2);
    // The layout makes the cell the parent of its content. rebuildTable() relies on that to find
    // out which editors sit in a frame it is about to delete.
    layout->addWidget(content, 0, Qt::AlignVCenter);
    return cell;
}

// The category choices as a popup list along the dialog's bottom edge.
class CategoryPopup : public QFrame {
    Q_OBJECT
public:
    CategoryPopup(QWidget* anchor, const QString& title, const QStringList& names)
        : QFrame(anchor, Qt::Popup) {
        setObjectName(u"categoryPopup"_s);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(16, 12, 16, 12);
        auto* heading = new QLabel(title);
        heading->setObjectName(u"categoryPopupTitle"_s);
        QFont font = heading->font();
        font.setWeight(QFont::Bold);
        heading->setFont(font);
        layout->addWidget(heading);
        list_ = new QListWidget();
        list_->setObjectName(u"categoryPopupList"_s);
        list_->setFrameShape(QFrame::NoFrame);
        list_->addItems(names);
        layout->addWidget(list_);
        connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
            // Must be set before close(), because closing hides the popup and hideEvent() then
            // sends chosen_.
            chosen_ = item->text();
            close();
        });
        const QRect area = anchor->rect();
        // 28 px for each name plus 60, kept between 200 and 360: 3 names give 144 and so 200, 8
        // names give 284, 20 names give 620 and so 360.
        const int height = qMin(360, qMax(200, int(names.size()) * 28 + 60));
        setFixedSize(area.width(), height);
        // Lines up the popup's bottom with the anchor's: for an anchor 600 px tall and a popup of
        // 284, its top is at 316.
        move(anchor->mapToGlobal(QPoint(0, area.height() - height)));
    }
    QListWidget* list() const { return list_; }

signals:
    void finished(const QString& name);

protected:
    // The one way out for both a choice and a dismissal, so a coroutine waiting for finished()
    // resumes in either case; an empty name means that nothing was chosen. done_ keeps a second
    // hide from sending it again, and deleteLater() leaves the object alive until the current
    // event is done.
    void hideEvent(QHideEvent* event) override {
        QFrame::hideEvent(event);
        if (done_) return;
        done_ = true;
        emit finished(chosen_);
        deleteLater();
    }

private:
    QListWidget* list_;
    QString chosen_;
    bool done_ = false;
};

// The type switch: a red "支出" or green "收入" badge.
class TypeBadge : public QPushButton {
public:
    explicit TypeBadge(bool isExpense) {
        setObjectName(u"confirmType"_s);
        setCursor(Qt::PointingHandCursor);
        setToolTip(u"点击切换支出/收入"_s);
        setExpense(isExpense);
    }
    void setExpense(bool isExpense) {
        setText(isExpense ? u"支出"_s : u"收入"_s);
        setStyleProperty(this, "confirmExpense", isExpense);
    }
};

}  // namespace

// ---- the cell ----

RecordCellInput::RecordCellInput(const QString& hint, int maxLines, const QString& allowed, bool allowNewline,
                                 QWidget* parent)
    : QPlainTextEdit(parent), maxLines_(maxLines), allowed_(allowed), allowNewline_(allowNewline) {
    setPlaceholderText(hint);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Tab goes to the next cell instead of putting a tab character into the text.
    setTabChangesFocus(true);
    // The height is fixed because fitHeight() sets it; only the width follows the table.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setProperty("confirmCellInput", true);
    document()->setDocumentMargin(2);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        // A character that got in another way (an input method, a drop) leaves again.
        const QString now = toPlainText();
        const QString kept = filtered(now);
        if (kept != now) {
            // setPlainText() would raise textChanged again and re-enter this handler. It also
            // resets the cursor, which is therefore moved to the end.
            const QSignalBlocker block(this);
            setPlainText(kept);
            moveCursor(QTextCursor::End);
        }
        fitHeight();
    });
    fitHeight();
}

void RecordCellInput::setText(const QString& text) {
    setPlainText(filtered(text));
    fitHeight();
}

// With a list of allowed characters all others are dropped: "12:30 PM" becomes "12:30" in the time
// cell. Without a list the text is kept, but a cell that takes no line breaks turns each one into
// a space, so the words around it stay apart.
QString RecordCellInput::filtered(const QString& text) const {
    if (allowed_.isEmpty()) return allowNewline_ ? text : QString(text).replace(u'\n', u' ');
    QString out;
    for (const QChar c : text)
        if (allowed_.contains(c)) out += c;
    return out;
}

void RecordCellInput::fitHeight() {
    // The wrapped lines of every paragraph, as laid out at the present width.
    int lines = 0;
    // A paragraph that is not laid out yet reports no lines and counts as one, as does an empty
    // one.
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines += block.layout() ? qMax(1, block.layout()->lineCount()) : 1;
    // At least one line and at most maxLines_; longer text scrolls inside the cell, without a
    // scroll bar. With a line spacing of 16 and a document margin of 2, two lines make 2 * 16 + 2
    // * 2 + 2 = 38 px.
    lines = qBound(1, lines, maxLines_);
    setFixedHeight(lines * fontMetrics().lineSpacing() + 2 * int(document()->documentMargin()) + 2);
}

// A new width wraps the text differently, so the height is worked out again. The resize caused by
// the new height settles at once, since the width and with it the line count stay the same.
void RecordCellInput::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    fitHeight();
}

// Reports the height set by fitHeight() and a small width, which leaves the column widths to the
// grid's stretch factors and minimums.
QSize RecordCellInput::sizeHint() const {
    return {40, height()};
}
QSize RecordCellInput::minimumSizeHint() const {
    return {20, height()};
}

void RecordCellInput::keyPressEvent(QKeyEvent* event) {
    // Enter in a cell without line breaks moves on to the next one, as Tab does.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !allowNewline_) {
        focusNextChild();
        return;
    }
    // Only printable input is checked. Backspace, arrows and control shortcuts carry no printable
    // text and go straight to the editor.
    if (!allowed_.isEmpty() && !event->text().isEmpty() && event->text().at(0).isPrint()) {
        QString kept = filtered(event->text());
        if (kept.isEmpty()) return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void RecordCellInput::mouseReleaseEvent(QMouseEvent* event) {
    QPlainTextEdit::mouseReleaseEvent(event);
    // Sent after the editor's own handling; makeRow() uses it on the category cell to open the
    // list of choices.
    emit tapped();
}

// Pasted and dropped content comes in as plain text and passes the same filter: "1,234.50" enters
// the amount cell as "1234.50". Content without text is ignored.
void RecordCellInput::insertFromMimeData(const QMimeData* source) {
    if (source && source->hasText()) insertPlainText(filtered(source->text()));
}

// ---- the dialog ----

const QList<QPair<QString, int>>& RecognizeConfirmDialog::columns() {
    // The numbers serve as stretch factors, not pixels. They add up to 753, more than the dialog's
    // preferred 560, so only their proportions matter.
    static const QList<QPair<QString, int>> all{{u"类型"_s, 90},  {u"类别"_s, 140}, {u"金额(元)"_s, 115},
                                                {u"日期"_s, 155}, {u"时间"_s, 85},  {u"备注"_s, 120},
                                                {u"操作"_s, 48}};
    return all;
}

// Works on the caller's record list itself, not on a copy: type switches, added rows and removed
// rows show in it at once. A null list is replaced by an empty one, so records_ can be
// dereferenced throughout.
RecognizeConfirmDialog::RecognizeConfirmDialog(QWidget* parent, RecognizedList records,
                                               RecognizeConfirmInputs inputs)
    : AppDialog(parent, Placement::centered, {.dismissOnOutsideClick = false, .escapeDismisses = true}),
      records_(records ? records : std::make_shared<QList<RecognizedInfo>>()),
      inputs_(std::move(inputs)) {
    setObjectName(u"recognizeConfirmDialog"_s);
    setPreferredWidth(kRecognizeConfirmDialogMaxWidth);
    // The normalized name is what chosenScope() later compares with the normalized session ledger.
    chosenLedger_ = acctNormalizeLedgerName(inputs_.ledger.value_or(QString()));
    // Upload starts switched on for a business ledger and off for others; onLedgerChanged()
    // applies the same default.
    upload_ = LedgerTypeStore::isBusiness(inputs_.phone, chosenLedger_);
    // Until loadLedgerNames() has its answer, the box offers just the chosen ledger.
    offeredLedgers_ = {chosenLedger_};

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(10);

    auto* header = new QHBoxLayout();
    auto* icon = new QLabel();
    icon->setPixmap(material_icons::icon(u"receipt_long", AppColors::kPrimary).pixmap(22, 22));
    header->addWidget(icon);
    title_ = new QLabel();
    title_->setObjectName(u"confirmTitle"_s);
    QFont titleFont = title_->font();
    titleFont.setWeight(QFont::Bold);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.1);
    title_->setFont(titleFont);
    // A long title must not widen the dialog, so its size hint is ignored and rebuildTable()
    // shortens the text to the width there is.
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    header->addWidget(title_, 1);
    auto* badge = new QLabel(u"AI 生成"_s);
    badge->setObjectName(u"confirmAiBadge"_s);
    header->addWidget(badge);
    layout->addLayout(header);

    auto* hint = new QLabel(u"单元格可点击修改；支持添加/删除条目，确认后逐笔记入当前账本"_s);
    hint->setWordWrap(true);
    setStyleProperty(hint, "muted", true);
    layout->addWidget(hint);

    table_ = new QWidget();
    grid_ = new QGridLayout(table_);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(0);
    // As tall as the rows need up to its limit; beyond it the table scrolls.
    scroll_ = new DialogScrollArea(table_);
    scroll_->setObjectName(u"confirmTableScroll"_s);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int screenHeight = screen ? screen->availableGeometry().height() : 800;
    // 46 percent of the usable screen height, at most 400: a height of 768 gives 353, 1080 gives
    // 496 and so 400. Without a screen 800 is assumed, which gives 368.
    scroll_->setMaximumHeight(qMin(int(screenHeight * 0.46), 400));
    layout->addWidget(scroll_, 1);
    // The table's width is known only once the dialog is placed; the rows stack when it is narrow.
    scroll_->viewport()->installEventFilter(this);

    auto* add = new QPushButton(material_icons::icon(u"add", AppColors::kPrimary), u"添加条目"_s);
    add->setObjectName(u"confirmAddRow"_s);
    connect(add, &QPushButton::clicked, this, &RecognizeConfirmDialog::addRow);
    layout->addWidget(add);

    auto* ledgerRow = new QHBoxLayout();
    ledgerRow->addWidget(new QLabel(u"记账账本："_s));
    ledgerBox_ = new QComboBox();
    ledgerBox_->setObjectName(u"confirmLedger"_s);
    ledgerRow->addWidget(ledgerBox_, 1);
    layout->addLayout(ledgerRow);
    // activated() fires only for a choice by the user, not when renderChoices() fills the box and
    // sets its index. The index is valid for offeredLedgers_ because the box is filled from that
    // list in the same order.
    connect(ledgerBox_, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < offeredLedgers_.size()) pickLedger(offeredLedgers_[index]);
    });

    // Without a file path none of these widgets exist and their pointers are not set here.
    // renderChoices() tests uploadBox_ on behalf of all of them.
    if (inputs_.filePath && !inputs_.filePath->isEmpty()) {
        auto* uploadRow = new QHBoxLayout();
        uploadRow->addWidget(new QLabel(u"截图："_s));
        uploadBox_ = new QComboBox();
        uploadBox_->setObjectName(u"confirmUpload"_s);
        uploadBox_->addItems({u"不上传"_s, u"上传"_s});
        uploadRow->addWidget(uploadBox_, 1);
        layout->addLayout(uploadRow);
        connect(uploadBox_, &QComboBox::activated, this, [this](int index) {
            upload_ = index == 1;
            renderChoices();
        });
        uploadNote_ =
            new QLabel(u"上传后按来源附件绑定：每个附件（图片 / 录音）上传一份，绑定到由它产生的记录"_s);
        uploadNote_->setWordWrap(true);
        setStyleProperty(uploadNote_, "muted", true);
        layout->addWidget(uploadNote_);
        fundRow_ = new QWidget();
        auto* fundLayout = new QVBoxLayout(fundRow_);
        fundLayout->setContentsMargins(0, 0, 0, 0);
        auto* fundLine = new QHBoxLayout();
        fundLine->addWidget(new QLabel(u"交易资金"_s));
        fundBox_ = new QComboBox();
        fundBox_->setObjectName(u"confirmFund"_s);
        fundLine->addWidget(fundBox_, 1);
        fundLayout->addLayout(fundLine);
        auto* fundNote = new QLabel(u"本批账单统一按这个资金账户收付；与实际不一致会让账面资金对不上。"_s);
        fundNote->setWordWrap(true);
        setStyleProperty(fundNote, "muted", true);
        fundLayout->addWidget(fundNote);
        layout->addWidget(fundRow_);
        // The code travels as item data, since the visible text also contains the account's name.
        connect(fundBox_, &QComboBox::activated, this,
                [this](int index) { fundCode_ = fundBox_->itemData(index).toString(); });
    }

    errorRow_ = new QWidget();
    auto* errorLayout = new QHBoxLayout(errorRow_);
    errorLayout->setContentsMargins(0, 0, 0, 0);
    auto* errorIcon = new QLabel();
    errorIcon->setPixmap(material_icons::icon(u"error_outline", AppColors::kError).pixmap(18, 18));
    errorLayout->addWidget(errorIcon);
    errorText_ = new QLabel();
    errorText_->setObjectName(u"confirmRowError"_s);
    errorText_->setWordWrap(true);
    errorLayout->addWidget(errorText_, 1);
    layout->addWidget(errorRow_);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* cancel = new QPushButton(u"取消"_s);
    cancel->setObjectName(u"confirmCancel"_s);
    auto* confirm = primaryButton(u"确认记账"_s);
    confirm->setObjectName(u"confirmSave"_s);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, [this] {
        // Cancel closes through accept() as well, so it is the stored outcome, not the dialog's
        // result code, that tells it from a confirmation.
        outcome_ = RecognizeConfirmOutcome::cancelled();
        accept();
    });
    connect(confirm, &QPushButton::clicked, this, &RecognizeConfirmDialog::handleConfirm);

    // The order matters: rebuildTable() places the editors held in rows_, and the loads come last
    // because their answers go through renderChoices(), which needs the widgets made above.
    for (const RecognizedInfo& record : *records_) rows_ << makeRow(record);
    rebuildTable();
    renderChoices();
    spawn(loadLedgerNames(), u"待确认账单表"_s);
    spawn(loadFundSubjects(), u"待确认账单表"_s);
}

// Makes only the editors, without a parent; rebuildTable() frames them and puts them in the grid.
// The expense flag gets no editor, as its badge reads and writes the record directly.
RecognizeConfirmDialog::Row RecognizeConfirmDialog::makeRow(const RecognizedInfo& record) {
    Row row;
    row.category = new RecordCellInput(u"点击选择类别"_s, 3);
    // The category is picked from a list, not typed; a click on the cell opens it through
    // tapped().
    row.category->setReadOnly(true);
    row.category->setText(record.category);
    row.amount = new RecordCellInput(u"0.00"_s, 2, u"0123456789."_s);
    row.amount->setText(amountCellText(record.amount));
    row.date = new RecordCellInput(u"2026-09-01"_s, 2, u"0123456789-"_s);
    row.date->setText(record.date);
    row.time = new RecordCellInput(u"12:30"_s, 2, u"0123456789:"_s);
    row.time->setText(record.time);
    row.description = new RecordCellInput(u"备注"_s, 6, QString(), true);
    row.description->setText(record.description);
    // Connected after the first texts are set. From then on an edit in one of these cells removes
    // the error left by a failed confirmation.
    for (RecordCellInput* cell : {row.category, row.amount, row.date, row.time, row.description})
        connect(cell, &QPlainTextEdit::textChanged, this, [this] {
            if (!rowError_.isEmpty()) setRowError(QString());
        });
    // Holds the editor, not a row number, because the editor outlives table rebuilds while its row
    // moves when one above it is removed. The present row is looked up at the time of the tap.
    connect(row.category, &RecordCellInput::tapped, this, [this, cell = row.category] {
        for (int i = 0; i < rows_.size(); ++i)
            if (rows_[i].category == cell) spawn(pickCategory(i), u"待确认账单表"_s);
    });
    return row;
}

// Returns null for a row out of range and for the type and action columns, which have no editor.
RecordCellInput* RecognizeConfirmDialog::cell(int row, int column) const {
    if (row < 0 || row >= rows_.size()) return nullptr;
    const Row& r = rows_[row];
    switch (column) {
        case kCategory:
            return r.category;
        case kAmount:
            return r.amount;
        case kDate:
            return r.date;
        case kTime:
            return r.time;
        case kDescription:
            return r.description;
        default:
            return nullptr;
    }
}

void RecognizeConfirmDialog::rebuildTable() {
    // The editors live on in rows_; only the frames around them are made again.
    while (QLayoutItem* item = grid_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Deleting a frame would delete its children too, so the editors still in use are
            // taken out of it first.
            for (const Row& r : std::as_const(rows_))
                for (QWidget* cellWidget :
                     std::initializer_list<QWidget*>{r.category, r.amount, r.date, r.time, r.description})
                    if (cellWidget->parentWidget() == w) cellWidget->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
    // Where each column's cells go: side by side, or the last three under the first three.
    struct Place {
        int line;
        int column;
    };
    const auto placeOf = [this](int column) -> Place {
        if (!stacked_) return {0, column};
        if (column == kActions) return {0, 3};
        return column < kDate ? Place{0, column} : Place{1, column - kDate};
    };
    const int linesPerRow = stacked_ ? 2 : 1;
    const QList<int> minimums = columnMinimumWidths();
    // A grid layout keeps stretches and minimum widths after its items are gone. Without this
    // reset, columns 4 to 6 would keep their space when the table changes from one line to
    // stacked.
    for (int c = 0; c < columns().size(); ++c) {
        grid_->setColumnStretch(c, 0);
        grid_->setColumnMinimumWidth(c, 0);
    }
    for (int c = 0; c < columns().size(); ++c) {
        const Place at = placeOf(c);
        // Where two cells share a grid column the larger value wins. Stacked, column 0 gets
        // max(90, 155) = 155, column 1 max(140, 85) = 140, column 2 max(115, 120) = 120 and column
        // 3 gets 48.
        grid_->setColumnStretch(at.column, qMax(grid_->columnStretch(at.column), columns()[c].second));
        grid_->setColumnMinimumWidth(at.column, qMax(grid_->columnMinimumWidth(at.column), minimums[c]));
    }
    // Clears the stretch of the former filler line, which may hold a record after a row was added.
    for (int r = 0; r < grid_->rowCount(); ++r) grid_->setRowStretch(r, 0);
    const auto addCell = [&](QWidget* cellWidget, int row, int column) {
        const Place at = placeOf(column);
        const bool spans = stacked_ && column == kActions;
        grid_->addWidget(cellWidget, row * linesPerRow + at.line, at.column, spans ? 2 : 1, 1);
    };

    for (int c = 0; c < columns().size(); ++c) {
        auto* label = new QLabel(columns()[c].first);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        auto* head = framed(label, u"head"_s);
        addCell(head, 0, c);
    }
    for (int i = 0; i < rows_.size(); ++i) {
        const RecognizedInfo& record = (*records_)[i];
        const QString shade = i % 2 == 0 ? u"even"_s : u"odd"_s;
        auto* type = new TypeBadge(record.isExpense);
        // Capturing the index is enough here, since addRow() and removeRow() rebuild the table and
        // with it each badge and button. The switch writes to the record at once, without waiting
        // for Confirm.
        connect(type, &QPushButton::clicked, this, [this, type, i] {
            if (i >= records_->size()) return;
            (*records_)[i].isExpense = !(*records_)[i].isExpense;
            type->setExpense((*records_)[i].isExpense);
            setRowError(QString());
        });
        addCell(framed(type, shade), i + 1, kType);
        addCell(framed(rows_[i].category, shade), i + 1, kCategory);
        addCell(framed(rows_[i].amount, shade), i + 1, kAmount);
        addCell(framed(rows_[i].date, shade), i + 1, kDate);
        addCell(framed(rows_[i].time, shade), i + 1, kTime);
        addCell(framed(rows_[i].description, shade), i + 1, kDescription);

        auto* actions = new QWidget();
        auto* actionLayout = new QVBoxLayout(actions);
        actionLayout->setContentsMargins(0, 0, 0, 0);
        actionLayout->setSpacing(2);
        auto* remove = new QToolButton();
        remove->setIcon(material_icons::icon(u"delete_outline", AppColors::kExpenseRed));
        remove->setObjectName(u"confirmRemoveRow"_s);
        remove->setAutoRaise(true);
        remove->setEnabled(rows_.size() > 1);
        remove->setToolTip(rows_.size() > 1 ? u"删除此行"_s : u"至少保留一条记录"_s);
        // removeRow() rebuilds the table and so discards this very button; rebuildTable() uses
        // deleteLater(), which lets the click finish first.
        connect(remove, &QToolButton::clicked, this, [this, i] { removeRow(i); });
        auto* view = new QToolButton();
        view->setIcon(material_icons::icon(u"visibility", AppColors::kBlueGrey));
        view->setObjectName(u"confirmViewSource"_s);
        view->setAutoRaise(true);
        const bool viewable = hasViewableSource(record);
        view->setEnabled(viewable);
        view->setToolTip(viewable ? u"查看本条记录来源（原图 / 文字 / 语音转写）"_s
                                  : u"本条没有可查看的来源"_s);
        connect(view, &QToolButton::clicked, this,
                [this, i] { spawn(showRecordSource(i), u"待确认账单表"_s); });
        actionLayout->addWidget(remove, 0, Qt::AlignCenter);
        actionLayout->addWidget(view, 0, Qt::AlignCenter);
        addCell(framed(actions, shade), i + 1, kActions);
    }
    // An empty line below the last record takes the spare height, so the rows keep together at the
    // top. For 3 stacked records it is line (3 + 1) * 2 = 8.
    grid_->setRowStretch((int(rows_.size()) + 1) * linesPerRow, 1);

    // Shortened to the label's present width, or to 80 px when it is narrower; the tooltip has the
    // full text.
    title_->setText(title_->fontMetrics().elidedText(u"待确认的账单（%1 笔）"_s.arg(rows_.size()),
                                                     Qt::ElideRight, qMax(80, title_->width())));
    title_->setToolTip(u"待确认的账单（%1 笔）"_s.arg(rows_.size()));
}

// Gives the least width of each column, in Column order, for the unstacked table. Both the layout
// and the decision to stack use these numbers.
QList<int> RecognizeConfirmDialog::columnMinimumWidths() const {
    const QFontMetrics metrics(font());
    // Every digit of a figure as wide as the widest one, so that no value of that length wraps.
    int digit = 0;
    for (char c = '0'; c <= '9'; ++c) digit = qMax(digit, metrics.horizontalAdvance(QChar(c)));
    const auto figure = [&](const QString& pattern) {
        int width = 0;
        // A 0 in the pattern stands for any digit. With digits 7 px wide and a colon of 3, "00:00"
        // needs 4 * 7 + 3 = 31.
        for (const QChar c : pattern) width += c == u'0' ? digit : metrics.horizontalAdvance(c);
        return width;
    };
    // The cell's frame, border and margins around an editor, its document margins and the caret.
    const int cellChrome = 2 * 4 + 2 * 1 + 2 * 2 + 4;
    // This badge and the button below are never shown; they exist to be measured. The badge is
    // polished first, because its size hint depends on the style.
    TypeBadge badge(true);
    badge.ensurePolished();
    QToolButton action;
    action.setAutoRaise(true);
    action.setIcon(material_icons::icon(u"delete_outline", AppColors::kExpenseRed));
    // cellChrome is 8 + 2 + 4 + 4 = 18, so a time of 31 px makes a column of 49. The badge and the
    // button have no editor around them and add only the cell's margins and border, 10 px.
    QList<int> widths{badge.sizeHint().width() + 2 * 4 + 2,
                      metrics.horizontalAdvance(u"餐饮"_s) + cellChrome,
                      figure(u"00000.00"_s) + cellChrome,
                      figure(u"0000-00-00"_s) + cellChrome,
                      figure(u"00:00"_s) + cellChrome,
                      metrics.horizontalAdvance(QString(6, QChar(0x5907))) + cellChrome,
                      action.sizeHint().width() + 2 * 4 + 2};
    // Each header on one line, bold or not: its cell's margins and border around it.
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics heads(bold);
    for (int c = 0; c < widths.size() && c < columns().size(); ++c)
        widths[c] = qMax(widths[c], heads.horizontalAdvance(columns()[c].first) + 2 * 4 + 2 + 2);
    return widths;
}

// Compares the width with what one line per record would need, whatever the present layout is, so
// the answer does not depend on the current state. With minimums of 500 in total, a width of 499
// stacks the rows and 500 does not.
bool RecognizeConfirmDialog::needsStackedRows(int width) const {
    const QList<int> minimums = columnMinimumWidths();
    return std::accumulate(minimums.begin(), minimums.end(), 0) > width;
}

bool RecognizeConfirmDialog::eventFilter(QObject* watched, QEvent* event) {
    if (scroll_ && watched == scroll_->viewport() && event->type() == QEvent::Resize) {
        const bool stacked = needsStackedRows(scroll_->viewport()->width());
        // The table is rebuilt only when the layout changes sides, not on each resize step. The
        // event is passed on in both cases.
        if (stacked != stacked_) {
            stacked_ = stacked;
            rebuildTable();
        }
    }
    return AppDialog::eventFilter(watched, event);
}

void RecognizeConfirmDialog::renderChoices() {
    // While the boxes are refilled, pickLedger() ignores calls, so drawing the state cannot count
    // as a choice of ledger.
    rendering_ = true;
    ledgerBox_->clear();
    ledgerBox_->addItems(offeredLedgers_);
    ledgerBox_->setCurrentIndex(int(offeredLedgers_.indexOf(chosenLedger_)));
    if (uploadBox_) {
        uploadBox_->setCurrentIndex(upload_ ? 1 : 0);
        uploadNote_->setVisible(upload_);
        // The fund row needs both a selection in force and accounts to choose from; otherwise it
        // is hidden and its box left empty.
        const bool showFund = fundInForce_ && !fundOptions_.isEmpty();
        fundRow_->setVisible(showFund);
        fundBox_->clear();
        if (showFund) {
            for (const recognize_confirm::FundOption& option : fundOptions_)
                fundBox_->addItem(option.code + u' ' + option.name, option.code);
            // A code that is not among the options gives index -1, and the box then shows no
            // selection.
            fundBox_->setCurrentIndex(fundBox_->findData(fundCode_));
        }
    }
    errorRow_->setVisible(!rowError_.isEmpty());
    errorText_->setText(rowError_);
    rendering_ = false;
}

// Updates just the error line and leaves the boxes alone, which suits a call made on text edits.
// An empty text hides the line.
void RecognizeConfirmDialog::setRowError(const QString& error) {
    rowError_ = error;
    errorRow_->setVisible(!rowError_.isEmpty());
    errorText_->setText(rowError_);
}

void RecognizeConfirmDialog::addRow() {
    // The record comes first, then its editors, then the table: rebuildTable() reads records_ at
    // each index of rows_.
    records_->append(RecognizedInfo());
    rows_ << makeRow(records_->last());
    // Whatever text the new record's amount produced is cleared, so the cell shows its
    // placeholder.
    rows_.last().amount->setText(QString());
    setRowError(QString());
    rebuildTable();
    // The scroll bar's maximum covers the new row only after the layout has run, so the slide to
    // the end starts from the event loop. The timer is tied to the dialog and does not fire once
    // it is destroyed.
    QTimer::singleShot(0, this, [this] {
        QScrollBar* bar = scroll_->verticalScrollBar();
        auto* slide = new QPropertyAnimation(bar, "value", this);
        slide->setDuration(250);
        slide->setEasingCurve(QEasingCurve::OutCubic);
        slide->setEndValue(bar->maximum());
        slide->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

void RecognizeConfirmDialog::removeRow(int row) {
    // Keeps at least one record, the same rule that disables the delete button on a single row.
    if (rows_.size() <= 1 || row < 0 || row >= rows_.size()) return;
    // Takes the focus away before the editor that may hold it is deleted.
    if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
    records_->removeAt(row);
    // Taken out at the same index as the record above, to keep the two lists in step. From here
    // rebuildTable() no longer finds these editors in rows_, so they are deleted explicitly.
    const Row gone = rows_.takeAt(row);
    for (QWidget* w :
         std::initializer_list<QWidget*>{gone.category, gone.amount, gone.date, gone.time, gone.description})
        w->deleteLater();
    setRowError(QString());
    rebuildTable();
}

void RecognizeConfirmDialog::pickLedger(const QString& name) {
    if (rendering_) return;
    spawn(onLedgerChanged(name), u"待确认账单表"_s);
}

// Copies the cells into the records first, because the validation reads the records, then checks
// the ledger and the rows. A failed check shows its message and keeps the dialog open with the
// user's input. Only after both checks is the outcome stored and the dialog closed.
void RecognizeConfirmDialog::handleConfirm() {
    for (int i = 0; i < rows_.size() && i < records_->size(); ++i) {
        const Row& r = rows_[i];
        // The texts go in as category, amount, description, date, time, which is not the order of
        // the table's columns.
        copyRowTexts((*records_)[i], {r.category->text(), r.amount->text(), r.description->text(),
                                      r.date->text(), r.time->text()});
    }
    // A ledger shared read-only takes no records: the user picks another here, rather than learn
    // of it from a failed save once the table has gone.
    if (const std::optional<LedgerScopeInfo> scope = chosenScope(); scope && scope->isReadOnlyShared()) {
        setRowError(kReadOnlySharedLedgerText);
        return;
    }
    if (const std::optional<QString> error = recognizedRowError(*records_)) {
        setRowError(*error);
        return;
    }
    // The fund code is passed on only while a fund selection is in force; otherwise it is empty.
    outcome_ = RecognizeConfirmOutcome{
        true, upload_, chosenLedger_, records_, fundInForce_ ? fundCode_ : QString(), chosenSharedLedgerId()};
    accept();
}

// Looks in three places, and the order matters: first the session's shared ledger by its id, then
// the scopes loaded with the ledger names, then the store by name. Starting with the name could
// find an own ledger that is called the same as the shared one.
std::optional<LedgerScopeInfo> RecognizeConfirmDialog::chosenScope() const {
    const QString phone = inputs_.phone;
    // The session's current ledger, when shared, is the one its id names, whatever own ledger
    // bears its name.
    const bool preselectedCurrent = inputs_.ledger && !inputs_.ledger->trimmed().isEmpty() &&
                                    chosenLedger_ == acctNormalizeLedgerName(*inputs_.ledger) &&
                                    inputs_.currentLedgerShared && inputs_.currentLedgerId &&
                                    *inputs_.currentLedgerId > 0;
    if (preselectedCurrent) {
        if (std::optional<LedgerScopeInfo> known =
                LedgerTypeStore::scopeOfId(phone, *inputs_.currentLedgerId))
            return known;
        // An id the store does not know is still treated as a shared ledger, with write
        // permission.
        return LedgerScopeInfo{inputs_.currentLedgerId, true, SharePermission::write};
    }
    if (const auto listed = listedScopes_.constFind(chosenLedger_); listed != listedScopes_.constEnd())
        return *listed;
    return LedgerTypeStore::scopeOf(phone, chosenLedger_);
}

// Gives no value for a ledger that is not shared, nor when the scope is unknown; callers then go
// by the ledger's name alone.
std::optional<qint64> RecognizeConfirmDialog::chosenSharedLedgerId() const {
    const std::optional<LedgerScopeInfo> scope = chosenScope();
    return scope && scope->isShared ? scope->id : std::nullopt;
}

QCoro::Task<> RecognizeConfirmDialog::loadLedgerNames() {
    auto alive = lifeGuard(this);
    const recognize_confirm::LedgerChoices choices =
        co_await recognize_confirm::loadLedgerChoices(inputs_.phone, chosenLedger_);
    if (alive.gone() || isClosed()) co_return;
    offeredLedgers_ = choices.names;
    listedScopes_ = choices.scopes;
    // Keeps the present choice in the box even when the loaded names lack it; otherwise the box
    // would show no selection for a ledger still in use.
    if (!offeredLedgers_.contains(chosenLedger_)) offeredLedgers_ << chosenLedger_;
    renderChoices();
}

// The name is taken by value: it comes from an element of offeredLedgers_, and that list can be
// replaced while this coroutine waits.
QCoro::Task<> RecognizeConfirmDialog::onLedgerChanged(QString name) {
    auto alive = lifeGuard(this);
    if (!inputs_.phone.isEmpty()) co_await LedgerTypeStore::ensureLoaded(inputs_.phone);
    if (alive.gone() || isClosed()) co_return;
    chosenLedger_ = name;
    const bool business = LedgerTypeStore::isBusiness(inputs_.phone, name);
    // A change of ledger sets the upload choice back to that ledger's default, also when the user
    // had changed it by hand.
    upload_ = business;
    for (int i = 0; i < rows_.size() && i < records_->size(); ++i) {
        // Each record carries one category proposal for business ledgers and one for the others.
        // An empty proposal leaves the cell as it is.
        const QString proposal =
            (business ? (*records_)[i].categoryBusiness : (*records_)[i].categoryPrivate).trimmed();
        if (!proposal.isEmpty()) rows_[i].category->setText(proposal);
    }
    // Cleared directly, since renderChoices() on the next line also redraws the error line.
    rowError_.clear();
    renderChoices();
    // The accounts on offer depend on the ledger, so they are loaded again after the new one is in
    // place.
    co_await loadFundSubjects();
}

QCoro::Task<> RecognizeConfirmDialog::loadFundSubjects() {
    auto alive = lifeGuard(this);
    QList<QPair<QString, bool>> records;
    for (const RecognizedInfo& r : *records_) records << qMakePair(r.category, r.isExpense);
    const recognize_confirm::FundLoad load =
        co_await recognize_confirm::loadFundSubjects(inputs_.phone, chosenLedger_, records);
    if (alive.gone() || isClosed()) co_return;
    // "keep" leaves the present selection alone, "clear" drops it, and "set" replaces the options
    // and the selected code together before drawing.
    switch (load.effect) {
        case recognize_confirm::FundLoad::Effect::keep:
            break;
        case recognize_confirm::FundLoad::Effect::clear:
            clearFundSelection();
            break;
        case recognize_confirm::FundLoad::Effect::set:
            fundOptions_ = load.options;
            fundInForce_ = true;
            fundCode_ = load.code;
            renderChoices();
            break;
    }
}

void RecognizeConfirmDialog::clearFundSelection() {
    // With nothing selected and nothing on offer there is nothing to redraw, so the boxes are not
    // refilled.
    if (!fundInForce_ && fundOptions_.isEmpty() && fundCode_.isEmpty()) return;
    fundInForce_ = false;
    fundOptions_.clear();
    fundCode_.clear();
    renderChoices();
}

QCoro::Task<> RecognizeConfirmDialog::pickCategory(int row) {
    auto alive = lifeGuard(this);
    if (row < 0 || row >= records_->size()) co_return;
    // Read before the wait, so that the categories and the popup's heading match even if the type
    // is switched meanwhile.
    const bool isExpense = (*records_)[row].isExpense;
    // A shared ledger's own categories are asked by its id.
    const QStringList names = co_await recognize_confirm::loadCategoryOptions(
        inputs_.phone, chosenLedger_, isExpense, chosenSharedLedgerId());
    if (alive.gone() || isClosed()) co_return;
    auto* popup = new CategoryPopup(this, isExpense ? u"选择支出类别"_s : u"选择收入类别"_s, names);
    popup->show();
    // Also resumes when the popup is dismissed, as it sends finished() whenever it hides. The
    // popup deletes itself afterwards.
    const QString chosen = co_await qCoro(popup, &CategoryPopup::finished);
    // The row is checked again because the table may have become shorter during the wait.
    if (alive.gone() || isClosed() || chosen.isEmpty() || row >= rows_.size()) co_return;
    rows_[row].category->setText(chosen);
    setRowError(QString());
}

QCoro::Task<> RecognizeConfirmDialog::showRecordSource(int row) {
    if (row < 0 || row >= records_->size()) co_return;
    // A copy, because the list can change while the source is on display.
    const RecognizedInfo record = (*records_)[row];
    const QString path = record.sourceAttachmentPath.value_or(QString()).trimmed();
    // The two file checks are handed in as functions, so the choice between the kinds of source is
    // made in one place, sourceViewOf().
    switch (sourceViewOf(
        record, [](const QString& p) { return QFileInfo::exists(p); },
        [](const QString& p) { return isInAppPreviewableImage(p); })) {
        case SourceView::voiceText:
            co_await showSourceTextDialog(this, record.sourceText, u"语音转写（本条记录来源）"_s);
            break;
        case SourceView::picture:
            co_await showInAppImagePreview(
                this, path, {.title = record.attachmentName.trimmed(), .onOpenWithSystemApp = [path] {
                                 return openFileWithSystemApp(path, true);
                             }});
            break;
        case SourceView::missingPicture:
            co_await showSourceTextDialog(this, u"这张来源图片已不在本机（可能已被系统清理），无法预览。"_s,
                                          u"来源图片"_s);
            break;
        case SourceView::text:
            co_await showSourceTextDialog(this, record.sourceText, u"文字原文（本条记录来源）"_s);
            break;
        case SourceView::nothing:
            break;
    }
}

QCoro::Task<std::optional<RecognizeConfirmOutcome>> showRecognizeConfirmDialog(
    QWidget* context, RecognizedList records, QString phone, std::optional<QString> ledger,
    std::optional<qint64> currentLedgerId, bool currentLedgerShared, std::optional<QString> filePath) {
    // Held by a QPointer, which turns null if the dialog is destroyed while this coroutine waits.
    QPointer<RecognizeConfirmDialog> dialog = new RecognizeConfirmDialog(
        context, std::move(records), {phone, ledger, currentLedgerId, currentLedgerShared, filePath});
    // Shared between the coroutine and the handler below. The outcome is copied while the dialog
    // still exists, so it can be returned without touching the dialog afterwards; it stays without
    // a value if the dialog never finishes.
    auto outcome = std::make_shared<std::optional<RecognizeConfirmOutcome>>();
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, outcome](int) {
        if (dialog) *outcome = dialog->outcome();
    });
    co_await openDialog(dialog);
    co_return *outcome;
}

QCoro::Task<> showSourceTextDialog(QWidget* context, QString text, QString title) {
    auto* dialog = new AppDialog(context, AppDialog::Placement::centered,
                                 {.dismissOnOutsideClick = true, .escapeDismisses = true});
    dialog->setObjectName(u"sourceTextDialog"_s);
    dialog->setPreferredWidth(520);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(20, 18, 20, 14);
    auto* heading = new QLabel(title);
    heading->setObjectName(u"sourceTextTitle"_s);
    QFont font = heading->font();
    font.setWeight(QFont::Bold);
    heading->setFont(font);
    layout->addWidget(heading);
    // Text of nothing but white space counts as empty and shows the notice instead; other text is
    // shown without its outer white space.
    const QString shown = text.trimmed().isEmpty() ? u"（没有可显示的内容）"_s : text.trimmed();
    auto* body = new QLabel(shown);
    body->setObjectName(u"sourceTextBody"_s);
    body->setWordWrap(true);
    body->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    auto* area = new DialogScrollArea(body);
    // Short text keeps the dialog small; beyond 320 px it scrolls.
    area->setMaximumHeight(320);
    layout->addWidget(area);
    auto* close = new QPushButton(u"关闭"_s);
    close->setObjectName(u"sourceTextClose"_s);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    layout->addWidget(close, 0, Qt::AlignRight);
    co_await openDialog(dialog);
}

#include "recognize_confirm_dialog.moc"
