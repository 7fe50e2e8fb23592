#pragma once

// The park's pet as the client shows it: the overview's pet, its names, picture
// paths and fallback emoji, the skin options of the configuration, and the petting effect's
// particles. Pure; the park tab draws them.

#include "core/park/game_park_config.h"
#include "core/park/game_settlement.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>

// The pet of the park's overview, read once (park_pet_wire.h).
struct ParkPet {
    QString name = QStringLiteral("账小灵");
    QString skin = QStringLiteral("default");
    // Within 0..4.
    int stage = 0;
    // Within 0..100.
    int mood = 0;
    int satiety = 0;
    qint64 records = 0;
    // The skins the user owns (the service's "owned_skins").
    QStringList ownedSkins;

    bool operator==(const ParkPet&) const = default;
};

namespace park_pet {

// "精灵蛋", "幼崽", "成长期", "成熟体", "完全体" (the stage clamped to 0..4).
QString stageName(int stage);
// The label of the first skin of `config` whose key is `skin`; the key itself otherwise.
QString skinLabel(const QString& skin, const GameParkConfig& config);
// The name alone for the default skin, else name + " · " + the skin's label.
QString displayName(const ParkPet& pet, const GameParkConfig& config);

// A skin key that may go into a file path: [A-Za-z0-9_-]{1,32}; any other is drawn as "default".
QString assetSkin(const QString& skin);
// "assets/pet/pet_stage_0.png" below stage 1; else "assets/pet/pet_<skin>_<stage 1..4>.png" (in the
// application's resources under ":/pet/").
QString assetPath(const QString& skin, int stage);
// By skin ("default" 🌱, "forest" 🌲, "starry" ✨, "ocean" 🌊, "coin" 🪙), else by stage 0..4.
QString fallbackEmoji(const QString& skin, int stage);

// One skin option of the skin dialog.
struct SkinOption {
    QString key;
    QString label;
    qint64 price = 0;
};
QList<SkinOption> skinOptions(const GameParkConfig& config);
// The price of a skin key in the configuration; 0 when not listed.
qint64 skinPrice(const QString& key, const GameParkConfig& config);
// clamp((window width − 140) / 2, 108, 165).
int skinOptionWidth(int windowWidth);

// The fixed petting price.
inline constexpr qint64 kPetPrice = 5;

}  // namespace park_pet

// One particle of the petting effect (logical pixels and seconds).
struct PetParticle {
    double x = 0;
    double y = 0;
    double vx = 0;
    double vy = 0;
    double size = 0;
    quint32 color = 0;
    double life = 0;
    double maxLife = 2.3;

    // One physics step: gravity 90 px/s², then the position with the new velocity, then the life.
    void update(double dt);
};

// The petting effect's state: the particles and the interactions. Its draws come from a generator
// seeded with kind + 20260827, so one kind opens the same on every showing.
class PetEffect {
public:
    static constexpr double kStep = 1.0 / 60.0;
    static constexpr double kMaxLife = 2.3;

    explicit PetEffect(int kind);

    int kind() const { return kind_; }
    const QList<PetParticle>& particles() const { return particles_; }
    QList<PetParticle>& particles() { return particles_; }
    int interactions() const { return interactions_; }

    // The two opening bursts: 16 at (180, 460), then 12 at (340, 360).
    void open();
    void spawnBurst(QPointF centre, int count);
    // One tap: counts it and bursts 10 at the point.
    void tap(QPointF point);
    // One fixed step of 1/60 s on every particle, then the dead ones go.
    void tick();

    // The kind's four particle colours, background (top, bottom), effect colour, hint and name.
    static QList<quint32> colors(int kind);
    static QPair<quint32, quint32> background(int kind);
    static quint32 effectColor(int kind);
    static QString hint(int kind);
    static QString name(int kind);

private:
    int kind_;
    ParkRandom random_;
    QList<PetParticle> particles_;
    int interactions_ = 0;
};
