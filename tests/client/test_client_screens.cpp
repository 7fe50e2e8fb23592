#include "support/choice_clicks.h"
#include "support/client_session.h"
#include "support/fake_tts_host.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "ui/acct/setup/acct_setup_page.h"
#include "ui/kit/load_state_stack.h"
#include "ui/recognition/tts_config_page.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

const QString kClientScreensProfile = u"/mosstally/api/acct/profile"_s;

// The page's fields a user could type into or choose from now.
QStringList clientScreensEditable(const QWidget* page) {
    QStringList names;
    for (QWidget* widget : page->findChildren<QWidget*>())
        if ((qobject_cast<QLineEdit*>(widget) || qobject_cast<QComboBox*>(widget)) && widget->isVisible() &&
            widget->isEnabled())
            names << widget->objectName();
    return names;
}

}  // namespace

// Screens as a user meets them in the running client, after its own start and a sign-in: the set-up
// page shows nothing editable while its reads are out and keeps nothing typed meanwhile; the voice
// list offers the voices of the chosen language only, named by what they speak.
class TestClientScreens : public QObject {
    Q_OBJECT

    std::optional<ClientSession> client_;

private slots:
    void initTestCase() {
        client_.emplace();
        FakeService& service = client_->service();
        service.on("GET", u"/mosstally/api/acct/subject/pairing"_s, FakeReply::envelope(1000, {{"list", Json::array()}}));
        service.on("GET", u"/mosstally/api/acct/subjects"_s,
                   FakeReply::envelope(1000, {{"list", Json::array({Json{{"code", "101"},
                                                                         {"name", "现金"},
                                                                         {"direction", "DEBIT"},
                                                                         {"category", "ASSET"}}})}}));
        service.on("GET", u"/mosstally/api/acct/opening"_s, FakeReply::envelope(1000, {{"list", Json::array()}}));
        service.on("GET", u"/mosstally/api/acct/setup/advice"_s,
                   FakeReply::envelope(1000, {{"thresholds", {{"service", 50000}}}}));
        service.on("GET", u"/mosstally/tts/config/"_s + ClientSession::kPhone,
                   FakeReply::envelope(1000, {{"language", "zh-CN"}, {"voice", "default"}}));
        QVERIFY(client_->signIn());
    }
    void cleanup() { QVERIFY(client_->backHome()); }
    void cleanupTestCase() { client_.reset(); }

    // The service is slow with the stored profile: the kit's loading state, no field; what the user
    // types meanwhile lands nowhere, and the stored amounts show once the answer is in, with the
    // basis line of the service's thresholds.
    void setupPageWaitsForItsReads() {
        client_->service().on(
            "GET", kClientScreensProfile,
            FakeReply::envelope(1000, {{"registered", true}, {"enabled", true}, {"book_type", "FULL"},
                                       {"registered_capital", 50000}, {"monthly_sales", 60000}})
                .held(u"profile"_s));
        auto* page = client_->push(new AcctSetupPage(ClientSession::kPhone, 2, u"个体户"_s));
        QTRY_COMPARE(client_->service().heldCount(u"profile"_s), 1);
        auto* stack = page->findChild<LoadStateStack*>();
        QCOMPARE(stack->state(), LoadStateStack::State::loading);
        QCOMPARE(clientScreensEditable(page), QStringList());
        QTest::keyClicks(QApplication::focusWidget() ? QApplication::focusWidget() : page, u"999999"_s);
        if (QGuiApplication::platformName() == u"xcb") grabAndSave(client_->window(), u"client_setup_loading.png"_s);
        QCOMPARE(client_->service().release(u"profile"_s), 1);
        QTRY_COMPARE(stack->state(), LoadStateStack::State::content);
        auto* capital = page->findChild<QLineEdit*>(u"setup_capital"_s);
        QCOMPARE(capital->text(), u"50000"_s);
        QTRY_COMPARE(page->findChild<QLabel*>(u"setup_basis"_s)->text(),
                     u"判定标准：按主管部门最新标定的规模门槛判定。"_s);
        if (QGuiApplication::platformName() == u"xcb") grabAndSave(client_->window(), u"client_setup_read.png"_s);
    }

    // The host lists voices of many languages, one of a language Qt has no locale data for: the list
    // holds 普通话 voices only, each named so; English offers its own.
    void voicesOfTheChosenLanguage() {
        FakeTtsHost host;
        host.voices = FakeTtsHost::Answer::of(QVariantList{
            QVariantMap{{u"name"_s, u"Papiamento"_s}, {u"locale"_s, u""_s}},
            QVariantMap{{u"name"_s, u"Chinese (Mandarin, latin as English)"_s}, {u"locale"_s, u"zh-CN"_s}},
            QVariantMap{{u"name"_s, u"English (America)"_s}, {u"locale"_s, u"en-US"_s}, {u"gender"_s, u"male"_s}},
            QVariantMap{{u"name"_s, u"Chinese (Cantonese)"_s}, {u"locale"_s, u"yue-HK"_s}}});
        auto* page = client_->push(new TtsConfigPage(ClientSession::kPhone));
        QTRY_VERIFY(page->voicesRead());
        auto* voices = page->findChild<QComboBox*>(u"ttsVoice"_s);
        QStringList labels;
        for (int i = 0; i < voices->count(); ++i) labels << voices->itemText(i);
        QCOMPARE(labels, (QStringList{u"系统默认"_s, u"Chinese (Mandarin, latin as English)（普通话）"_s}));
        QVERIFY(!page->findChild<QLabel*>(u"ttsVoiceHint"_s)->isVisible());
        if (QGuiApplication::platformName() == u"xcb") {
            voices->showPopup();
            QTRY_VERIFY(voices->view()->isVisible());
            grabAndSave(client_->window(), u"client_voices_mandarin.png"_s);
            voices->hidePopup();
        }
        auto* languages = page->findChild<QComboBox*>(u"ttsLanguage"_s);
        QVERIFY(chooseComboEntry(languages, languages->findData(u"en-US"_s)));
        QTRY_COMPARE(page->language(), u"en-US"_s);
        labels.clear();
        for (int i = 0; i < voices->count(); ++i) labels << voices->itemText(i);
        QCOMPARE(labels, (QStringList{u"系统默认"_s, u"English (America)（英语（美）·男声）"_s}));
    }
};

MOSS_GUI_TEST(TestClientScreens, x11wm)
#include "test_client_screens.moc"
