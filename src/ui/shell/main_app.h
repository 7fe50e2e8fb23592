#pragma once

#include <QApplication>
#include <QPalette>
#include <memory>

class MainWindow;
class QWidget;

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
    // shared style sheet (ui/kit/style_sheets.h) and the wheel guard of choices
    // (ui/kit/value_wheel_guard.h).
    static void applyApplicationSettings(QApplication& app);
    static QPalette applicationPalette();

private:
    std::unique_ptr<MainWindow> window_;
};
