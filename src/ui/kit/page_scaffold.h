#pragma once

#include <QScrollArea>

class QVBoxLayout;

// The body of a page that holds a form or a text: it scrolls vertically, never horizontally, and
// keeps its content in one column centred in the window, no wider than `maxWidth` (margins
// included), so a wide window gets margins instead of stretched fields or over-long lines. The
// content fills at least the visible height, so stretches in column() centre it vertically.
// Transparent: whatever the page paints behind it shows through.
//
// It takes no keyboard focus unless a page gives it a focus policy (a document to read). Focused,
// it scrolls with the arrows, the page keys, Home and End, and while the focus came from the
// keyboard its "focusVisible" property is true, which the style sheet draws as a ring.
class ScrollColumn : public QScrollArea {
    Q_OBJECT
public:
    // The width of a form column (sign-in and account pages).
    static constexpr int kFormWidth = 460;
    // The width of a column of running text: about 45 characters of body text a line.
    static constexpr int kReadingWidth = 720;

    explicit ScrollColumn(int maxWidth = kFormWidth, QWidget* parent = nullptr);

    // The layout of the column; its margins are the column's own (20 px at the sides).
    QVBoxLayout* column() const { return column_; }
    QWidget* columnWidget() const { return columnWidget_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QWidget* columnWidget_;
    QVBoxLayout* column_;
};
