/*
 * Presents a game's result in up to two dialogs, one after the other. showGameSettlementDialog()
 * first awaits the full-screen celebration when achievements were unlocked, then opens the
 * settlement card if the calling page is still shown. The card is static and built once from the
 * GameSettlement. The celebration is driven by a ticker: advance() counts frames, and both the
 * fade-in and the confetti positions are computed from that one counter.
 */
#include "ui/park/game_settlement_dialog.h"

#include "base/ticker.h"
#include "ui/kit/app_colors.h"
#include "ui/kit/material_icons.h"
#include "ui/kit/page_guard.h"

#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QRadialGradient>
#include <QVBoxLayout>
#include <cmath>
#include <numbers>

namespace {

constexpr int kDialogRadius = 20;
constexpr qint64 kLoopMs = 3000;
constexpr qint64 kFadeMs = 300;

const QColor kXpPurple = AppColors::kPurple;
const QColor kCoinAmber = AppColors::kCoinAmber;
const QColor kFlameOrange = AppColors::kFlameOrange;
const QColor kGold = AppColors::kGold;
const QColor kTrophyBrown = AppColors::kTrophyBrown;

// One value column of the result dialog: the icon over its text.
QWidget* settlementItem(const QColor& color, QAnyStringView icon, const QString& text, const QString& name,
                        QLabel** label) {
    // Returns the column and hands its text label back through `label`, which must not be null;
    // the caller keeps it as a member.
    auto* column = new QWidget();
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* iconLabel = new QLabel();
    iconLabel->setPixmap(material_icons::icon(icon, color).pixmap(QSize(28, 28)));
    iconLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(iconLabel);
    *label = new QLabel(text);
    (*label)->setObjectName(name);
    (*label)->setProperty("gameSettlementValue", true);
    (*label)->setTextFormat(Qt::PlainText);
    (*label)->setAlignment(Qt::AlignCenter);
    layout->addWidget(*label);
    return column;
}

QLabel* centredLine(const QString& text, const QString& name) {
    auto* label = new QLabel(text);
    label->setObjectName(name);
    // Without this QLabel guesses the format, and a text holding something like <b> would be read
    // as markup instead of shown as written.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

// The gold disc with its glow and the trophy.
class TrophyDisc : public QWidget {
public:
    static constexpr int kDisc = 116;
    static constexpr int kGlow = 32;

    // 116 + 2 * 32 makes the widget 180 square, and the glow's outer radius, 58 + 4 + 28 = 90,
    // just fits in it.
    TrophyDisc() { setFixedSize(kDisc + 2 * kGlow, kDisc + 2 * kGlow); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPointF centre = QRectF(rect()).center();
        // The glow: spread 4 beyond the disc, then a blur of 28 fading out.
        const double inner = kDisc / 2.0 + 4;
        const double outer = inner + 28;
        QRadialGradient glow(centre, outer);
        QColor strong = kGold;
        strong.setAlphaF(0.55);
        QColor clear = kGold;
        clear.setAlphaF(0);
        glow.setColorAt(0, strong);
        // inner / outer is 62 / 90, about 0.69: the glow keeps full strength up to there and fades
        // over the remaining 28 px. The end colour is the same gold at alpha 0, so only the
        // opacity changes.
        glow.setColorAt(inner / outer, strong);
        glow.setColorAt(1, clear);
        painter.setPen(Qt::NoPen);
        painter.setBrush(glow);
        painter.drawEllipse(centre, outer, outer);
        painter.setBrush(kGold);
        painter.drawEllipse(centre, kDisc / 2.0, kDisc / 2.0);
        material_icons::paint(painter, QRectF(centre.x() - 33, centre.y() - 33, 66, 66), "emoji_events",
                              kTrophyBrown);
    }
};

// The pills of the names, in rows that fit `width`, each row centred.
QVBoxLayout* pillRows(const QStringList& names, int width, QList<QLabel*>& pills) {
    auto* rows = new QVBoxLayout();
    rows->setSpacing(8);
    QHBoxLayout* row = nullptr;
    int used = 0;
    for (const QString& name : names) {
        auto* pill = new QLabel(name);
        pill->setObjectName(QStringLiteral("celebrationPill"));
        pill->setTextFormat(Qt::PlainText);
        // Applies the style before measuring, so that sizeHint() counts the font and padding the
        // pill will really have.
        pill->ensurePolished();
        const int pillWidth = pill->sizeHint().width();
        // In a width of 336, pills of 150, 150 and 100 break after the second: 150 + 8 + 150 = 308
        // fits, 308 + 8 + 100 = 416 does not. A pill wider than the whole width still gets a row
        // of its own.
        if (!row || used + 8 + pillWidth > width) {
            row = new QHBoxLayout();
            row->setSpacing(8);
            // The two stretches centre the row. Pills are inserted before the last item, so they
            // stay between the stretches and in the order of the names.
            row->addStretch(1);
            row->addStretch(1);
            rows->addLayout(row);
            used = 0;
        }
        row->insertWidget(row->count() - 1, pill);
        used += (used ? 8 : 0) + pillWidth;
        pills.append(pill);
    }
    return rows;
}

}  // namespace

GameSettlementDialog::GameSettlementDialog(QWidget* parent, const GameSettlement& settlement)
    : AppDialog(parent, Placement::centered, {.dismissOnOutsideClick = true, .escapeDismisses = true}) {
    setObjectName(QStringLiteral("gameSettlementDialog"));
    setPreferredWidth(320);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 14);
    layout->setSpacing(0);

    title_ = centredLine(settlement.title(), QStringLiteral("gameSettlementTitle"));
    layout->addWidget(title_);
    layout->addSpacing(18);

    auto* values = new QHBoxLayout();
    values->setSpacing(0);
    values->addStretch(1);
    values->addWidget(
        settlementItem(kXpPurple, "star", settlement.xpText(), QStringLiteral("gameSettlementXp"), &xp_));
    values->addStretch(1);
    values->addWidget(settlementItem(kCoinAmber, "monetization_on", settlement.coinsText(),
                                     QStringLiteral("gameSettlementCoins"), &coins_));
    values->addStretch(1);
    values->addWidget(settlementItem(kFlameOrange, "local_fire_department", settlement.streakText(),
                                     QStringLiteral("gameSettlementStreak"), &streak_));
    values->addStretch(1);
    layout->addLayout(values);

    // An empty line adds neither label nor spacing, so the card closes up and achievements_ is not
    // assigned here.
    if (const QString line = settlement.achievementsLine(); !line.isEmpty()) {
        layout->addSpacing(12);
        achievements_ = centredLine(line, QStringLiteral("gameSettlementAchievements"));
        layout->addWidget(achievements_);
    }
    if (const QString line = settlement.petEventsLine(); !line.isEmpty()) {
        layout->addSpacing(8);
        petEvents_ = centredLine(line, QStringLiteral("gameSettlementPetEvents"));
        layout->addWidget(petEvents_);
    }

    layout->addSpacing(14);
    close_ = new QPushButton(QStringLiteral("太棒了！"));
    close_->setObjectName(QStringLiteral("gameSettlementClose"));
    close_->setCursor(Qt::PointingHandCursor);
    close_->setDefault(true);
    connect(close_, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(close_, 0, Qt::AlignHCenter);
}

// As a window of its own the dialog leaves painting to AppDialog; as a child widget it fills its
// rounded shape itself and leaves the corners unpainted.
void GameSettlementDialog::paintEvent(QPaintEvent* event) {
    if (isWindow()) {
        AppDialog::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kDialogRadius, kDialogRadius);
    painter.fillPath(path, palette().color(QPalette::Base));
}

AchievementCelebration::AchievementCelebration(QWidget* parent, QStringList names)
    : AppDialog(parent, Placement::fullScreen, {.dismissOnOutsideClick = true, .escapeDismisses = false}),
      names_(std::move(names)),
      particles_(ConfettiParticle::generate()) {
    setObjectName(QStringLiteral("achievementCelebration"));
    setAccessibleName(QStringLiteral("成就解锁庆祝"));
    setCursor(Qt::PointingHandCursor);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(0);
    layout->addStretch(1);
    // The disc's widget holds its glow too, which fades out before the heading 22 px below.
    layout->addWidget(new TrophyDisc(), 0, Qt::AlignHCenter);
    // 22 - 32 is negative, so this adds 0: the margin for the glow already provides the gap.
    layout->addSpacing(std::max(0, 22 - TrophyDisc::kGlow));
    auto* heading = centredLine(QStringLiteral("🎉 成就解锁"), QStringLiteral("celebrationHeading"));
    layout->addWidget(heading);
    layout->addSpacing(14);
    const QWidget* window = parent ? parent->window() : nullptr;
    // The width the pill rows may fill: 436 for a window 500 wide, 336 with no parent, and never
    // under 200, so a narrow window still gets usable rows.
    const int room = std::max(200, (window ? window->width() : 400) - 64);
    layout->addLayout(pillRows(names_, room, pills_));
    layout->addSpacing(18);
    layout->addWidget(centredLine(QStringLiteral("点击任意处继续"), QStringLiteral("celebrationHint")));
    layout->addStretch(1);

    // Starts fully transparent, so nothing flashes up before the first tick; advance() raises the
    // opacity.
    auto* effect = new QGraphicsOpacityEffect(this);
    effect->setOpacity(0);
    setGraphicsEffect(effect);
    ticker_ = TickerFactory::instance().create(this);
    connect(ticker_, &Ticker::ticked, this, &AchievementCelebration::advance);
    ticker_->start(std::chrono::milliseconds(kFrameMs));
}

// Position in the confetti loop, from 0 up to but not including 1: 4500 ms worth of frames gives
// 1500 / 3000 = 0.5. Time is counted in ticks, not read from a clock, so late ticks slow the
// motion instead of making it jump.
double AchievementCelebration::progress() const {
    return double((frames_ * kFrameMs) % kLoopMs) / kLoopMs;
}

// 150 ms worth of frames gives 0.5; from 300 ms on it stays at 1.
double AchievementCelebration::fade() const {
    return std::min(1.0, double(frames_ * kFrameMs) / kFadeMs);
}

void AchievementCelebration::advance() {
    ++frames_;
    // setGraphicsEffect(nullptr) deletes the effect, so on later ticks the cast gives null and
    // this block is skipped. The update() below still runs for the confetti.
    if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect())) {
        // Once faded in, it draws straight to the window again.
        if (fade() >= 1)
            setGraphicsEffect(nullptr);
        else
            effect->setOpacity(fade());
    }
    update();
}

void AchievementCelebration::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), AppColors::shadow(184));
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, AppColors::kParkNightTop);
    gradient.setColorAt(1, AppColors::kParkNightBottom);
    painter.fillRect(rect(), gradient);

    painter.setPen(Qt::NoPen);
    const double t = progress();
    // Child widgets are painted after this method, so the confetti passes behind the disc, the
    // heading and the pills.
    for (const ConfettiParticle& particle : particles_) {
        const ConfettiPlacement at = confettiPlacement(particle, t, QSizeF(size()));
        QColor color = QColor::fromRgba(particle.color);
        color.setAlphaF(0.92);
        painter.save();
        // Each piece is drawn around the origin so that it turns about its own centre. Moves and
        // rotations add up in the painter, hence the save() and restore() around each one. The
        // angle is in radians while rotate() takes degrees: pi / 2 becomes 90.
        painter.translate(at.centre);
        painter.rotate(at.angle * 180 / std::numbers::pi);
        painter.setBrush(color);
        if (particle.round) {
            painter.drawEllipse(QPointF(0, 0), particle.size / 2, particle.size / 2);
        } else {
            // A piece of size 10 becomes a strip of 10 by 6.2.
            const double h = 0.62 * particle.size;
            painter.drawRoundedRect(QRectF(-particle.size / 2, -h / 2, particle.size, h), 2, 2);
        }
        painter.restore();
    }
}

// Labels and the disc ignore the mouse, so clicks on them arrive here too. A press dragged out of
// the dialog before release does not close it.
void AchievementCelebration::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (rect().contains(event->position().toPoint())) accept();
}

QCoro::Task<> showAchievementCelebration(QWidget* context, QStringList names) {
    if (names.isEmpty()) co_return;
    co_await openDialog(new AchievementCelebration(context, std::move(names)));
}

QCoro::Task<> showGameSettlementDialog(QWidget* context, std::optional<GameSettlement> result) {
    if (!result) co_return;
    const GameSettlement settlement = std::move(*result);
    // The caller's page can be destroyed while the celebration is open; this pointer then turns
    // null, where `context` would dangle.
    const QPointer<QWidget> caller(context);
    if (!settlement.unlockedAchievements.isEmpty())
        co_await showAchievementCelebration(context, settlement.celebrationNames());
    // The null test has to come before PageGuard. A page that is no longer shown gets no
    // settlement card.
    if (!caller || !PageGuard(caller).shown()) co_return;
    co_await openDialog(new GameSettlementDialog(caller, settlement));
}
