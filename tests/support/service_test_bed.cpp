/*
 * Drives a running moss_service through its HTTP routes to build the states that tests begin from:
 * accounts, ledgers, shares and enabled books. Requests are waited for with awaitTask, so a later
 * step can rely on what the one before it left in the service. Ids and tokens come from the
 * replies, while ledger ids looked up by name and sent codes are read from the service's database.
 * The service has to be started first; enableBooks may stop it and start it again.
 */
#include "support/service_test_bed.h"

#include "core/foundation/security/password_hasher.h"
#include "support/await_task.h"

const QString ServiceTestBed::kPassword = QStringLiteral("Abcdefg1!");

QString ServiceTestBed::signIn(const QString& phone) {
    return json::text(signInReply(phone).body, "access_token");
}

// Registration and signInAgainReply both send hashPasswordForApi(kPassword), not the plain text,
// so the two have to go on hashing alike or a later sign-in would not match the account.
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

// The binds follow the order of the question marks, phone before name. Without a matching row
// queryValue gives an invalid QVariant, which toLongLong turns into 0.
qint64 ServiceTestBed::ledgerIdOf(const QString& phone, const QString& name) const {
    return queryValue(QStringLiteral("SELECT l.id FROM ledgers l JOIN users u ON u.id = l.user_id "
                                     "WHERE u.phone = ? AND l.name = ?"),
                      {phone, name})
        .toLongLong();
}

qint64 ServiceTestBed::addLedger(const QString& owner, const QString& ownerToken, const QString& name) {
    const Json body =
        jsonObject({{"phone", json::str(owner)}, {"name", json::str(name)}, {"ledger_type", "personal"}});
    // A refusal carries no id in its data, so the fallback 0 is what the caller sees.
    return json::integerOr(awaitTask(post(QStringLiteral("/mosstally/ledger/add"), body, ownerToken)).data(),
                           "id", 0);
}

qint64 ServiceTestBed::shareLedger(const QString& owner, const QString& ownerToken, qint64 ledgerId,
                                   const QString& friendPhone, const QString& permission) {
    // Serves twice: as the body of the code request and, with the code added, as that of the share
    // request, so both name the same ledger and friend.
    const Json target = jsonObject(
        {{"phone", json::str(owner)}, {"ledger_id", ledgerId}, {"target_phone", json::str(friendPhone)}});
    if (awaitTask(post(QStringLiteral("/mosstally/api/send_code/ledger_share"), target, ownerToken)).code() !=
        1000)
        return 0;
    Json body = target;
    // The code goes to the owner's phone, not the friend's, and can be read only once the request
    // above has been answered.
    body["code"] = json::str(lastCode(owner, QStringLiteral("ledger_share")));
    const qint64 shareId = json::integerOr(
        awaitTask(post(QStringLiteral("/mosstally/api/ledger/share"), body, ownerToken)).data(), "share_id",
        0);
    if (shareId <= 0) return 0;
    const Json change = jsonObject({{"phone", json::str(owner)},
                                    {"ledger_id", ledgerId},
                                    {"share_id", shareId},
                                    {"permission", json::str(permission)}});
    // The share already exists here: when this change is refused the result is 0, yet the share
    // stays in the service.
    return awaitTask(post(QStringLiteral("/mosstally/api/ledger/share/permission"), change, ownerToken))
                       .code() == 1000
               ? shareId
               : 0;
}

TestBooksLedger ServiceTestBed::signInWithBooks(const QString& phone, const TestBooks& books) {
    TestBooksLedger ledger;
    ledger.token = signIn(phone);
    if (ledger.token.isEmpty()) {
        ledger.failure = QStringLiteral("the sign-in failed");
        return ledger;
    }
    // Nothing here creates this ledger; it has to be there once the account is registered.
    ledger.id = ledgerIdOf(phone, QStringLiteral("个体户"));
    if (ledger.id == 0) {
        ledger.failure = QStringLiteral("no business ledger");
        return ledger;
    }
    // Token and id are already filled in, so they stay set even when this fails; callers should
    // look at failure, not at the id.
    ledger.failure = enableBooks(phone, ledger.id, ledger.token, books);
    return ledger;
}

QString ServiceTestBed::enableBooks(const QString& phone, qint64 ledger, const QString& token,
                                    const TestBooks& books) {
    if (books.straightIntoDatabase) {
        // execWhileStopped needs the service down, and the data folder outlives the stop, so the
        // account and ledger are still there afterwards.
        awaitTask(stop());
        const bool written = execWhileStopped(
            QStringLiteral("INSERT INTO acct_profiles (ledger_id, book_type, enabled) VALUES (?, ?, 1)"),
            {ledger, books.bookType});
        // Started again before the insert's result is looked at, so a failed write still leaves a
        // running service. Passing options() keeps the settings of the last start, such as TLS,
        // instead of the defaults.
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
