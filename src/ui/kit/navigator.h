#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QStackedWidget>
#include <QVariant>

// The application's page stack. A page is a QWidget; the top page is the one shown.
class Navigator : public QStackedWidget {
    Q_OBJECT
public:
    explicit Navigator(QWidget* parent = nullptr);
    ~Navigator() override;

    // Shows `page` on top and resolves with the result it is popped with; a page that is
    // replaced, removed or deleted by someone else resolves with a null QVariant. It resolves from
    // the event loop, never inside the pop call.
    QCoro::Task<QVariant> push(QWidget* page);
    // Pops the top page (never the last one) with `result`.
    void pop(const QVariant& result = QVariant());
    // Pops `page` and everything above it, resolving `page` with `result`. The bottom page and
    // pages that are not on the stack are left alone.
    void popPage(QWidget* page, const QVariant& result = QVariant());
    // Replaces the top page.
    void replace(QWidget* page);
    // Replaces the whole stack by one page.
    void replaceAll(QWidget* page);

    QWidget* top() const;
    int depth() const { return int(entries_.size()); }
    bool contains(const QWidget* page) const;

    // True while `page` is on a navigator's stack (it may be covered by pages pushed over it).
    // A coroutine of a page checks this after every co_await before it changes anything.
    static bool isShown(const QWidget* page);
    // The navigator that holds `widget` or one of its ancestors.
    static Navigator* of(const QWidget* widget);

signals:
    void topChanged(QWidget* page);

private:
    struct Entry;
    Entry* addEntry(QWidget* page);
    void removeEntry(int index, const QVariant& result);
    void showTop();

    QList<Entry*> entries_;
};

// Resolves when a page leaves the stack.
class NavigatorEntrySignal : public QObject {
    Q_OBJECT
signals:
    void popped(const QVariant& result);
};
