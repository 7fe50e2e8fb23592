/*
 * Lets the user choose an icon from a fixed table and hands back its Material icon name.
 * allPickerIcons flattens the table into one list on first use; iconPickerCategories and
 * searchIcons both read that list, so a row added to a group reaches the chips, the search and the
 * grid together. In the dialog, the chips and the search field store their choice in category_ and
 * query_, then refresh runs searchIcons and passes the result to the model. The view works out the
 * cell size on resize and leaves it in the delegate, which reports and paints it.
 */
#include "ui/ledger/icon_picker.h"

#include "ui/kit/app_colors.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/material_icons.h"

#include <QAbstractListModel>
#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>
#include <span>
#include <utility>

namespace {

const QColor kIconPickerTeal = AppColors::kTeal;
const QColor kCellGrey = AppColors::kCellGrey;
const QColor kNameGrey = AppColors::kNameGrey;

// One icon of the table: its Chinese name and the Material icon name, which is also its English name.
struct IconSeed {
    // UTF-16 for the Chinese name; the icon name below is read as Latin-1 by allPickerIcons, so it
    // must stay plain ASCII.
    const char16_t* name;
    const char* icon;
};

// Chinese names need not be unique: 鸡蛋 stands here twice, for egg and egg_alt, and both get a
// cell. What a pick returns is the icon name, so the two remain distinct.
constexpr IconSeed kFood[] = {
    {u"餐厅", "restaurant"},       {u"披萨", "local_pizza"},   {u"咖啡", "coffee"},
    {u"咖啡馆", "local_cafe"},     {u"蛋糕", "cake"},          {u"鸡蛋", "egg"},
    {u"鸡蛋", "egg_alt"},          {u"饼干", "cookie"},        {u"冰淇淋", "icecream"},
    {u"水", "water_drop"},         {u"酒吧", "local_bar"},     {u"酒水", "liquor"},
    {u"套餐", "set_meal"},         {u"米饭", "rice_bowl"},     {u"拉面", "ramen_dining"},
    {u"早餐", "breakfast_dining"}, {u"晚餐", "dinner_dining"}, {u"午餐", "lunch_dining"},
    {u"面包", "bakery_dining"},    {u"快餐", "fastfood"},
};
constexpr IconSeed kTransport[] = {
    {u"公交", "directions_bus"},  {u"汽车", "directions_car"},      {u"骑行", "directions_bike"},
    {u"步行", "directions_walk"}, {u"地铁", "directions_subway"},   {u"火车", "directions_railway"},
    {u"轮船", "directions_boat"}, {u"出租车", "local_taxi"},        {u"飞机", "flight"},
    {u"起飞", "flight_takeoff"},  {u"降落", "flight_land"},         {u"地图", "map"},
    {u"指向", "navigation"},      {u"加油站", "local_gas_station"}, {u"停车", "local_parking"},
    {u"路线", "route"},
};
constexpr IconSeed kShopping[] = {
    {u"购物车", "shopping_cart"}, {u"购物袋", "shopping_bag"}, {u"购物篮", "shopping_basket"},
    {u"商场", "local_mall"},      {u"商店", "store"},          {u"店铺", "storefront"},
    {u"打折", "percent"},         {u"出售", "sell"},           {u"优惠券", "confirmation_number"},
};
constexpr IconSeed kHome[] = {
    {u"家", "home"},
    {u"房屋", "house"},
    {u"家庭", "family_restroom"},
    {u"网络", "wifi"},
    {u"电视", "tv"},
    {u"空调", "ac_unit"},
    {u"厨房", "kitchen"},
    {u"保洁", "cleaning_services"},
    {u"家具", "chair"},
    {u"床", "bed"},
    {u"灯光", "light"},
    {u"窗户", "window"},
    {u"车库", "garage"},
    {u"装修", "build"},
    {u"电费", "electrical_services"},
    {u"燃气", "local_fire_department"},
};
constexpr IconSeed kLeisure[] = {
    {u"游戏", "sports_esports"}, {u"电影", "movie"},        {u"剧场", "theaters"},
    {u"音乐", "music_note"},     {u"耳机", "headphones"},   {u"健身", "fitness_center"},
    {u"游泳", "pool"},           {u"摄影", "photo_camera"}, {u"美术", "palette"},
    {u"徒步", "travel_explore"},
};
constexpr IconSeed kDaily[] = {
    {u"洗漱", "brush"},   {u"服饰", "checkroom"}, {u"美容", "face"},     {u"药品", "medication"},
    {u"箱包", "luggage"}, {u"手表", "watch"},     {u"雨伞", "umbrella"},
};
constexpr IconSeed kSocial[] = {
    {u"社交", "people"},       {u"爱心", "favorite"}, {u"庆祝", "celebration"},
    {u"活动", "emoji_events"}, {u"交流", "forum"},    {u"钻石", "diamond"},
};
constexpr IconSeed kMedical[] = {
    {u"医院", "local_hospital"},    {u"医疗", "medical_services"}, {u"治疗", "healing"},
    {u"健康", "health_and_safety"}, {u"老人", "elderly"},          {u"育儿", "child_care"},
};
constexpr IconSeed kEducation[] = {
    {u"学校", "school"},    {u"书籍", "book"},    {u"科学", "science"},  {u"计算机", "computer"},
    {u"灵感", "lightbulb"}, {u"历史", "history"}, {u"语言", "language"},
};
constexpr IconSeed kContact[] = {
    {u"电话", "phone"}, {u"邮箱", "email"}, {u"短信", "message"}, {u"聊天", "chat"}, {u"视频", "videocam"},
};
constexpr IconSeed kFinance[] = {
    {u"银行", "account_balance"}, {u"钱包", "account_balance_wallet"},
    {u"金钱", "monetization_on"}, {u"储蓄", "savings"},
    {u"支付", "payments"},        {u"上涨", "trending_up"},
    {u"下跌", "trending_down"},   {u"收据", "receipt"},
    {u"信用卡", "credit_card"},   {u"人民币", "currency_yuan"},
};
constexpr IconSeed kWork[] = {
    {u"工作", "work"},           {u"电脑", "laptop"},   {u"任务", "assignment"},   {u"维修", "handyman"},
    {u"会议室", "meeting_room"}, {u"企业", "business"}, {u"施工", "construction"}, {u"工厂", "factory"},
};
// The same icon may sit in more than one group. water_drop is here and in kFood, so with no
// category chosen it fills two cells, one per group; nothing removes duplicates.
constexpr IconSeed kOther[] = {
    {u"星星", "star"},
    {u"赞", "thumb_up"},
    {u"分享", "share"},
    {u"下载", "download"},
    {u"上传", "upload"},
    {u"发送", "send"},
    {u"添加", "add"},
    {u"移除", "remove"},
    {u"删除", "delete"},
    {u"编辑", "edit"},
    {u"设置", "settings"},
    {u"搜索", "search"},
    {u"位置", "location_on"},
    {u"日历", "calendar_month"},
    {u"时间", "access_time"},
    {u"信息", "info"},
    {u"帮助", "help"},
    {u"标签", "label"},
    {u"标签轮廓", "label_outline"},
    {u"宠物", "pets"},
    {u"环保", "eco"},
    {u"闹钟", "alarm"},
    {u"锁定", "lock"},
    {u"解锁", "lock_open"},
    {u"打印", "print"},
    {u"拍照", "camera_alt"},
    {u"云", "cloud"},
    {u"地球", "public"},
    {u"晴天", "wb_sunny"},
    {u"森林", "forest"},
    {u"水", "water_drop"},
};

// The groups in table order.
constexpr std::pair<const char16_t*, std::span<const IconSeed>> kIconGroups[] = {
    {u"餐饮", kFood},      {u"交通", kTransport}, {u"购物", kShopping}, {u"居家", kHome},
    {u"娱乐", kLeisure},   {u"日用", kDaily},     {u"社交", kSocial},   {u"医疗", kMedical},
    {u"教育", kEducation}, {u"通讯", kContact},   {u"财务", kFinance},  {u"工作", kWork},
    {u"其他", kOther},
};

// ---- the grid ----

class IconGridModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    enum Role { IconRole = Qt::UserRole + 1 };

    // Replaces the list as a model reset, so the view drops its current item and selection;
    // indexes taken before the call must not be used after it.
    void setIcons(QList<IconEntry> icons) {
        beginResetModel();
        icons_ = std::move(icons);
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        // The list is flat: a valid parent is one of the icons, and an icon has no children.
        return parent.isValid() ? 0 : int(icons_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= icons_.size()) return {};
        const IconEntry& entry = icons_[index.row()];
        switch (role) {
            case Qt::DisplayRole:
            case Qt::AccessibleTextRole:
                return entry.name;
            case Qt::ToolTipRole:
                // Shows the name the cell may have cut short along with the English one, for
                // example "家 · home".
                return entry.name + QStringLiteral(" · ") + entry.englishName;
            case IconRole:
                // The Material icon name, read by the delegate to paint the cell and by the dialog
                // as the value of a pick.
                return entry.icon;
            default:
                return {};
        }
    }

private:
    QList<IconEntry> icons_;
};

// One cell: a light grey rounded box with the icon in teal, and the name under it on one line.
class IconCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Size of one grid cell, written by IconGridView::layoutCells and returned by sizeHint. Until
    // the first layout it is an invalid QSize, which differs from any computed size, so that first
    // layout is sure to be applied.
    QSize cell;

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return cell; }

    // Draws the whole cell itself without calling the base class, so a selected item has no look
    // of its own; the hover fill also marks the item with keyboard focus.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // Half the grid's spacing of 4 on every side.
        const QRectF box = QRectF(option.rect).adjusted(2, 2, -2, -2);
        QPainterPath path;
        path.addRoundedRect(box, 8, 8);
        const bool hot = option.state & (QStyle::State_MouseOver | QStyle::State_HasFocus);
        painter->fillPath(path, hot ? AppColors::kHoverTealFill : kCellGrey);

        QFont nameFont = option.font;
        nameFont.setPixelSize(9);
        const QFontMetrics metrics(nameFont);
        const qreal iconSize = 24;
        const qreal block = iconSize + 2 + metrics.height();
        // Centres icon, gap and name as one block. In an 81 by 90 cell the box is 86 high; with a
        // 12 pixel text line the block is 24 + 2 + 12 = 38, so the icon starts (86 - 38) / 2 = 24
        // below the top of the box.
        const qreal top = box.top() + (box.height() - block) / 2;
        material_icons::paint(*painter, QRectF(box.center().x() - iconSize / 2, top, iconSize, iconSize),
                              index.data(IconGridModel::IconRole).toString(), kIconPickerTeal);
        painter->setFont(nameFont);
        painter->setPen(kNameGrey);
        const QRectF nameRect(box.left() + 2, top + iconSize + 2, box.width() - 4, metrics.height());
        // A name wider than the box less 2 pixels on each side ends in an ellipsis, which keeps it
        // on one line; the tooltip still has it in full.
        painter->drawText(nameRect, Qt::AlignCenter,
                          metrics.elidedText(index.data().toString(), Qt::ElideRight, int(nameRect.width())));
        painter->restore();
    }
};

// Five columns filling the width, cells 0.9 as wide as they are high.
class IconGridView : public QListView {
public:
    IconGridView(IconCellDelegate* delegate, QWidget* parent = nullptr)
        : QListView(parent), delegate_(delegate) {
        setViewMode(QListView::IconMode);
        // Icon mode lets items be dragged around by default; static movement pins them to the
        // grid.
        setMovement(QListView::Static);
        setResizeMode(QListView::Adjust);
        setWrapping(true);
        setFlow(QListView::LeftToRight);
        setUniformItemSizes(true);
        setSelectionMode(QAbstractItemView::SingleSelection);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        setMouseTracking(true);
        // Each box is already inset 2 pixels within its cell, so margins of 10 put the outer boxes
        // 12 pixels from the edge, the value of kPadding.
        setViewportMargins(kPadding - 2, kPadding - 2, kPadding - 2, kPadding - 2);
        // The view does not take ownership of the delegate; the dialog creates it as its own
        // child, which keeps it alive while the view uses it.
        setItemDelegate(delegate_);
        viewport()->setAutoFillBackground(false);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        // Runs before the base class handles the resize, so that its own layout work already sees
        // the new grid size.
        layoutCells();
        QListView::resizeEvent(event);
    }

private:
    static constexpr int kPadding = 12;
    static constexpr int kColumns = 5;

    void layoutCells() {
        // The width the view lays its items out in: room is kept for the scroll bar whether it
        // shows or not, and one pixel spare, so that the fifth column never wraps.
        const int room = maximumViewportSize().width() -
                         style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
        // With a viewport of 420 and a scroll bar of 14, room is 406 and the cell (406 - 1) / 5 =
        // 81 wide, then 81 / 0.9 = 90 high. The lower bound of 5 keeps the size positive while the
        // view is still tiny or has no width.
        const int width = std::max(kColumns, (room - 1) / kColumns);
        const QSize cell(width, int(std::lround(width / 0.9)));
        // A resize that changes just the height, or the width by too few pixels to alter the cell,
        // needs no new layout here.
        if (cell == delegate_->cell) return;
        // Must be set before the layout below, because sizeHint answers from it.
        delegate_->cell = cell;
        setGridSize(cell);
        // Three scroll steps move about one row: 30 pixels each for a cell 90 high.
        verticalScrollBar()->setSingleStep(cell.height() / 3);
        doItemsLayout();
    }

    IconCellDelegate* delegate_;
};

// ---- the dialog ----

class IconPickerDialog : public ValueDialog<QString> {
public:
    // Builds the widgets from top to bottom and ends with refresh, which uses clear_, chips_,
    // model_, grid_, empty_ and stack_. Those pointers have no value before they are assigned
    // here, so the call has to remain last.
    explicit IconPickerDialog(QWidget* parent)
        : ValueDialog<QString>(parent, Placement::centered,
                               {.dismissOnOutsideClick = false, .escapeDismisses = true}) {
        setObjectName(QStringLiteral("iconPickerDialog"));
        setPreferredWidth(440);

        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 18, 0, 6);
        layout->setSpacing(10);

        auto* title = new QLabel(QStringLiteral("选择图标"));
        title->setObjectName(QStringLiteral("iconPickerTitle"));
        title->setContentsMargins(20, 0, 20, 0);
        layout->addWidget(title);

        search_ = new QLineEdit();
        search_->setObjectName(QStringLiteral("icon_picker_search"));
        search_->setPlaceholderText(QStringLiteral("搜中文名/英文名，如：home、星星..."));
        search_->addAction(material_icons::icon("search", AppColors::kSearchGrey),
                           QLineEdit::LeadingPosition);
        clear_ = search_->addAction(material_icons::icon("clear", AppColors::kSearchGrey),
                                    QLineEdit::TrailingPosition);
        clear_->setObjectName(QStringLiteral("icon_picker_clear"));
        clear_->setToolTip(QStringLiteral("清除"));
        clear_->setVisible(false);
        // Clearing the field emits textChanged, and that handler empties query_ and refreshes,
        // which in turn hides this button; nothing more is needed here.
        connect(clear_, &QAction::triggered, this, [this] { search_->clear(); });
        connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
            query_ = text;
            refresh();
        });
        auto* searchRow = new QHBoxLayout();
        searchRow->setContentsMargins(20, 0, 20, 0);
        searchRow->addWidget(search_);
        layout->addLayout(searchRow);

        layout->addWidget(buildChips());

        auto* divider = new QFrame();
        divider->setObjectName(QStringLiteral("iconPickerDivider"));
        divider->setFixedHeight(1);
        layout->addWidget(divider);

        model_ = new IconGridModel(this);
        auto* delegate = new IconCellDelegate(this);
        grid_ = new IconGridView(delegate);
        grid_->setObjectName(QStringLiteral("icon_picker_grid"));
        grid_->setModel(model_);
        // activated serves the keyboard, such as Enter on the current icon; clicked makes a single
        // mouse click enough on platforms where activation takes a double click.
        connect(grid_, &QListView::activated, this, &IconPickerDialog::pick);
        connect(grid_, &QListView::clicked, this, &IconPickerDialog::pick);
        empty_ = new QLabel();
        empty_->setObjectName(QStringLiteral("icon_picker_empty"));
        empty_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        // The text repeats what the user typed, so markup in it must appear as typed and not be
        // rendered.
        empty_->setTextFormat(Qt::PlainText);
        empty_->setWordWrap(true);
        empty_->setContentsMargins(40, 40, 40, 40);
        stack_ = new QStackedWidget();
        stack_->addWidget(grid_);
        stack_->addWidget(empty_);
        // The stretch gives spare height to the grid or the empty text, while the rows above and
        // below keep theirs.
        layout->addWidget(stack_, 1);

        auto* cancel = new QPushButton(QStringLiteral("取消"));
        cancel->setObjectName(QStringLiteral("icon_picker_cancel"));
        cancel->setProperty("textButton", true);
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in the
        // search field would then press one. The chips turn it off for the same reason.
        cancel->setAutoDefault(false);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        auto* cancelRow = new QHBoxLayout();
        cancelRow->setContentsMargins(12, 0, 12, 0);
        cancelRow->addWidget(cancel);
        layout->addLayout(cancelRow);

        refresh();
    }

    // As tall as the window allows, up to this; the grid scrolls.
    QSize sizeHint() const override { return QSize(440, 640); }
    // The word-wrapped empty_ label makes the layout's height depend on its width; answering false
    // points whoever sizes the dialog to sizeHint instead.
    bool hasHeightForWidth() const override { return false; }

private:
    // Makes the row of category chips in a strip that scrolls sideways when they do not fit. Each
    // chip is recorded in chips_ with its category so that refresh can show which one is chosen.
    QWidget* buildChips() {
        auto* row = new QWidget();
        row->setObjectName(QStringLiteral("iconPickerChips"));
        auto* chips = new QHBoxLayout(row);
        chips->setContentsMargins(20, 0, 20, 0);
        chips->setSpacing(3);
        const auto addChip = [this, chips](std::optional<QString> value, const QString& label) {
            auto* chip = new QPushButton(label);
            chip->setObjectName(QStringLiteral("icon_picker_chip_") + label);
            chip->setProperty("iconPickerChip", true);
            chip->setCheckable(true);
            chip->setAutoDefault(false);
            chip->setCursor(Qt::PointingHandCursor);
            // Copies the value; the lambda below then moves it away, so this has to come first.
            chips_.append({chip, value});
            connect(chip, &QPushButton::clicked, this, [this, value = std::move(value)] {
                category_ = value;
                refresh();
            });
            chips->addWidget(chip);
        };
        // No value stands for all categories, which is how searchIcons reads it too.
        addChip(std::nullopt, QStringLiteral("全部"));
        for (const QString& category : iconPickerCategories()) addChip(category, category);
        chips->addStretch(1);

        auto* scroll = new QScrollArea();
        scroll->setObjectName(QStringLiteral("iconPickerChipScroll"));
        scroll->setWidget(row);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setFixedHeight(36);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->viewport()->setAutoFillBackground(false);
        // setWidget turns the row's background filling on, so it can be switched off only after
        // that call.
        row->setAutoFillBackground(false);
        return scroll;
    }

    // Brings the whole dialog in line with query_ and category_; call it after changing either
    // one.
    void refresh() {
        clear_->setVisible(!query_.isEmpty());
        // A click has already toggled the chip, so clicking the chosen one again unchecks it;
        // setting them all from category_ checks it again. setChecked does not emit clicked, so
        // this cannot loop back into refresh.
        for (const auto& [chip, value] : chips_) chip->setChecked(value == category_);
        QList<IconEntry> icons =
            searchIcons(category_, query_.isEmpty() ? std::nullopt : std::optional<QString>(query_));
        // Taken before the list is moved into the model, after which its content can no longer be
        // relied on.
        const bool none = icons.isEmpty();
        model_->setIcons(std::move(icons));
        // A new result starts from its first row, not from where the previous one was scrolled to.
        grid_->scrollToTop();
        empty_->setText(query_.isEmpty()
                            ? QStringLiteral("暂无图标")
                            : QStringLiteral("未找到\"") + query_ + QStringLiteral("\"\n试试搜英文名"));
        stack_->setCurrentWidget(none ? static_cast<QWidget*>(empty_) : grid_);
    }

    void pick(const QModelIndex& index) {
        if (index.isValid()) finishWith(index.data(IconGridModel::IconRole).toString());
    }

    QLineEdit* search_;
    QAction* clear_;
    // Each chip with the category it selects; the chip for all categories holds no value.
    QList<std::pair<QPushButton*, std::optional<QString>>> chips_;
    IconGridModel* model_;
    IconGridView* grid_;
    QLabel* empty_;
    QStackedWidget* stack_;
    QString query_;
    // The chosen category, compared with each chip's value in refresh; starts empty, so the dialog
    // opens showing all icons.
    std::optional<QString> category_;
};

}  // namespace

const QList<IconEntry>& allPickerIcons() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid and callers can loop over it without a copy.
    static const QList<IconEntry> icons = [] {
        QList<IconEntry> out;
        for (const auto& [group, seeds] : kIconGroups) {
            const QString category = QString::fromUtf16(group);
            for (const auto& [name, icon] : seeds) {
                const QString iconName = QString::fromLatin1(icon);
                // Filled by position, so the order must match the fields of IconEntry; the icon
                // name goes in twice, as the icon and as the English name.
                out.append({iconName, QString::fromUtf16(name), iconName, category});
            }
        }
        return out;
    }();
    return icons;
}

QStringList iconPickerCategories() {
    QStringList categories;
    for (const IconEntry& entry : allPickerIcons())
        if (!categories.contains(entry.category)) categories.append(entry.category);
    // QString's operator< compares UTF-16 code units, not pinyin or table order: 交通 comes first
    // and 餐饮 last, though 餐饮 opens the table.
    std::sort(categories.begin(), categories.end());
    return categories;
}

// Keeps the entries that pass both filters; a missing category or a missing or empty query lets
// everything through. The query may match the Chinese name, the English name or the category, so
// 工作 finds that whole group, and "EGG" finds egg and egg_alt.
QList<IconEntry> searchIcons(const std::optional<QString>& category, const std::optional<QString>& query) {
    const QString lowered = query ? query->toLower() : QString();
    QList<IconEntry> found;
    for (const IconEntry& entry : allPickerIcons()) {
        if (category && entry.category != *category) continue;
        if (!lowered.isEmpty() && !entry.name.contains(lowered) &&
            !entry.englishName.toLower().contains(lowered) && !entry.category.contains(lowered))
            continue;
        found.append(entry);
    }
    // Groups the result by category in the same order as the chips; being stable, it keeps table
    // order within a category. Searching 水 with no category gives 水 from 其他 first, then 水 and 酒水
    // from 餐饮.
    std::stable_sort(found.begin(), found.end(),
                     [](const IconEntry& a, const IconEntry& b) { return a.category < b.category; });
    return found;
}

// Resumes the caller once the dialog has closed. The result is optional because the dialog can
// also be closed without a pick, by the cancel button or Escape.
QCoro::Task<std::optional<QString>> showIconPicker(QWidget* context) {
    co_return co_await openValueDialog<QString>(new IconPickerDialog(context));
}
