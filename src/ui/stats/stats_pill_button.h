#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>

// A button of the statistics tab's control rows: a Material icon, a text and, for a menu, a
// drop-down arrow, all in one colour. Filled, it is a pill tinted with that colour (the top row's
// switches); flat, it has no background until hovered (the mode and filter row's menus).
class StatsPillButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit StatsPillButton(QWidget* parent = nullptr);

    // Sets what it shows; nothing changes when it is the same.
    void set(const QString& iconName, const QString& text, const QColor& color);
    void setFilled(bool filled);
    void setDropDownArrow(bool arrow);
    // Narrower margins around the icon and text, for a row that is short of room.
    void setCompact(bool compact);
    // The width of sizeHint() with full or compact margins.
    int widthFor(bool compact) const;

    QString iconName() const { return iconName_; }
    QColor color() const { return color_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    QString iconName_;
    QColor color_;
    bool filled_ = true;
    bool arrow_ = false;
    bool compact_ = false;
    bool hovered_ = false;
};
