#include "ui/shell/main_app.h"

#include "core/foundation/startup/global_error_logger.h"
#include "platform/native_host.h"
#include "ui/kit/dialog_file_picker.h"
#include "ui/kit/style_sheets.h"
#include "ui/kit/ui_kit.h"
#include "ui/kit/value_wheel_guard.h"
#include "ui/shell/main_window.h"
#include "ui/shell/splash_gate.h"
#include "ui/shell/start_fonts.h"

#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QPalette>
#include <QPointer>
#include <QStyleFactory>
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

// The start screen, made once the application's sheet is read: where the start first needs it, after
// the start has set off the work of its other threads. The window measures its first text as it is
// made: the fonts, read beside the start (StartFonts), are waited for just before.
QWidget* mainAppStartPage() {
    StyleSheets::readShared();
    QWidget* gate = new SplashGate();
    StartFonts::await();
    return gate;
}

}  // namespace

MainApp::MainApp() : MainApp(mainAppStartPage()) {}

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

void MainApp::applyApplicationSettings(QApplication& app) {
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
    // The rules every screen shares; a screen's own are set on it as it enters the window.
    StyleSheets::applyShared(app);
    // A page scrolled with the wheel never changes the choices it passes over.
    installValueWheelGuard(app);
}
