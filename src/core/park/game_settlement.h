#pragma once

// The bookkeeping park ("记账乐园") on the client: what a record save earned in the park as the
// service reports it, the texts of the result shown after a save, and the confetti of the
// achievement celebration. The service applies every park rule; the client reads and shows.

#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <random>

// What one save (or one upload of queued saves) earned, as the service's "gamification" object
// reports it (game_settlement_wire.h reads it). A missing element of a list is none.
struct GameSettlement {
    qint64 xpGained = 0;
    qint64 coinsGained = 0;
    // Only the JSON literal true.
    bool levelUp = false;
    qint64 streakDays = 0;
    QList<std::optional<QString>> unlockedAchievements;
    QList<std::optional<QString>> petEvents;

    // "🎉 升级啦！" after a level-up, else "✨ 记账成功！".
    QString title() const;
    // "+N 经验", "+N 金币", "连续 N 天".
    QString xpText() const;
    QString coinsText() const;
    QString streakText() const;
    // The names for the celebration's pills: a null element becomes "成就".
    QStringList celebrationNames() const;
    // "解锁成就：" and the names joined with "、" (a null element is empty); "" without any.
    QString achievementsLine() const;
    // "精灵：" and the events joined with "、" (a null element is empty); "" without any.
    QString petEventsLine() const;

    bool operator==(const GameSettlement&) const = default;
};

// The park's random draws, the same on every standard library: std::mt19937, whose sequence the
// standard fixes, each output divided by 2^32 for a draw in [0, 1) (no distribution class, whose
// results differ between libraries).
class ParkRandom {
public:
    explicit ParkRandom(std::uint32_t seed) : engine_(seed) {}
    std::uint32_t raw() { return std::uint32_t(engine_()); }
    double next() { return double(engine_()) / 4294967296.0; }

private:
    std::mt19937 engine_;
};

// One piece of the celebration's confetti; every value is fixed when it is made.
struct ConfettiParticle {
    // Fraction of the canvas width, 0 to 1.
    double x = 0;
    // Amplitude of the sideways swing in logical pixels, 12 to 38.
    double sway = 0;
    // Fall-rate factor, 0.7 to 1.5.
    double speed = 0;
    // Logical pixels, 6 to 14.
    double size = 0;
    // Turns per fall, 1 to 4.
    double spin = 0;
    // Radians, 0 to 6.28.
    double phase = 0;
    // ARGB: one of kConfettiColors.
    quint32 color = 0;
    // A dot; otherwise a strip.
    bool round = false;

    // The 36 particles drawn from a generator seeded with 20260827, so that every showing looks
    // the same: per particle the colour, six uniform draws (x, sway, speed, size, spin, phase in
    // that order), then the round flag.
    static QList<ConfettiParticle> generate();

    bool operator==(const ConfettiParticle&) const = default;
};

inline constexpr quint32 kConfettiColors[6] = {0xFFFFD54F, 0xFFFF8A80, 0xFF80DEEA,
                                               0xFFB39DDB, 0xFFFFFFFF, 0xFFA5D6A7};

// Where a particle is drawn at animation value `t` (0 to 1) on a canvas of `canvas`: its centre
// and its rotation in radians. It falls from 30 px above the top edge to 30 px below the bottom.
struct ConfettiPlacement {
    QPointF centre;
    double angle = 0;
};
ConfettiPlacement confettiPlacement(const ConfettiParticle& particle, double t, QSizeF canvas);
