/*
 * Turns the overview's loosely typed pet object into a ParkPet, works out the texts, picture paths
 * and prices shown for it, and runs the particles of the petting effect. The readers give each
 * member a default or a range, parkPetFromJson joins them into one value, and displayName combines
 * that value with the configuration's skin labels. PetEffect stands apart from this: open and tap
 * add particles through spawnBurst, tick moves and drops them, and one seeded generator feeds all
 * bursts in turn.
 */
#include "core/park/park_pet.h"
#include "core/park/park_pet_wire.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace park_pet {

namespace {

// Stays qint64 so that callers clamp before narrowing to int: a mood of 5000000000 becomes 100
// instead of a wrapped number.
qint64 numberOf(const Json& pet, const char* key) {
    return parkTruncatedInt(json::member(pet, key)).value_or(0);
}

}  // namespace

QString name(const Json& pet) {
    const Json& value = json::member(pet, "name");
    return value.is_null() ? QStringLiteral("账小灵") : json::text(value);
}

QString skin(const Json& pet) {
    const Json& value = json::member(pet, "skin");
    return value.is_null() ? QStringLiteral("default") : json::text(value);
}

int stage(const Json& pet) {
    return int(std::clamp<qint64>(numberOf(pet, "stage"), 0, 4));
}

int mood(const Json& pet) {
    return int(std::clamp<qint64>(numberOf(pet, "mood"), 0, 100));
}

int satiety(const Json& pet) {
    return int(std::clamp<qint64>(numberOf(pet, "satiety"), 0, 100));
}

qint64 records(const Json& pet) {
    return numberOf(pet, "records");
}

QStringList ownedSkins(const Json& pet) {
    QStringList skins;
    const Json& list = json::member(pet, "owned_skins");
    if (!list.is_array()) return skins;
    // Elements that are not strings are skipped; order and duplicates stay as sent.
    for (const Json& key : list)
        if (key.is_string()) skins.append(json::text(key));
    return skins;
}

QString stageName(int stage) {
    static const QStringList names = {QStringLiteral("精灵蛋"), QStringLiteral("幼崽"),
                                      QStringLiteral("成长期"), QStringLiteral("成熟体"),
                                      QStringLiteral("完全体")};
    return names[std::clamp(stage, 0, 4)];
}

QString skinLabel(const QString& skin, const GameParkConfig& config) {
    for (const Json& entry : config.petSkins) {
        if (json::text(entry, "key") != skin) continue;
        // The first entry with the key decides: without a label it yields the key itself, and
        // later entries of the same key are not looked at.
        const Json& label = json::member(entry, "label");
        return label.is_null() ? skin : json::text(label);
    }
    return skin;
}

QString displayName(const ParkPet& pet, const GameParkConfig& config) {
    if (pet.skin == u"default") return pet.name;
    return pet.name + QStringLiteral(" · ") + skinLabel(pet.skin, config);
}

QString displayName(const Json& pet, const GameParkConfig& config) {
    return displayName(parkPetFromJson(pet), config);
}

QString assetSkin(const QString& skin) {
    static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9_-]{1,32}$"));
    return safe.match(skin).hasMatch() ? skin : QStringLiteral("default");
}

QString assetPath(const QString& skin, int stage) {
    // Below stage 1 the skin plays no part. Above that the stage is capped: forest at stage 9
    // gives pet_forest_4.png.
    if (stage < 1) return QStringLiteral("assets/pet/pet_stage_0.png");
    return QStringLiteral("assets/pet/pet_%1_%2.png").arg(assetSkin(skin)).arg(std::clamp(stage, 1, 4));
}

QString fallbackEmoji(const QString& skin, int stage) {
    // These five skins win over the stage, so byStage serves other keys only: an unlisted skin at
    // stage 2 shows 🐥.
    if (skin == u"default") return QStringLiteral("🌱");
    if (skin == u"forest") return QStringLiteral("🌲");
    if (skin == u"starry") return QStringLiteral("✨");
    if (skin == u"ocean") return QStringLiteral("🌊");
    if (skin == u"coin") return QStringLiteral("🪙");
    static const QStringList byStage = {QStringLiteral("🥚"), QStringLiteral("🐣"), QStringLiteral("🐥"),
                                        QStringLiteral("🐦"), QStringLiteral("🦚")};
    return byStage[std::clamp(stage, 0, 4)];
}

QList<SkinOption> skinOptions(const GameParkConfig& config) {
    QList<SkinOption> options;
    for (const Json& entry : config.petSkins) {
        SkinOption option;
        option.key = json::text(entry, "key");
        const Json& label = json::member(entry, "label");
        option.label = label.is_null() ? option.key : json::text(label);
        option.price = parkTruncatedInt(json::member(entry, "price")).value_or(0);
        options.append(option);
    }
    return options;
}

// A result of 0 stands both for a key that is not listed and for an entry without a readable
// price. If a key is listed twice, the first price counts.
qint64 skinPrice(const QString& key, const GameParkConfig& config) {
    for (const SkinOption& option : skinOptions(config))
        if (option.key == key) return option.price;
    return 0;
}

int skinOptionWidth(int windowWidth) {
    // A width of 400 gives (400 - 140) / 2 = 130; 300 gives 80, raised to 108; 600 gives 230, cut
    // to 165.
    return std::clamp((windowWidth - 140) / 2, 108, 165);
}

}  // namespace park_pet

ParkPet parkPetFromJson(const Json& pet) {
    const Json object = pet.is_object() ? pet : Json::object();
    return ParkPet{.name = park_pet::name(object),
                   .skin = park_pet::skin(object),
                   .stage = park_pet::stage(object),
                   .mood = park_pet::mood(object),
                   .satiety = park_pet::satiety(object),
                   .records = park_pet::records(object),
                   .ownedSkins = park_pet::ownedSkins(object)};
}

// With vy = -60 and dt = 1/60, vy becomes -58.5 first and y then changes by -0.975. The upward
// start is used up after 60 / 90, about 0.67 s, and the particle falls from there.
void PetParticle::update(double dt) {
    vy += 90 * dt;
    x += vx * dt;
    y += vy * dt;
    life -= dt;
}

PetEffect::PetEffect(int kind) : kind_(kind), random_(std::uint32_t(kind + 20260827)) {}

void PetEffect::open() {
    spawnBurst(QPointF(180, 460), 16);
    spawnBurst(QPointF(340, 360), 12);
}

// Each particle takes seven draws in a fixed order: angle, speed, x, y, size, colour, life.
// Adding, dropping or moving one changes the particles that follow for the same seed.
void PetEffect::spawnBurst(QPointF centre, int count) {
    const QList<quint32> palette = colors(kind_);
    for (int i = 0; i < count; ++i) {
        const double angle = 2 * std::numbers::pi * random_.next();
        const double speed = 30 + 90 * random_.next();
        PetParticle p;
        p.x = centre.x() + (random_.next() - 0.5) * 24;
        p.y = centre.y() + (random_.next() - 0.5) * 24;
        p.size = 5 + 8 * random_.next();
        // A draw of 1 would give index 4; the min holds it at 3, so colors has to return at least
        // four entries for every kind.
        p.color = palette[std::min(3, int(random_.next() * 4))];
        // For draws from 0 to 1 the life starts between 1.2 and 2.3 s, so it does not exceed
        // maxLife.
        p.life = 1.2 + 1.1 * random_.next();
        p.vx = std::cos(angle) * speed;
        p.vy = std::sin(angle) * speed - 60;
        p.maxLife = kMaxLife;
        particles_.append(p);
    }
}

void PetEffect::tap(QPointF point) {
    ++interactions_;
    spawnBurst(point, 10);
}

void PetEffect::tick() {
    for (PetParticle& p : particles_) p.update(kStep);
    particles_.removeIf([](const PetParticle& p) { return p.life <= 0; });
}

QList<quint32> PetEffect::colors(int kind) {
    // Kinds other than 1 and 2 share the default here and in background, effectColor, hint and
    // name; a new kind needs its case in all five.
    switch (kind) {
        case 1:
            return {0xFFFFD54F, 0xFFFFF176, 0xFFB39DDB, 0xFFFFAB40};
        case 2:
            return {0xFF80DEEA, 0xFF4FC3F7, 0xFFA5D6A7, 0xFFFFF59D};
        default:
            return {0xFFFF80AB, 0xFFF48FB1, 0xFFE91E63, 0xFFFFC1E3};
    }
}

QPair<quint32, quint32> PetEffect::background(int kind) {
    switch (kind) {
        case 1:
            return {0xFF0D47A1, 0xFF283593};
        case 2:
            return {0xFF00695C, 0xFF00897B};
        default:
            return {0xFF4A148C, 0xFF7B1FA2};
    }
}

quint32 PetEffect::effectColor(int kind) {
    return kind == 1 ? 0xFFFFD54F : kind == 2 ? 0xFF4FC3F7 : 0xFFF48FB1;
}

QString PetEffect::hint(int kind) {
    if (kind == 1) return QStringLiteral("点击屏幕任意位置，撒下更多星光！");
    if (kind == 2) return QStringLiteral("点击屏幕任意位置，吹出更多泡泡！");
    return QStringLiteral("点击屏幕任意位置，送出更多爱心！");
}

QString PetEffect::name(int kind) {
    if (kind == 1) return QStringLiteral("星光雨");
    if (kind == 2) return QStringLiteral("炫彩泡泡");
    return QStringLiteral("爱心气泡");
}
