#pragma once

// The unread badge of the message tab.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

// The number the message tab's badge shows for one phone: unread system messages plus unread
// customer-service messages. The home screen reads it again at its start, every 300 s, when the
// message socket reports a new message or a completed registration, and when the message tab is
// entered or left; the message tab lowers it as it reads or deletes.
class UnreadCount : public QObject {
    Q_OBJECT
public:
    // The most a count can be after lowering.
    static constexpr int kMaxCount = 999;

    explicit UnreadCount(QString phone, QObject* parent = nullptr);

    const QString& phone() const { return phone_; }
    int count() const { return count_; }

    // Asks the service for both counts, one after the other, and stores their sum; a count that
    // cannot be read counts 0 (a failure is logged), so a total is always stored. A total prepared
    // by the launch without a window less than 60 s ago for this phone is taken instead of asking.
    // Reads may overlap (a push, the timer, a tab change): a read that finishes after one started
    // later has stored stores nothing, so an older count never replaces a newer one. Nothing for
    // an empty phone; nothing is stored once this object is gone. Never throws.
    QCoro::Task<> fetchUnreadCount();
    // The message tab read or deleted `n` unread items: the count drops by `n`, kept within
    // 0..kMaxCount.
    void lower(int n);

signals:
    void countChanged(int count);

private:
    void setCount(int count);

    QString phone_;
    int count_ = 0;
    // Reads started so far, and the number of the latest one that stored its total.
    quint64 readsStarted_ = 0;
    quint64 latestStored_ = 0;
};
