#pragma once

#include "support/service_process.h"

#include <QString>

// The real local service for the tests that talk to it: moss_service on a free port of its own with
// a fresh data folder (everything ServiceProcess does), plus what those tests keep asking of it.
// Page tests point their PageTestBed at it with pointAt(); tests of the client's services point
// AppSettings at it with ServiceProcessSettings.
//
//     ServiceTestBed service_;
//     void initTestCase() { QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output())); }
//     ... const QString token = service_.signIn(kPhone);
class ServiceTestBed : public ServiceProcess {
public:
    // The password every account of the tests has (the client sends its SHA-256 hex).
    static const QString kPassword;

    // Registers `phone` through the service's own endpoints and signs it in with kPassword; its
    // access token, "" when either step failed. Waits for the replies.
    QString signIn(const QString& phone);
    // The same, the whole login reply (its tokens and their expiries at the top level).
    ServiceReply signInReply(const QString& phone);
    // The id of the ledger `name` of `phone`'s own, read from the service's database; 0 when none.
    qint64 ledgerIdOf(const QString& phone, const QString& name) const;
};
