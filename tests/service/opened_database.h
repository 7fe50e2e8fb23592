#pragma once

#include "service/server/database.h"
#include "support/test_environment.h"

#include <QString>
#include <QTemporaryDir>

// A service database opened in a folder of its own for one test, under the test environment.
// The test checks `opened` (with `error`) before using `db`; the database closes before its folder
// goes.
struct OpenedDatabase {
    explicit OpenedDatabase(int busyTimeoutMs = Database::kBusyTimeoutMs)
        : db(busyTimeoutMs), opened(db.open(dir.path(), &error)) {}

    TestEnvironment environment;
    QTemporaryDir dir;
    QString error;
    Database db;
    bool opened;
};

// From now on the log is copied only when asked, bulk writes held off from `restartPages` pages of
// log; the log the schema's steps wrote is copied first, so the next write starts it over.
inline void copyLogOnlyWhenAskedFromNow(Database& db, int restartPages) {
    db.copyLogOnlyWhenAsked(restartPages);
    const quint64 rounds = db.copyRounds();
    db.copyLogNow();
    db.waitForCopyRounds(rounds + 1);
}

// One round of the copier, asked for and waited for (the log copied only when asked).
inline void copyLogRound(Database& db) {
    const quint64 rounds = db.copyRounds();
    db.copyLogNow();
    db.waitForCopyRounds(rounds + 1);
}
