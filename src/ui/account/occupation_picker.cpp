/*
 * Shows a dialog for picking an occupation, either from categories that open one at a time or from
 * search results. A stacked widget switches between the grouped list, the results and a no-match
 * text, driven by the search field. Every row carries a category index or an occupation name as
 * item data, and rowActivated uses it to open a category or to finish the dialog with the name.
 * Opening a category rebuilds the whole grouped list and then scrolls to its rows.
 */
#include "ui/account/occupation_picker.h"

#include "core/account/occupations.h"
#include "ui/kit/material_icons.h"
#include "ui/kit/ui_kit.h"

#include <QEasingCurve>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// What a row of the grouped list stands for.
enum OccupationPickerRole { kHeaderIndexRole = Qt::UserRole + 1, kOccupationRole };

// Limits in pixels for the area below the title, and the share of the window height left to
// everything around that area; contentHeight combines them.
constexpr int kMinContentHeight = 200;
constexpr int kMaxContentHeight = 420;
constexpr int kWindowAllowance = 160;
constexpr int kOccupationPickerScrollMs = 250;
// Where an opened category's first row comes to rest: this share of the viewport from its top.
constexpr double kScrollAlignment = 0.1;

QListWidget* makeList(const QString& objectName) {
    auto* list = new QListWidget();
    list->setObjectName(objectName);
    // Needed by scrollToCategory, which adds the scroll bar's value to pixel positions. Scrolling
    // by item would make the bar count rows instead.
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setTextElideMode(Qt::ElideRight);
    list->setFrameShape(QFrame::NoFrame);
    // Headers are 40 pixels high and occupations 34, so the view must not assume one height for
    // all rows.
    list->setUniformItemSizes(false);
    return list;
}

// The indent is made of spaces in the visible text, so the plain name is stored as data and
// returned from there.
QListWidgetItem* occupationRow(const QString& name, int indent) {
    auto* item = new QListWidgetItem(QString(indent, QLatin1Char(' ')) + name);
    item->setData(kOccupationRole, name);
    item->setSizeHint(QSize(0, 34));
    return item;
}

}  // namespace

// The animation is created from the scroll bar of grouped_, so grouped_ must be declared before
// scroll_ in the class: members are initialised in declaration order, whatever the order written
// here.
OccupationPickerDialog::OccupationPickerDialog(QWidget* parent)
    : ValueDialog<QString>(parent, Placement::centered,
                           {.dismissOnOutsideClick = true, .escapeDismisses = true}),
      search_(new QLineEdit()),
      bodies_(new QStackedWidget()),
      results_(makeList(QStringLiteral("occupationResults"))),
      noResult_(new QLabel()),
      grouped_(makeList(QStringLiteral("occupationGroups"))),
      scroll_(new QPropertyAnimation(grouped_->verticalScrollBar(), "value", this)) {
    setObjectName(QStringLiteral("occupationPicker"));
    setPreferredWidth(360);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 12);
    layout->setSpacing(10);

    auto* title = new QHBoxLayout();
    title->setSpacing(8);
    auto* icon = new QLabel();
    icon->setPixmap(material_icons::icon(u"work", AppColors::kTeal).pixmap(22, 22));
    title->addWidget(icon);
    auto* titleText = new QLabel(QStringLiteral("选择职业"));
    titleText->setObjectName(QStringLiteral("dialogTitle"));
    title->addWidget(titleText, 1);
    layout->addLayout(title);

    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("occupationContent"));
    // Without a parent the height counts as 0, which contentHeight turns into the minimum.
    const int windowHeight = parent && parent->window() ? parent->window()->height() : 0;
    content->setFixedHeight(contentHeight(windowHeight));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    search_->setObjectName(QStringLiteral("occupationSearch"));
    search_->setPlaceholderText(QStringLiteral("搜索职业名称"));
    search_->addAction(material_icons::icon(u"search", AppColors::kSearchGrey), QLineEdit::LeadingPosition);
    search_->setClearButtonEnabled(true);
    column->addWidget(search_);
    auto* divider = new QFrame();
    divider->setFrameShape(QFrame::HLine);
    divider->setObjectName(QStringLiteral("divider"));
    column->addWidget(divider);

    noResult_->setObjectName(QStringLiteral("occupationNoResult"));
    noResult_->setAlignment(Qt::AlignCenter);
    noResult_->setWordWrap(true);
    // The label repeats what the user typed; as plain text, input such as <b> is shown literally
    // instead of being read as markup.
    noResult_->setTextFormat(Qt::PlainText);
    // The first widget added becomes the current one, so the dialog opens on the categories.
    bodies_->addWidget(grouped_);
    bodies_->addWidget(results_);
    bodies_->addWidget(noResult_);
    column->addWidget(bodies_, 1);
    layout->addWidget(content);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("取消"));
    cancel->setObjectName(QStringLiteral("dialogCancel"));
    // Otherwise Enter in the search field could press this button and close the dialog.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    scroll_->setDuration(kOccupationPickerScrollMs);
    scroll_->setEasingCurve(QEasingCurve::OutCubic);
    connect(search_, &QLineEdit::textChanged, this, &OccupationPickerDialog::queryChanged);
    connect(results_, &QListWidget::itemClicked, this, &OccupationPickerDialog::rowActivated);
    connect(results_, &QListWidget::itemActivated, this, &OccupationPickerDialog::rowActivated);
    connect(grouped_, &QListWidget::itemClicked, this, &OccupationPickerDialog::rowActivated);
    connect(grouped_, &QListWidget::itemActivated, this, &OccupationPickerDialog::rowActivated);
    buildGroupedList();
    search_->setFocus(Qt::OtherFocusReason);
}

// A window of 500 gives 500 - 160 = 340. At 700 the result 540 is cut to 420, and at 300 the
// result 140 is raised to 200.
int OccupationPickerDialog::contentHeight(int windowHeight) {
    return std::clamp(windowHeight - kWindowAllowance, kMinContentHeight, kMaxContentHeight);
}

// A query of blanks alone counts as empty and brings the categories back. The grouped list is not
// rebuilt here, so the open category survives a search.
void OccupationPickerDialog::queryChanged(const QString& text) {
    query_ = text;
    if (query_.trimmed().isEmpty()) {
        bodies_->setCurrentWidget(grouped_);
    } else {
        buildSearchResultList();
    }
}

// Fills the results before making them visible. Without a match it returns early, and the old rows
// stay in the hidden list until the next successful search.
void OccupationPickerDialog::buildSearchResultList() {
    const QStringList found = searchOccupations(query_);
    if (found.isEmpty()) {
        noResult_->setText(QStringLiteral("未找到\"%1\"，可直接在输入框手动填写").arg(query_));
        bodies_->setCurrentWidget(noResult_);
        return;
    }
    results_->clear();
    for (const QString& name : found) results_->addItem(occupationRow(name, 0));
    results_->scrollToTop();
    bodies_->setCurrentWidget(results_);
}

// Builds all rows anew from expandedIndex_, which must be set first; -1 matches no category and
// leaves them all closed. Clearing the list deletes its items, so no item pointer may be kept
// across this call.
void OccupationPickerDialog::buildGroupedList() {
    // Read before clear(), since an emptied list has no scroll position left to read.
    const int keep = grouped_->verticalScrollBar()->value();
    grouped_->clear();
    const QList<OccupationCategory>& categories = occupationCategories();
    for (int i = 0; i < categories.size(); ++i) {
        const bool open = expandedIndex_ == i;
        // The number shown starts at 1 while the stored index starts at 0: the first category
        // reads "1 name" and carries 0.
        auto* header = new QListWidgetItem(QStringLiteral("%1 %2").arg(i + 1).arg(categories[i].name));
        header->setData(kHeaderIndexRole, i);
        header->setIcon(material_icons::icon(open ? u"keyboard_arrow_up" : u"keyboard_arrow_down",
                                             AppColors::kMutedText));
        QFont bold = grouped_->font();
        bold.setBold(true);
        header->setFont(bold);
        header->setSizeHint(QSize(0, 40));
        grouped_->addItem(header);
        if (!open) continue;
        for (const QString& name : categories[i].occupations) grouped_->addItem(occupationRow(name, 6));
    }
    grouped_->verticalScrollBar()->setValue(keep);
}

// At most one category is open. With 2 open, a press on 2 gives -1 and closes it, while a press on
// 4 closes 2 and opens 4. Closing needs no scrolling and ends early.
void OccupationPickerDialog::toggleCategory(int index) {
    expandedIndex_ = expandedIndex_ == index ? -1 : index;
    buildGroupedList();
    if (expandedIndex_ < 0) return;
    // Once the list has laid out its new rows.
    QTimer::singleShot(0, this, [this, index] { scrollToCategory(index); });
}

void OccupationPickerDialog::scrollToCategory(int index) {
    // The call arrives through the event loop; by then the dialog may be closed or another
    // category opened, and the request is out of date.
    if (isClosed() || expandedIndex_ != index) return;
    QListWidgetItem* first = nullptr;
    for (int row = 0; row < grouped_->count(); ++row) {
        // The validity test matters for category 0: an occupation row has no header index, and
        // toInt() turns that into 0 as well.
        if (grouped_->item(row)->data(kHeaderIndexRole).toInt() == index &&
            grouped_->item(row)->data(kHeaderIndexRole).isValid()) {
            // If the header is the last row, item() returns null and the scroll is dropped below.
            first = grouped_->item(row + 1);
            break;
        }
    }
    if (!first) return;
    QScrollBar* bar = grouped_->verticalScrollBar();
    // visualItemRect counts from the visible top, so the scroll value is added to get the position
    // in the whole list. With a rectangle top of 300, a value of 120 and a viewport of 300, the
    // row is at 420 and the target is 420 - 30 = 390, or the bar's maximum if that is lower.
    const int top = grouped_->visualItemRect(first).top() + bar->value();
    const int target = std::clamp(top - int(grouped_->viewport()->height() * kScrollAlignment),
                                  bar->minimum(), bar->maximum());
    // A scroll still running is stopped first, and the new one starts from where the bar is now,
    // so there is no jump.
    scroll_->stop();
    scroll_->setStartValue(bar->value());
    scroll_->setEndValue(target);
    scroll_->start();
}

void OccupationPickerDialog::rowActivated(QListWidgetItem* item) {
    if (!item) return;
    if (const QVariant header = item->data(kHeaderIndexRole); header.isValid()) {
        // The rebuild deletes the pressed item, so the index comes from the copied value and item
        // must not be used after this call.
        toggleCategory(header.toInt());
        return;
    }
    finishWith(item->data(kOccupationRole).toString());
}

// The parent also decides the dialog's height, as the constructor measures the parent's window
// once and does not follow later resizing.
QCoro::Task<std::optional<QString>> showOccupationPicker(QWidget* parent) {
    co_return co_await openValueDialog<QString>(new OccupationPickerDialog(parent));
}
