/*
 * Draws the park tab as one scrolling column of cards over a cream-to-mint gradient. The page
 * keeps no copy of the park's data: the controller holds it, and on its `changed` signal the whole
 * column is built anew from what the controller then reports. Clicks travel the other way, as
 * coroutines spawned on the controller, some after a dialog has asked for a choice, and their
 * effect comes back through `changed` or `tip`. The weekly report follows a path of its own, from
 * loading to a dialog to a shared picture, with `sharing_` keeping captures from overlapping.
 * Signals are connected before the first load starts, so that nothing it emits is missed.
 */
#include "ui/park/ledger_park_page.h"

#include "base/clock.h"
#include "base/logger.h"
#include "base/spawn.h"
#include "core/ai/content/share_out.h"
#include "core/foundation/files/temp_files.h"
#include "core/park/park_controller.h"
#include "core/park/park_pet.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/label_kit.h"
#include "ui/kit/load_state_stack.h"
#include "ui/kit/material_icons.h"
#include "ui/kit/page_guard.h"
#include "ui/kit/share_flow.h"
#include "ui/kit/share_image_capture.h"
#include "ui/kit/spinner.h"
#include "ui/kit/style_sheets.h"
#include "ui/kit/ui_kit.h"
#include "ui/park/park_pet_widgets.h"
#include "ui/park/weekly_report_view.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

using namespace Qt::StringLiterals;

namespace {

const QString kLedgerParkPageWhere = u"记账乐园"_s;
// Sets both the size of the badges on the achievement card and the width used to work out how many
// fit in a row.
constexpr int kCardBadgeDiameter = 44;
constexpr int kWallBadgeDiameter = 56;
// Each wall cell is fixed at this height, and the dialog derives its scroll height from it, so the
// two stay in step only through this constant.
constexpr int kWallCellHeight = 110;
// Three rows need 3 * 110 + 2 * 10 = 350 and fit; four need 470 and are cut to 420, so the wall
// scrolls from the tenth achievement on.
constexpr int kWallMaxHeight = 420;

// A card of the tab: the kit's panel with a header row (icon, title, then what `trailing` adds).
Card* parkCard(const QString& name) {
    // The body comes back empty: cards with an icon and a title add that row through cardHeader,
    // while the pet and growth cards lay out a top row of their own. `name` is kept as a property
    // because the object name is shared between cards.
    auto* card = new Card();
    card->setObjectName(u"card"_s);
    card->setProperty("parkCard", name);
    card->body()->setContentsMargins(16, 14, 16, 14);
    card->body()->setSpacing(10);
    return card;
}

// Puts the stretch last and returns the row, so that whatever the caller appends, such as the task
// date or the unlocked count, ends up at the right edge.
QHBoxLayout* cardHeader(Card* card, const QString& icon, const QColor& color, const QString& title) {
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    row->addWidget(iconLabel(icon, color, 20));
    row->addWidget(plainLabel(title, u"parkCardTitle"_s, false));
    row->addStretch(1);
    card->body()->addLayout(row);
    return row;
}

// A card that answers a click.
class ClickableCard : public Card {
    Q_OBJECT
public:
    using Card::Card;

signals:
    void clicked();

protected:
    // The click counts on release and only inside the card, so pressing it and dragging off before
    // letting go cancels it, as with a button.
    void mouseReleaseEvent(QMouseEvent* event) override {
        Card::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
    }
};

// The dialog of all achievements.
class AchievementWallDialog : public AppDialog {
public:
    // Works on the rows it is given and does not follow the controller afterwards; an achievement
    // unlocked while the dialog is open appears the next time it is opened. An empty list gets a
    // single line of text instead of the grid.
    AchievementWallDialog(QWidget* parent, const QList<ParkAchievementRow>& items)
        : AppDialog(parent, Placement::centered, {.dismissOnOutsideClick = true}) {
        setObjectName(u"parkAchievementWall"_s);
        setPreferredWidth(420);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(20, 18, 20, 12);
        layout->setSpacing(12);
        layout->addWidget(plainLabel(u"成就徽章墙"_s, u"parkDialogTitle"_s, false));
        if (items.isEmpty()) {
            layout->addWidget(plainLabel(u"暂无成就数据，快去记账解锁吧！"_s, u"parkEmptyLine"_s, false));
        } else {
            auto* grid = new QWidget();
            auto* cells = new QGridLayout(grid);
            cells->setContentsMargins(0, 0, 0, 0);
            cells->setSpacing(10);
            // Fills three columns row by row: item 4 goes to row 1, column 1.
            for (int i = 0; i < items.size(); ++i) cells->addWidget(cell(items[i]), i / 3, i % 3);
            // Equal stretch keeps the three columns alike in width whatever the labels hold, also
            // when the last row is not full.
            for (int column = 0; column < 3; ++column) cells->setColumnStretch(column, 1);
            auto* scroll = new QScrollArea();
            scroll->setObjectName(u"parkAchievementWallScroll"_s);
            scroll->setWidget(grid);
            scroll->setWidgetResizable(true);
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            // Rounds up to whole rows: 7 items give (7 + 2) / 3 = 3 rows. The 10 in the height
            // below is the grid's spacing and has to change together with it.
            const int rows = int((items.size() + 2) / 3);
            scroll->setFixedHeight(std::min(kWallMaxHeight, rows * kWallCellHeight + (rows - 1) * 10));
            layout->addWidget(scroll);
        }
        auto* close = new QPushButton(u"关闭"_s);
        close->setObjectName(u"parkAchievementWallClose"_s);
        close->setFlat(true);
        close->setCursor(Qt::PointingHandCursor);
        connect(close, &QPushButton::clicked, this, &QDialog::accept);
        auto* actions = new QHBoxLayout();
        actions->addStretch(1);
        actions->addWidget(close);
        layout->addLayout(actions);
    }

private:
    // Builds one cell from top to bottom: badge, name, coin reward. The trailing stretch takes the
    // spare height, so that names of one line and of two start at the same level.
    static QWidget* cell(const ParkAchievementRow& item) {
        auto* cell = new QWidget();
        cell->setObjectName(u"parkAchievementCell"_s);
        cell->setFixedHeight(kWallCellHeight);
        auto* column = new QVBoxLayout(cell);
        column->setContentsMargins(0, 4, 0, 4);
        column->setSpacing(4);
        const bool unlocked = item.unlocked;
        const QString label = item.label;
        auto* badge = new AchievementBadge(item.key, label, unlocked, kWallBadgeDiameter);
        column->addWidget(badge, 0, Qt::AlignHCenter);
        auto* name = plainLabel(QString(), u"parkAchievementLabel"_s, false);
        name->setProperty("unlocked", unlocked);
        name->setAlignment(Qt::AlignCenter);
        name->setWordWrap(true);
        // Two lines at most, the second cut with an ellipsis.
        const QFontMetrics metrics(name->font());
        const int width = 110;
        QString first = label;
        QString rest;
        // Looks for the first prefix wider than a line and breaks just before the character that
        // overflowed: if 7 characters are too wide, the first line takes 6 and `rest` starts at
        // index 6. When nothing overflows, `rest` stays empty and the label keeps one line.
        for (int n = 1; n <= label.size(); ++n) {
            if (metrics.horizontalAdvance(label.left(n)) > width) {
                first = label.left(n - 1);
                rest = label.mid(n - 1);
                break;
            }
        }
        // The line break is put in by hand because elision works on one line at a time; `rest`
        // comes back unshortened when it fits the width.
        name->setText(rest.isEmpty() ? first
                                     : first + u'\n' + metrics.elidedText(rest, Qt::ElideRight, width));
        column->addWidget(name);
        auto* coins = plainLabel(u"+"_s + QString::number(item.coins), u"parkAchievementCoins"_s, false);
        coins->setAlignment(Qt::AlignCenter);
        column->addWidget(coins);
        column->addStretch(1);
        return cell;
    }
};

}  // namespace

// Maps an achievement key to its icon and colour. The table is static, so it is built on the first
// call and shared by the later ones.
AchievementBadgeStyle achievementBadgeStyle(const QString& key) {
    static const QHash<QString, AchievementBadgeStyle> styles = {
        {u"first_expense"_s, {u"shopping_bag"_s, QColor::fromRgba(0xFFE53935)}},
        {u"first_income"_s, {u"trending_up"_s, QColor::fromRgba(0xFF43A047)}},
        {u"records_100"_s, {u"auto_awesome"_s, QColor::fromRgba(0xFF1E88E5)}},
        {u"records_1000"_s, {u"workspace_premium"_s, QColor::fromRgba(0xFF8E24AA)}},
        {u"all_categories"_s, {u"category"_s, QColor::fromRgba(0xFFFB8C00)}},
        {u"streak_3"_s, {u"local_fire_department"_s, QColor::fromRgba(0xFFFF7043)}},
        {u"streak_7"_s, {u"local_fire_department"_s, QColor::fromRgba(0xFFF4511E)}},
        {u"streak_14"_s, {u"local_fire_department"_s, QColor::fromRgba(0xFFE64A19)}},
        {u"streak_30"_s, {u"local_fire_department"_s, QColor::fromRgba(0xFFD84315)}},
        {u"streak_60"_s, {u"local_fire_department"_s, QColor::fromRgba(0xFFBF360C)}},
        {u"streak_100"_s, {u"whatshot"_s, QColor::fromRgba(0xFFE53935)}},
        {u"streak_365"_s, {u"whatshot"_s, QColor::fromRgba(0xFFB71C1C)}},
        {u"weekly_report_read"_s, {u"article"_s, QColor::fromRgba(0xFF00897B)}},
        {u"level_5"_s, {u"military_tech"_s, QColor::fromRgba(0xFFF9A825)}},
        {u"level_10"_s, {u"emoji_events"_s, QColor::fromRgba(0xFFFF8F00)}},
        {u"coins_1000"_s, {u"monetization_on"_s, QColor::fromRgba(0xFFFFB300)}},
        {u"coins_10000"_s, {u"savings"_s, QColor::fromRgba(0xFFF57F17)}},
    };
    // A key the table doesn't list still gets a badge, with the same trophy and amber as
    // `level_10`. A new achievement therefore shows up without a change here, only without a look
    // of its own.
    return styles.value(key, {u"emoji_events"_s, QColor::fromRgba(0xFFFF8F00)});
}

// The style is looked up once and the unlocked state is fixed for the badge's life. When an
// achievement unlocks, the rebuilt card brings a new badge; this one is not updated.
AchievementBadge::AchievementBadge(const QString& key, const QString& label, bool unlocked, int diameter,
                                   QWidget* parent)
    : QWidget(parent), style_(achievementBadgeStyle(key)), unlocked_(unlocked) {
    setObjectName(u"parkAchievementBadge"_s);
    setFixedSize(diameter, diameter);
    // The badges on the card carry no caption, so there the tooltip is the one place where the
    // achievement's name can be read.
    setToolTip(label);
}

void AchievementBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The ring's pen is 2 wide and centred on the ellipse, so 1 pixel of it lies outside the disc.
    // The inset of 1.5 keeps it from being clipped at the widget's edge.
    const QRectF disc = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    QColor ring = QColor::fromRgba(0xFFB0BEC5);
    QColor glyph = QColor::fromRgba(0xFF90A4AE);
    // An unlocked badge uses its style's colour for ring, glyph and a fill that fades from 30 to 8
    // percent opacity. A locked one keeps the same icon but is grey throughout.
    if (unlocked_) {
        QLinearGradient fill(disc.topLeft(), disc.bottomRight());
        QColor from = style_.color;
        from.setAlphaF(0.30f);
        QColor to = style_.color;
        to.setAlphaF(0.08f);
        fill.setColorAt(0, from);
        fill.setColorAt(1, to);
        painter.setBrush(fill);
        ring = glyph = style_.color;
    } else {
        painter.setBrush(QColor::fromRgba(0xFFECEFF1));
    }
    painter.setPen(QPen(ring, 2));
    painter.drawEllipse(disc);
    // Scales the glyph with the badge: a diameter of 44 leaves a disc of 41, an inset of 9.84 and
    // a glyph about 21 wide.
    const double inset = disc.width() * 0.24;
    material_icons::paint(painter, disc.adjusted(inset, inset, -inset, -inset), style_.icon, glyph);
}

// The starting tick is only remembered, so that setRefreshTick can tell a new value from the one
// the page was created with; the first load is started below in any case.
LedgerParkPage::LedgerParkPage(QString phone, qint64 refreshTick, QWidget* parent)
    : QWidget(parent), refreshTick_(refreshTick) {
    // Its own part of the style, before any of its widgets is styled.
    StyleSheets::applyTo(this);
    setObjectName(u"ledgerParkPage"_s);
    // The controller is a child of the page, so the `this` its callback captures stays valid for
    // as long as the controller lives. The callback lets it ask at any moment whether the page is
    // on screen.
    controller_ = new ParkController(
        std::move(phone), [this] { return PageGuard(this).shown(); }, this);

    listArea_ = new QScrollArea();
    listArea_->setObjectName(u"parkList"_s);
    listArea_->setWidgetResizable(true);
    listArea_->setFrameShape(QFrame::NoFrame);
    listArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With the fill off here and on the content widget, the gradient from paintEvent shows through
    // between the cards.
    listArea_->viewport()->setAutoFillBackground(false);
    // Wheel events reach the viewport, not the scroll area, so the filter that counts the pull has
    // to sit there.
    listArea_->viewport()->installEventFilter(this);
    // A part that fails to load is logged and its card keeps what it had: no failed state.
    body_ = new LoadStateStack(listArea_, {.retryText = QString()});
    loadStatePage(*body_, LoadStateStack::State::loading)->setObjectName(u"parkLoading"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(body_);

    // "Pull to refresh" on the desktop.
    auto* refreshAction = new QAction(u"刷新"_s, this);
    refreshAction->setObjectName(u"parkRefresh"_s);
    refreshAction->setShortcut(QKeySequence::Refresh);
    // The refresh key works while the focus is on the page or on a widget inside it, and doesn't
    // claim the key for the rest of the window.
    refreshAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(refreshAction);
    listArea_->setContextMenuPolicy(Qt::ActionsContextMenu);
    // The same action is added twice on purpose: on the page for its shortcut, and here so that
    // the list's context menu offers it.
    listArea_->addAction(refreshAction);
    connect(refreshAction, &QAction::triggered, this, &LedgerParkPage::refresh);

    // Given to the controller, which decides when the effect plays. Stage and skin are read at
    // that moment, not now, so the effect shows the pet as it looks then.
    controller_->setPetEffect([this]() -> QCoro::Task<> {
        // The kind is a surprise each time; only its particles follow a fixed seed.
        const int kind = int(QRandomGenerator::global()->bounded(3));
        const ParkPet& pet = controller_->pet();
        co_await showPetEffect(this, kind, pet.stage, pet.skin);
    });
    connect(controller_, &ParkController::changed, this, &LedgerParkPage::rebuild);
    connect(controller_, &ParkController::tip, this, &LedgerParkPage::showTip);
    // Shows the controller's present state right away; later states arrive through `changed`,
    // which is already connected when loadAll starts.
    rebuild();
    spawn(controller_->loadAll(), kLedgerParkPageWhere);
}

// The tick is a signal, not a quantity: a value different from the last one, larger or smaller,
// reloads everything, and repeating the same value does nothing.
void LedgerParkPage::setRefreshTick(qint64 tick) {
    if (tick == refreshTick_) return;
    refreshTick_ = tick;
    spawn(controller_->loadAll(), kLedgerParkPageWhere);
}

// The common end of the refresh key, the context menu and the wheel pull.
void LedgerParkPage::refresh() {
    spawn(controller_->refresh(), kLedgerParkPageWhere);
}

// A tip that arrives while the page isn't shown is dropped, not kept for later, so that it doesn't
// pop up over something else.
void LedgerParkPage::showTip(const QString& text) {
    if (!PageGuard(this).shown()) return;
    showAppToast(this, text, {.duration = std::chrono::milliseconds(2000)});
}

// Turns wheel movement into a pull to refresh. Upward turns add up in `pulled_` while the list
// already rests at its top, and reaching kPullToRefresh starts a refresh. The event is passed on
// in all cases, so normal scrolling is unaffected.
bool LedgerParkPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == listArea_->viewport() && event->type() == QEvent::Wheel) {
        const int dy = static_cast<QWheelEvent*>(event)->angleDelta().y();
        const QScrollBar* bar = listArea_->verticalScrollBar();
        // The filter runs before the list scrolls, so the bar still shows the position before this
        // turn. The turn that brings the list to its top therefore doesn't count; the pull begins
        // with the next one.
        if (dy > 0 && bar->value() == bar->minimum()) {
            pulled_ += dy;
            if (pulled_ >= kPullToRefresh) {
                // Starts the count again, so that one long turn has to cover the full distance
                // once more before it refreshes a second time.
                pulled_ = 0;
                refresh();
            }
        } else if (dy != 0) {
            // Scrolling down, or up from further down the list, abandons the pull. A purely
            // sideways turn has a dy of 0 and leaves the sum as it is.
            pulled_ = 0;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// A change of height alone needs no rebuild, since only the badge rows depend on the size, and
// only on the width. During loading it is skipped too: the rebuild that later shows the content
// reads the width itself.
void LedgerParkPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The badge rows wrap at the new width.
    if (event->size().width() != event->oldSize().width() && !controller_->loading()) rebuild();
}

void LedgerParkPage::paintEvent(QPaintEvent*) {
    // Warm cream at the top to a light mint at the bottom.
    QPainter painter(this);
    QLinearGradient background(0, 0, 0, height());
    background.setColorAt(0, QColor::fromRgb(0xFFF8E7));
    background.setColorAt(1, QColor::fromRgb(0xE6F4EA));
    painter.fillRect(rect(), background);
}

// Replaces the whole column instead of updating widgets in place, so the card builders keep no
// state and only read the controller. While loading, the old content stays in the scroll area
// behind the loading state.
void LedgerParkPage::rebuild() {
    if (controller_->loading()) {
        body_->showLoading();
        return;
    }
    // Has to be read before the old content is taken out, since the bar's range goes with it;
    // otherwise a claim or a feed would throw the user back to the top.
    const int scrolled = listArea_->verticalScrollBar()->value();
    auto* content = new QWidget();
    content->setObjectName(u"parkContent"_s);
    content->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    if (!controller_->parkEnabled()) layout->addWidget(buildDisabledBanner());
    layout->addWidget(buildPetCard());
    layout->addWidget(buildGrowthCard());
    layout->addWidget(buildTaskCard());
    layout->addWidget(buildAchievementCard());
    layout->addWidget(buildWeeklyCard());
    layout->addStretch(1);
    // The old content goes with the scroll area's next widget; a button that is being pressed
    // (a claim) must not be deleted under its own click handler.
    if (QWidget* old = listArea_->takeWidget()) old->deleteLater();
    // The scroll area owns the new content from here on.
    listArea_->setWidget(content);
    content_ = content;
    // Comes after setWidget so that it applies to the new content. A position outside the bar's
    // range is clamped, so a shorter column simply ends up scrolled less far.
    listArea_->verticalScrollBar()->setValue(scrolled);
    body_->showContent();
}

QWidget* LedgerParkPage::buildDisabledBanner() {
    auto* banner = new QFrame();
    banner->setObjectName(u"parkDisabledBanner"_s);
    auto* row = new QHBoxLayout(banner);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(8);
    // Aligned to the top so that the icon stays beside the first line if the text takes more than
    // one.
    row->addWidget(iconLabel(u"info"_s, QColor::fromRgba(0xFFFF8F00), 20), 0, Qt::AlignTop);
    auto* text = plainLabel(u"记账乐园玩法尚未开启，先去记几笔账，开启后惊喜等你！"_s, u"parkDisabledText"_s);
    row->addWidget(text, 1);
    return banner;
}

// Expects a value from 0 to 100: QProgressBar ignores one outside its range, while the number
// beside it is printed as given. The fixed widths of caption and number make the bars of two rows
// start and end at the same places.
QWidget* LedgerParkPage::buildStatusBar(const QString& label, int value, const QString& name) {
    auto* row = new QWidget();
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    auto* caption = plainLabel(label, u"parkPetBarLabel"_s, false);
    caption->setFixedWidth(34);
    line->addWidget(caption);
    auto* bar = new QProgressBar();
    bar->setObjectName(name);
    bar->setTextVisible(false);
    bar->setRange(0, 100);
    bar->setValue(value);
    bar->setFixedHeight(6);
    line->addWidget(bar, 1);
    auto* number = plainLabel(QString::number(value), name + u"Value"_s, false);
    number->setFixedWidth(28);
    line->addWidget(number);
    return row;
}

// Only sets up the look; the caller connects the click. The `parkPetButton` property is common to
// the pet buttons, while `name` tells them apart.
QPushButton* LedgerParkPage::buildPetButton(const QString& icon, const QString& label, const QString& name) {
    auto* button = new QPushButton(label);
    button->setObjectName(name);
    button->setProperty("parkPetButton", true);
    button->setIcon(material_icons::icon(icon, QColor::fromRgba(0xFF00796B)));
    button->setIconSize(QSize(16, 16));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// The prices on the feed and rename buttons come from the config at build time, so a changed
// config appears with the next rebuild. The click handlers capture only the page and ask the
// controller when pressed, so they hold no reference to this build's pet.
QWidget* LedgerParkPage::buildPetCard() {
    const ParkController& c = *controller_;
    const ParkPet& pet = c.pet();
    const QString skin = pet.skin;
    const int stage = pet.stage;
    Card* card = parkCard(u"pet"_s);
    auto* top = new QHBoxLayout();
    top->setSpacing(14);
    top->addWidget(new PetAvatar(skin, stage, 88, 82), 0, Qt::AlignTop);
    auto* column = new QVBoxLayout();
    column->setSpacing(0);
    column->addWidget(plainLabel(park_pet::displayName(pet, c.config()), u"parkPetName"_s, false));
    column->addSpacing(4);
    column->addWidget(plainLabel(u"%1 · 累计记账 %2 笔"_s.arg(park_pet::stageName(stage)).arg(pet.records),
                                 u"parkPetStage"_s, false));
    column->addSpacing(8);
    column->addWidget(buildStatusBar(u"饱食"_s, pet.satiety, u"parkSatietyBar"_s));
    column->addSpacing(4);
    column->addWidget(buildStatusBar(u"心情"_s, pet.mood, u"parkMoodBar"_s));
    top->addLayout(column, 1);
    card->body()->addLayout(top);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    QPushButton* feed =
        buildPetButton(u"restaurant"_s, u"喂食 %1币"_s.arg(c.config().petFeedPrice), u"parkPetFeed"_s);
    QPushButton* stroke = buildPetButton(u"favorite"_s, u"抚摸 5币"_s, u"parkPetPet"_s);
    QPushButton* dress = buildPetButton(u"checkroom"_s, u"换装"_s, u"parkPetSkin"_s);
    QPushButton* rename =
        buildPetButton(u"edit"_s, u"改名 %1币"_s.arg(c.config().petRenamePrice), u"parkPetRename"_s);
    // Equal stretch gives the four buttons the same share of the card's width, whatever their
    // text.
    for (QPushButton* button : {feed, stroke, dress, rename}) buttons->addWidget(button, 1);
    card->body()->addLayout(buttons);

    connect(feed, &QPushButton::clicked, this,
            [this] { spawn(controller_->petAction(u"feed"_s), kLedgerParkPageWhere); });
    connect(stroke, &QPushButton::clicked, this,
            [this] { spawn(controller_->petAction(u"pet"_s), kLedgerParkPageWhere); });
    connect(dress, &QPushButton::clicked, this, [this] { spawn(showSkinDialog(), kLedgerParkPageWhere); });
    connect(rename, &QPushButton::clicked, this, [this] { spawn(showRenameDialog(), kLedgerParkPageWhere); });
    return card;
}

// Closing the dialog without a choice, or choosing the skin already worn, ends here without an
// action. `current` is a copy, so the comparison is with the skin worn when the dialog opened,
// even if the pet changes meanwhile.
QCoro::Task<> LedgerParkPage::showSkinDialog() {
    auto page = guardPage(this);
    const QString current = controller_->pet().skin;
    const std::optional<QString> chosen =
        co_await page(showPetSkinDialog(this, park_pet::skinOptions(controller_->config()), current));
    if (!chosen || *chosen == current) co_return;
    // The second argument is the one that carries the new name in showRenameDialog; a skin change
    // leaves it empty and passes the skin third.
    co_await controller_->petAction(u"skin"_s, std::nullopt, *chosen);
}

// The dialog starts from the pet's present name. No value means no action; any name that does come
// back is passed to the controller as it is, without the check for an unchanged choice that
// showSkinDialog makes.
QCoro::Task<> LedgerParkPage::showRenameDialog() {
    auto page = guardPage(this);
    const std::optional<QString> name = co_await page(showPetRenameDialog(this, controller_->pet().name));
    if (!name) co_return;
    co_await controller_->petAction(u"rename"_s, *name);
}

// Takes the value as finished text, so the same column serves a plain balance, a gain with a plus
// sign and a count such as 2/5.
QWidget* LedgerParkPage::buildCoinStat(const QString& icon, const QColor& color, const QString& caption,
                                       const QString& value, const QString& name) {
    auto* stat = new QWidget();
    auto* column = new QVBoxLayout(stat);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(iconLabel(icon, color, 22), 0, Qt::AlignHCenter);
    auto* valueLabel = plainLabel(value, name, false);
    valueLabel->setProperty("parkStatValue", true);
    valueLabel->setAlignment(Qt::AlignCenter);
    column->addWidget(valueLabel);
    auto* captionLabel = plainLabel(caption, u"parkStatCaption"_s, false);
    captionLabel->setAlignment(Qt::AlignCenter);
    column->addWidget(captionLabel);
    return stat;
}

QWidget* LedgerParkPage::buildGrowthCard() {
    const ParkController& c = *controller_;
    Card* card = parkCard(u"growth"_s);
    auto* top = new QHBoxLayout();
    auto* pill = plainLabel(u"Lv.%1 %2"_s.arg(c.level()).arg(c.levelName()), u"parkLevelPill"_s, false);
    top->addWidget(pill);
    top->addStretch(1);
    top->addWidget(iconLabel(u"local_fire_department"_s, QColor::fromRgba(0xFFFF7043), 18));
    top->addWidget(plainLabel(u"连续 %1 天"_s.arg(c.streakDays()), u"parkStreak"_s, false));
    card->body()->addLayout(top);

    auto* bar = new QProgressBar();
    bar->setObjectName(u"parkXpBar"_s);
    bar->setTextVisible(false);
    // A range of 10000 lets the bar move in steps of a hundredth of a percent: a progress of 0.375
    // becomes 3750. With 100 steps, small gains on a long level would not show.
    bar->setRange(0, 10000);
    bar->setValue(int(std::lround(park_text::xpProgress(c.xp(), c.xpNext()) * 10000)));
    bar->setFixedHeight(10);
    card->body()->addWidget(bar);
    card->body()->addWidget(plainLabel(park_text::xpCaption(c.xp(), c.xpNext()), u"parkXpCaption"_s, false));

    auto* stats = new QHBoxLayout();
    stats->setSpacing(8);
    stats->addWidget(buildCoinStat(u"monetization_on"_s, QColor::fromRgba(0xFFFFB300), u"金币余额"_s,
                                   QString::number(c.coins()), u"parkCoins"_s),
                     1);
    stats->addWidget(buildCoinStat(u"trending_up"_s, QColor::fromRgba(0xFF43A047), u"本周金币"_s,
                                   u"+"_s + QString::number(c.weekCoins()), u"parkWeekCoins"_s),
                     1);
    // Counts the tasks whose reward has been claimed; one that is finished but still waiting for
    // its claim isn't included yet.
    stats->addWidget(
        buildCoinStat(u"auto_awesome"_s, QColor::fromRgba(0xFF7E57C2), u"今日任务"_s,
                      u"%1/%2"_s.arg(c.claimedTaskCount()).arg(c.tasks().size()), u"parkTaskCount"_s),
        1);
    card->body()->addLayout(stats);
    return card;
}

// Without tasks the card ends after the empty line, so the note about the park being switched off
// appears only below actual tasks.
QWidget* LedgerParkPage::buildTaskCard() {
    const ParkController& c = *controller_;
    Card* card = parkCard(u"tasks"_s);
    QHBoxLayout* header = cardHeader(card, u"checklist"_s, QColor::fromRgba(0xFF2E7D32), u"今日任务"_s);
    if (!c.taskDate().isEmpty()) header->addWidget(plainLabel(c.taskDate(), u"parkTaskDate"_s, false));
    if (c.tasks().isEmpty()) {
        card->body()->addWidget(plainLabel(u"今日暂无任务，去记一笔账吧！"_s, u"parkEmptyLine"_s, false));
        return card;
    }
    const QList<ParkTaskRow> rows = c.taskRows();
    for (int i = 0; i < rows.size(); ++i) card->body()->addWidget(buildTaskTile(rows[i], i));
    if (!c.parkEnabled()) {
        auto* note = plainLabel(u"玩法尚未开启：开启后才能领取任务奖励。"_s, u"parkTaskNote"_s, false);
        note->setWordWrap(true);
        card->body()->addWidget(note);
    }
    return card;
}

// The status decides the right-hand side: `claimable` gets a button, anything else a chip with the
// status label. A status unknown here therefore still shows as text and can't be claimed.
QWidget* LedgerParkPage::buildTaskTile(const ParkTaskRow& task, int index) {
    auto* tile = new QWidget();
    tile->setObjectName(u"parkTaskTile"_s);
    tile->setProperty("taskIndex", index);
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(8);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    texts->addWidget(plainLabel(task.title, u"parkTaskTitle"_s, false));
    texts->addWidget(plainLabel(task.detail, u"parkTaskDetail"_s, false));
    row->addLayout(texts, 1);
    const QString& status = task.status;
    if (status == u"claimable") {
        auto* claim = new QPushButton(u"领取"_s);
        claim->setObjectName(u"parkTaskClaim"_s);
        claim->setCursor(Qt::PointingHandCursor);
        // With the park switched off the button stays visible but can't be pressed; the note under
        // the list gives the reason.
        claim->setEnabled(controller_->parkEnabled());
        // The key is copied into the handler because `task` refers to a row in a list that is gone
        // once the card has been built.
        connect(claim, &QPushButton::clicked, this,
                [this, key = task.key] { spawn(controller_->claimTask(key), kLedgerParkPageWhere); });
        row->addWidget(claim, 0, Qt::AlignVCenter);
    } else {
        auto* chip = plainLabel(task.statusLabel, u"parkTaskChip"_s, false);
        // Separates the two kinds of chip: true for a reward already taken, false for any other
        // state.
        chip->setProperty("claimed", status == u"claimed");
        chip->setAlignment(Qt::AlignCenter);
        row->addWidget(chip, 0, Qt::AlignVCenter);
    }
    return tile;
}

// Shows at most the first kCardBadges achievements, while the header counts all of them. The arrow
// to the full wall is added before the check for an empty list, so it is there in both cases.
QWidget* LedgerParkPage::buildAchievementCard() {
    const ParkController& c = *controller_;
    Card* card = parkCard(u"achievements"_s);
    QHBoxLayout* header = cardHeader(card, u"emoji_events"_s, QColor::fromRgba(0xFFFF8F00), u"成就徽章"_s);
    header->addWidget(
        plainLabel(u"已解锁 %1/%2"_s.arg(c.unlockedAchievementCount()).arg(c.achievements().size()),
                   u"parkUnlockedCount"_s, false));
    auto* all = new QToolButton();
    all->setObjectName(u"parkAllAchievements"_s);
    all->setToolTip(u"查看全部成就"_s);
    all->setIcon(material_icons::icon(u"chevron_right"_s, QColor::fromRgba(0xFF607D8B)));
    all->setIconSize(QSize(22, 22));
    all->setAutoRaise(true);
    all->setCursor(Qt::PointingHandCursor);
    connect(all, &QToolButton::clicked, this,
            [this] { spawn(showAchievementsDialog(), kLedgerParkPageWhere); });
    header->addWidget(all);
    if (c.achievements().isEmpty()) {
        card->body()->addWidget(plainLabel(u"暂无成就数据，快去记账解锁吧！"_s, u"parkEmptyLine"_s, false));
        return card;
    }
    // Rows that wrap: as many badges a row as the card is wide.
    auto* badges = new QWidget();
    badges->setObjectName(u"parkBadges"_s);
    auto* grid = new QGridLayout(badges);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(10);
    // The list fills the tab (whose width is set before the list is laid out); room is kept for the
    // scroll bar, which may appear once the content is in.
    const int scrollBar = listArea_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, listArea_);
    // Takes off the content's side margins and the card's own, 16 on each side for both. A tab 400
    // wide with a 16 pixel scroll bar leaves 400 - 16 - 64 = 320. The lower bound keeps room for
    // one badge while the page is still very narrow.
    const int available = std::max(kCardBadgeDiameter, width() - scrollBar - 2 * 16 - 2 * 16);
    // A row of n badges has only n - 1 gaps, so one gap is added before dividing: (320 + 10) / 54
    // gives 6, and 6 * 44 + 5 * 10 = 314 does fit. The 10 is the grid's spacing.
    const int perRow = std::max(1, (available + 10) / (kCardBadgeDiameter + 10));
    const QList<ParkAchievementRow> items = c.achievementRows();
    const int shown = int(std::min<qsizetype>(kCardBadges, items.size()));
    for (int i = 0; i < shown; ++i) {
        grid->addWidget(
            new AchievementBadge(items[i].key, items[i].label, items[i].unlocked, kCardBadgeDiameter),
            i / perRow, i % perRow);
    }
    // The column after the last badge is empty and takes all the spare width, so the badges stay
    // packed to the left instead of spreading out.
    grid->setColumnStretch(perRow, 1);
    card->body()->addWidget(badges);
    return card;
}

// Sets up its panel itself instead of calling parkCard, because it needs a card that answers
// clicks over its whole area.
QWidget* LedgerParkPage::buildWeeklyCard() {
    auto* card = new ClickableCard();
    card->setObjectName(u"card"_s);
    card->setProperty("parkCard", u"weekly"_s);
    card->body()->setContentsMargins(16, 14, 16, 14);
    auto* row = new QHBoxLayout();
    row->setSpacing(10);
    row->addWidget(iconLabel(u"description"_s, QColor::fromRgba(0xFF00897B), 24));
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    texts->addWidget(plainLabel(u"每周战报"_s, u"parkCardTitle"_s, false));
    texts->addWidget(plainLabel(u"看看这周你的记账表现与成长"_s, u"parkWeeklyLine"_s, false));
    row->addLayout(texts, 1);
    // While the report loads, a spinner takes the arrow's place and no click is connected, so a
    // second press can't start another load. A rebuild after loading brings the arrow and the
    // click back.
    if (controller_->weeklyLoading()) {
        auto* spinner = new Spinner(card, Spinner::Tone::accent, 18);
        spinner->setObjectName(u"parkWeeklySpinner"_s);
        row->addWidget(spinner);
    } else {
        row->addWidget(iconLabel(u"chevron_right"_s, QColor::fromRgba(0xFF90A4AE), 22));
        card->setCursor(Qt::PointingHandCursor);
        connect(card, &ClickableCard::clicked, this,
                [this] { spawn(showWeeklyReport(), kLedgerParkPageWhere); });
    }
    card->setObjectName(u"parkWeeklyCard"_s);
    card->body()->addLayout(row);
    return card;
}

// Loads first and opens the dialog only when there is a report; without one it ends with no
// dialog.
QCoro::Task<> LedgerParkPage::showWeeklyReport() {
    auto page = guardPage(this);
    const std::optional<WeeklyReport> report = co_await page(controller_->loadWeekly());
    if (!report) co_return;
    // The share callback holds its own copy of the report, and sharing is spawned as a separate
    // task, so the dialog stays usable while the picture is being made.
    co_await page(showWeeklyReportDialog(this, *report, [this, report = *report] {
        // One capture at a time: a second press while one runs is ignored.
        if (!sharing_) spawn(shareWeekly(report), kLedgerParkPageWhere);
    }));
}

// Takes the report by value because the coroutine goes on after the callback that started it has
// returned.
QCoro::Task<> LedgerParkPage::shareWeekly(WeeklyReport report) {
    if (sharing_) co_return;
    auto page = guardPage(this);
    // Set before the first suspension, so no second press can get in between the check above and
    // this line.
    sharing_ = true;
    const QString text = report.shareText();
    const ParkPet& pet = controller_->pet();
    // Stage and skin are copied before waiting, because the controller's pet may change before the
    // card is drawn. The picture shows the pet as it was when sharing began.
    const int stage = pet.stage;
    const QString skin = pet.skin;
    co_await page(renderShareImageThenShare(this, text, [this, report, stage, skin] {
        return captureShareImagePng(u"parkWeeklyShareCard"_s,
                                    std::make_unique<WeeklyReportShareCard>(report, stage, skin), this,
                                    u"moss_tally_weekly"_s, std::nullopt, std::chrono::milliseconds(80));
    }));
    // Reached when the share flow has finished, so the next press is accepted again.
    sharing_ = false;
}

// Passes all the rows, not just those that fit on the card, as they stand at the moment of
// opening.
QCoro::Task<> LedgerParkPage::showAchievementsDialog() {
    co_await openDialog(new AchievementWallDialog(this, controller_->achievementRows()));
}

#include "ledger_park_page.moc"
