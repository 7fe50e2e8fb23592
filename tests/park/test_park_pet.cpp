/*
 * Checks the pet's rules without a window or a service. JSON objects go through the free readers
 * and through the typed pet, and both must agree on stage, picture, mood, satiety and name. The
 * particle effect is driven by hand with open(), tap() and tick(), so its positions and lifetimes
 * can be checked exactly.
 */
#include "core/park/park_pet_wire.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QTest>

// The pet as the park reads and draws it: the readers of its object, names, picture paths and
// fallbacks, the skin options, and the petting effect's particles step by step.
class TestParkPet : public QObject {
    Q_OBJECT

    std::optional<TestEnvironment> environment_;

private slots:
    void init() { environment_.emplace(); }
    void cleanup() { environment_.reset(); }

    void gettersAndPaths_data() {
        QTest::addColumn<QString>("pet");
        QTest::addColumn<int>("stage");
        QTest::addColumn<QString>("stageName");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("mood");
        QTest::addColumn<int>("satiety");
        QTest::addColumn<QString>("display");
        QTest::newRow("empty") << "{}" << 0 << "精灵蛋"
                               << "assets/pet/pet_stage_0.png" << 0 << 0 << "账小灵";
        // Out-of-range values are clamped, not refused: stage 7 becomes 4, mood 150 becomes 100
        // and satiety -3 becomes 0.
        QTest::newRow("stage 7") << R"({"stage":7,"mood":150,"satiety":-3})" << 4 << "完全体"
                                 << "assets/pet/pet_default_4.png" << 100 << 0 << "账小灵";
        QTest::newRow("negative stage") << R"({"stage":-2})" << 0 << "精灵蛋"
                                        << "assets/pet/pet_stage_0.png" << 0 << 0 << "账小灵";
        // A fractional stage is cut, not rounded, so 2.9 is stage 2.
        QTest::newRow("forest") << R"({"name":"小绿","skin":"forest","stage":2.9,"mood":55,"satiety":30})"
                                << 2 << "成长期"
                                << "assets/pet/pet_forest_2.png" << 55 << 30 << "小绿 · 森林";
        // An unknown skin keeps its key in the picture path and, having no label, shows the key
        // itself after the name.
        QTest::newRow("unknown skin") << R"({"name":"小绿","skin":"lava","stage":1})" << 1 << "幼崽"
                                      << "assets/pet/pet_lava_1.png" << 0 << 0 << "小绿 · lava";
        // A key with path characters must not reach the picture path, which uses the default skin
        // instead. The display name still shows the raw key.
        QTest::newRow("unsafe skin") << R"({"skin":"../../x","stage":3})" << 3 << "成熟体"
                                     << "assets/pet/pet_default_3.png" << 0 << 0 << "账小灵 · ../../x";
    }
    void gettersAndPaths() {
        QFETCH(QString, pet);
        QFETCH(int, stage);
        QFETCH(QString, stageName);
        QFETCH(QString, path);
        QFETCH(int, mood);
        QFETCH(int, satiety);
        QFETCH(QString, display);
        const Json object = Json::parse(pet.toStdString());
        const GameParkConfig config;
        QCOMPARE(park_pet::stage(object), stage);
        QCOMPARE(park_pet::stageName(park_pet::stage(object)), stageName);
        QCOMPARE(park_pet::assetPath(park_pet::skin(object), park_pet::stage(object)), path);
        QCOMPARE(park_pet::mood(object), mood);
        QCOMPARE(park_pet::satiety(object), satiety);
        QCOMPARE(park_pet::displayName(object, config), display);
        // The pet the tab is handed reads the same.
        const ParkPet typed = parkPetFromJson(object);
        QCOMPARE(typed.stage, stage);
        QCOMPARE(park_pet::assetPath(typed.skin, typed.stage), path);
        QCOMPARE(typed.mood, mood);
        QCOMPARE(typed.satiety, satiety);
        QCOMPARE(park_pet::displayName(typed, config), display);
    }

    void fallbacksAndOptions() {
        QCOMPARE(park_pet::fallbackEmoji(QStringLiteral("coin"), 3), QStringLiteral("🪙"));
        QCOMPARE(park_pet::fallbackEmoji(QStringLiteral("lava"), 0), QStringLiteral("🥚"));
        // Stage 9 lies above the top stage of 4 and still gets a picture.
        QCOMPARE(park_pet::fallbackEmoji(QStringLiteral("lava"), 9), QStringLiteral("🦚"));
        // The three results fit a third of the width kept between 108 and 165: 300 gives 100 and
        // is raised to 108, 600 gives 200 and is cut to 165, and 420 gives 140.
        QCOMPARE(park_pet::skinOptionWidth(300), 108);
        QCOMPARE(park_pet::skinOptionWidth(600), 165);
        QCOMPARE(park_pet::skinOptionWidth(420), 140);
        const QList<park_pet::SkinOption> options = park_pet::skinOptions(GameParkConfig());
        QCOMPARE(options.size(), 5);
        QCOMPARE(options[1].label, QStringLiteral("森林"));
        QCOMPARE(options[1].price, 500);
        QCOMPARE(park_pet::skinPrice(QStringLiteral("default"), GameParkConfig()), 0);
    }

    void theEffectOpensWithTwoBurstsTheSameEachTime() {
        PetEffect effect(1);
        effect.open();
        QCOMPARE(effect.particles().size(), 28);
        for (int i = 0; i < 28; ++i) {
            const PetParticle& p = effect.particles()[i];
            // The particles are stored burst by burst: the first 16 around one centre, the other
            // 12 around the second, 28 in all.
            const QPointF centre = i < 16 ? QPointF(180, 460) : QPointF(340, 360);
            QVERIFY(std::abs(p.x - centre.x()) <= 12 && std::abs(p.y - centre.y()) <= 12);
            QVERIFY(p.life >= 1.2 && p.life < 2.3);
            QVERIFY(p.size >= 5 && p.size < 13);
            QVERIFY(PetEffect::colors(1).contains(p.color));
        }
        PetEffect again(1);
        again.open();
        // Speeds are compared exactly, so an effect of the same kind has to repeat the same
        // sequence of random values.
        for (int i = 0; i < 28; ++i) QCOMPARE(again.particles()[i].vx, effect.particles()[i].vx);
        PetEffect other(2);
        other.open();
        QVERIFY(other.particles()[0].vx != effect.particles()[0].vx);
    }

    void aTapAddsTenAroundIt() {
        PetEffect effect(0);
        effect.open();
        effect.tap(QPointF(50, 50));
        QCOMPARE(effect.interactions(), 1);
        QCOMPARE(effect.particles().size(), 38);
        // New particles go to the end of the list, so the ten from the tap are at indexes 28 to
        // 37.
        for (int i = 28; i < 38; ++i) {
            QVERIFY(std::abs(effect.particles()[i].x - 50) <= 12);
            QVERIFY(std::abs(effect.particles()[i].y - 50) <= 12);
        }
    }

    void ticksAreFixedSteps() {
        // open() is not called, so the particle added by hand is the only one.
        PetEffect effect(0);
        PetParticle p;
        p.vy = -90;
        p.life = 1.2;
        effect.particles().append(p);
        // Sixty ticks make one second. The upward speed of 90 is used up by then, so each tick
        // adds 90 / 60 = 1.5 to vy. The check allows for rounding.
        for (int i = 0; i < 60; ++i) effect.tick();
        QCOMPARE(effect.particles().size(), 1);
        QVERIFY(std::abs(effect.particles()[0].vy) < 1e-9);
        // A life of 1.2 s lasts 1.2 × 60 = 72 ticks. After 71 the particle is still there, and the
        // next tick removes it.
        for (int i = 60; i < 71; ++i) effect.tick();
        QCOMPARE(effect.particles().size(), 1);
        effect.tick();
        QCOMPARE(effect.particles().size(), 0);
    }
};

MOSS_TEST(TestParkPet, unit)
#include "test_park_pet.moc"
