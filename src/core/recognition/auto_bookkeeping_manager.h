#pragma once

// Recognition: the screenshot-bookkeeping manager that takes captures from the native host.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>

class LoginManager;

// The process-wide screenshot-bookkeeping manager. This change carries what start-up needs of
// it: the headless-launch answer, one-time initialisation with the native host's leftover
// captures, the foreground flag, the bound session and the presenter registration.
class AutoBookkeepingManager : public QObject {
    Q_OBJECT
public:
    static AutoBookkeepingManager& instance();

    // Whether the platform launched the application without a window; false on this build.
    QCoro::Task<bool> isHeadlessLaunchRequested();

    // Acts once: loads the saved state, installs the channel handler and takes the capture files
    // left from earlier runs. Never throws.
    QCoro::Task<> init();
    bool isInitialized() const { return initialized_; }

    void setAppForeground(bool foreground);
    bool isAppForeground() const { return foreground_; }

    void bindSession(LoginManager* session);
    // Drops the bound login manager (the home screen closes). `loggedOut`: the session ended, which
    // on a phone would also stop the start-up service; the desktop has none.
    void unbindSession(bool loggedOut);
    LoginManager* session() const { return session_; }

    // The host on screen that presents recognised batches and short messages.
    void registerPresenter(QObject* presenter);
    void unregisterPresenter(QObject* presenter);
    QObject* presenter() const { return presenter_; }

    // Capture files waiting to be processed, oldest first.
    QStringList pendingCaptures() const { return pendingCaptures_; }

    static void resetForTesting();

signals:
    void foregroundChanged(bool foreground);

private:
    QCoro::Task<> loadState();
    QCoro::Task<> takeLeftoverCaptures();
    void runPendingQueue();

    bool initialized_ = false;
    bool foreground_ = false;
    LoginManager* session_ = nullptr;
    QPointer<QObject> presenter_;
    QStringList pendingCaptures_;
};
