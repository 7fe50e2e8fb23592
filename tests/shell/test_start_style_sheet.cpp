#include "core/foundation/session/device_info_reporter.h"
#include "core/foundation/session/login_manager.h"
#include "support/fake_service.h"
#include "support/fakes.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/account/forgot_password_page.h"
#include "ui/account/login_page.h"
#include "ui/account/register_page.h"
#include "ui/home/home_page.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/style_sheets.h"
#include "ui/shell/main_app.h"
#include "ui/shell/main_window.h"
#include "ui/shell/splash_gate.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <optional>

namespace {

const QString kStartSheetPhone = QStringLiteral("13800138000");

// The application's style sheet whenever a page of `className` was first polished and first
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

// The widgets inside a page of `className` that were styled a second time up to the page's first
// paint: a widget that was styled already (shown or measured) is styled again, at a cost, whenever
// it moves into a new parent or an ancestor takes a sheet.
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

// What the service answers a start that renews a kept session.
void answerKeptSessionStart(FakeService& service) {
    service.on("POST", QStringLiteral("/mosstally/api/auth/refresh"),
               FakeReply::envelope(1000, {{"access_token", "acc-new"},
                                          {"refresh_token", "ref-new"},
                                          {"access_token_expire", "2099-01-01 10:00:00"},
                                          {"refresh_token_expire", "2099-02-01 08:00:00"}}));
    service.on("POST", DeviceInfoReporter::kPath, FakeReply::envelope(1000));
    service.on("GET", QStringLiteral("*"), FakeReply::envelope(1000, Json::array()));
}

// The selectors of a sheet's rules, one per comma-separated alternative.
QStringList selectorsOf(QString sheet) {
    sheet.remove(
        QRegularExpression(QStringLiteral(R"(/\*.*?\*/)"), QRegularExpression::DotMatchesEverythingOption));
    QStringList selectors;
    static const QRegularExpression rule(QStringLiteral(R"(([^{}]+)\{[^}]*\})"));
    for (auto it = rule.globalMatch(sheet); it.hasNext();)
        for (const QString& selector : it.next().captured(1).split(QLatin1Char(',')))
            selectors.append(selector.simplified());
    return selectors;
}

// Whether one compound of a selector (its type, object name and properties; states and
// subcontrols left out) fits `widget`.
bool compoundFits(QString compound, const QWidget* widget) {
    compound = compound.section(QLatin1Char(':'), 0, 0);
    static const QRegularExpression type(QStringLiteral(R"(^([A-Za-z_]\w*))"));
    const QRegularExpressionMatch typed = type.match(compound);
    if (typed.hasMatch() && !widget->inherits(typed.captured(1).toLatin1().constData())) return false;
    static const QRegularExpression id(QStringLiteral(R"(#(\w+))"));
    const QRegularExpressionMatch named = id.match(compound);
    if (named.hasMatch() && widget->objectName() != named.captured(1)) return false;
    static const QRegularExpression attribute(QStringLiteral("\\[(\\w+)(?:=\"([^\"]*)\")?\\]"));
    for (auto it = attribute.globalMatch(compound); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QVariant value = widget->property(m.captured(1).toLatin1().constData());
        if (!value.isValid()) return false;
        if (m.lastCapturedIndex() >= 2 && value.toString() != m.captured(2)) return false;
    }
    return true;
}

// Whether a rule of `selector` could style `widget`: its last compound fits the widget and each
// compound before it fits an ancestor further up (a child combinator taken as a descendant one).
bool fits(const QString& selector, const QWidget* widget) {
    static const QRegularExpression combinator(QStringLiteral(R"([\s>]+)"));
    QStringList compounds = selector.split(combinator, Qt::SkipEmptyParts);
    if (compounds.isEmpty() || !compoundFits(compounds.takeLast(), widget)) return false;
    for (const QWidget* ancestor = widget->parentWidget(); ancestor && !compounds.isEmpty();
         ancestor = ancestor->parentWidget())
        if (compoundFits(compounds.last(), ancestor)) compounds.removeLast();
    return compounds.isEmpty();
}

// "<part>: <selector> (<class>#<name>)" for each rule of a screen's part that fits a widget of
// `page`.
QStringList partRulesFitting(const QWidget* page) {
    QList<const QWidget*> widgets{page};
    for (const QWidget* child : page->findChildren<QWidget*>()) widgets.append(child);
    QStringList found;
    for (const QString& part : StyleSheets::partNames())
        for (const QString& selector : selectorsOf(StyleSheets::part(part)))
            for (const QWidget* widget : widgets)
                if (fits(selector, widget))
                    found.append(QStringLiteral("%1: %2 (%3#%4)")
                                     .arg(part, selector,
                                          QString::fromLatin1(widget->metaObject()->className()),
                                          widget->objectName()));
    return found;
}

// Every part of the screens, in one text.
QString everyPart() {
    QString text;
    for (const QString& part : StyleSheets::partNames()) text += StyleSheets::part(part) + QLatin1Char('\n');
    return text;
}

// A widget under `root` that holds the part `name`, or null.
QWidget* holding(const QWidget* root, const QString& name) {
    for (QWidget* widget : root->findChildren<QWidget*>())
        if (StyleSheets::partsHeld(widget).contains(name)) return widget;
    return nullptr;
}

QSet<QString> partsUnder(const QWidget* root) {
    QSet<QString> parts;
    for (const QWidget* widget : root->findChildren<QWidget*>())
        for (const QString& part : StyleSheets::partsHeld(widget)) parts.insert(part);
    return parts;
}

}  // namespace

// The start and sign-in screens are styled by the shared sheet alone, which the application holds
// from the start and never changes; a screen after sign-in takes its own part as it enters the
// window, and its dialogs take the parts of the screen they belong to.
class TestStartStyleSheet : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;

    QWidget* firstScreen(const QString& screen) {
        if (screen == u"gate") return new SplashGate();
        if (screen == u"register") return new RegisterPage();
        if (screen == u"forgot") return new ForgotPasswordPage(kStartSheetPhone);
        return new LoginPage(bed_->loginManager(), screen == u"phone" ? kStartSheetPhone : QString());
    }

private slots:
    void init() {
        bed_.emplace(PageTestBedOptions{.show = false, .windowSize = QSize(420, 800)});
        QVERIFY(bed_->open());
        QCOMPARE(qApp->styleSheet(), StyleSheets::shared());
    }
    void cleanup() {
        StyleSheets::applyShared(*qApp);
        bed_.reset();
    }

    void theFirstScreensUseNoScreensPart_data() {
        QTest::addColumn<QString>("screen");
        QTest::newRow("the start screen") << QStringLiteral("gate");
        QTest::newRow("the login page") << QStringLiteral("login");
        QTest::newRow("the login page with a phone") << QStringLiteral("phone");
        QTest::newRow("the registration page") << QStringLiteral("register");
        QTest::newRow("the password reset page") << QStringLiteral("forgot");
    }
    // No rule of a screen's part names a widget of the start and sign-in screens, and they look
    // the same under the shared sheet as under every part besides: a rule they use lives in the
    // shared sheet.
    void theFirstScreensUseNoScreensPart() {
        QFETCH(QString, screen);
        QWidget* page = firstScreen(screen);
        QVERIFY(bed_->open(page));
        QCOMPARE(StyleSheets::partsHeld(page), QStringList());
        const QStringList fitting = partRulesFitting(page);
        QVERIFY2(fitting.isEmpty(), qPrintable(fitting.join(u"\n")));

        const QImage shared = bed_->window()->grab().toImage();
        qApp->setStyleSheet(StyleSheets::shared() + QLatin1Char('\n') + everyPart());
        const QImage whole = bed_->window()->grab().toImage();
        if (shared != whole) {
            shared.save(QDir::temp().filePath(QStringLiteral("start_sheet_%1_shared.png").arg(screen)));
            whole.save(QDir::temp().filePath(QStringLiteral("start_sheet_%1_whole.png").arg(screen)));
        }
        QVERIFY2(shared == whole, qPrintable(screen));
    }

    // The login page is painted with the shared sheet, and the user's first click changes no sheet:
    // nothing is read or matched at that touch.
    void theFirstClickOnTheLoginPageSetsNoSheet() {
        StartSheetSpy spy("LoginPage");
        MainApp app;
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(app.window()));
        QTRY_VERIFY(spy.atPaint.has_value());
        QCOMPARE(*spy.atPaint, StyleSheets::shared());
        auto* login = app.window()->findChild<LoginPage*>();
        QVERIFY(login);
        QTest::mouseClick(login, Qt::LeftButton, {}, QPoint(4, 4));
        QTest::keyClick(login, Qt::Key_1);
        QCOMPARE(qApp->styleSheet(), StyleSheets::shared());
        QCOMPARE(partsUnder(app.window()), QSet<QString>());
    }

    // The restored home holds its own parts and the statistics tab's, never those of the screens
    // it has not opened; the application's sheet stays the shared one.
    void theRestoredHomeHoldsItsOwnParts() {
        bed_->signIn(kStartSheetPhone);
        answerKeptSessionStart(bed_->service());
        StartSheetSpy spy("HomePage");
        MainApp app;
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(app.window()));
        QTRY_VERIFY(spy.atPaint.has_value());
        QCOMPARE(*spy.atPolish, StyleSheets::shared());
        auto* home = app.window()->findChild<HomePage*>();
        QVERIFY(home);
        QCOMPARE(StyleSheets::partsHeld(home), StyleSheets::partsOf(&HomePage::staticMetaObject));
        QSet<QString> expected;
        for (const QString& part : StyleSheets::partsOf(&HomePage::staticMetaObject)) expected.insert(part);
        expected.insert(QStringLiteral("statistics"));
        QTRY_COMPARE(partsUnder(app.window()), expected);
        QCOMPARE(qApp->styleSheet(), StyleSheets::shared());
    }

    // A dialog is drawn in the window, outside the screen it belongs to, and takes that screen's
    // parts (its root's and those around it).
    void aDialogTakesThePartsOfItsScreen() {
        bed_->signIn(kStartSheetPhone);
        answerKeptSessionStart(bed_->service());
        MainApp app;
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(app.window()));
        HomePage* home = nullptr;
        QTRY_VERIFY((home = app.window()->findChild<HomePage*>()) != nullptr);
        QWidget* inTab = nullptr;
        QTRY_VERIFY((inTab = holding(home, QStringLiteral("statistics"))) != nullptr);
        auto answer =
            showConfirmDialog(inTab, {.title = QStringLiteral("删除"), .message = QStringLiteral("确定？")});
        AppDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = app.window()->findChild<AppDialog*>()) != nullptr);
        QVERIFY(!home->isAncestorOf(dialog));
        QCOMPARE(StyleSheets::partsHeld(dialog), StyleSheets::partsHeld(inTab));
        dialog->reject();
    }

    // The home a kept session goes on to is built in its place, its parts set before it is first
    // shown: up to its first frame none of its widgets is styled twice.
    void theRestoredHomeIsStyledOnce() {
        bed_->signIn(kStartSheetPhone);
        answerKeptSessionStart(bed_->service());
        StartSheetSpy home("HomePage");
        RestyleSpy restyles("HomePage");
        MainApp app;
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(app.window()));
        QTRY_VERIFY(home.atPaint.has_value());
        QVERIFY2(restyles.restyled.isEmpty(), qPrintable(restyles.restyled.join(u' ')));
    }
};

MOSS_GUI_TEST(TestStartStyleSheet, ui)
#include "test_start_style_sheet.moc"
