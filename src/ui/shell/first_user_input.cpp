/*
 * Watches the application's events through a filter that removes itself at the first key press,
 * mouse press or touch and then runs the callback; the event itself goes on to its receiver.
 */
#include "ui/shell/first_user_input.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

namespace {

class FirstUserInput : public QObject {
public:
    explicit FirstUserInput(std::function<void()> then) : QObject(qApp), then_(std::move(then)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (then_ &&
            (type == QEvent::KeyPress || type == QEvent::MouseButtonPress || type == QEvent::TouchBegin)) {
            // Taken out first: what it starts may itself send events.
            std::function<void()> then = std::move(then_);
            // A moved-from function may still hold something; the explicit null keeps it from
            // running twice before deleteLater takes effect.
            then_ = nullptr;
            qApp->removeEventFilter(this);
            deleteLater();
            then();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> then_;
};

}  // namespace

void onFirstUserInput(std::function<void()> then) {
    qApp->installEventFilter(new FirstUserInput(std::move(then)));
}
