#pragma once

// The UI kit shared by every screen: the page stack, dialogs and bottom sheets, toasts, the spinner,
// banners, the code countdown, the date picker, the swipe-to-delete row, layout helpers, the app bar
// and cards, and the page factories through which one area opens another's pages.

#include <QColor>
#include <QFrame>
#include <QMargins>
#include <QPointer>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QTimer;

enum class AppToastBehavior { fixed, floating };

struct AppToastAction {
    QString label;
    std::function<void()> onPressed;
};

// The description of one toast. `closesOnTap` is what appToastBar adds; the rest is carried over.
struct AppToastBar {
    QString text;
    bool centered = false;
    std::optional<QColor> backgroundColor;  // the style's toast colour when absent
    std::optional<QColor> textColor;        // the style's toast text colour when absent
    // Makes a widget shown before the text (a badge); clicks on it close the toast like the text.
    std::function<QWidget*()> leading;
    QMargins margin{16, 0, 16, 24};  // around a floating toast
    int cornerRadius = 8;            // of a floating toast; a fixed toast is square
    AppToastBehavior behavior = AppToastBehavior::floating;
    std::optional<AppToastAction> action;
    std::chrono::milliseconds duration{3000};
    bool closesOnTap = false;
};

// A new toast that carries over the colours, leading widget, margin, shape, behaviour, action and
// duration of `bar`, and whose whole area (also beside the text) closes it at once on a click;
// without an action the click also goes on to what lies under the toast.
AppToastBar appToastBar(const AppToastBar& bar);

class AppToastHost;

// One shown toast. It stays until dismissed when it has an action and closes after its duration
// when it has none.
class AppToast : public QFrame {
    Q_OBJECT
public:
    AppToast(const AppToastBar& bar, AppToastHost* host, QWidget* parent);
    QString text() const;
    const AppToastBar& bar() const { return bar_; }
    // Milliseconds left before it closes by itself; -1 when it waits to be dismissed.
    int remainingTime() const;
    // Removes it at once.
    void dismiss();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    AppToastBar bar_;
    QPointer<AppToastHost> host_;
    QLabel* label_;
    QTimer* timer_ = nullptr;
    bool pressed_ = false;
};

using AppToastHandle = QPointer<AppToast>;

// The toast layer of one window: at most one toast, drawn over everything else in the window,
// kept at the bottom edge when the window is resized.
class AppToastHost : public QObject {
    Q_OBJECT
public:
    // The host of the window that holds `context` (made on first use); the main window's host
    // when `context` is null.
    static AppToastHost* of(QWidget* context);
    // The host the window already has, or null.
    static AppToastHost* existing(const QWidget* context);

    AppToast* current() const { return current_; }
    // Removes what is shown, then shows `bar`.
    AppToast* show(const AppToastBar& bar);
    // Removes the current toast at once.
    void clear();
    // Puts the toast back on top after something else was raised over it.
    void raiseToast();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit AppToastHost(QWidget* window);
    void place();

    QWidget* window_;
    QPointer<AppToast> current_;
};

struct AppToastOptions {
    std::optional<QColor> backgroundColor;
    bool centered = false;
    std::chrono::milliseconds duration{3000};
};

// The one toast of the application: voucher status codes in the text become Chinese words, the
// toast shown on the window of `context` is replaced at once, and a click on the toast closes it
// without being taken from the control under it.
AppToastHandle showAppToast(QWidget* context, const QString& text, const AppToastOptions& options = {});
