/*
 * Shows a menu as a child widget laid over the anchor's whole window and hands the choice back
 * through a coroutine. showPopupMenu builds the layer, ties both its signal and its destruction to
 * one relay, presents it and waits. A chosen entry, a press beside the panel, Escape, a window
 * resize and the anchor's destruction all go through finish(), which emits the entry's value or
 * nothing. Position and size are worked out once, in the constructor.
 */
#include "ui/kit/popup_menu.h"

#include "base/fire_once.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/material_icons.h"
#include "ui/kit/popup_placement.h"
#include "ui/kit/style_sheets.h"
#include "ui/kit/ui_kit.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr int kPopupMenuWindowMargin = 8;
constexpr int kPopupMenuGap = 4;
constexpr int kPopupMenuMarkSize = 18;

// Takes the same 18 px as the check icon; without it the label of an unmarked entry would start
// further left than that of a marked one.
QIcon blankIcon() {
    QPixmap blank(kPopupMenuMarkSize, kPopupMenuMarkSize);
    blank.fill(Qt::transparent);
    return QIcon(blank);
}

// The transparent layer under a popup menu: it covers the window, takes the clicks beside the menu
// (which close it) and keeps the page below from reacting to them.
class PopupMenuLayer : public QWidget {
    Q_OBJECT
public:
    PopupMenuLayer(QWidget* window, QWidget* anchor, QRect anchorRect, const QList<PopupMenuEntry>& entries)
        : QWidget(window), window_(window), panel_(new QFrame(this)) {
        setObjectName(QStringLiteral("popupMenuLayer"));
        setGeometry(window->rect());
        panel_->setObjectName(QStringLiteral("popupMenu"));
        panel_->setAttribute(Qt::WA_StyledBackground);
        auto* layout = new QVBoxLayout(panel_);
        layout->setContentsMargins(0, 6, 0, 6);
        layout->setSpacing(0);
        // A menu that marks a choice keeps every label in one column, marked or not.
        const bool marks =
            std::any_of(entries.begin(), entries.end(), [](const PopupMenuEntry& e) { return e.checked; });
        for (const PopupMenuEntry& entry : entries) {
            auto* item = new QPushButton(entry.label);
            item->setObjectName(entry.objectName);
            item->setProperty("popupMenuItem", true);
            item->setProperty("destructive", entry.destructive);
            item->setProperty("selected", entry.selected);
            // A selected entry keeps the accent colour of its choice.
            item->setProperty("marked", entry.checked && !entry.selected);
            if (!entry.icon.isEmpty()) {
                item->setIcon(material_icons::icon(entry.icon, entry.iconColor));
                item->setIconSize(QSize(kPopupMenuMarkSize, kPopupMenuMarkSize));
                // The icon says what the entry is; the check of the value in force goes to the
                // row's right end, and every row keeps room for it.
                if (marks) {
                    auto* row = new QHBoxLayout(item);
                    row->setContentsMargins(0, 0, 12, 0);
                    row->addStretch(1);
                    auto* check = new QLabel();
                    check->setObjectName(QStringLiteral("popupMenuCheck"));
                    check->setFixedSize(kPopupMenuMarkSize, kPopupMenuMarkSize);
                    check->setAttribute(Qt::WA_TransparentForMouseEvents);
                    if (entry.checked)
                        check->setPixmap(material_icons::icon("check", AppColors::kPrimary)
                                             .pixmap(QSize(kPopupMenuMarkSize, kPopupMenuMarkSize)));
                    check->setVisible(entry.checked);
                    row->addWidget(check);
                    // The button's size hint counts its own icon and text but not the layout
                    // placed inside it, so the room for the check and its right margin is added by
                    // hand: a hint of 120 gives 120 + 18 + 12 = 150.
                    item->setMinimumWidth(item->sizeHint().width() + kPopupMenuMarkSize + 12);
                }
            } else if (marks) {
                item->setIcon(entry.checked ? material_icons::icon("check", AppColors::kPrimary)
                                            : blankIcon());
                item->setIconSize(QSize(kPopupMenuMarkSize, kPopupMenuMarkSize));
            }
            item->setCursor(Qt::PointingHandCursor);
            item->setAutoDefault(false);
            // The value is copied into the lambda because `entries` is only a reference here and
            // the click comes after the constructor has returned.
            connect(item, &QPushButton::clicked, this, [this, value = entry.value] { finish(value); });
            layout->addWidget(item);
            if (!first_) first_ = item;
        }
        panel_->adjustSize();
        place(anchor, anchorRect);
        window->installEventFilter(this);
        // The menu belongs to the window, not to the anchor, so it would outlive an anchor deleted
        // while it is open.
        connect(anchor, &QObject::destroyed, this, [this] { finish(std::nullopt); });
    }

    void present() {
        show();
        raise();
        // raise() has just put the layer above its siblings, a toast on show included, so the
        // toast is lifted again.
        if (AppToastHost* host = AppToastHost::existing(window_)) host->raiseToast();
        // Focus inside the layer is what brings Escape here: a key the button leaves unhandled
        // passes up through the panel to keyPressEvent.
        if (first_) first_->setFocus(Qt::PopupFocusReason);
    }

    QWidget* panel() const { return panel_; }

signals:
    void finished(std::optional<QString> value);

protected:
    // A press on the panel's own 6 px padding also ends up here, since a plain QFrame passes mouse
    // events on to its parent.
    void mousePressEvent(QMouseEvent* event) override {
        event->accept();
        finish(std::nullopt);
    }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
    void wheelEvent(QWheelEvent* event) override { event->accept(); }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->matches(QKeySequence::Cancel)) {
            finish(std::nullopt);
            return;
        }
        QWidget::keyPressEvent(event);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The layer keeps the geometry it got at construction, so a resized window closes the menu
        // instead of placing it anew. The event is only watched, and the window still handles it.
        if (watched == window_ && event->type() == QEvent::Resize) finish(std::nullopt);
        return QWidget::eventFilter(watched, event);
    }

private:
    void place(QWidget* anchor, QRect anchorRect) {
        // The panel may use the window less 8 px on each side: a 400 x 600 window leaves 384 x 584
        // starting at (8, 8).
        const QRect area = rect().adjusted(kPopupMenuWindowMargin, kPopupMenuWindowMargin,
                                           -kPopupMenuWindowMargin, -kPopupMenuWindowMargin);
        // `anchorRect` is in the anchor's coordinates. The layer starts at the window's origin, so
        // window coordinates serve as the panel's parent coordinates too.
        const QRect target(anchor->mapTo(window_, anchorRect.topLeft()), anchorRect.size());
        panel_->setGeometry(
            placePopup(target, panel_->sizeHint().boundedTo(area.size()), area, kPopupMenuGap));
    }

    // Only the first call counts, so a resize after a choice can't report a second result.
    // Deletion is deferred because the call may come from a button's click or the layer's own
    // event handler, which still has to return.
    void finish(std::optional<QString> value) {
        if (done_) return;
        done_ = true;
        hide();
        deleteLater();
        emit finished(std::move(value));
    }

    QWidget* window_;
    QFrame* panel_;
    QPushButton* first_ = nullptr;
    bool done_ = false;
};

}  // namespace

QCoro::Task<std::optional<QString>> showPopupMenu(QWidget* anchor, QRect anchorRect,
                                                  QList<PopupMenuEntry> entries) {
    // `anchor` is used only before the wait below, so it may be deleted while the menu is open;
    // `entries` is taken by value and lives in the coroutine's frame.
    if (!anchor || entries.isEmpty()) co_return std::nullopt;
    // Resolves exactly once, whether the layer finished or was destroyed with its window.
    FireOnceWith<std::optional<QString>> relay;
    auto* layer = new PopupMenuLayer(anchor->window(), anchor, anchorRect, entries);
    StyleSheets::follow(layer, anchor);
    QObject::connect(layer, &PopupMenuLayer::finished, &relay,
                     [&relay](std::optional<QString> value) { relay.fire(std::move(value)); });
    // Deleting the window deletes the layer without finish(), and this alone then ends the wait.
    // With `relay` as context, both connections go when the coroutine's frame does, so the
    // deferred deletion after a normal choice can't reach a dead relay.
    QObject::connect(layer, &QObject::destroyed, &relay, [&relay] { relay.fire(std::nullopt); });
    layer->present();
    co_await relay.wait();
    co_return std::optional<QString>(relay.value());
}

#include "popup_menu.moc"
