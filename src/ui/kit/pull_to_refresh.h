#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class QAbstractScrollArea;
class QAction;
class QWidget;

// Pull to refresh on the desktop: the wheel pulled on past the top of a list (kPullDistance in
// eighths of a degree, one notch being 120), F5 within the page, and "刷新" in the list's context
// menu all run the refresh action. A view that does not scroll (an empty view) can take it too:
// every upward wheel over it counts as pulling. While disabled nothing runs it.
class PullToRefresh : public QObject {
    Q_OBJECT
public:
    static constexpr int kPullDistance = 360;

    // `scope` holds the F5 shortcut (it and its children); the action is named `actionName`.
    PullToRefresh(QWidget* scope, std::function<void()> refresh, const QString& actionName);

    // The list whose wheel pulls and whose context menu offers "刷新".
    void attach(QAbstractScrollArea* area);
    // A widget without scrolling (an empty view): an upward wheel over it pulls.
    void attachStatic(QWidget* widget);

    QAction* action() const { return action_; }
    void setEnabled(bool enabled);
    bool isEnabled() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void pull(int dy, bool atTop);

    std::function<void()> refresh_;
    QAction* action_;
    QList<QPointer<QAbstractScrollArea>> areas_;
    int pulled_ = 0;
};
