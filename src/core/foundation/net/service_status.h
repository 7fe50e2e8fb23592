#pragma once

#include "base/result_codes.h"

#include <QString>

// How one request to the service ended, without its data: what a screen needs to say what went
// wrong. ServiceResult (service_result.h, core only) adds the reply's "data" and body.
struct ServiceStatus {
    enum class Kind {
        ok,           // the service answered and said yes (see ServiceReadOptions::successFlagCounts)
        refused,      // the service answered with another code
        unreadable,   // a reply came, but not an envelope (not a JSON object, or a malformed "code")
        unavailable,  // HTTP 500 or above, where the reading says so (see serverErrorIsUnavailable)
        timedOut,     // no reply within the time limit
        network,      // no reply: no connection, TLS refused, connection lost
        cutOff,       // a reply began and was cut off: the connection was lost before its end
        storageFull,  // the service had no room in its temporary folder to read the reply whole
                      // (HTTP 507); `message` is what it said
    };

    Kind kind = Kind::network;
    int httpStatus = 0;  // 0 when no reply came
    // The reply's "code"; the caller's substitute when it had none (or for a reply that did not come).
    qint64 code = 0;
    bool hasCode = false;  // the reply carried a usable "code"
    bool success = false;  // "success" was JSON true
    QString message;       // the text form of "message"; "" when absent
    QString error;         // what went wrong when unreadable, timed out or without network, for logs

    bool isOk() const { return kind == Kind::ok; }
    bool isRefused() const { return kind == Kind::refused; }
    // The service answered with an envelope (ok or refused).
    bool answered() const { return kind == Kind::ok || kind == Kind::refused; }
    bool isUnreadable() const { return kind == Kind::unreadable; }
    bool isUnavailable() const { return kind == Kind::unavailable; }
    bool timedOut() const { return kind == Kind::timedOut; }
    bool isCutOff() const { return kind == Kind::cutOff; }
    bool isStorageFull() const { return kind == Kind::storageFull; }
    // No whole reply came (time-out, network, or a reply cut off).
    bool isFailed() const { return kind == Kind::timedOut || kind == Kind::network || kind == Kind::cutOff; }
};
