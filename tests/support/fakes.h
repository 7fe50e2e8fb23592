#pragma once

#include "base/app_paths.h"
#include "base/clock.h"
#include "base/logger.h"
#include "base/seam.h"
#include "platform/app_lifecycle.h"
#include "platform/display_provider.h"

#include <QStringList>
#include <QTemporaryDir>
#include <mutex>
#include <optional>

// `size` bytes that differ from one offset to the next, so that a wrong offset shows.
inline QByteArray offsetBytes(qint64 size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i) bytes[i] = char((i * 131 + i / 251) & 0xFF);
    return bytes;
}

// A clock that stands still until told otherwise.
class FakeClock : public Clock {
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2026, 12, 14), QTime(9, 30, 0)))
        : now_(std::move(start)) {}
    QDateTime now() const override { return now_; }
    void set(const QDateTime& time) { now_ = time; }
    void advance(qint64 ms) { now_ = now_.addMSecs(ms); }

private:
    QDateTime now_;
};

// A fresh application home for one test: documents, tmp and downloads under a temporary
// directory, through MOSS_TALLY_HOME, removed at the end.
class TestHome {
public:
    TestHome();
    ~TestHome();
    QString path() const { return dir_.path(); }
    QString documents() const;

private:
    QTemporaryDir dir_;
    QByteArray previous_;
    bool hadPrevious_;
};

// Collects every console line of the logger while alive; restores the logger after. Lines may come
// from any thread (a service's own threads log beside the test).
class LogCapture {
public:
    explicit LogCapture(LogLevel level = LogLevel::debug);
    ~LogCapture();
    QStringList lines() const {
        const std::lock_guard lock(linesLock_);
        return lines_;
    }
    // Lines whose "msg" contains `text`.
    QStringList linesContaining(const QString& text) const;
    void clear() {
        const std::lock_guard lock(linesLock_);
        lines_.clear();
    }

private:
    mutable std::mutex linesLock_;
    QStringList lines_;
};

class FakeDisplayProvider : public DisplayProvider {
public:
    QList<DisplayInfo> all;
    std::optional<DisplayInfo> windowDisplay;
    QList<QList<DeviceOrientation>> requests;

    QList<DisplayInfo> displays() const override { return all; }
    std::optional<DisplayInfo> displayOf(const QScreen*) const override { return windowDisplay; }
    QCoro::Task<> setPreferredOrientations(QList<DeviceOrientation> orientations) override {
        requests.append(orientations);
        requested_ = orientations;
        co_return;
    }
};

class FakeAppLifecycle : public AppLifecycle {
    Q_OBJECT
public:
    using AppLifecycle::setState;
};
