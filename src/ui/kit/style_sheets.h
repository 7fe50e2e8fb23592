#pragma once

#include <QString>
#include <QStringList>

class QApplication;
class QMetaObject;
class QWidget;

// The application's style and who holds each part of it. The rules every screen shares (the
// window, the kit, the start and sign-in screens: assets/style/app.qss) are the application's
// sheet, set once at start. Each kind of screen has its own rules (assets/style/screens/*.qss),
// set on the screen's root when the screen enters the window (a page pushed on the navigator, a
// tab placed in the home screen), so that a screen parses and matches its own rules and the shared
// ones, never those of screens nobody has opened: the login page holds the shared sheet alone.
// A dialog, a menu or a share picture is drawn outside its screen's root (in the window, or off
// screen), so it takes the parts of the screen it belongs to (follow).
//
// Which screen takes which parts is a table in style_sheets.cpp, by class name. A rule belongs
// in app.qss when a start or sign-in screen uses it (the test of the start's style sheet checks
// that none of the parts matches a widget of those screens).
class StyleSheets {
public:
    // Sets the shared sheet on the application. It is read where a widget first needs it, or by
    // readShared.
    static void applyShared(QApplication& app);
    // Reads the application's sheet now, so that the rules it holds are kept without the words
    // they were read from: the start calls it as it makes its first screen.
    static void readShared();
    // Sets on `root` the parts its kind of screen uses that no ancestor of it holds already;
    // nothing for a screen that uses the shared sheet alone. Calling it again changes nothing.
    static void applyTo(QWidget* root);
    // Sets on `widget`, drawn outside the screen of `owner`, the parts that screen holds (its
    // root's and those of the roots around it).
    static void follow(QWidget* widget, const QWidget* owner);

    // The shared sheet's text.
    static QString shared();
    // The names of the screens' parts (the file names under assets/style/screens without ".qss"),
    // in the order they are set.
    static QStringList partNames();
    // One part's text.
    static QString part(const QString& name);
    // The parts a screen of the class `type` (or of a class it derives from) uses.
    static QStringList partsOf(const QMetaObject* type);
    // The parts `widget` and its ancestors hold.
    static QStringList partsHeld(const QWidget* widget);
};
