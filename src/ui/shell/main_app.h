#pragma once

#include <QApplication>
#include <QPalette>
#include <memory>

class MainWindow;
class QWidget;

// How much of the application style sheet a start sets before its first frame.
enum class StyleSheetStart {
    // All of it (a start with a saved session, which goes on to the home screen).
    whole,
    // The part the start and sign-in screens use; the rest follows at the first key or click, or
    // before the home screen is built.
    signInFirst,
    // The same first part for a start with a saved session; the rest follows once the start screen
    // has painted its first frame and the session's renewal has been sent (while its answer is
    // awaited), or at the first key or click, or before the home screen is built.
    startScreenFirst,
};

// The application object: catches what escapes event handlers and hands it to the global
// error hooks.
class MossApplication : public QApplication {
    Q_OBJECT
public:
    MossApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// The root of the user interface: application-wide settings (locale, translations, fonts,
// style), the main window and the open-file dialog as the platform's file picker. Its first page
// is the splash gate, which decides between the login page and the home screen.
class MainApp {
public:
    static inline const QString kTitle = QStringLiteral("青禾簿");

    MainApp();
    // A window whose first page is `firstPage` instead of the gate.
    explicit MainApp(QWidget* firstPage);
    ~MainApp();
    MainWindow* window() const { return window_.get(); }
    void show();

    // Locale zh_CN, Qt's own Chinese texts, the style and palette, the CJK font families, the
    // style sheet and the wheel guard of choices (ui/kit/value_wheel_guard.h).
    static void applyApplicationSettings(QApplication& app, StyleSheetStart start = StyleSheetStart::whole);
    static QPalette applicationPalette();
    // The application style sheet, whole or its first part (applyApplicationSettings sets it).
    static void applyStyleSheet(QApplication& app, StyleSheetStart start);
    // Sets the whole style sheet where a start set only its first part; otherwise nothing.
    static void completeStyleSheet();

private:
    std::unique_ptr<MainWindow> window_;
};
