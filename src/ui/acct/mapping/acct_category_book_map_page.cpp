/*
 * Lets the user give each category of a ledger its account book and saves all the choices in one
 * go. The map object owned by the page holds the data: the model copies its lines into rows, the
 * delegate paints them and lays a drop-down on the category rows, and a choice goes from the
 * drop-down straight into the map. The page listens to the map's changed signal and redraws
 * through render(), which either refreshes the texts in place or rebuilds the rows. Saving awaits
 * the map, reports the outcome in a toast and, after a success, reads the map again.
 */
#include "ui/acct/mapping/acct_category_book_map_page.h"

#include "base/spawn.h"
#include "core/acct/acct_guide.h"
#include "ui/acct/acct_guide_card.h"
#include "ui/acct/acct_page_parts.h"
#include "ui/acct/mapping/acct_map_nav_button.h"
#include "ui/acct/subjects/acct_controls.h"
#include "ui/kit/app_colors.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/load_state_stack.h"
#include "ui/kit/material_icons.h"
#include "ui/kit/page_guard.h"
#include "ui/kit/ui_kit.h"

#include <QAbstractListModel>
#include <QComboBox>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

const QString kAcctCategoryBookMapPageWhere = QStringLiteral("账册映射页");
using AcctCategoryBookMapPagePage = AcctCategoryBookMapPage;
// Used both by paint(), which keeps the texts clear of the drop-down, and by
// updateEditorGeometry(), which places it; the two would overlap if only one of them changed.
constexpr int kComboWidth = 178;

}  // namespace

// A flat list of section headers and category rows. It stands outside the anonymous namespace
// because the page's header forward-declares it for the model_ member.
class AcctCategoryBookMapModel : public QAbstractListModel {
public:
    // The map is borrowed, not owned: the page creates it before this model and is the parent of
    // both.
    AcctCategoryBookMapModel(AcctCategoryBookMap& map, QObject* parent)
        : QAbstractListModel(parent), map_(map) {}

    void rebuild() {
        // A reset makes the view drop its open editors, so whoever calls rebuild() has to open the
        // drop-downs again, as render() does.
        beginResetModel();
        items_ = map_.lines();
        endResetModel();
    }
    // Only the texts change with a choice: the rows stay, so their drop-downs do.
    void refreshTexts() {
        // This relies on the map still giving the same rows in the same order, since no insertion
        // or removal is announced; with other rows the open drop-downs would sit beside the wrong
        // categories.
        items_ = map_.lines();
        // With five rows the range announced is 0 to 4. An empty list has no first or last index
        // to name.
        if (!items_.isEmpty()) emit dataChanged(index(0), index(int(items_.size()) - 1));
    }
    // No bounds check: callers stay below rowCount().
    const AcctBookMapLine& item(int row) const { return items_[row]; }

    // A list has no children, so a valid parent gets 0 rows.
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(items_.size());
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        return Qt::ItemIsEnabled |
               (index.isValid() && !items_[index.row()].header ? Qt::ItemIsEditable : Qt::NoItemFlags);
    }
    // The delegate gets all it paints through these roles; a row past the end yields an invalid
    // value instead of reading outside items_.
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= items_.size()) return {};
        const AcctBookMapLine& it = items_[index.row()];
        switch (role) {
            case Qt::DisplayRole:
                return it.text;
            case AcctCategoryBookMapPagePage::kHeaderRole:
                return it.header;
            case AcctCategoryBookMapPagePage::kSubtitleRole:
                return it.subtitle;
            case AcctCategoryBookMapPagePage::kKeyRole:
                return it.key;
            case AcctCategoryBookMapPagePage::kChoiceRole:
                return it.choice;
            case AcctCategoryBookMapPagePage::kUnsetRole:
                // A header has no choice either, so it is excluded here; only a category still
                // without a book turns its subtitle orange.
                return !it.header && it.choice.isEmpty();
            default:
                return {};
        }
    }

private:
    AcctCategoryBookMap& map_;
    QList<AcctBookMapLine> items_;
};

namespace {

// Paints the rows and supplies the drop-downs. The usual model and view editing cycle is bypassed:
// the drop-down writes to the map itself, so the two editor data hooks below are empty.
class BookRowDelegate : public QStyledItemDelegate {
public:
    BookRowDelegate(AcctCategoryBookMap& map, QObject* parent) : QStyledItemDelegate(parent), map_(map) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
        // Without a view to ask, the option's own rectangle gives the width.
        const int width = view ? view->viewport()->width() : option.rect.width();
        if (index.data(AcctCategoryBookMapPagePage::kHeaderRole).toBool()) {
            // Measures the title in the width paint() leaves it, 16 px less on either side, so a
            // 360 px row wraps at 328. The floor of 100 keeps a viewport that is still very narrow
            // from producing a huge height, and the final 20 is the 10 px above and below.
            const int h = QFontMetrics(acct_parts::pixelFont(14, true))
                              .boundingRect(QRect(0, 0, std::max(width - 32, 100), 1000), Qt::TextWordWrap,
                                            index.data().toString())
                              .height();
            return {width, h + 20};
        }
        // Fixed, because paint() uses fixed lines: 8 px on top, the subtitle 24 px further down
        // and 34 px high end at 66, within the 72.
        return {width, 72};
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The view hands the same painter to row after row, so font and pen are put back at the
        // end.
        p->save();
        const QRect r = option.rect;
        if (index.data(AcctCategoryBookMapPagePage::kHeaderRole).toBool()) {
            p->fillRect(r, QColor(0xE8, 0xF3, 0xF1));
            p->setFont(acct_parts::pixelFont(14, true));
            p->setPen(AppColors::kTeal);
            p->drawText(r.adjusted(16, 10, -16, -10), Qt::TextWordWrap | Qt::AlignVCenter,
                        index.data().toString());
        } else {
            p->fillRect(r, Qt::white);
            p->setPen(AppColors::kCardBorder);
            p->drawLine(r.bottomLeft(), r.bottomRight());
            // Leaves room for the drop-down on the right: 178 + 24 = 202 px, which gives the texts
            // 142 px in a 360 px row.
            const QRect text = r.adjusted(16, 8, -(kComboWidth + 24), -8);
            p->setFont(acct_parts::pixelFont(15));
            p->setPen(QColor(0x21, 0x21, 0x21));
            // The name stays on one line and is shortened with an ellipsis; the subtitle below may
            // wrap.
            p->drawText(QRect(text.left(), text.top(), text.width(), 22), Qt::AlignVCenter,
                        QFontMetrics(acct_parts::pixelFont(15))
                            .elidedText(index.data().toString(), Qt::ElideRight, text.width()));
            p->setFont(acct_parts::pixelFont(12));
            p->setPen(index.data(AcctCategoryBookMapPagePage::kUnsetRole).toBool() ? QColor(0xE6, 0x4A, 0x19)
                                                                                   : AppColors::kMutedText);
            const QString subtitle = index.data(AcctCategoryBookMapPagePage::kSubtitleRole).toString();
            p->drawText(QRect(text.left(), text.top() + 24, text.width(), 34), Qt::TextWordWrap, subtitle);
        }
        p->restore();
    }
    // Runs when render() opens a persistent editor for a category row. The row key is copied into
    // the object name and the handler, so a later refresh of the model does not affect them.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex& index) const override {
        auto* combo = new QComboBox(parent);
        const QString key = index.data(AcctCategoryBookMapPagePage::kKeyRole).toString();
        combo->setObjectName(QStringLiteral("category_book_map_") + key);
        combo->addItems({kAcctBookVoucherPaste, kAcctBookPurchaseSale});
        combo->setPlaceholderText(QStringLiteral("选择账册"));
        // Books are matched by their text. An empty or unknown choice finds nothing, and index -1
        // shows the placeholder.
        combo->setCurrentIndex(
            combo->findText(index.data(AcctCategoryBookMapPagePage::kChoiceRole).toString()));
        combo->setFrame(false);
        AcctCategoryBookMap* map = &map_;
        // The activated signal comes from the user's pick only, so preselecting the stored choice
        // above does not count as an edit. A negative index is passed on as an empty text, meaning
        // no book.
        QObject::connect(combo, &QComboBox::activated, combo, [map, combo, key](int i) {
            map->choose(key, i < 0 ? QString() : combo->itemText(i));
        });
        return combo;
    }
    // The view calls this after dataChanged. The base version would write the model's edit value,
    // which data() does not supply, over the text the user has just picked.
    void setEditorData(QWidget*, const QModelIndex&) const override {}
    // Nothing is left to commit, as the activated handler has already told the map.
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex&) const override {
        // In a 360 px row right() is 359, so the drop-down covers x 169 to 346 while the texts end
        // at 157. Vertically its 32 px are centred on the row.
        const QRect r = option.rect;
        editor->setGeometry(r.right() - kComboWidth - 12, r.center().y() - 16, kComboWidth, 32);
    }

private:
    AcctCategoryBookMap& map_;
};

}  // namespace

// The map comes first, in the initialiser list, because the model and the delegate both take a
// reference to it.
AcctCategoryBookMapPage::AcctCategoryBookMapPage(QString phone, qint64 ledgerId, QWidget* parent)
    : QWidget(parent), map_(new AcctCategoryBookMap(std::move(phone), ledgerId, this)) {
    setObjectName(QStringLiteral("acctCategoryBookMapPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new AppBar(QStringLiteral("类别 → 账册映射")));

    auto* column = new QWidget();
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(0, 8, 0, 8);
    col->setSpacing(6);
    auto* guide = new AcctGuideCard(
        QStringLiteral("决定每笔流水登记到哪一本账册"),
        QStringLiteral("这些是你在经营账本里记账用的类别。第三档账册不设会计科目，报表按账册登记的收支汇总，"
                       "所以每个类别都要有一本账册："
                       "进货、销货类业务对应「进货销货登记簿」，其余日常收支对应「收支凭证粘贴簿」。类别清单"
                       "与默认账册由系统下发，你可以按实际"
                       "经营情况修改后保存。「税控装置记录」由发票 / 税控数据导入生成，不在这里配置。"),
        QStringLiteral("《个体工商户建账管理暂行办法》第六条、第十条第二款"));
    // This row exists for its 12 px side margins: the column itself has none, so that the list can
    // run the full width.
    auto* guideRow = new QHBoxLayout();
    guideRow->setContentsMargins(12, 0, 12, 0);
    guideRow->addWidget(guide);
    col->addLayout(guideRow);
    auto* nav = new QHBoxLayout();
    nav->setContentsMargins(12, 0, 12, 0);
    QPushButton* toExpense = acctMapNavButton(QStringLiteral("支出区"), QStringLiteral("north_east"),
                                              QStringLiteral("category_book_map_nav_支出区"));
    QPushButton* toIncome = acctMapNavButton(QStringLiteral("收入区"), QStringLiteral("south_west"),
                                             QStringLiteral("category_book_map_nav_收入区"));
    QPushButton* toBottom = acctMapNavButton(QStringLiteral("到底部"), QStringLiteral("arrow_downward"),
                                             QStringLiteral("category_book_map_nav_到底部"));
    nav->addWidget(toExpense);
    nav->addWidget(toIncome);
    nav->addWidget(toBottom);
    nav->addStretch(1);
    col->addLayout(nav);

    model_ = new AcctCategoryBookMapModel(*map_, this);
    list_ = new QListView();
    list_->setObjectName(QStringLiteral("category_book_map_list"));
    list_->setModel(model_);
    list_->setItemDelegate(new BookRowDelegate(*map_, list_));
    // Lays the rows out again when the width changes, which wrapped headers need to get their new
    // height.
    list_->setResizeMode(QListView::Adjust);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Drop-downs are opened by render() alone; a double click or key press must not start an edit
    // of its own.
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    body_ = new LoadStateStack(list_, {.emptyText = QStringLiteral("本账本暂无可配置的类别"),
                                       .failedKey = QStringLiteral("category_book_map_error"),
                                       .retryKey = QStringLiteral("category_book_map_retry"),
                                       .emptyKey = QStringLiteral("category_book_map_empty")});
    col->addWidget(body_, 1);

    saveButton_ = primaryButton(QStringLiteral("保存映射"));
    saveButton_->setObjectName(QStringLiteral("category_book_map_save"));
    saveButton_->setFixedHeight(46);
    auto* saveRow = new QHBoxLayout();
    saveRow->setContentsMargins(16, 0, 16, 0);
    saveRow->addWidget(saveButton_);
    col->addLayout(saveRow);
    layout->addWidget(new AdaptiveBodyHeight(460, column), 1);

    connect(toExpense, &QPushButton::clicked, this, [this] { scrollToSection(true); });
    connect(toIncome, &QPushButton::clicked, this, [this] { scrollToSection(false); });
    connect(toBottom, &QPushButton::clicked, this, &AcctCategoryBookMapPage::scrollToBottom);
    connect(body_, &LoadStateStack::retryRequested, this,
            [this] { spawn(map_->load(), kAcctCategoryBookMapPageWhere); });
    connect(saveButton_, &QPushButton::clicked, this, [this] { spawn(save(), this, [] {}); });
    connect(map_, &AcctCategoryBookMap::changed, this, &AcctCategoryBookMapPage::render);
    // Drawn once by hand, since the changed signal has not come yet and the stack and the save
    // button need a first state.
    render();
    spawn(AcctGuide::load(), kAcctCategoryBookMapPageWhere);
    spawn(map_->load(), kAcctCategoryBookMapPageWhere);
}

AcctCategoryBookMapPage::~AcctCategoryBookMapPage() = default;

void AcctCategoryBookMapPage::render() {
    const bool listed = !map_->isLoading() && map_->errorText().isEmpty() && !map_->lines().isEmpty();
    // A choice changes texts only: the drop-downs stay open where they are.
    const bool sameRows =
        listed && body_->state() == LoadStateStack::State::content && model_->rowCount() > 0;
    // The stack's state was read before showFor() below changes it, so it is still that of the
    // previous render. Rows are kept only if the list was already on show; coming back from
    // loading or an error rebuilds them.
    if (sameRows) {
        model_->refreshTexts();
    } else {
        model_->rebuild();
        // The reset closed the drop-downs, so they are opened again for the category rows;
        // createEditor() preselects each from the model's current choice.
        for (int row = 0; row < model_->rowCount(); ++row) {
            if (!model_->item(row).header) list_->openPersistentEditor(model_->index(row));
        }
    }
    // The prefix is added only to a real error, because an empty text is how showFor() is told
    // there is none.
    const QString error =
        map_->errorText().isEmpty() ? QString() : QStringLiteral("映射获取失败：") + map_->errorText();
    body_->showFor(map_->isLoading(), error, listed);
    saveButton_->setVisible(listed);
    // A save in progress blocks the button, so that a second click does not start another one.
    saveButton_->setEnabled(!map_->isSaving());
    saveButton_->setText(map_->isSaving() ? QStringLiteral("保存中…") : QStringLiteral("保存映射"));
}

int AcctCategoryBookMapPage::headerRow(bool isExpense) const {
    for (int row = 0; row < model_->rowCount(); ++row) {
        if (model_->item(row).header && model_->item(row).isExpense == isExpense) return row;
    }
    return -1;
}

int AcctCategoryBookMapPage::rowOfKey(const QString& key) const {
    for (int row = 0; row < model_->rowCount(); ++row) {
        if (!model_->item(row).header && model_->item(row).key == key) return row;
    }
    return -1;
}

// The target is clamped to the bar's range: with a maximum of 900, a request for 1200 ends at 900.
// If an earlier animation still runs on the bar, Qt stops it when this one starts, and each
// deletes itself once stopped.
void AcctCategoryBookMapPage::animateTo(int value) {
    auto* animation = new QPropertyAnimation(list_->verticalScrollBar(), "value", this);
    animation->setDuration(300);
    animation->setEasingCurve(QEasingCurve::InOutCubic);
    animation->setStartValue(list_->verticalScrollBar()->value());
    animation->setEndValue(std::clamp(value, 0, list_->verticalScrollBar()->maximum()));
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void AcctCategoryBookMapPage::scrollToSection(bool isExpense) {
    const int row = headerRow(isExpense);
    if (row < 0 || body_->state() != LoadStateStack::State::content) {
        showAppToast(this, isExpense ? QStringLiteral("本账本暂无可配置的支出类别")
                                     : QStringLiteral("本账本暂无可配置的收入类别"));
        return;
    }
    // visualRect() is relative to the viewport, so the current scroll value is added: scrolled to
    // 300 with the header 450 px below the top, the target is 750; with the header 120 px above
    // the top it is 180.
    animateTo(list_->verticalScrollBar()->value() + list_->visualRect(model_->index(row)).top());
}

void AcctCategoryBookMapPage::scrollToBottom() {
    if (body_->state() != LoadStateStack::State::content) return;
    animateTo(list_->verticalScrollBar()->maximum());
}

// Awaits run through the page guard because the code after them uses the page again.
QCoro::Task<> AcctCategoryBookMapPage::save() {
    const PageGuard page = guardPage(this);
    const std::optional<AcctBookMapSaveOutcome> result = co_await page(map_->save());
    // Without an outcome there is nothing to report, so neither a toast nor a reload follows.
    if (!result) co_return;
    // A failure ends before the reload, which leaves the user's choices in the list for another
    // try.
    if (!result->ok) {
        showAppToast(this, QStringLiteral("保存失败：") + result->message);
        co_return;
    }
    showAppToast(this, result->toast.text, {.duration = std::chrono::milliseconds(result->toast.durationMs)});
    // Read again so that the list shows the map as loaded rather than the local choices.
    co_await page(map_->load());
}
