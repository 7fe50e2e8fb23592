#pragma once

#include "service_harness.h"
#include "support/test_environment.h"

#include <QDateTime>
#include <memory>
#include <optional>

// A user's business ledger on a service with a standing clock, whose data folder a test leaves as
// an older release would have left it and then starts a service on again, as the next start does.
class BooksStartedAgain {
public:
    // The service started at `now` with `phone`'s business ledger; nothing more when it did not
    // start (first().isOpen() tells).
    BooksStartedAgain(const QString& phone, const QDateTime& now) {
        if (!first_.isOpen()) return;
        first_.clock().set(now);
        user_ = first_.addUser(phone);
        ledger_ = *ledgers::ownIdByName(first_.db(), user_.id, ledgers::kBusiness);
    }

    ServiceHarness& first() { return first_; }
    // The service running now: the one started again once there is one.
    ServiceHarness& on() { return again_ ? *again_ : first_; }
    Database& db() { return on().db(); }
    const ServiceHarness::User& user() const { return user_; }
    qint64 ledger() const { return ledger_; }

    // Starts a service again on a copy of the folder the first one left, its log copied into the
    // file first; isOpen() of the answer tells whether it started.
    ServiceHarness& startAgain() {
        first_.db().run(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        return again_.emplace(ServiceHarnessOptions{.copyFrom = first_.dataDir()});
    }

    // A books route ("/mosstally/api/acct/<endpoint>") posted as the user on the ledger, with the
    // members of `rest` after the phone and the ledger.
    ServiceReply post(const QString& endpoint, const Json& rest) {
        Json body = Json::object();
        body["phone"] = json::str(user_.phone);
        body["ledger_id"] = ledger_;
        for (auto it = rest.begin(); it != rest.end(); ++it) body[it.key()] = it.value();
        return on().post(QStringLiteral("/mosstally/api/acct/") + endpoint, body, user_.token);
    }

private:
    // First, so that it is the last to go.
    TestEnvironment environment_;
    ServiceHarness first_{ServiceHarnessOptions{.standingClock = true}};
    std::optional<ServiceHarness> again_;
    ServiceHarness::User user_;
    qint64 ledger_ = 0;
};
