#pragma once

#include <QCoro/QCoroTask>
#include <QPointF>
#include <QString>
#include <QWidget>
#include <functional>

class QVariantAnimation;
class Ticker;

// One list entry that asks to be deleted when it is dragged sideways: with the mouse (a horizontal
// drag, told from a vertical one after a few pixels, so the list around it still scrolls) or with
// the touchpad (a horizontal scroll over it). A red strip with a delete icon opens behind the entry
// on the side it leaves; once the entry is more than 60 px out, the row slides back and asks in a
// dialog; after "删除" it calls its owner's delete action. It never removes itself: the owner
// removes the entry (or keeps it) and rebuilds its list. Letting go earlier slides the entry back
// in 200 ms.
class SwipeToDelete : public QWidget {
    Q_OBJECT
public:
    // How far the pointer moves before a drag counts as horizontal or vertical.
    static constexpr int kDecideDistance = 6;
    // How far out the entry must be (strictly) to ask.
    static constexpr qreal kConfirmDistance = 60;
    static constexpr int kSnapBackMs = 200;
    // A touchpad's horizontal scroll ends when no scroll event came for this long.
    static constexpr int kScrollEndMs = 150;

    // Takes `child` (the entry's own content) as its child. `onDelete` is called at most once per
    // confirmation, only while this row still exists.
    SwipeToDelete(QWidget* child, std::function<void()> onDelete, QString confirmTitle,
                  QString confirmMessage, QWidget* parent = nullptr);

    QWidget* child() const { return child_; }
    // The entry's horizontal offset: negative to the left, positive to the right.
    qreal offset() const { return offset_; }
    // The confirm dialog is open.
    bool isConfirming() const { return confirming_; }
    // The entry is sliding back to its place.
    bool isSnappingBack() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    enum class Drag { none, undecided, horizontal, vertical };

    void dragUpdate(qreal delta);
    void dragEnd();
    void snapBack();
    void setOffset(qreal offset);
    QCoro::Task<> confirmDelete();

    QWidget* child_;
    std::function<void()> onDelete_;
    QString confirmTitle_;
    QString confirmMessage_;
    qreal offset_ = 0;
    bool confirming_ = false;
    QVariantAnimation* animation_;
    Ticker* scrollEnd_;
    Drag drag_ = Drag::none;
    QPointF pressAt_;
    qreal lastX_ = 0;
};
