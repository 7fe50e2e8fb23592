#pragma once

#include "service/server/hooks.h"

#include <QString>

class AttemptLimits;
class Database;
class HeavyWork;
class JobRunner;
class SmsCodes;
class Tokens;

// What the modules share: the one database and the services over it. Handlers run on many
// threads at once; each of these is safe to use from any of them.
struct ServiceContext {
    Database& db;
    Tokens& tokens;
    SmsCodes& sms;
    // Password hashing goes here, never onto a request thread.
    HeavyWork& heavy;
    // Wrong passwords and codes per phone and per client address.
    AttemptLimits& attempts;
    // The data folder (--data-dir); a module keeps its files in a subfolder of its own.
    QString dataDir;
    // The most bytes one uploaded file may have (--max-upload-bytes).
    qint64 maxUploadBytes = 0;
    // Tests only (--test-push): the route that pushes a message to a user's message sockets.
    bool testPush = false;
    // Tests only (--test-downloads): the route that issues a download link for a given text.
    bool testDownloads = false;
    // Tests only (--test-ai-hold): each assistant reply waits, once stored, until the test
    // releases it through its route.
    bool testAiHold = false;
    // Work of seconds goes here, never onto a request thread (server/jobs.h); set by the program.
    JobRunner* jobs = nullptr;
    // What modules register for each other (server/hooks.h).
    ServiceHooks hooks{};
    // The most rows one bill import may hold (--max-import-rows); a larger bill is refused before
    // anything is written.
    static constexpr qint64 kDefaultMaxImportRows = 200000;
    qint64 maxImportRows = kDefaultMaxImportRows;
};
