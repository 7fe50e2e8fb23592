#pragma once

#include <QPoint>
#include <QString>
#include <QWidget>
#include <chrono>

class QLabel;
class QScrollArea;
class Ticker;

// One tab of the home screen's bar: its icon above its label, the teal accent and a semibold label
// while it is the shown tab, grey and regular otherwise. A click (press and release on it) is a
// tap. Where long presses are taken, holding it for kLongPressTime is a long press instead, and
// the release that follows is no tap; moving the pointer further than the drag distance while it
// is down cancels both. Space and Enter tap it from the keyboard.
class HomeTabButton : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kLongPressTime{500};
    // The object name of the long-press timer (a ticker, a child of the button).
    static inline const QString kLongPressTimerName = QStringLiteral("tabLongPress");

    HomeTabButton(int index, const QString& label, const QString& icon, bool takesLongPress,
                  QWidget* parent = nullptr);

    int index() const { return index_; }
    QString label() const { return label_; }
    bool takesLongPress() const { return takesLongPress_; }
    bool isCurrent() const { return current_; }
    void setCurrent(bool current);
    // The rectangle of the icon, in the button's coordinates.
    QRect iconRect() const;

    QSize sizeHint() const override;

signals:
    void tapped(int index);
    void longPressed(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QFont labelFont() const;
    void endPress();

    int index_;
    QString label_;
    QString icon_;
    bool takesLongPress_;
    bool current_ = false;
    Ticker* longPress_;
    bool pressed_ = false;
    bool longPressFired_ = false;
    QPoint pressPosition_;
};

// The home screen's bottom bar, as wide as the screen: six tabs in index order ("记账", "消息",
// "可视化", "AI", "乐园", "个人中心") on a white floating panel a little narrower; the "消息" icon
// carries the unread badge. Each tab is as wide as its label at 12 px (at least 24) plus 24, 2
// apart; the row is centred while it fits the bar less 24, and scrolls sideways when it does not.
// Tabs 0, 2 and 3 take long presses.
class HomeTabBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTabCount = 6;

    explicit HomeTabBar(QWidget* parent = nullptr);

    void setCurrentIndex(int index);
    int currentIndex() const { return current_; }
    // The badge shows badgeText(count).
    void setUnreadCount(int count);
    // What the badge says: "" (no badge) below 1, "99+" from 100, else the count.
    static QString badgeText(int count);
    // The badge as shown; hidden while the count is below 1.
    QLabel* badge() const { return badge_; }
    HomeTabButton* button(int index) const { return buttons_[index]; }

signals:
    void tabTapped(int index);
    void tabLongPressed(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeBadge();
    void fitRow();

    HomeTabButton* buttons_[kTabCount] = {};
    QScrollArea* scroll_;
    QWidget* row_;
    QLabel* badge_;
    int current_ = -1;
};
