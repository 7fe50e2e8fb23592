#pragma once

#include <QScrollArea>

class QVBoxLayout;

// The widest the content of a page grows: a wider window centres it between margins, so that rows,
// lists and lines stay readable instead of running across the whole window.
constexpr int kPageMaxWidth = 720;

// Keeps what `widget` lays out in a band centred across it, no wider than `maxWidth`, at every
// width it is given: the band is the widget's own contents margins (its layout's margins come on
// top), which this replaces. The widget paints its background across its whole width as before.
void keepCentredWithin(QWidget* widget, int maxWidth);

// Marks a page that lays out its own width (a backdrop across the whole window with a centred
// column of its own): the page stack then leaves its width alone.
void setPageLaysOutOwnWidth(QWidget* page);
bool pageLaysOutOwnWidth(const QWidget* page);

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
    static constexpr int kReadingWidth = kPageMaxWidth;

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
