#include "ui/shell/main_app.h"

#include "core/foundation/startup/global_error_logger.h"
#include "platform/native_host.h"
#include "ui/kit/dialog_file_picker.h"
#include "ui/kit/ui_kit.h"
#include "ui/kit/value_wheel_guard.h"
#include "ui/shell/first_user_input.h"
#include "ui/shell/main_window.h"
#include "ui/shell/splash_gate.h"

#include <QFile>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QPalette>
#include <QPointer>
#include <QStyleFactory>
#include <QTimer>
#include <QTranslator>

MossApplication::MossApplication(int& argc, char** argv) : QApplication(argc, argv) {}

QPalette MainApp::applicationPalette() {
    QPalette palette;
    const QColor white(Qt::white);
    const QColor muted = AppColors::kDisabledGrey;
    palette.setColor(QPalette::Window, AppColors::kBackground);
    palette.setColor(QPalette::WindowText, AppColors::kText);
    palette.setColor(QPalette::Base, white);
    palette.setColor(QPalette::AlternateBase, AppColors::kTileFill);
    palette.setColor(QPalette::Text, AppColors::kText);
    palette.setColor(QPalette::PlaceholderText, muted);
    palette.setColor(QPalette::Button, white);
    palette.setColor(QPalette::ButtonText, AppColors::kText);
    palette.setColor(QPalette::BrightText, white);
    palette.setColor(QPalette::Highlight, AppColors::kPrimary);
    palette.setColor(QPalette::HighlightedText, white);
    palette.setColor(QPalette::Link, AppColors::kPrimary);
    palette.setColor(QPalette::ToolTipBase, AppColors::kToolTipBase);
    palette.setColor(QPalette::ToolTipText, white);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, muted);
    palette.setColor(QPalette::Disabled, QPalette::Text, muted);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, muted);
    return palette;
}

namespace {
// Events in which Qt builds, lays out or paints; an exception there is a framework error.
bool isFrameworkEvent(const QEvent* event) {
    switch (event->type()) {
        case QEvent::Paint:
        case QEvent::LayoutRequest:
        case QEvent::Resize:
        case QEvent::Move:
        case QEvent::Show:
        case QEvent::Polish:
        case QEvent::PolishRequest:
        case QEvent::UpdateRequest:
            return true;
        default:
            return false;
    }
}
}  // namespace

bool MossApplication::notify(QObject* receiver, QEvent* event) {
    if (!GlobalErrorLogger::isInstalled()) return QApplication::notify(receiver, event);
    const bool framework = isFrameworkEvent(event);
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        if (framework)
            GlobalErrorLogger::reportFrameworkError(e);
        else
            GlobalErrorLogger::reportAsyncError(e);
    }
    return false;
}

namespace {

// A start that set only the first part of the style sheet (StyleSheetStart::signInFirst or
// startScreenFirst) and has not set the whole yet.
bool mainAppStyleSheetPartial = false;
// The rest of the sheet follows the start screen's first frame (StyleSheetStart::startScreenFirst).
bool mainAppStyleSheetAfterStartScreen = false;

QString mainAppStyleFile(const QString& name) {
    QFile file(QStringLiteral(":/style/") + name);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Two files, one sheet: screens.qss follows app.qss.
QString mainAppStyleSheet(bool whole) {
    const QString first = mainAppStyleFile(QStringLiteral("app.qss"));
    return whole ? first + QLatin1Char('\n') + mainAppStyleFile(QStringLiteral("screens.qss")) : first;
}

// With a kept session, the sheet's second part is read, parsed and matched after the start
// screen's first frame and once the renewal of the session is on its way, rather than before that
// frame or before the request leaves: the connection and the service's answer proceed while the
// sheet is parsed (it repolishes the screen, which looks the same under the whole sheet). A key or
// click before then completes the sheet at once (onFirstUserInput), before the input builds
// anything.
class StyleSheetCompletion : public QObject {
public:
    // Watches the start screen `page`, whose child it becomes.
    void watch(QWidget* page) {
        setParent(page);
        page_ = page;
        qApp->installEventFilter(this);
    }

    void renewalSent() {
        renewalSent_ = true;
        completeWhenDue();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            (watched == page_ || page_->isAncestorOf(static_cast<QWidget*>(watched)))) {
            qApp->removeEventFilter(this);
            painted_ = true;
            completeWhenDue();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void completeWhenDue() {
        if (!painted_ || !renewalSent_) return;
        deleteLater();
        QTimer::singleShot(0, qApp, &MainApp::completeStyleSheet);
    }

    QWidget* page_ = nullptr;
    bool painted_ = false;
    bool renewalSent_ = false;
};

// The gate's standard pages, with the style sheet completed at the first key or click on the
// login page and before the home screen is built. The sign-in pages use the first part only: a
// login page left alone holds none of the rest (its text, tokens and rules are megabytes).
SplashGatePages mainAppStartPages() {
    SplashGatePages pages = SplashGatePages::standard();
    pages.login = [login = pages.login](LoginManager& manager, const QString& phone) {
        QWidget* page = login(manager, phone);
        if (mainAppStyleSheetPartial) onFirstUserInput(&MainApp::completeStyleSheet);
        return page;
    };
    pages.home = [home = pages.home](const QString& phone, LoginManager& manager, QWidget* parent) {
        MainApp::completeStyleSheet();
        return home(phone, manager, parent);
    };
    return pages;
}

// The start screen. With a saved session, parsing the rest of the sheet and matching its rules
// gets a turn of its own after the start screen's first frame, while the session is renewed,
// instead of adding to the turn before that frame or to the one that builds the home screen.
QWidget* mainAppStartScreen() {
    SplashGatePages pages = mainAppStartPages();
    if (!mainAppStyleSheetPartial || !mainAppStyleSheetAfterStartScreen)
        return new SplashGate(std::move(pages));
    auto* completion = new StyleSheetCompletion();
    pages.renewalSent = [completion = QPointer<StyleSheetCompletion>(completion)] {
        if (completion) completion->renewalSent();
    };
    auto* gate = new SplashGate(std::move(pages));
    completion->watch(gate);
    onFirstUserInput(&MainApp::completeStyleSheet);
    return gate;
}

}  // namespace

MainApp::MainApp() : MainApp(mainAppStartScreen()) {}

MainApp::MainApp(QWidget* firstPage) : window_(std::make_unique<MainWindow>(firstPage)) {
    DialogFilePicker::install();
    window_->setWindowTitle(kTitle);
    NativeHost::setMainWindowRaiser([window = QPointer<QWidget>(window_.get())] {
        if (!window) return false;
        window->showNormal();
        window->raise();
        window->activateWindow();
        return window->isVisible() && !window->isMinimized();
    });
}

MainApp::~MainApp() {
    NativeHost::setMainWindowRaiser(nullptr);
}

void MainApp::show() {
    window_->show();
}

void MainApp::applyApplicationSettings(QApplication& app, StyleSheetStart start) {
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    const QString translations = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char* name : {"qtbase_zh_CN", "qt_zh_CN"}) {
        auto* translator = new QTranslator(&app);
        if (translator->load(QString::fromLatin1(name), translations))
            app.installTranslator(translator);
        else
            delete translator;
    }
    // One look on every desktop: the Fusion style with the application's own palette.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) app.setStyle(fusion);
    app.setPalette(applicationPalette());
    QFont font = app.font();
    // WenQuanYi Micro Hei only stands in where Noto Sans CJK is not installed. The colour emoji
    // come last, so the pet's "🌱", "🥚" and "🪙" draw in colour rather than from whatever font has
    // an outline.
    font.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei"),
                      QStringLiteral("Noto Color Emoji")});
    // Every text, bold or not, draws from the regular face: bold text (weight 700, the one bold
    // weight the application asks for) is that face emboldened. A CJK collection's bold file costs
    // a start megabytes of its own (the pages of its tables and FreeType's copy of its glyph sets)
    // for a few headings, which look the same emboldened. A weight between 500 and 700 would draw
    // regular: the style sheet and the code ask for 700.
    font.setStyleName(QStringLiteral("Regular"));
    font.setPointSize(11);
    app.setFont(font);
    applyStyleSheet(app, start);
    // A page scrolled with the wheel never changes the choices it passes over.
    installValueWheelGuard(app);
}

void MainApp::applyStyleSheet(QApplication& app, StyleSheetStart start) {
    // A start on the sign-in pages sets the first part alone: parsing the whole sheet and matching
    // its rules was a fifth of the work before the login page's first frame.
    mainAppStyleSheetPartial = start != StyleSheetStart::whole;
    mainAppStyleSheetAfterStartScreen = start == StyleSheetStart::startScreenFirst;
    app.setStyleSheet(mainAppStyleSheet(!mainAppStyleSheetPartial));
}

void MainApp::completeStyleSheet() {
    if (!mainAppStyleSheetPartial) return;
    mainAppStyleSheetPartial = false;
    qApp->setStyleSheet(mainAppStyleSheet(true));
}
