#pragma once

#include "ui/kit/app_colors.h"

#include <QColor>
#include <QFrame>
#include <QIcon>
#include <QString>
#include <QVariant>
#include <functional>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

// The bar at the top of a page: a back button, the title, and room for actions on the right.
// Back pops the page that holds the bar, unless a handler is set.
class AppBar : public QFrame {
    Q_OBJECT
public:
    explicit AppBar(const QString& title, QWidget* parent = nullptr, bool showBack = true);
    void setTitle(const QString& title);
    QString title() const;
    QToolButton* backButton() const { return back_; }
    // Replaces the default back behaviour (a page that asks before leaving).
    void setBackHandler(std::function<void()> handler) { backHandler_ = std::move(handler); }
    // Adds a widget at the right end.
    void addTrailing(QWidget* widget);
    // Widths of the two sides around the title (88 each by default); a page with a wide trailing
    // status widens the right side. The title stays centred over the bar while it fits between
    // the sides.
    void setSideWidths(int left, int right);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void goBack();
    void placeTitle();

    QToolButton* back_;
    QWidget* left_;
    QWidget* right_;
    QLabel* title_;
    QHBoxLayout* actions_;
    std::function<void()> backHandler_;
};

// A white rounded panel; put its content into body().
class Card : public QFrame {
    Q_OBJECT
public:
    explicit Card(QWidget* parent = nullptr);
    QVBoxLayout* body() const { return body_; }

private:
    QVBoxLayout* body_;
};

// A small muted heading above a group of rows.
QLabel* sectionHeader(const QString& text, QWidget* parent = nullptr);

// One line of a form: the label on the left in a fixed column, the field filling the rest.
QWidget* formRow(const QString& label, QWidget* field, QWidget* parent = nullptr);

// The green button of a page's main action.
QPushButton* primaryButton(const QString& text, QWidget* parent = nullptr);
void makePrimary(QPushButton* button);

// Sets a property the style sheet keys on and polishes the widget again, so the change shows.
void setStyleProperty(QWidget* widget, const char* name, const QVariant& value);
