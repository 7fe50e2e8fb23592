#pragma once

#include <QPointer>
#include <QStackedWidget>

class QParallelAnimationGroup;

// Pages one beside the other that slide: showing another page moves the shown one out to the side
// while the new one comes in from the other (a later page from the right, an earlier one from the
// left) in kSlideMs, on Qt's animation clock. The new page is the current one once the slide has
// ended; until then currentIndex() is the page shown before and targetIndex() the one coming. A
// slide asked for while one runs ends the running one at once where it was going and then slides
// on from there. A stack that is not on screen changes page at once.
class SlidingStack : public QStackedWidget {
    Q_OBJECT
public:
    static constexpr int kSlideMs = 220;

    using QStackedWidget::QStackedWidget;

    // Slides to page `index`; nothing when that page is shown or already coming.
    void slideTo(int index);
    // The page shown at the end of the running slide; the current one when none runs.
    int targetIndex() const;
    bool isSliding() const { return slide_ != nullptr; }
    // Ends the running slide at once on its page.
    void finishSlide();

private:
    QPointer<QParallelAnimationGroup> slide_;
    int target_ = -1;
};
