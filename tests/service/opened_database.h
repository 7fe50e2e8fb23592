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
