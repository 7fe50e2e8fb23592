/*
 * Runs the reading-aloud settings against a service started once for the whole class, first
 * through plain HTTP calls and last through the page. Two accounts are signed in at the start, and
 * their tokens are shared by the test functions. What one function saves stays stored for the
 * next, and Qt Test runs the functions in the order they are declared, so that order matters. The
 * check of the defaults must come before any save, and the refusals must come before the second
 * account's first accepted save.
 */
#include "core/foundation/net/http_service.h"
#include "core/foundation/security/password_hasher.h"
#include "core/recognition/tts_helper.h"
#include "support/await_task.h"
#include "support/fake_tts_host.h"
#include "support/json_metatype.h"
#include "support/page_test_bed.h"
#include "support/service_test_bed.h"
#include "support/test_registry.h"
#include "ui/recognition/tts_config_page.h"

#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

const QString kTtsConfigE2ePhone = u"13600000095"_s;
// Has nothing stored until limitsAreAccepted, so until then a read of this account must give the
// defaults.
const QString kOther = u"13600000096"_s;
const QString kTtsConfigE2eSave = u"/mosstally/tts/config/save"_s;

// A body the service accepts, with every setting different from its default, so a field lost on
// the way to storage shows up when it is read back. 0.25, 1.5 and 0.75 are exact in binary and can
// be compared without a tolerance.
Json saveBody(const QString& phone) {
    Json body = Json::object();
    body["phone"] = json::str(phone);
    body["language"] = "en-US";
    body["speech_rate"] = 0.25;
    body["pitch"] = 1.5;
    body["volume"] = 0.75;
    body["voice"] = "Alan";
    return body;
}

}  // namespace

// The reading-aloud settings on the real local service: its defaults, a save read back through the
// page, and every refusal of the save.
class TestTtsConfigE2e : public QObject {
    Q_OBJECT

    ServiceTestBed service_;
    QString token_;
    QString otherToken_;

    // The phone in the path and the token are passed separately so that a test can ask for one
    // account's settings with the other account's token.
    ServiceReply get(const QString& phone, const QString& token) {
        return awaitTask(service_.get(u"/mosstally/tts/config/"_s + phone, token));
    }
    ServiceReply save(const Json& body, const QString& token) {
        return awaitTask(service_.post(kTtsConfigE2eSave, body, token));
    }

private slots:
    // The service has to be up before signIn can get a token. If the start fails, the service's
    // own output becomes the failure message.
    void initTestCase() {
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        token_ = service_.signIn(kTtsConfigE2ePhone);
        otherToken_ = service_.signIn(kOther);
        QVERIFY(!token_.isEmpty() && !otherToken_.isEmpty());
    }
    void cleanupTestCase() { awaitTask(service_.stop()); }

    void defaultsThenSavedValues() {
        const ServiceReply defaults = get(kTtsConfigE2ePhone, token_);
        QCOMPARE(defaults.status, 200);
        QCOMPARE(defaults.code(), 1000);
        // Comparing the dumped text pins the order of the keys and the number format (1.0, not 1)
        // as well as the values.
        QCOMPARE(json::dump(defaults.data()),
                 uR"({"language":"zh-CN","speech_rate":0.5,"pitch":1.0,"volume":1.0,"voice":"default"})"_s);
        const ServiceReply saved = save(saveBody(kTtsConfigE2ePhone), token_);
        QCOMPARE(saved.code(), 1000);
        const QString stored =
            uR"({"language":"en-US","speech_rate":0.25,"pitch":1.5,"volume":0.75,"voice":"Alan"})"_s;
        QCOMPARE(json::dump(saved.data()), stored);
        QCOMPARE(json::dump(get(kTtsConfigE2ePhone, token_).data()), stored);
        // Another account keeps its defaults and cannot read these.
        QCOMPARE(json::dump(get(kOther, otherToken_).data()),
                 uR"({"language":"zh-CN","speech_rate":0.5,"pitch":1.0,"volume":1.0,"voice":"default"})"_s);
        // A valid token for the wrong phone gives 403 with code 2003, while no token at all gives
        // 401.
        const ServiceReply foreign = get(kTtsConfigE2ePhone, otherToken_);
        QCOMPARE(foreign.status, 403);
        QCOMPARE(foreign.code(), 2003);
        QCOMPARE(get(kTtsConfigE2ePhone, QString()).status, 401);
    }

    // Each row spoils one field of an otherwise accepted body, so the refusal can only come from
    // that field. The lengths 36 and 101 are one above the 35 and 100 that limitsAreAccepted
    // saves.
    void refusals_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<Json>("value");
        QTest::newRow("language too short") << u"language"_s << Json("z");
        QTest::newRow("language too long") << u"language"_s << Json(std::string(36, 'a'));
        QTest::newRow("language with other signs") << u"language"_s << Json("zh_CN");
        QTest::newRow("language not text") << u"language"_s << Json(5);
        QTest::newRow("rate above 1") << u"speech_rate"_s << Json(1.01);
        QTest::newRow("rate below 0") << u"speech_rate"_s << Json(-0.1);
        QTest::newRow("rate as text") << u"speech_rate"_s << Json("0.5");
        QTest::newRow("volume above 1") << u"volume"_s << Json(2);
        QTest::newRow("pitch below 0.5") << u"pitch"_s << Json(0.4);
        QTest::newRow("pitch above 2") << u"pitch"_s << Json(2.1);
        // A null value tells refusals() to remove the key, so this row sends a body without a
        // pitch, not one with a null pitch.
        QTest::newRow("pitch missing") << u"pitch"_s << Json();
        QTest::newRow("voice blank") << u"voice"_s << Json("  ");
        QTest::newRow("voice too long") << u"voice"_s << Json(std::string(101, 'v'));
        QTest::newRow("voice not text") << u"voice"_s << Json(true);
    }
    void refusals() {
        QFETCH(QString, key);
        QFETCH(Json, value);
        Json body = saveBody(kOther);
        if (value.is_null())
            body.erase(json::toStd(key));
        else
            body[json::toStd(key)] = value;
        const ServiceReply refused = save(body, otherToken_);
        QCOMPARE(refused.status, 400);
        QCOMPARE(refused.code(), 2003);
        // saveBody carries "Alan", so still reading "default" shows that the refused body was not
        // stored in part either. This holds only while the account has no accepted save.
        QCOMPARE(get(kOther, otherToken_).data().value("voice", ""), std::string("default"));
    }

    void limitsAreAccepted() {
        Json body = saveBody(kOther);
        body["language"] = "en";
        // Whole numbers are used on purpose: 0, 1 and 2 must pass as well as decimals. This save
        // covers the lowest rate and the highest volume and pitch; the next one covers the lowest
        // pitch and the longest language.
        body["speech_rate"] = 0;
        body["volume"] = 1;
        body["pitch"] = 2;
        body["voice"] = std::string(100, 'v');
        QCOMPARE(save(body, otherToken_).code(), 1000);
        body["pitch"] = 0.5;
        body["language"] = std::string(35, 'a');
        QCOMPARE(save(body, otherToken_).code(), 1000);
        // Another phone in the body.
        const ServiceReply foreign = save(saveBody(kTtsConfigE2ePhone), otherToken_);
        QCOMPARE(foreign.status, 403);
        QCOMPARE(foreign.code(), 2003);
    }

    // The page reads the saved settings and stores a change.
    void thePageReadsAndSaves() {
        // Saves its own starting values, so the page part does not depend on what the earlier
        // functions left stored.
        QVERIFY(save(saveBody(kTtsConfigE2ePhone), token_).code() == 1000);
        std::optional<PageTestBed> bed;
        bed.emplace(PageTestBedOptions{.windowSize = QSize(420, 760)});
        bed->pointAt(service_);
        HttpService::accessTokenProvider = [this] { return std::optional<QString>(token_); };
        FakeTtsHost host;
        // The voice's locale matches the saved language en-US; a voice that does not speak the
        // shown language would not stay selected.
        host.voices = FakeTtsHost::Answer::of(QVariantList{
            QVariantMap{{u"name"_s, u"Alan"_s}, {u"locale"_s, u"en-US"_s}, {u"gender"_s, u"male"_s}}});
        QVERIFY(bed->open());
        auto* page = bed->push(new TtsConfigPage(kTtsConfigE2ePhone));
        QTRY_COMPARE(page->selectedVoice(), u"Alan"_s);
        QCOMPARE(page->language(), u"en-US"_s);
        QCOMPARE(page->rate(), 0.25);
        QCOMPARE(TtsHelper::instance().pitch(), 1.5);
        auto* volume = page->findChild<QSlider*>(u"ttsVolume"_s);
        // setValue emits the slider's change signal, so the page learns the new volume without a
        // simulated drag.
        volume->setValue(volume->minimum());
        QTest::mouseClick(page->findChild<QPushButton*>(u"ttsSave"_s), Qt::LeftButton);
        QTRY_COMPARE(bed->toastText(), u"语音配置已保存"_s);
        // Read only after the toast, when the save has ended. The fallback of -1.0 keeps a missing
        // key from passing as the expected 0.0.
        QCOMPARE(get(kTtsConfigE2ePhone, token_).data().value("volume", -1.0), 0.0);
    }
};

// The moc include below is needed because the Q_OBJECT class is declared in this .cpp and not in a
// header.
MOSS_GUI_TEST(TestTtsConfigE2e, e2e)
#include "test_tts_config_e2e.moc"
