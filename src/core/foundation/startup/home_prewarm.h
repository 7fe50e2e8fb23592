#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <optional>

class LoginManager;

// The home screen's unread total (system messages plus customer service), fetched ahead of the
// home screen on a launch without a window. Worth using for 60 s, for the same phone only.
class HomePrewarm {
public:
    static constexpr qint64 kFreshForMs = 60 * 1000;

    static HomePrewarm& instance();

    // Fetches both counts for the session's phone, one after the other, and keeps their sum. A
    // count that cannot be read counts 0; never throws. Does nothing without a phone.
    QCoro::Task<> warm(LoginManager& loginManager);
    // A fetch for `phone` completed less than 60 s ago (read from Clock).
    bool hasFreshUnreadCount(const QString& phone) const;

    QString phone() const { return phone_; }
    int unreadTotal() const { return unreadTotal_; }
    bool ready() const { return ready_; }

    static void resetForTesting();

private:
    HomePrewarm() = default;

    QString phone_;
    int unreadTotal_ = 0;
    bool ready_ = false;
    std::optional<QDateTime> fetchedAt_;
};
