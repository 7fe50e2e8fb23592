#include "ui/kit/navigator.h"

#include "ui/kit/page_scaffold.h"
#include "ui/kit/style_sheets.h"

#include <QCoreApplication>
#include <QPointer>
#include <coroutine>

struct Navigator::Entry {
    QPointer<QWidget> page;
    NavigatorEntrySignal* signal = nullptr;
    QMetaObject::Connection pageDestroyed;
};

Navigator::Navigator(QWidget* parent) : QStackedWidget(parent) { setObjectName(QStringLiteral("navigator")); }

Navigator::~Navigator() {
    while (!entries_.isEmpty()) removeEntry(int(entries_.size()) - 1, QVariant());
}

Navigator::Entry* Navigator::addEntry(QWidget* page) {
    // A screen takes its own part of the style as it enters the window, before it is first shown.
    StyleSheets::applyTo(page);
    auto* entry = new Entry{page, new NavigatorEntrySignal(), {}};
    // A page that deletes itself leaves the stack as if popped without a result.
    entry->pageDestroyed = connect(page, &QObject::destroyed, this, [this, entry] {
        const int index = int(entries_.indexOf(entry));
        if (index < 0) return;
        entry->page.clear();
        removeEntry(index, QVariant());
        showTop();
    });
    entries_.append(entry);
    // Every page keeps its content to a readable width, centred, however wide the window is.
    if (!pageLaysOutOwnWidth(page)) keepCentredWithin(page, kPageMaxWidth);
    addWidget(page);
    setCurrentWidget(page);
    emit topChanged(page);
    return entry;
}

void Navigator::showTop() {
    if (QWidget* t = top()) {
        setCurrentWidget(t);
        emit topChanged(t);
    }
}

namespace {

// Waits for an entry's `popped`. The result is taken the moment the signal fires (the entry's
// signal object is deleted right after) and the waiter resumes from the event loop, posted to the
// application, so no deletion order can lose the resumption.
class PoppedAwaiter {
public:
    explicit PoppedAwaiter(NavigatorEntrySignal* signal) : signal_(signal) {}
    bool await_ready() const { return signal_.isNull(); }
    void await_suspend(std::coroutine_handle<> handle) {
        QObject::connect(
            signal_.data(), &NavigatorEntrySignal::popped, signal_.data(),
            [this, handle](const QVariant& result) {
                result_ = result;
                QMetaObject::invokeMethod(QCoreApplication::instance(), [handle] { handle.resume(); },
                                          Qt::QueuedConnection);
            },
            Qt::DirectConnection);
    }
    QVariant await_resume() const { return result_; }

private:
    QPointer<NavigatorEntrySignal> signal_;
    QVariant result_;
};

}  // namespace

QCoro::Task<QVariant> Navigator::push(QWidget* page) {
    Entry* entry = addEntry(page);
    PoppedAwaiter popped(entry->signal);
    co_return co_await popped;
}

void Navigator::removeEntry(int index, const QVariant& result) {
    Entry* entry = entries_.takeAt(index);
    disconnect(entry->pageDestroyed);
    if (entry->page) {
        removeWidget(entry->page);
        entry->page->hide();
        entry->page->deleteLater();
    }
    // The awaiting push() resumes from the event loop, after the stack is consistent again.
    emit entry->signal->popped(result);
    entry->signal->deleteLater();
    delete entry;
}

void Navigator::pop(const QVariant& result) {
    if (entries_.size() <= 1) return;
    removeEntry(int(entries_.size()) - 1, result);
    showTop();
}

void Navigator::popPage(QWidget* page, const QVariant& result) {
    // The bottom page stays, as with pop().
    if (!contains(page) || entries_.first()->page == page) return;
    for (int i = int(entries_.size()) - 1; i >= 1; --i) {
        const bool target = entries_[i]->page == page;
        removeEntry(i, target ? result : QVariant());
        if (target) break;
    }
    showTop();
}

void Navigator::replace(QWidget* page) {
    if (!entries_.isEmpty()) removeEntry(int(entries_.size()) - 1, QVariant());
    addEntry(page);
}

void Navigator::replaceAll(QWidget* page) {
    while (!entries_.isEmpty()) removeEntry(int(entries_.size()) - 1, QVariant());
    addEntry(page);
}

QWidget* Navigator::top() const { return entries_.isEmpty() ? nullptr : entries_.last()->page.data(); }

bool Navigator::contains(const QWidget* page) const {
    if (!page) return false;
    for (const Entry* e : entries_)
        if (e->page == page) return true;
    return false;
}

Navigator* Navigator::of(const QWidget* widget) {
    for (QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto* nav = qobject_cast<Navigator*>(w)) return nav;
    return nullptr;
}

bool Navigator::isShown(const QWidget* page) {
    if (!page) return false;
    Navigator* nav = of(page);
    return nav && nav->contains(page);
}
