#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPersistentModelIndex>
#include <QPointF>
#include <QString>

class QAbstractItemView;
class QPainter;
class QRect;
class QVariantAnimation;

// SwipeToDelete for the rows of a list view that paints its rows with a delegate (no widget per
// row): a row dragged sideways with the mouse (told from a vertical drag after a few pixels, so the
// list still scrolls) slides over a red strip with a delete icon; let go more than 60 px out, it
// slides back and a dialog that a click outside does not close asks; after "删除" deleteConfirmed
// is emitted for that row while it still exists. Let go earlier, the row slides back in 200 ms. A
// drag while a row slides back or the dialog is open is ignored. Presses that do not become a
// horizontal drag reach the view as usual (taps, long presses). The delegate asks offsetOf() and
// paints the strip with paintStrip().
class ListSwipeToDelete : public QObject {
    Q_OBJECT
public:
    static constexpr int kDecideDistance = 6;
    static constexpr qreal kConfirmDistance = 60;
    static constexpr int kSnapBackMs = 200;

    ListSwipeToDelete(QAbstractItemView* view, QString confirmTitle, QString confirmMessage);

    // Off: no drag starts (selection mode); a drag under way slides back.
    void setEnabled(bool enabled);
    bool isEnabled() const { return enabled_; }

    // The horizontal offset of the row at `index` (0 for every row but the one moving).
    qreal offsetOf(const QModelIndex& index) const;
    QPersistentModelIndex movingRow() const { return row_; }
    bool isConfirming() const { return confirming_; }
    bool isSnappingBack() const;

    // The red strip with the delete icon behind a row at `rect` moved by `offset`.
    static void paintStrip(QPainter& painter, const QRect& rect, qreal offset);

signals:
    void deleteConfirmed(const QPersistentModelIndex& index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Drag { none, undecided, horizontal, vertical };

    void setOffset(qreal offset);
    void snapBack();
    QCoro::Task<> confirmDelete(QPersistentModelIndex row);

    QAbstractItemView* view_;
    // Kept apart from the view: while the view is destroyed its viewport still sends events here,
    // and the view is then no longer a scroll area to ask.
    QWidget* viewport_;
    QString confirmTitle_;
    QString confirmMessage_;
    bool enabled_ = true;
    bool confirming_ = false;
    Drag drag_ = Drag::none;
    bool ignoring_ = false;
    QPointF pressAt_;
    QPersistentModelIndex row_;
    qreal offset_ = 0;
    QVariantAnimation* animation_;
};
