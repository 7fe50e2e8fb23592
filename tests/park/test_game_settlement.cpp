#include "core/park/game_settlement.h"
#include "core/park/game_settlement_wire.h"
#include "support/test_registry.h"

#include <QTest>
#include <cmath>

namespace {

GameSettlement read(const char* text) {
    return gameSettlementFromJson(Json::parse(text));
}

}  // namespace

// What a save earned, read from the service's object, the texts it is shown with, and the
// confetti of the celebration.
class TestGameSettlement : public QObject {
    Q_OBJECT

private slots:
    void readsTheNumbersAndFlag_data() {
        QTest::addColumn<QString>("object");
        QTest::addColumn<qint64>("xp");
        QTest::addColumn<qint64>("coins");
        QTest::addColumn<bool>("levelUp");
        QTest::addColumn<qint64>("streak");
        QTest::newRow("whole numbers") << R"({"xp_gained": 15, "coins_gained": 50, "level_up": true,
                                            "streak_days": 3})"
                                       << qint64(15) << qint64(50) << true << qint64(3);
        QTest::newRow("fractions truncate toward zero")
            << R"({"xp_gained": 10.9, "coins_gained": -2.5, "streak_days": 1e1})" << qint64(10) << qint64(-2)
            << false << qint64(10);
        QTest::newRow("missing and null")
            << R"({"xp_gained": null})" << qint64(0) << qint64(0) << false << qint64(0);
        QTest::newRow("level up as text")
            << R"({"level_up": "true"})" << qint64(0) << qint64(0) << false << qint64(0);
        QTest::newRow("level up as 1")
            << R"({"level_up": 1})" << qint64(0) << qint64(0) << false << qint64(0);
        QTest::newRow("numbers as text")
            << R"({"xp_gained": "15", "streak_days": [2]})" << qint64(0) << qint64(0) << false << qint64(0);
        QTest::newRow("not an object") << R"([1, 2])" << qint64(0) << qint64(0) << false << qint64(0);
    }
    void readsTheNumbersAndFlag() {
        QFETCH(QString, object);
        QFETCH(qint64, xp);
        QFETCH(qint64, coins);
        QFETCH(bool, levelUp);
        QFETCH(qint64, streak);
        const GameSettlement s = gameSettlementFromJson(Json::parse(object.toStdString()));
        QCOMPARE(s.xpGained, xp);
        QCOMPARE(s.coinsGained, coins);
        QCOMPARE(s.levelUp, levelUp);
        QCOMPARE(s.streakDays, streak);
    }

    void texts() {
        const GameSettlement s =
            read(R"({"xp_gained": 25, "coins_gained": 0, "level_up": true, "streak_days": 7,
            "unlocked_achievements": [null, "首笔支出", 3], "pet_events": ["精灵很开心", null]})");
        QCOMPARE(s.title(), QStringLiteral("🎉 升级啦！"));
        QCOMPARE(s.xpText(), QStringLiteral("+25 经验"));
        QCOMPARE(s.coinsText(), QStringLiteral("+0 金币"));
        QCOMPARE(s.streakText(), QStringLiteral("连续 7 天"));
        // A null name is "成就" on a pill and empty in the dialog's line.
        QCOMPARE(s.celebrationNames(), (QStringList{"成就", "首笔支出", "3"}));
        QCOMPARE(s.achievementsLine(), QStringLiteral("解锁成就：、首笔支出、3"));
        QCOMPARE(s.petEventsLine(), QStringLiteral("精灵：精灵很开心、"));

        const GameSettlement plain = read(R"({"unlocked_achievements": "首笔支出", "pet_events": {}})");
        QCOMPARE(plain.title(), QStringLiteral("✨ 记账成功！"));
        QVERIFY(plain.celebrationNames().isEmpty());
        QCOMPARE(plain.achievementsLine(), QString());
        QCOMPARE(plain.petEventsLine(), QString());
    }

    void confettiIsTheSameAtEveryShowingAndInRange() {
        const QList<ConfettiParticle> particles = ConfettiParticle::generate();
        QCOMPARE(particles.size(), 36);
        QCOMPARE(ConfettiParticle::generate(), particles);
        QSet<quint32> colours;
        int round = 0;
        for (const ConfettiParticle& p : particles) {
            QVERIFY(p.x >= 0 && p.x < 1);
            QVERIFY(p.sway >= 12 && p.sway < 38);
            QVERIFY(p.speed >= 0.7 && p.speed < 1.5);
            QVERIFY(p.size >= 6 && p.size < 14);
            QVERIFY(p.spin >= 1 && p.spin < 4);
            QVERIFY(p.phase >= 0 && p.phase < 6.28);
            QVERIFY(std::find(std::begin(kConfettiColors), std::end(kConfettiColors), p.color) !=
                    std::end(kConfettiColors));
            colours.insert(p.color);
            round += p.round;
        }
        // Drawn, not all alike.
        QVERIFY(colours.size() >= 4);
        QVERIFY(round > 0 && round < 36);
    }

    void confettiFallsThroughTheCanvas() {
        ConfettiParticle p;
        p.x = 0.5;
        p.sway = 20;
        p.speed = 1;
        p.spin = 1;
        p.phase = 0;
        const QSizeF canvas(400, 600);
        // Enters 30 px above the top, leaves 30 px below the bottom, and swings about its column.
        const ConfettiPlacement start = confettiPlacement(p, 0, canvas);
        QCOMPARE(start.centre, QPointF(200, -30));
        QCOMPARE(start.angle, 0.0);
        const ConfettiPlacement quarter = confettiPlacement(p, 0.125, canvas);
        QCOMPARE(quarter.centre.y(), 0.25 * 660 - 30);
        QVERIFY(qFuzzyCompare(quarter.centre.x(), 200 + 20.0));
        // The fall wraps around: after a whole fall it starts again at the top.
        QVERIFY(qFuzzyCompare(confettiPlacement(p, 0.5, canvas).centre.y() + 100, -30 + 100));
        // The phase shifts where in its fall a particle is.
        p.phase = 1;
        QVERIFY(qFuzzyCompare(confettiPlacement(p, 0, canvas).centre.y(), 0.03 * 660 - 30));
    }
};

MOSS_TEST(TestGameSettlement, unit)
#include "test_game_settlement.moc"
