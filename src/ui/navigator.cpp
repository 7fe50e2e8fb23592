/*
 * Keeps a stack of pages in which push() suspends until its page is removed and then returns that
 * page's result. entries_ holds the order and the QStackedWidget the widgets, so removals go
 * through removeEntry(), which updates both and wakes the waiting push(). The popping and
 * replacing methods then show the new top and announce it with topChanged.
 */
#include "ui/navigator.h"

#include <QCoro/QCoroSignal>

// page turns null if the widget is destroyed elsewhere; removeEntry() then skips the widget steps
// but still wakes push().
struct Navigator::Entry {
    QPointer<QWidget> page;
    NavigatorEntrySignal* signal = nullptr;
};

Navigator::Navigator(QWidget* parent) : QStackedWidget(parent) { setObjectName(QStringLiteral("navigator")); }

Navigator::~Navigator() {
    while (!entries_.isEmpty()) removeEntry(int(entries_.size()) - 1, QVariant());
}

QCoro::Task<QVariant> Navigator::push(QWidget* page) {
    auto* entry = new Entry{page, new NavigatorEntrySignal()};
    entries_.append(entry);
    addWidget(page);
    setCurrentWidget(page);
    emit topChanged(page);
    QPointer<NavigatorEntrySignal> signal = entry->signal;
    const auto result = co_await qCoro(signal.data(), &NavigatorEntrySignal::popped);
    co_return result;
}

void Navigator::removeEntry(int index, const QVariant& result) {
    Entry* entry = entries_.takeAt(index);
    if (entry->page) {
        removeWidget(entry->page);
        entry->page->hide();
        entry->page->deleteLater();
    }
    // Resume the awaiting push() after the stack is consistent again.
    emit entry->signal->popped(result);
    entry->signal->deleteLater();
    delete entry;
}

void Navigator::pop(const QVariant& result) {
    if (entries_.size() <= 1) return;
    removeEntry(int(entries_.size()) - 1, result);
    // Read only after removeEntry(), since the code it resumes may itself have changed the stack.
    if (QWidget* t = top()) {
        setCurrentWidget(t);
        emit topChanged(t);
    }
}

void Navigator::popPage(QWidget* page, const QVariant& result) {
    // Works from the top down and leaves index 0 alone. For root, A, B, C and popPage(A, r), C and
    // B return an empty QVariant and A returns r.
    for (int i = int(entries_.size()) - 1; i >= 1; --i) {
        const bool target = entries_[i]->page == page;
        removeEntry(i, target ? result : QVariant());
        if (target) break;
    }
    if (QWidget* t = top()) {
        setCurrentWidget(t);
        emit topChanged(t);
    }
}

void Navigator::replace(QWidget* page) {
    if (!entries_.isEmpty()) removeEntry(int(entries_.size()) - 1, QVariant());
    entries_.append(new Entry{page, new NavigatorEntrySignal()});
    addWidget(page);
    setCurrentWidget(page);
    emit topChanged(page);
}

void Navigator::replaceAll(QWidget* page) {
    while (!entries_.isEmpty()) removeEntry(int(entries_.size()) - 1, QVariant());
    entries_.append(new Entry{page, new NavigatorEntrySignal()});
    addWidget(page);
    setCurrentWidget(page);
    emit topChanged(page);
}

QWidget* Navigator::top() const { return entries_.isEmpty() ? nullptr : entries_.last()->page.data(); }

bool Navigator::contains(const QWidget* page) const {
    for (const Entry* e : entries_)
        if (e->page == page) return true;
    return false;
}

Navigator* Navigator::of(const QWidget* widget) {
    for (QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto* nav = qobject_cast<Navigator*>(w)) return nav;
    return nullptr;
}

// A popped page keeps the navigator as its parent until deleteLater() takes effect, so finding one
// through of() is not enough and contains() decides. A page covered by others still counts.
bool Navigator::isShown(const QWidget* page) {
    if (!page) return false;
    Navigator* nav = of(page);
    return nav && nav->contains(page);
}
