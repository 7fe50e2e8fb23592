#pragma once

#include "support/service_process.h"

#include <QString>
#include <QStringList>

// The books of a business ledger as a test starts them.
struct TestBooks {
    QString bookType = QStringLiteral("FULL");
    int startYear = 2026;
    int startMonth = 1;
    double registeredCapital = 150000.0;
    double monthlySales = 20000.0;
    QStringList basicForms;
    // Written straight into the database while the service is stopped (it is started again),
    // as no route does: only the profile, enabled; no chart is seeded and nothing is audited.
    // Otherwise saved through the profile route, as the set-up page does.
    bool straightIntoDatabase = false;
};
// `phone`'s own business ledger "个体户" with its books on.
struct TestBooksLedger {
    QString token;
    qint64 id = 0;
    // What went wrong, "" when nothing did.
    QString failure;
};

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
    // A password sign-in of an account registered before (by signIn); its access token, "" when
    // it failed. Waits for the reply.
    QString signInAgain(const QString& phone);
    // The same, the whole login reply.
    ServiceReply signInAgainReply(const QString& phone);
    // The id of the ledger `name` of `phone`'s own, read from the service's database; 0 when none.
    qint64 ledgerIdOf(const QString& phone, const QString& name) const;
    // Adds the personal ledger `name` to `owner`'s own through the service's route; its id, 0 when
    // refused. Waits for the reply.
    qint64 addLedger(const QString& owner, const QString& ownerToken, const QString& name);
    // Shares `owner`'s ledger with `friendPhone` through the service's own code and share routes,
    // then gives the share `permission` ("read" or "write"). The share's id, 0 when a step failed.
    // Waits for the replies.
    qint64 shareLedger(const QString& owner, const QString& ownerToken, qint64 ledgerId,
                       const QString& friendPhone, const QString& permission);

    // Signs `phone` in (signIn) and turns on the books of its own business ledger "个体户".
    TestBooksLedger signInWithBooks(const QString& phone, const TestBooks& books = {});
    // Turns on the books of `ledger`, one of `phone`'s own, signed in with `token`; "" when done,
    // else what went wrong. Waits.
    QString enableBooks(const QString& phone, qint64 ledger, const QString& token,
                        const TestBooks& books = {});
};
