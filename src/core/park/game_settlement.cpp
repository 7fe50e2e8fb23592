/*
 * Reads the service's settlement object into a plain value, words that value for the screen, and
 * lays out the confetti. The lenient readers in the unnamed namespace never reject a member, so
 * the optional-returning entry point decides only whether there is anything to show. The text
 * methods work from the stored values alone. The confetti is separate: particles are generated
 * once from a fixed seed, and each frame's position is then a pure function of particle, time and
 * canvas.
 */
#include "core/park/game_settlement.h"
#include "core/park/game_settlement_wire.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <random>

namespace {

// The unsigned test must come first, because is_number_integer() is also true for unsigned values,
// and reading a large one as qint64 would make it negative.
qint64 gameSettlementTruncated(const Json& object, const char* key) {
    const Json& value = json::member(object, key);
    if (value.is_number_unsigned()) {
        const auto number = value.get<quint64>();
        return number > quint64(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max()
                                                                    : qint64(number);
    }
    if (value.is_number_integer()) return value.get<qint64>();
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // Converting a double outside the qint64 range is undefined, so the bound stays just below
        // 2^63 (about 9.22e18). -2.7 gives -2; NaN, infinities and larger floats give 0, whereas
        // an oversized unsigned integer is held at the maximum.
        if (std::isfinite(number) && std::fabs(number) < 9.0e18) return qint64(std::trunc(number));
    }
    return 0;
}

QList<std::optional<QString>> gameSettlementTexts(const Json& object, const char* key) {
    QList<std::optional<QString>> out;
    const Json& list = json::member(object, key);
    if (!list.is_array()) return out;
    for (const Json& element : list)
        out.append(element.is_null() ? std::nullopt : std::optional<QString>(json::text(element)));
    return out;
}

// An empty element still takes its separator: "a", none, "b" gives "a、、b".
QString joined(const QList<std::optional<QString>>& items) {
    QStringList parts;
    for (const std::optional<QString>& item : items) parts.append(item.value_or(QString()));
    return parts.join(QStringLiteral("、"));
}

}  // namespace

GameSettlement gameSettlementFromJson(const Json& object) {
    GameSettlement settlement;
    if (!object.is_object()) return settlement;
    settlement.xpGained = gameSettlementTruncated(object, "xp_gained");
    settlement.coinsGained = gameSettlementTruncated(object, "coins_gained");
    const Json& levelUp = json::member(object, "level_up");
    settlement.levelUp = levelUp.is_boolean() && levelUp.get<bool>();
    settlement.streakDays = gameSettlementTruncated(object, "streak_days");
    settlement.unlockedAchievements = gameSettlementTexts(object, "unlocked_achievements");
    settlement.petEvents = gameSettlementTexts(object, "pet_events");
    return settlement;
}

std::optional<GameSettlement> nonEmptyGameSettlement(const Json& object) {
    // An empty object gives none, but an object with only unknown keys passes and reads as all
    // zeros.
    if (!object.is_object() || object.empty()) return std::nullopt;
    return gameSettlementFromJson(object);
}

QString GameSettlement::title() const {
    return levelUp ? QStringLiteral("🎉 升级啦！") : QStringLiteral("✨ 记账成功！");
}

QString GameSettlement::xpText() const {
    return QStringLiteral("+%1 经验").arg(xpGained);
}

QString GameSettlement::coinsText() const {
    return QStringLiteral("+%1 金币").arg(coinsGained);
}

QString GameSettlement::streakText() const {
    return QStringLiteral("连续 %1 天").arg(streakDays);
}

QStringList GameSettlement::celebrationNames() const {
    QStringList names;
    for (const std::optional<QString>& name : unlockedAchievements)
        names.append(name.value_or(QStringLiteral("成就")));
    return names;
}

QString GameSettlement::achievementsLine() const {
    if (unlockedAchievements.isEmpty()) return QString();
    return QStringLiteral("解锁成就：") + joined(unlockedAchievements);
}

QString GameSettlement::petEventsLine() const {
    if (petEvents.isEmpty()) return QString();
    return QStringLiteral("精灵：") + joined(petEvents);
}

QList<ConfettiParticle> ConfettiParticle::generate() {
    // Both raw() and next() advance this one engine, eight draws per particle. Adding, dropping or
    // reordering a draw changes everything that follows it.
    ParkRandom random(20260827u);
    const auto uniform = [&random] { return random.next(); };
    QList<ConfettiParticle> particles;
    particles.reserve(36);
    for (int i = 0; i < 36; ++i) {
        ConfettiParticle p;
        p.color = kConfettiColors[random.raw() % 6];
        p.x = uniform();
        p.sway = 12 + 26 * uniform();
        p.speed = 0.7 + 0.8 * uniform();
        p.size = 6 + 8 * uniform();
        p.spin = 1 + 3 * uniform();
        p.phase = 6.28 * uniform();
        p.round = (random.raw() & 1u) != 0;
        particles.append(p);
    }
    return particles;
}

ConfettiPlacement confettiPlacement(const ConfettiParticle& particle, double t, QSizeF canvas) {
    // A particle makes speed + 1 falls while t goes from 0 to 1, and the phase staggers the
    // starts. With speed 1, phase 2 and t 0.5, raw is 1.06, so p is 0.06: the second fall has just
    // begun.
    const double raw = (particle.speed + 1) * t + 0.03 * particle.phase;
    const double p = raw - std::floor(raw);
    const double angle = p * 2 * std::numbers::pi * particle.spin + particle.phase;
    const double x = particle.x * canvas.width() + std::sin(angle) * particle.sway;
    // On a canvas 600 high, p of 0, 0.5 and nearly 1 gives y of -30, 300 and nearly 630, so the
    // jump back to the top happens with the centre outside the canvas.
    const double y = p * (canvas.height() + 60) - 30;
    return {QPointF(x, y), angle};
}
