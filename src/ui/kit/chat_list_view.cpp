/*
 * Reserves a margin to the right of the rows, stacks buttons in it, and guesses wrapped text sizes
 * by counting characters. The constructor sets the margin, keepInStrip stores the buttons and
 * gaps, and placeStripButtons moves them; viewportEvent repeats the placing when the viewport
 * resizes or moves. The measuring pool and the size guess use no state of a view.
 */
#include "ui/kit/chat_list_view.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QThreadPool>

ChatListView::ChatListView(int stripWidth, QWidget* parent) : QListView(parent), stripWidth_(stripWidth) {
    setViewportMargins(0, 0, stripWidth_, 0);
}

QRect ChatListView::buttonStrip() const {
    const QRect rows = viewport()->geometry();
    return {rows.right() + 1, rows.top(), stripWidth_, rows.height()};
}

void ChatListView::keepInStrip(QList<QWidget*> buttons, int bottomGap, int spacing) {
    buttons_.clear();
    for (QWidget* button : buttons) buttons_.append(button);
    bottomGap_ = bottomGap;
    spacing_ = spacing;
    placeStripButtons();
}

void ChatListView::placeStripButtons() {
    const QRect strip = buttonStrip();
    // QRect::bottom() is the last row inside the strip, so one is added to get its edge.
    int bottom = strip.bottom() + 1 - bottomGap_;
    for (QWidget* button : std::as_const(buttons_)) {
        // A button destroyed elsewhere reads as null here and leaves no hole in the stack.
        if (!button) continue;
        const QPoint at(strip.x() + (strip.width() - button->width()) / 2, bottom - button->height());
        QWidget* parent = button->parentWidget();
        // The spot is in the view's coordinates; mapTo needs the other parent to be an ancestor of
        // the view.
        button->move(parent == this ? at : mapTo(parent, at));
        button->raise();
        bottom = at.y() - spacing_;
    }
}

bool ChatListView::viewportEvent(QEvent* event) {
    // The viewport moves and resizes with the view and with its scroll bar.
    if (event->type() == QEvent::Resize || event->type() == QEvent::Move) placeStripButtons();
    return QListView::viewportEvent(event);
}

QThreadPool* ChatListView::measuringPool() {
    static QThreadPool* pool = [] {
        auto* one = new QThreadPool(qApp);
        one->setMaxThreadCount(1);
        one->setThreadPriority(QThread::LowestPriority);
        return one;
    }();
    return pool;
}

ChatListView::TextMetrics::TextMetrics(const QFont& font) {
    const QFontMetrics fm(font);
    wide = fm.horizontalAdvance(QChar(0x4E2D));
    narrow = std::max(1, fm.averageCharWidth());
    line = fm.lineSpacing();
}

// Each paragraph's advance is divided by the width, rounded up: a run of 250 in a width of 100
// gives (250 + 99) / 100 = 3 lines, 100 wide. An empty paragraph, or an empty text, still takes
// one line.
QSize ChatListView::estimateWrappedText(const QString& text, const TextMetrics& m, int width) {
    const int room = std::max(1, width);
    int lines = 0;
    int widest = 0;
    int run = 0;
    const auto endLine = [&] {
        lines += std::max(1, (run + room - 1) / room);
        widest = std::max(widest, std::min(run, room));
        run = 0;
    };
    for (const QChar c : text) {
        if (c == u'\n') {
            endLine();
            continue;
        }
        run += c.unicode() >= 0x2E80 ? m.wide : m.narrow;
    }
    endLine();
    return {widest, lines * m.line};
}
