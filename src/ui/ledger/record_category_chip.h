#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPixmap>
#include <QString>
#include <chrono>
#include <functional>

class Ticker;

// One category tile of the records tab: the icon in a tinted circle and the label under it, on a
// white rounded tile; a custom category's tile has a thin border in its colour. A tap runs onTap.
// With onLongPress, holding the tile for kLongPressDelay runs it instead of the tap, and so does
// the context menu (a right click or the menu key), the desktop's long press.
class RecordCategoryChip : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kLongPressDelay{500};

    RecordCategoryChip(QString icon, QString label, QColor color, bool isCustom, std::function<void()> onTap,
                       std::function<void()> onLongPress = {}, QWidget* parent = nullptr);

    const QString& iconName() const { return icon_; }
    const QString& label() const { return label_; }
    const QColor& color() const { return color_; }
    bool isCustom() const { return isCustom_; }
    bool hasLongPress() const { return bool(onLongPress_); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void longPress();
    // The icon drawn once for the screen's pixel ratio; the label cut to the tile's width.
    const QPixmap& glyph();

    QString icon_;
    QString label_;
    QColor color_;
    bool isCustom_;
    std::function<void()> onTap_;
    std::function<void()> onLongPress_;
    Ticker* longPressTimer_ = nullptr;
    QPixmap glyph_;
    QString shownLabel_;
};
