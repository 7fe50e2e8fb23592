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

qint64 ServiceTestBed::ledgerIdOf(const QString& phone, const QString& name) const {
    return queryValue(QStringLiteral("SELECT l.id FROM ledgers l JOIN users u ON u.id = l.user_id "
                                     "WHERE u.phone = ? AND l.name = ?"),
                      {phone, name})
        .toLongLong();
}
