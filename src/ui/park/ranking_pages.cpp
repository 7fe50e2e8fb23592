/*
 * Shows the leaderboard and the page where the user agrees to take part in it. Each page creates a
 * model object, builds its widgets once, connects the model's change signal to render() and then
 * starts the first load. Input goes to the model first, and render() copies the model's state back
 * into the widgets, so the pages hold no ranking state of their own. A load state stack on each
 * page switches between the spinner, the failure view with its retry and the content.
 */
#include "ui/park/ranking_pages.h"

#include "base/spawn.h"
#include "core/park/ranking.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/load_state_stack.h"
#include "ui/kit/material_icons.h"
#include "ui/kit/page_guard.h"
#include "ui/kit/toggle_switch.h"
#include "ui/kit/ui_kit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Plain text matters most for nicknames: markup typed into one is shown as it is and not rendered.
QLabel* rankingPagesText(const QString& value, const QString& name) {
    auto* label = new QLabel(value);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A numbered disc in the podium's colours.
class RankBadge : public QWidget {
public:
    // The class is local to this file and has no Q_OBJECT, so the object name and the "rank"
    // property are what other code can use to find a badge and read its number.
    explicit RankBadge(qint64 rank) : rank_(rank) {
        setObjectName(u"rankBadge"_s);
        setProperty("rank", rank);
        setFixedSize(28, 28);
    }
    QColor color() const { return QColor::fromRgba(rankingBadgeColor(rank_)); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color());
        // The inset leaves a 26 px disc in the 28 px widget, with room for the smoothed edge.
        painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        painter.setPen(Qt::white);
        QFont font = painter.font();
        font.setBold(true);
        font.setPixelSize(12);
        painter.setFont(font);
        painter.drawText(rect(), Qt::AlignCenter, QString::number(rank_));
    }

private:
    qint64 rank_;
};

}  // namespace

// The selectors and the banner sit above the load state stack, so they stay visible and usable
// while the list is loading, empty or failed. Texts that depend on data are created empty and
// filled by render().
RankingPage::RankingPage(QString phone, QWidget* parent) : QWidget(parent) {
    setObjectName(u"rankingPage"_s);
    // The callback tells the board whether the page is shown; it is evaluated at the moment the
    // board asks, not when the page is built.
    board_ = new RankingBoard(
        std::move(phone), [this] { return PageGuard(this).shown(); }, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new AppBar(u"财务状况排行榜"_s));
    auto* top = new QWidget();
    auto* column = new QVBoxLayout(top);
    column->setContentsMargins(16, 12, 16, 8);
    column->setSpacing(10);

    chips_ = new QWidget();
    auto* chipRow = new QHBoxLayout(chips_);
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->setSpacing(8);
    for (const RankingMetric& metric : rankingMetrics()) {
        auto* chip = new QPushButton(metric.label);
        // render() recognises the chosen chip by this name, so the prefix has to be the same in
        // both places. The period segments below work the same way.
        chip->setObjectName(u"rankingMetric_"_s + metric.key);
        chip->setProperty("chip", true);
        chip->setCheckable(true);
        chip->setCursor(Qt::PointingHandCursor);
        // The icon's name is kept on the chip because render() has to draw the icon again in
        // another colour whenever the choice changes.
        chip->setProperty("metricIcon", metric.icon);
        connect(chip, &QPushButton::clicked, this, [this, key = metric.key] { select(true, key); });
        chipRow->addWidget(chip);
    }
    chipRow->addStretch(1);
    column->addWidget(chips_);

    periods_ = new QWidget();
    periods_->setObjectName(u"rankingPeriods"_s);
    auto* segmentRow = new QHBoxLayout(periods_);
    segmentRow->setContentsMargins(0, 0, 0, 0);
    segmentRow->setSpacing(0);
    for (const auto& [key, label] : rankingPeriods()) {
        auto* segment = new QPushButton(label);
        segment->setObjectName(u"rankingPeriod_"_s + key);
        segment->setProperty("rankingSegment", true);
        segment->setCheckable(true);
        segment->setCursor(Qt::PointingHandCursor);
        // The init-capture copies the key into the lambda, which outlives the loop variable. The
        // equal stretch below shares the row's width among the segments.
        connect(segment, &QPushButton::clicked, this, [this, key = key] { select(false, key); });
        segmentRow->addWidget(segment, 1);
    }
    column->addWidget(periods_);

    conditions_ = rankingPagesText(QString(), u"rankingConditions"_s);
    column->addWidget(conditions_);

    auto* banner = new QFrame();
    banner->setObjectName(u"rankingBanner"_s);
    auto* bannerRow = new QHBoxLayout(banner);
    bannerRow->setContentsMargins(16, 12, 16, 12);
    auto* trophy = new QLabel();
    trophy->setPixmap(material_icons::icon(u"emoji_events"_s, Qt::white).pixmap(30, 30));
    bannerRow->addWidget(trophy);
    auto* bannerText = new QVBoxLayout();
    myRank_ = rankingPagesText(QString(), u"rankingMyRank"_s);
    myValue_ = rankingPagesText(QString(), u"rankingMyValue"_s);
    bannerText->addWidget(myRank_);
    bannerText->addWidget(myValue_);
    bannerRow->addLayout(bannerText, 1);
    column->addWidget(banner);
    layout->addWidget(top);

    auto* list = new QScrollArea();
    list->setObjectName(u"rankingList"_s);
    list->setWidgetResizable(true);
    list->setFrameShape(QFrame::NoFrame);
    auto* rowsHost = new QWidget();
    rows_ = new QVBoxLayout(rowsHost);
    rows_->setContentsMargins(16, 4, 16, 16);
    rows_->setSpacing(8);
    list->setWidget(rowsHost);
    // The stack takes the scroll area as its content and shows it when there are rows. The keys
    // name its inner widgets, so that they can be found or styled.
    body_ = new LoadStateStack(list, {.spinnerSize = 28,
                                      .failedIcon = u"wifi_off"_s,
                                      .emptyIcon = u"leaderboard"_s,
                                      .emptyText = u"暂无排行数据"_s,
                                      .iconSize = 48,
                                      .failedKey = u"rankingError"_s,
                                      .retryKey = u"rankingRetry"_s,
                                      .emptyKey = u"rankingEmpty"_s});
    // Retry and the empty view's refresh button run the same fetch as the page's first load, with
    // the metric and period chosen at that time.
    connect(body_, &LoadStateStack::retryRequested, this, [this] { spawn(board_->fetch(), u"排行榜"_s); });
    QPushButton* refresh = addEmptyAction(*body_, u"刷新"_s, u"rankingRefresh"_s);
    connect(refresh, &QPushButton::clicked, this, [this] { spawn(board_->fetch(), u"排行榜"_s); });
    layout->addWidget(body_, 1);

    // Connected before the fetch starts, so a change reported at once is not missed. The direct
    // render() gives the widgets the board's initial state without waiting for a signal.
    connect(board_, &RankingBoard::changed, this, &RankingPage::render);
    render();
    spawn(board_->fetch(), u"排行榜"_s);
}

// A click on the choice already made changes nothing in the board, but the checkable button has
// just unchecked itself. render() restores the mark in that case; a real change starts a fetch
// instead.
void RankingPage::select(bool metric, const QString& key) {
    const bool changed = metric ? board_->selectMetric(key) : board_->selectPeriod(key);
    if (changed)
        spawn(board_->fetch(), u"排行榜"_s);
    else
        render();
}

// Can be called at any time and any number of times: it derives all it shows from the board. The
// selectors and the banner are updated in every state, the rows just when the list is visible.
void RankingPage::render() {
    for (QPushButton* chip : chips_->findChildren<QPushButton*>()) {
        // Comparing each button with the board's choice leaves one chip checked without a button
        // group.
        const bool chosen = chip->objectName() == u"rankingMetric_"_s + board_->metric();
        chip->setChecked(chosen);
        // White on the chosen chip's teal, teal on the others' white.
        chip->setIcon(material_icons::icon(chip->property("metricIcon").toString(),
                                           chosen ? QColor(Qt::white) : QColor::fromRgba(0xFF00796B)));
    }
    for (QPushButton* segment : periods_->findChildren<QPushButton*>())
        segment->setChecked(segment->objectName() == u"rankingPeriod_"_s + board_->period());
    // The metric supplies the banner's label and tells whether values are formatted as money, both
    // in the banner and in the rows.
    const RankingMetric& metric = rankingMetric(board_->metric());
    conditions_->setText(rankingConditionText(board_->conditions()));
    myRank_->setText(rankingMyRankText(board_->myRank(), board_->totalUsers()));
    myValue_->setText(metric.label + u"："_s + rankingFormatValue(board_->myValue(), metric.money));
    body_->showFor(board_->loading(), board_->errorText(), !board_->items().isEmpty());
    // While loading, failed or empty, the old rows are left alone behind the other view; they are
    // replaced when there is content again.
    if (body_->state() != LoadStateStack::State::content) return;
    // takeAt() hands over the layout item but not its widget, so both are disposed of here. The
    // trailing stretch is an item without a widget, hence the check. deleteLater() puts off the
    // deletion until control is back in the event loop.
    while (QLayoutItem* item = rows_->takeAt(0)) {
        if (QWidget* widget = item->widget()) widget->deleteLater();
        delete item;
    }
    // Rows appear in the board's order; the badge shows the rank the item carries, not its
    // position in the list.
    for (const RankItem& item : board_->items()) {
        auto* row = new QFrame();
        row->setObjectName(u"rankingRow"_s);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(12, 8, 12, 8);
        line->setSpacing(10);
        line->addWidget(new RankBadge(item.rank));
        // The nickname takes the spare width, which pushes the value to the right edge.
        line->addWidget(rankingPagesText(item.nickname, u"rankingNickname"_s), 1);
        line->addWidget(rankingPagesText(rankingFormatValue(item.value, metric.money), u"rankingValue"_s));
        rows_->addWidget(row);
    }
    // Keeps a short list packed at the top instead of spread over the height. The next render()
    // removes it along with the rows.
    rows_->addStretch(1);
}

// The master switch and the condition switches are built in one scrolling column, and the whole
// column is the content of the load state stack. The switches get their real positions from
// render().
RankingAuthorizationPage::RankingAuthorizationPage(QString phone, QWidget* parent) : QWidget(parent) {
    setObjectName(u"rankingAuthorizationPage"_s);
    consent_ = new RankingConsent(
        std::move(phone), [this] { return PageGuard(this).shown(); }, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new AppBar(u"参与排行榜"_s));
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    auto* master = new Card();
    auto* masterRow = new QHBoxLayout();
    auto* icon = new QLabel();
    icon->setPixmap(material_icons::icon(u"leaderboard"_s, QColor::fromRgba(0xFF00796B)).pixmap(24, 24));
    masterRow->addWidget(icon);
    auto* masterText = new QVBoxLayout();
    masterText->addWidget(rankingPagesText(u"参与排行榜"_s, u"parkCardTitle"_s));
    masterText->addWidget(rankingPagesText(u"总授权开关，关闭后个人信息不参与排行"_s, u"rankingHint"_s));
    masterRow->addLayout(masterText, 1);
    total_ = new ToggleSwitch();
    total_->setObjectName(u"rankingTotalSwitch"_s);
    masterRow->addWidget(total_);
    master->body()->addLayout(masterRow);
    column->addWidget(master);

    // The heading, the card and the hint share one panel so that render() can hide them together
    // while the master switch is off.
    conditionsPanel_ = new QWidget();
    auto* conditions = new QVBoxLayout(conditionsPanel_);
    conditions->setContentsMargins(0, 0, 0, 0);
    conditions->addWidget(rankingPagesText(u"排行条件"_s, u"sectionHeader"_s));
    auto* card = new Card();
    auto* head = new QHBoxLayout();
    head->addWidget(rankingPagesText(u"排行条件"_s, u"rankingItemLabel"_s), 1);
    head->addWidget(rankingPagesText(u"使用"_s, u"rankingItemLabel"_s));
    card->body()->addLayout(head);
    // Creates one switch per condition, in the order of conditionItems(). render() matches
    // switches to conditions by index, so items_ must keep exactly this order.
    for (const auto& [key, label] : RankingConsent::conditionItems()) {
        auto* divider = new QFrame();
        divider->setObjectName(u"rankingDivider"_s);
        divider->setFixedHeight(1);
        card->body()->addWidget(divider);
        auto* line = new QHBoxLayout();
        line->addWidget(rankingPagesText(label, u"rankingItemLabel"_s), 1);
        auto* toggle = new ToggleSwitch();
        toggle->setObjectName(u"rankingItem_"_s + key);
        // clicked is sent for user input but not for setChecked(), so render() can set the
        // switches without writing the values back to the consent object.
        connect(toggle, &QCheckBox::clicked, this,
                [this, key = key](bool on) { consent_->setItem(key, on); });
        line->addWidget(toggle);
        items_.append(toggle);
        card->body()->addLayout(line);
    }
    conditions->addWidget(card);
    auto* hint = rankingPagesText(
        u"提示：排行条件是指排行榜数据的来源，使用某项条件则表示在满足该条件的所有用户数据中计算排行榜，"
        u"若不使用任何条件则在全部用户中计算排行榜"_s,
        u"rankingHint"_s);
    // Without wrapping, this long hint would be one line and force the column far wider than the
    // page.
    hint->setWordWrap(true);
    conditions->addWidget(hint);
    column->addWidget(conditionsPanel_);
    column->addStretch(1);
    auto* scroll = new QScrollArea();
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    // A failed read shows why and a retry instead of switches that would save unread defaults.
    body_ = new LoadStateStack(scroll, {.spinnerSize = 28,
                                        .failedIcon = u"wifi_off"_s,
                                        .failedKey = u"rankingConsentError"_s,
                                        .retryKey = u"rankingConsentRetry"_s});
    layout->addWidget(body_, 1);
    // Retrying repeats the same load as the page's first one.
    connect(body_, &LoadStateStack::retryRequested, this,
            [this] { spawn(consent_->load(), u"排行榜授权"_s); });

    // Uses clicked for the same reason as the condition switches.
    connect(total_, &QCheckBox::clicked, this, [this](bool on) { consent_->setAuthorized(on); });
    connect(consent_, &RankingConsent::changed, this, &RankingAuthorizationPage::render);
    connect(consent_, &RankingConsent::tip, this, [this](const QString& tip) {
        // A tip can arrive after the user has left the page; it is then dropped, so that no toast
        // appears over something else.
        if (PageGuard(this).shown())
            showAppToast(this, tip, {.centered = true, .duration = std::chrono::milliseconds(2000)});
    });
    // The first render() shows the state before loading, and later ones follow the changed signal
    // connected above.
    render();
    spawn(consent_->load(), u"排行榜授权"_s);
}

// Every switch is set from the consent object. If a click did not change the value held there, the
// next render() puts the switch back to it.
void RankingAuthorizationPage::render() {
    // The last argument is fixed to true because the form has content even when no condition is
    // chosen, so there is no empty view here.
    body_->showFor(consent_->loading(), consent_->errorText(), true);
    total_->setChecked(consent_->authorized());
    conditionsPanel_->setVisible(consent_->authorized());
    // The condition switches are updated even while their panel is hidden, so they are already
    // correct when the master switch reveals them.
    for (int i = 0; i < items_.size(); ++i)
        items_[i]->setChecked(consent_->item(RankingConsent::conditionItems()[i].first));
}
