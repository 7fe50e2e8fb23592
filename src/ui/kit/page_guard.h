#pragma once

#include "base/life_guard.h"
#include "ui/kit/navigator.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <type_traits>

// What a page's coroutine holds across its waits, taken before the first one:
//
//     auto page = guardPage(this);
//     const ServiceResult reply = co_await page(requestVerificationCode(...));
//     showSignInSuccess(this, ...);  // the page is still there
//
// `co_await page(task)` hands back the task's result, or passes on its exception, only while the
// page exists and is on a navigator's stack; otherwise it throws OwnerGone, which unwinds the
// coroutine to the spawn that started it, where it ends quietly. A page covered by another one is
// still on the stack and resumes (it updates itself, as it would if it were on top); a page that
// was popped or replaced does not, even while it waits for its deferred deletion. A screen hosted
// inside a page (a tab of the home screen) counts as shown while the page that holds it is.
//
// Work that must go on whatever happens to the page (storing a session) awaits without the guard.
class PageGuard {
public:
    explicit PageGuard(QWidget* page) : page_(page) {}

    // The page exists and it, or a page that holds it, is on a navigator's stack.
    bool shown() const {
        for (const QWidget* w = page_; w; w = w->parentWidget())
            if (Navigator::isShown(w)) return true;
        return false;
    }
    // Throws OwnerGone unless shown(): for code that resumes by other means.
    void check() const {
        if (!shown()) throw OwnerGone{};
    }

    template <class T>
    QCoro::Task<T> operator()(QCoro::Task<T> task) const {
        // A copy in the frame: the guard the caller holds may be a temporary.
        const PageGuard guard = *this;
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                guard.check();
            } else {
                T value = co_await std::move(task);
                guard.check();
                co_return value;
            }
        } catch (const OwnerGone&) {
            throw;
        } catch (...) {
            // A failure that arrives after the page went must not reach code that shows it.
            guard.check();
            throw;
        }
    }

private:
    QPointer<QWidget> page_;
};

inline PageGuard guardPage(QWidget* page) {
    return PageGuard(page);
}
