#pragma once

// The shell: the application object and main window, the hosts around the page stack, the splash
// gate, and the standard page factories. It is the one place that knows every area's pages.

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

struct AutoBookkeepingTrigger;

// The outermost element of the application's window. Shows its one child unchanged; while it
// exists it opens the confirm table for each batch of recognised entries the screenshot-bookkeeping
// manager hands over and saves what is confirmed, shows the manager's notices, and reports every
// lifecycle change to it.
class AutoBookkeepingHost : public QWidget {
    Q_OBJECT
public:
    explicit AutoBookkeepingHost(QWidget* child, QWidget* parent = nullptr);
    ~AutoBookkeepingHost() override;

    // The manager's batch handler: completes when the batch is handled (saved, or cancelled).
    QCoro::Task<> onBatchTriggers(QList<AutoBookkeepingTrigger> triggers);

private:
    // A floating notice of 3 s in the shared toast style; nothing while the host is not on screen.
    void showMessage(const QString& text);
};
