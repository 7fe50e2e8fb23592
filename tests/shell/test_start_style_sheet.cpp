#include "core/foundation/session/device_info_reporter.h"
#include "core/foundation/session/login_manager.h"
#include "support/await_task.h"
#include "support/fake_service.h"
#include "support/fakes.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/account/login_page.h"
#include "ui/shell/main_app.h"
#include "ui/shell/main_window.h"
#include "ui/shell/splash_gate.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTest>
#include <optional>

namespace {

const QString kStartSheetPhone = QStringLiteral("13800138000");

// The style sheet the application had when a page of `className` was first polished and first
// painted.
class StartSheetSpy : public QObject {
public:
    explicit StartSheetSpy(const char* className) : className_(className) { qApp->installEventFilter(this); }
    ~StartSheetSpy() override { qApp->removeEventFilter(this); }
    std::optional<QString> atPolish;
    std::optional<QString> atPaint;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!watched->inherits(className_)) return false;
        if (event->type() == QEvent::Polish && !atPolish) atPolish = qApp->styleSheet();
        if (event->type() == QEvent::Paint && !atPaint) atPaint = qApp->styleSheet();
        return false;
    }

private:
    const char* className_;
};

// Whether the renewal of the session had been sent (by the client's log of the request) when the
// whole style sheet was first applied to a widget.
class WholeSheetSpy : public QObject {
public:
    WholeSheetSpy(QString whole, const LogCapture& log) : whole_(std::move(whole)), log_(log) {
        qApp->installEventFilter(this);
    }
    ~WholeSheetSpy() override { qApp->removeEventFilter(this); }
    std::optional<bool> renewalSentFirst;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (!renewalSentFirst && event->type() == QEvent::StyleChange && qApp->styleSheet() == whole_)
            renewalSentFirst = !log_.linesContaining(QStringLiteral("/mosstally/api/auth/refresh")).isEmpty();
        return false;
    }

private:
    QString whole_;
    const LogCapture& log_;
};

// The widgets inside a page of `className` that were styled a second time up to the page's first
// paint: a widget that was styled already (shown or measured) is styled again, at a cost, whenever
// it moves into a new parent.
class RestyleSpy : public QObject {
public:
    explicit RestyleSpy(const char* className) : className_(className) { qApp->installEventFilter(this); }
    ~RestyleSpy() override { qApp->removeEventFilter(this); }
    QStringList restyled;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (painted_) return false;
        if (event->type() == QEvent::Paint && watched->inherits(className_)) {
            painted_ = true;
            return false;
        }
        if (event->type() != QEvent::StyleChange || !watched->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (!widget->testAttribute(Qt::WA_WState_Polished)) return false;
        for (QWidget* w = widget; w; w = w->parentWidget()) {
            if (w->inherits(className_)) {
                restyled.append(QString::fromLatin1(widget->metaObject()->className()));
                break;
            }
        }
        return false;
    }

private:
    const char* className_;
    bool painted_ = false;
};

// What the service answers a start that renews a kept session; the renewal is held under "refresh"
// when asked.
void answerKeptSessionStart(FakeService& service, bool holdRenewal = false) {
    FakeReply renewal = FakeReply::envelope(1000, {{"access_token", "acc-new"},
                                                   {"refresh_token", "ref-new"},
                                                   {"access_token_expire", "2099-01-01 10:00:00"},
                                                   {"refresh_token_expire", "2099-02-01 08:00:00"}});
    service.on("POST", QStringLiteral("/mosstally/api/auth/refresh"),
               holdRenewal ? renewal.held(QStringLiteral("refresh")) : renewal);
    service.on("POST", DeviceInfoReporter::kPath, FakeReply::envelope(1000));
    service.on("GET", QStringLiteral("*"), FakeReply::envelope(1000, Json::array()));
}

}  // namespace

// A start without a kept session paints its first screens with the first part of the style sheet
// and sets the whole at the first key or click; a start that goes on to the home screen has the
// whole before the home is built.
class TestStartStyleSheet : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    QString whole_;
    QString partial_;

private slots:
    void init() {
        bed_.emplace(PageTestBedOptions{.show = false, .windowSize = QSize(420, 800)});
        // The settings as main() sets them, once; then each part of the sheet, to compare with.
        QVERIFY(bed_->open());
        MainApp::applyStyleSheet(*qApp, StyleSheetStart::whole);
        whole_ = qApp->styleSheet();
        MainApp::applyStyleSheet(*qApp, StyleSheetStart::signInFirst);
        partial_ = qApp->styleSheet();
        QVERIFY(partial_.size() < whole_.size());
        QVERIFY(whole_.startsWith(partial_));
    }
    void cleanup() {
        MainApp::applyStyleSheet(*qApp, StyleSheetStart::whole);
        bed_.reset();
    }

    // The first screens look the same under the first part as under the whole sheet: the first
    // part holds every rule they use.
    void theFirstScreensLookTheSameUnderTheWholeSheet_data() {
        QTest::addColumn<QString>("screen");
        QTest::newRow("the start screen") << QStringLiteral("gate");
        QTest::newRow("the login page") << QStringLiteral("login");
        QTest::newRow("the login page with a phone") << QStringLiteral("phone");
    }
    void theFirstScreensLookTheSameUnderTheWholeSheet() {
        QFETCH(QString, screen);
        // Not shown: the gate never leaves for the login page, and nothing but the sheet changes
        // between the two pictures.
        QWidget* page = screen == u"gate" ? static_cast<QWidget*>(new SplashGate())
                                          : new LoginPage(bed_->loginManager(),
                                                          screen == u"phone" ? kStartSheetPhone : QString());
        QVERIFY(bed_->open(page));
        const QImage first = bed_->window()->grab().toImage();
        MainApp::completeStyleSheet();
        QCOMPARE(qApp->styleSheet(), whole_);
        const QImage whole = bed_->window()->grab().toImage();
        if (first != whole) {
            first.save(QDir::temp().filePath(QStringLiteral("start_sheet_%1_first.png").arg(screen)));
            whole.save(QDir::temp().filePath(QStringLiteral("start_sheet_%1_whole.png").arg(screen)));
        }
        QVERIFY2(first == whole, qPrintable(screen));
    }

    void theWholeSheetIsSetBeforeAnyOtherScreen_data() {
        QTest::addColumn<bool>("keptSession");
        QTest::newRow("no kept session: at the first click on the login page") << false;
        QTest::newRow("a kept session: before the home screen") << true;
    }
    void theWholeSheetIsSetBeforeAnyOtherScreen() {
        QFETCH(bool, keptSession);
        if (keptSession) {
            bed_->signIn(kStartSheetPhone);
            answerKeptSessionStart(bed_->service());
        }
        StartSheetSpy spy(keptSession ? "HomePage" : "LoginPage");
        MainApp app;
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(app.window()));
        if (keptSession) {
            QTRY_VERIFY(spy.atPolish.has_value());
            QVERIFY(*spy.atPolish == whole_);
        } else {
            QTRY_VERIFY(spy.atPaint.has_value());
            // The login page's first frame is painted with the first part; the rest waits for the
            // user's first key or click, however many turns go by.
            QVERIFY(*spy.atPaint == partial_);
            for (int turn = 0; turn < 20; ++turn) QCoreApplication::processEvents();
            QCOMPARE(qApp->styleSheet(), partial_);
            auto* login = app.window()->findChild<LoginPage*>();
            QVERIFY(login);
            QTest::mouseClick(login, Qt::LeftButton, {}, QPoint(4, 4));
            QCOMPARE(qApp->styleSheet(), whole_);
        }
    }

    // A start with a kept session paints the start screen with the first part and sets the whole
    // after that frame, once the renewal of the session has been sent and while it is still
    // unanswered: the request does not wait for the sheet, and the home screen, built once it is
    // answered, finds the whole sheet read already.
    void aKeptSessionSetsTheWholeSheetWhileItIsRenewed() {
        {
            // The session a sign-in leaves in the login cache, which the start renews.
            LoginManager writer;
            awaitTask(writer.saveLoginState(kStartSheetPhone,
                                            {.accessToken = QStringLiteral("acc-old"),
                                             .accessTokenExpire = QStringLiteral("2099-01-01 08:00:00"),
                                             .refreshToken = QStringLiteral("ref-old"),
                                             .refreshTokenExpire = QStringLiteral("2099-01-30 08:00:00")}));
        }
        FakeService& service = bed_->service();
        answerKeptSessionStart(service, true);
        MainApp::applyStyleSheet(*qApp, StyleSheetStart::startScreenFirst);
        StartSheetSpy gate("SplashGate");
        StartSheetSpy home("HomePage");
        const LogCapture log;
        WholeSheetSpy sheet(whole_, log);
        MainApp app;
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(app.window()));
        QTRY_VERIFY(gate.atPaint.has_value());
        QVERIFY(*gate.atPaint == partial_);
        QTRY_VERIFY(qApp->styleSheet() == whole_);
        QVERIFY(sheet.renewalSentFirst.has_value());
        QVERIFY2(*sheet.renewalSentFirst, "the whole sheet was read before the renewal was sent");
        QTRY_COMPARE(service.heldCount(QStringLiteral("refresh")), 1);
        QVERIFY(!home.atPolish.has_value());

        QCOMPARE(service.release(QStringLiteral("refresh")), 1);
        QTRY_VERIFY(home.atPolish.has_value());
        QVERIFY(*home.atPolish == whole_);
    }

    // The home a kept session goes on to is built in its place: up to its first frame none of its
    // widgets is styled twice.
    void theRestoredHomeIsStyledOnce() {
        bed_->signIn(kStartSheetPhone);
        answerKeptSessionStart(bed_->service());
        StartSheetSpy home("HomePage");
        RestyleSpy restyles("HomePage");
        MainApp app;
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(app.window()));
        QTRY_VERIFY(home.atPaint.has_value());
        QCOMPARE(restyles.restyled, QStringList());
    }
};

MOSS_GUI_TEST(TestStartStyleSheet, ui)
#include "test_start_style_sheet.moc"
