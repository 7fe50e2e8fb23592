#pragma once

#include <QHash>
#include <QString>
#include <mutex>

// The numbers of AttemptLimits (listed in service/README.md).
struct AttemptPolicy {
    int phoneBudget = 5;
    int addressBudget = 20;
    qint64 windowMs = 15LL * 60 * 1000;
    qint64 firstLockMs = 60LL * 1000;
    qint64 longestLockMs = 60LL * 60 * 1000;
};

// How many wrong passwords and codes are let through. Each phone, and each client address, has a
// budget of failures; a failure older than the window since the last one is forgotten. Once the
// budget is spent, every further failure locks the phone (or address) for a while, doubling from
// the first lock up to the longest: the attempts after that are refused without being checked.
// A success clears the phone's count (never the address's: one good account must not reset the
// budget of an address guessing others).
class AttemptLimits {
public:
    // Disabled limits (the test-only option) let every attempt through.
    explicit AttemptLimits(bool enabled, AttemptPolicy policy = AttemptPolicy())
        : enabled_(enabled), policy_(policy) {}

    // Refuses with HTTP 429, `refusalCode` and a message telling how long to wait, when the phone
    // or the address is locked.
    void check(const QString& phone, const QString& address, int refusalCode);
    // A wrong password or code for the phone from the address.
    void failed(const QString& phone, const QString& address);
    void succeeded(const QString& phone);

private:
    struct Entry {
        int failures = 0;
        qint64 lastFailureMs = 0;
        qint64 lockedUntilMs = 0;
    };
    void count(QHash<QString, Entry>& entries, const QString& key, int budget, qint64 now);
    void forgetStale(QHash<QString, Entry>& entries, qint64 now);

    bool enabled_;
    AttemptPolicy policy_;
    std::mutex mutex_;
    QHash<QString, Entry> phones_;
    QHash<QString, Entry> addresses_;
};
