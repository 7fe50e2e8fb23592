#include "support/service_test_bed.h"

#include "core/foundation/security/password_hasher.h"
#include "support/await_task.h"

const QString ServiceTestBed::kPassword = QStringLiteral("Abcdefg1!");

QString ServiceTestBed::signIn(const QString& phone) {
    return json::text(signInReply(phone).body, "access_token");
}

ServiceReply ServiceTestBed::signInReply(const QString& phone) {
    return awaitTask(registerAndSignIn(phone, hashPasswordForApi(kPassword)));
}

QString ServiceTestBed::signInAgain(const QString& phone) {
    return json::text(signInAgainReply(phone).body, "access_token");
}

ServiceReply ServiceTestBed::signInAgainReply(const QString& phone) {
    return awaitTask(post(
        QStringLiteral("/mosstally/api/login"),
        jsonObject({{"phone", json::str(phone)}, {"password", json::str(hashPasswordForApi(kPassword))}})));
}

qint64 ServiceTestBed::ledgerIdOf(const QString& phone, const QString& name) const {
    return queryValue(QStringLiteral("SELECT l.id FROM ledgers l JOIN users u ON u.id = l.user_id "
                                     "WHERE u.phone = ? AND l.name = ?"),
                      {phone, name})
        .toLongLong();
}

TestBooksLedger ServiceTestBed::signInWithBooks(const QString& phone, const TestBooks& books) {
    TestBooksLedger ledger;
    ledger.token = signIn(phone);
    if (ledger.token.isEmpty()) {
        ledger.failure = QStringLiteral("the sign-in failed");
        return ledger;
    }
    ledger.id = ledgerIdOf(phone, QStringLiteral("个体户"));
    if (ledger.id == 0) {
        ledger.failure = QStringLiteral("no business ledger");
        return ledger;
    }
    ledger.failure = enableBooks(phone, ledger.id, ledger.token, books);
    return ledger;
}

QString ServiceTestBed::enableBooks(const QString& phone, qint64 ledger, const QString& token,
                                    const TestBooks& books) {
    if (books.straightIntoDatabase) {
        awaitTask(stop());
        const bool written = execWhileStopped(
            QStringLiteral("INSERT INTO acct_profiles (ledger_id, book_type, enabled) VALUES (?, ?, 1)"),
            {ledger, books.bookType});
        if (!awaitTask(start(options())))
            return QStringLiteral("the service did not start again: ") + output();
        return written ? QString() : QStringLiteral("the profile was not written");
    }
    Json forms = Json::array();
    for (const QString& form : books.basicForms) forms.push_back(json::str(form));
    const ServiceReply saved = awaitTask(post(QStringLiteral("/mosstally/api/acct/profile/save"),
                                              jsonObject({{"phone", json::str(phone)},
                                                          {"ledger_id", ledger},
                                                          {"enabled", true},
                                                          {"book_type", json::str(books.bookType)},
                                                          {"registered_capital", books.registeredCapital},
                                                          {"monthly_sales", books.monthlySales},
                                                          {"filed", false},
                                                          {"filed_at", ""},
                                                          {"basic_forms", forms},
                                                          {"start_year", books.startYear},
                                                          {"start_month", books.startMonth}}),
                                              token));
    return saved.code() == 1000 ? QString() : saved.message();
}
