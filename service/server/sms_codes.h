#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class Database;

// SMS verification codes: six random digits bound to a phone and a purpose, good for one use
// within five minutes and for at most five wrong tries. "Sending" prints
// "验证码 <phone> <purpose> <code>" on the service's standard output and keeps the message in the
// outbox table, which stands in for the SMS gateway.
class SmsCodes {
public:
    static constexpr qint64 kLifetimeMs = 5LL * 60 * 1000;
    static constexpr int kMaxAttempts = 5;

    // The purposes of the send-code paths; kGeneral is the path without a purpose.
    static inline const QString kGeneral = QStringLiteral("general");
    static inline const QString kRegister = QStringLiteral("register");
    static inline const QString kResetPassword = QStringLiteral("reset_password");
    static inline const QString kChangePhone = QStringLiteral("change_phone");
    static inline const QString kDeleteAccount = QStringLiteral("delete_account");
    // Sent to a ledger's owner to confirm sharing it; bound to the ledger and the target by the
    // ledger module.
    static inline const QString kLedgerShare = QStringLiteral("ledger_share");

    // Abuse limits of sending: one code per phone and purpose per interval, and at most a day's
    // number of them per phone and purpose in any 24 hours.
    static constexpr qint64 kResendIntervalMs = 60LL * 1000;
    static constexpr int kDailyCap = 10;

    // `limited` false (the test-only option) sends without the limits above.
    explicit SmsCodes(Database& db, bool limited = true) : db_(db), limited_(limited) {}

    // Makes and sends a new code; earlier codes of the same phone and purpose stop working. Answers
    // the new code's id (for a module that binds the code to more than phone and purpose).
    // Refuses with HTTP 429 and 3002 (its message saying when to try again) within the resend
    // interval or past the daily cap.
    qint64 send(const QString& phone, const QString& purpose);

    // Uses up the newest live code of `phone` whose purpose is one of `purposes` when it equals
    // `code` and, when `bound` is given, `bound` accepts the code's id; answers that code's purpose.
    // Refuses with 3001 when there is no live code (none sent, used, expired, or out of tries) and
    // 3003 for a wrong code or one `bound` rejects, which counts as one try.
    QString consume(const QString& phone, const QStringList& purposes, const QString& code,
                    const std::function<bool(qint64 codeId)>& bound = {});

    // Checks the code as consume does (a wrong one counts as a try) without using it up.
    void verify(const QString& phone, const QStringList& purposes, const QString& code);

    // Drops every code and outbox message of `phone` (its account is gone); inside the caller's
    // transaction when it has one.
    void forgetPhone(const QString& phone);

    // Drops codes that ended more than a day ago; the outbox keeps every message.
    void purgeExpired();

private:
    // The live code's purpose; used up when `use`.
    QString match(const QString& phone, const QStringList& purposes, const QString& code,
                  const std::function<bool(qint64 codeId)>& bound, bool use);
    void checkLimits(const QString& phone, const QString& purpose, qint64 now);

    Database& db_;
    bool limited_;
};
