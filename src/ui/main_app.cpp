/*
 * Sets up the application object around the main window and catches exceptions thrown while events
 * are delivered. Events pass through notify, which sorts a caught exception into one of two
 * reports by the kind of event. Language, font and style sheet are applied to the whole
 * application in one call.
 */
#include "ui/main_app.h"

#include "function/global_error_logger.h"
#include "ui/main_window.h"

#include <QFile>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

MossApplication::MossApplication(int& argc, char** argv) : QApplication(argc, argv) {}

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
    // Until the logger is installed, exceptions pass through here uncaught.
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
    // Reached only after a caught exception: the event counts as not handled and the event loop
    // goes on.
    return false;
}

MainApp::MainApp(QWidget* firstPage) : window_(std::make_unique<MainWindow>(firstPage)) {
    window_->setWindowTitle(kTitle);
}

MainApp::~MainApp() = default;

void MainApp::show() { window_->show(); }

void MainApp::applyApplicationSettings(QApplication& app) {
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    const QString translations = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char* name : {"qtbase_zh_CN", "qt_zh_CN"}) {
        // The application owns a translator that loads; one that does not is deleted at once.
        auto* translator = new QTranslator(&app);
        if (translator->load(QString::fromLatin1(name), translations))
            app.installTranslator(translator);
        else
            delete translator;
    }
    QFont font = app.font();
    // Families are tried in order, the second standing in where the first is not installed.
    font.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei")});
    font.setPointSize(11);
    app.setFont(font);
    QFile style(QStringLiteral(":/style/app.qss"));
    if (style.open(QIODevice::ReadOnly)) app.setStyleSheet(QString::fromUtf8(style.readAll()));
}
