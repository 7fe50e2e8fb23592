/*
 * Opens the park page with a chosen balance and pet, then runs pet actions through the card's
 * buttons, through its dialogs or straight on the controller. The checks follow an action from the
 * local coin check to the request body, the toast and the reloads. Opening clears the recorded
 * requests, so later counts belong to the action alone. Other tests put the petting overlay over
 * the page and move its frames by firing the bed's tickers, so no real time has to pass.
 */
#include "core/park/park_controller.h"
#include "support/await_task.h"
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/navigator.h"
#include "ui/park/ledger_park_page.h"
#include "ui/park/park_pet_widgets.h"
#include "ui/shell/main_window.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>

namespace {

const QString kParkPetCardPhone = QStringLiteral("13800138000");
const QString kParkPetCardOverview = QStringLiteral("/mosstally/game/overview/13800138000");
const QString kParkPetCardTasks = QStringLiteral("/mosstally/game/tasks/13800138000");
const QString kParkPetCardAchievements = QStringLiteral("/mosstally/game/achievements/13800138000");
const QString kAction = QStringLiteral("/mosstally/game/pet/action");

// The config is empty, so the prices in these tests are the built-in ones: 5 to pet, 20 to feed
// and 200 to rename.
Json overviewWith(qint64 coins, const char* pet) {
    Json data = Json::parse(R"({"enabled":true,"level":2,"level_name":"新手账客","xp":120,"xp_next":300,
        "week_coins":60,"streak_days":3,"config":{}})");
    data["coins"] = coins;
    data["pet"] = Json::parse(pet);
    return data;
}

}  // namespace

// The pet card and its actions against the fake service, and the petting effect with a hand-fired
// frame clock.
class TestParkPetCard : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    QPointer<LedgerParkPage> page_;

    FakeService& service() { return bed_->service(); }
    ParkController& park() { return *page_->controller(); }

    // The default pet wears "forest" and also owns "default". The skin tests depend on both: one
    // switches back to an owned skin, the other taps the one being worn.
    void open(qint64 coins, const char* pet = R"({"name":"小绿","skin":"forest","stage":2,"mood":60,
                                                 "satiety":45,"records":120,"owned_skins":["default","forest"]})") {
        service().on("GET", kParkPetCardOverview, FakeReply::envelope(1000, overviewWith(coins, pet)));
        service().on("GET", kParkPetCardTasks,
                     FakeReply::envelope(1000, Json::parse(R"({"task_date":"2026-12-14","tasks":[]})")));
        service().on("GET", kParkPetCardAchievements,
                     FakeReply::envelope(1000, Json::parse(R"({"items":[]})")));
        page_ = new LedgerParkPage(kParkPetCardPhone, 0);
        QVERIFY(bed_->open(page_));
        QTRY_VERIFY(!park().loading());
        QTRY_VERIFY(!park().achievementsLoading());
        // All three opening requests must have arrived before they are cleared, or a late one
        // would be counted as a reload.
        QTRY_COMPARE(service().receivedCount(), 3);
        service().clearRequests();
    }
    QPushButton* button(const QString& name) { return page_->findChild<QPushButton*>(name); }

private slots:
    void init() {
        // The width is fixed because layout and click positions depend on it: the skin options are
        // checked at a width of 140, and the overlay scene is painted at 420 by 900.
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(420, 900)});
        bed_->signIn(kParkPetCardPhone);
    }
    void cleanup() {
        page_.clear();
        bed_.reset();
    }

    void theCardShowsThePet() {
        open(300);
        QCOMPARE(page_->findChild<QLabel*>(QStringLiteral("parkPetName"))->text(),
                 QStringLiteral("小绿 · 森林"));
        QCOMPARE(page_->findChild<QLabel*>(QStringLiteral("parkPetStage"))->text(),
                 QStringLiteral("成长期 · 累计记账 120 笔"));
        QCOMPARE(page_->findChild<QLabel*>(QStringLiteral("parkSatietyBarValue"))->text(),
                 QStringLiteral("45"));
        QCOMPARE(page_->findChild<QLabel*>(QStringLiteral("parkMoodBarValue"))->text(), QStringLiteral("60"));
        QCOMPARE(button(QStringLiteral("parkPetFeed"))->text(), QStringLiteral("喂食 20币"));
        QCOMPARE(button(QStringLiteral("parkPetPet"))->text(), QStringLiteral("抚摸 5币"));
        QCOMPARE(button(QStringLiteral("parkPetRename"))->text(), QStringLiteral("改名 200币"));
        grabAndSave(bed_->window(), QStringLiteral("park_pet_card_forest.png"));
    }

    void feedingSendsItsBodyAndReloads() {
        open(300);
        service().on("POST", kAction, FakeReply::envelope(1000, Json::parse(R"({"coins":280})")));
        button(QStringLiteral("parkPetFeed"))->click();
        QTRY_COMPARE(bed_->toastText(), QStringLiteral("喂养成功，精灵吃饱饱啦！"));
        // Compared as bytes and not as parsed JSON, so the order of the keys is part of the check.
        QCOMPARE(service().requestsTo(kAction).first().body,
                 QByteArray(R"({"phone":"13800138000","action":"feed"})"));
        QTRY_COMPARE(service().countOf("GET", kParkPetCardOverview), 1);
        QTRY_COMPARE(service().countOf("GET", kParkPetCardTasks), 1);
        // A pet action reloads the overview and the tasks but leaves the achievements alone.
        QCOMPARE(service().countOf("GET", kParkPetCardAchievements), 0);
    }

    // Each balance is one coin below the price: 4 of 5, 19 of 20, 199 of 200 and 499 of 500. An
    // off-by-one in the coin check would let the request out.
    void localRefusalsSendNothing_data() {
        QTest::addColumn<qint64>("coins");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("skin");
        QTest::addColumn<QString>("toast");
        QTest::newRow("pet with 4") << qint64(4) << "pet"
                                    << ""
                                    << "金币不足，无法抚摸精灵";
        QTest::newRow("feed with 19") << qint64(19) << "feed"
                                      << ""
                                      << "金币不足，无法喂食精灵";
        QTest::newRow("rename with 199") << qint64(199) << "rename"
                                         << ""
                                         << "金币不足，无法改名";
        QTest::newRow("new skin with 499") << qint64(499) << "skin"
                                           << "ocean"
                                           << "金币不足，无法换装";
    }
    void localRefusalsSendNothing() {
        QFETCH(qint64, coins);
        QFETCH(QString, action);
        QFETCH(QString, skin);
        QFETCH(QString, toast);
        open(coins);
        // Called on the controller, so the refusal does not depend on a button or dialog. The name
        // goes only with a rename, and the skin only where the row has one.
        awaitTask(park().petAction(
            action, action == u"rename" ? std::optional<QString>(QStringLiteral("小蓝")) : std::nullopt,
            skin.isEmpty() ? std::nullopt : std::optional<QString>(skin)));
        QCOMPARE(bed_->toastText(), toast);
        QCOMPARE(service().countOf("POST", kAction), 0);
    }

    void anOwnedSkinSwitchesBackWithoutCoins() {
        // With no coins at all, a request can go out only because "default" is among the pet's
        // owned skins.
        open(0);
        service().on("POST", kAction, FakeReply::envelope(1000, Json::parse(R"({"coins":0})")));
        awaitTask(park().petAction(QStringLiteral("skin"), std::nullopt, QStringLiteral("default")));
        QCOMPARE(service().requestsTo(kAction).first().body,
                 QByteArray(R"({"phone":"13800138000","action":"skin","skin_key":"default"})"));
        QCOMPARE(bed_->toastText(), QStringLiteral("换装成功，精灵焕然一新！"));
    }

    void pettingShowsTheEffectThenReloads_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("toast");
        QTest::newRow("paid") << FakeReply::envelope(1000, Json::parse(R"({"coins":0})"))
                              << "抚摸成功，消耗 5 金币";
        // Without a balance in the reply the toast leaves out the cost.
        QTest::newRow("no coins") << FakeReply::envelope(1000) << "抚摸成功！";
    }
    void pettingShowsTheEffectThenReloads() {
        QFETCH(FakeReply, reply);
        QFETCH(QString, toast);
        // Exactly the price of petting, so a balance equal to the cost must be enough.
        open(5);
        service().on("POST", kAction, reply);
        button(QStringLiteral("parkPetPet"))->click();
        PetEffectOverlay* overlay = nullptr;
        // The assignment sits inside the polled expression, so the lookup repeats until the
        // overlay exists and the pointer is then ready to use. The extra parentheses mark it as
        // intended.
        QTRY_VERIFY((overlay = bed_->find<PetEffectOverlay>()));
        // The payment has been answered, but the reload waits until the overlay is closed.
        QCOMPARE(service().countOf("GET", kParkPetCardOverview), 0);
        overlay->closeButton()->click();
        // The second click comes before the flow has gone on. It must not finish the overlay
        // again, which the single overview load below confirms.
        overlay->closeButton()->click();
        QTRY_COMPARE(bed_->toastText(), toast);
        QCOMPARE(service().countOf("GET", kParkPetCardOverview), 1);
        QCOMPARE(service().requestsTo(kAction).first().body,
                 QByteArray(R"({"phone":"13800138000","action":"pet"})"));
    }

    void refusalsAndFailures_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("toast");
        // The service sends its own message with the code. The toast shows the text for the code
        // and not that message.
        QTest::newRow("refused") << FakeReply::envelope(2003, nullptr, QStringLiteral("金币不足"))
                                 << "提交的信息不完整或不符合要求，请检查后重试";
        QTest::newRow("dropped") << FakeReply::dropped() << "网络异常，请稍后重试";
    }
    void refusalsAndFailures() {
        QFETCH(FakeReply, reply);
        QFETCH(QString, toast);
        open(300);
        service().on("POST", kAction, reply);
        awaitTask(park().petAction(QStringLiteral("feed")));
        QCOMPARE(bed_->toastText(), toast);
        // A failed action leaves the card as it was and asks for nothing again.
        QCOMPARE(service().countOf("GET", kParkPetCardOverview), 0);
        // Only the lost connection is logged. A refusal by the service is a normal answer and gets
        // just its toast.
        if (toast == u"网络异常，请稍后重试")
            QCOMPARE(bed_->log().linesContaining(QStringLiteral("精灵互动失败: ")).size(), 1);
    }

    void theRenameDialogSendsTheTrimmedName() {
        open(300);
        service().on("POST", kAction, FakeReply::envelope(1000, Json::parse(R"({"coins":100})")));
        button(QStringLiteral("parkPetRename"))->click();
        PetRenameDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = bed_->find<PetRenameDialog>()));
        QCOMPARE(dialog->field()->text(), QStringLiteral("小绿"));
        QCOMPARE(dialog->field()->maxLength(), 8);
        grabAndSave(bed_->window(), QStringLiteral("park_pet_rename_dialog.png"));
        dialog->field()->setText(QStringLiteral("   "));
        dialog->findChild<QPushButton*>(QStringLiteral("parkRenameConfirm"))->click();
        // A name of spaces alone is empty after trimming, so confirming keeps the dialog open. The
        // single POST counted below shows that nothing was sent for it.
        QVERIFY(!dialog->isClosed());
        // Trimming gives the name the pet already has, and it is sent all the same.
        dialog->field()->setText(QStringLiteral(" 小绿 "));
        dialog->findChild<QPushButton*>(QStringLiteral("parkRenameConfirm"))->click();
        QTRY_COMPARE(service().countOf("POST", kAction), 1);
        QCOMPARE(service().requestsTo(kAction).first().body,
                 QByteArray(R"({"phone":"13800138000","action":"rename","name":"小绿"})"));
        QTRY_COMPARE(bed_->toastText(), QStringLiteral("改名成功！"));
    }

    void theSkinDialogSkipsTheCurrentSkin() {
        open(600);
        button(QStringLiteral("parkPetSkin"))->click();
        PetSkinDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = bed_->find<PetSkinDialog>()));
        const QList<PetSkinOption*> options = dialog->findChildren<PetSkinOption*>();
        QCOMPARE(options.size(), 5);
        // The window is 420 wide, for which the option width is 140, so three options fill a row.
        QCOMPARE(options[0]->width(), 140);
        grabAndSave(bed_->window(), QStringLiteral("park_pet_skin_dialog.png"));
        // The current skin takes no taps.
        QTest::mouseClick(options[1], Qt::LeftButton);
        // options[1] is "forest", the skin the default pet wears.
        QVERIFY(!dialog->isClosed());
        service().on("POST", kAction, FakeReply::envelope(1000, Json::parse(R"({"coins":100})")));
        // options[3] is "ocean", which the pet does not own. The balance of 600 covers its 500,
        // and the reply leaves 100.
        QTest::mouseClick(options[3], Qt::LeftButton);
        QTRY_COMPARE(service().countOf("POST", kAction), 1);
        QCOMPARE(service().requestsTo(kAction).first().body,
                 QByteArray(R"({"phone":"13800138000","action":"skin","skin_key":"ocean"})"));
    }

    void theOverlayStepsWithItsTicker() {
        open(300);
        // Built directly and not through the card's button, so the kind is fixed at 2 and no
        // request is involved.
        auto* overlay = new PetEffectOverlay(page_, 2, 3, QStringLiteral("ocean"));
        overlay->present();
        QCOMPARE(overlay->effect().particles().size(), 28);
        QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(50, 50));
        QCOMPARE(overlay->counterLabel()->text(), QStringLiteral("已送出 1 次互动"));
        // The 28 opening particles plus ten from the tap. The tap also counts as one interaction
        // on the label.
        QCOMPARE(overlay->effect().particles().size(), 38);
        // Thirty frames are enough to end the fade-in, so the scene below is painted at full
        // strength.
        bed_->tickers().fireAll(30);
        QCOMPARE(overlay->fade(), 1.0);
        // Kind 2 paints discs with a white highlight.
        QImage scene(420, 900, QImage::Format_ARGB32_Premultiplied);
        {
            // The painter lives in its own block so that it has finished with the image before a
            // pixel is read.
            QPainter painter(&scene);
            overlay->paintScene(painter, QSizeF(420, 900));
        }
        const PetParticle& p = overlay->effect().particles().last();
        // Samples the highlight of the newest particle, up and to the left of its centre by 0.3 of
        // its size. For size 10 at (50, 50) that is the pixel (47, 47). Lightness runs to 255, so
        // above 200 is near white.
        const QColor highlight = scene.pixelColor(QPointF(p.x - 0.3 * p.size, p.y - 0.3 * p.size).toPoint());
        QVERIFY2(highlight.lightness() > 200, qPrintable(highlight.name()));
        grabAndSave(bed_->window(), QStringLiteral("park_pet_effect_bubbles.png"));
        int closed = 0;
        // Counts how often the dialog finishes. Two quick clicks on the close button must end in
        // one finish, since whoever waits for the overlay would otherwise go on twice.
        connect(overlay, &QDialog::finished, this, [&closed] { ++closed; });
        overlay->closeButton()->click();
        overlay->closeButton()->click();
        QTRY_VERIFY(overlay->isClosed());
        QCOMPARE(closed, 1);
        // Closing the overlay must take away only the overlay and leave the page beneath it on
        // screen.
        QVERIFY(Navigator::isShown(page_));
    }

    void eachKindMidBurst_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("hearts") << 0;
        QTest::newRow("stars") << 1;
        QTest::newRow("bubbles") << 2;
    }
    // Makes one picture for each kind and compares no pixels. What the test itself checks is that
    // every kind can be shown, tapped, stepped and closed.
    void eachKindMidBurst() {
        QFETCH(int, kind);
        open(300);
        auto* overlay = new PetEffectOverlay(page_, kind, 2, QStringLiteral("default"));
        overlay->present();
        bed_->tickers().fireAll(20);
        QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(120, 300));
        // A few frames after the tap let its ten particles spread, so the picture shows the new
        // burst beside the older ones.
        bed_->tickers().fireAll(6);
        grabAndSave(bed_->window(), QStringLiteral("park_pet_effect_%1.png").arg(kind));
        overlay->closeButton()->click();
        QTRY_VERIFY(overlay->isClosed());
    }
};

MOSS_GUI_TEST(TestParkPetCard, ui)
#include "test_park_pet_card.moc"
