/*
 * Creates, checks and clears short-lived numeric codes whose whole state sits in database rows.
 * Sending retires the older unused rows, stores a new one and then prints it; consuming and
 * verifying share one matching routine, and a wrong try is counted on the row itself. Limits on
 * sending are worked out from the same rows, so used and retired ones must stay for a while before
 * they are purged.
 */
#include "service/server/sms_codes.h"

#include "base/log_names.h"
#include "base/logger.h"
#include "base/result_codes.h"
#include "service/server/database.h"
#include "service/server/envelope.h"
#include "service/server/service_clock.h"

#include <QRandomGenerator>
#include <QSqlQuery>
#include <cstdio>

qint64 SmsCodes::send(const QString& phone, const QString& purpose) {
    // Zero fill to width 6 keeps leading zeros: 4271 becomes "004271". match() compares codes as
    // text, so the padding matters.
    const QString code =
        QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1000000), 6, 10, QLatin1Char('0'));
    const qint64 now = Clock::instance().nowMs();
    // The limits are read under the write lock, so simultaneous requests cannot all pass them.
    Database::Transaction transaction(db_);
    if (limited_) checkLimits(phone, purpose, now);
    // Comes after the limit check, so a refused request leaves the earlier code working. Rows are
    // marked, not deleted, because checkLimits() counts them.
    db_.run(QStringLiteral("UPDATE sms_codes SET used = 1 WHERE phone = ? AND purpose = ? AND used = 0"),
            {phone, purpose});
    const qint64 id =
        db_.run(
               QStringLiteral("INSERT INTO sms_codes (phone, purpose, code, expires_at) VALUES (?, ?, ?, ?)"),
               {phone, purpose, code, now + kLifetimeMs})
            .lastInsertId()
            .toLongLong();
    db_.run(QStringLiteral("INSERT INTO sms_outbox (phone, purpose, code, sent_at) VALUES (?, ?, ?, ?)"),
            {phone, purpose, code, nowText()});
    // Committed before printing, so a code is shown only once its row is stored.
    transaction.commit();

    // The "SMS": the one line of the console that carries the code unmasked.
    const QByteArray line =
        (QStringLiteral("验证码 ") + phone + u' ' + purpose + u' ' + code + u'\n').toUtf8();
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
    Logger::logInfo(QStringLiteral("验证码已发送"),
                    {.ctx = {{QStringLiteral("phone"), phone}, {QStringLiteral("purpose"), purpose}},
                     .logger = log_names::kService});
    return id;
}

// Returns when sending is allowed and otherwise ends in refuse(). The window counts used and
// retired rows too: a code sent 23 hours ago counts, one sent exactly 24 hours ago does not.
void SmsCodes::checkLimits(const QString& phone, const QString& purpose, qint64 now) {
    constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;
    // A code's sending time is its expiry less its lifetime.
    QSqlQuery q =
        db_.run(QStringLiteral("SELECT MAX(expires_at), COUNT(*) FROM sms_codes WHERE phone = ? AND "
                               "purpose = ? AND expires_at > ?"),
                {phone, purpose, now - kDayMs + kLifetimeMs});
    q.next();
    // With no rows MAX is NULL, and a last sending time of 0 lets the first code through.
    const qint64 lastSent = q.value(0).isNull() ? 0 : q.value(0).toLongLong() - kLifetimeMs;
    const int sentToday = q.value(1).toInt();
    q.finish();
    Reply reply;
    qint64 waitMs = 0;
    if (sentToday >= kDailyCap) {
        waitMs = kDayMs;
        reply = Reply::fail(codes::kCodeSendFailed, 429,
                            QStringLiteral("今日验证码发送次数已达上限，请明天再试"));
    } else if (now - lastSent < kResendIntervalMs) {
        // Rounded up to whole seconds below: 12,500 ms after the last code, 47,500 ms remain and
        // the reply says 48.
        waitMs = kResendIntervalMs - (now - lastSent);
        reply = Reply::fail(codes::kCodeSendFailed, 429,
                            QStringLiteral("验证码发送过于频繁，请 %1 秒后再试").arg((waitMs + 999) / 1000));
    } else {
        return;
    }
    reply.headers.append({QByteArrayLiteral("Retry-After"), QByteArray::number((waitMs + 999) / 1000)});
    refuse(std::move(reply));
}

QString SmsCodes::consume(const QString& phone, const QStringList& purposes, const QString& code,
                          const std::function<bool(qint64 codeId)>& bound) {
    return match(phone, purposes, code, bound, true);
}

void SmsCodes::verify(const QString& phone, const QStringList& purposes, const QString& code) {
    match(phone, purposes, code, {}, false);
}

QString SmsCodes::match(const QString& phone, const QStringList& purposes, const QString& code,
                        const std::function<bool(qint64 codeId)>& bound, bool use) {
    QString placeholders;
    QVariantList binds{phone, Clock::instance().nowMs(), kMaxAttempts};
    for (const QString& purpose : purposes) {
        placeholders += placeholders.isEmpty() ? QStringLiteral("?") : QStringLiteral(", ?");
        binds.append(purpose);
    }
    // Several purposes may each have a live code; only the newest is compared. After the fifth
    // wrong try the row is no longer selected, so even the right code then gets
    // kCodeInvalidOrExpired.
    QSqlQuery q =
        db_.run(QStringLiteral("SELECT id, code, purpose FROM sms_codes WHERE phone = ? AND used = 0 "
                               "AND expires_at > ? AND attempts < ? AND purpose IN (") +
                    placeholders + QStringLiteral(") ORDER BY id DESC LIMIT 1"),
                binds);
    if (!q.next()) refuse(codes::kCodeInvalidOrExpired);
    const qint64 id = q.value(0).toLongLong();
    const QString stored = q.value(1).toString();
    const QString purpose = q.value(2).toString();
    q.finish();
    // `bound` is asked only once the text matches.
    if (stored != code || (bound && !bound(id))) {
        db_.run(QStringLiteral("UPDATE sms_codes SET attempts = attempts + 1 WHERE id = ?"), {id});
        refuse(codes::kCodeMismatch);
    }
    if (use) db_.run(QStringLiteral("UPDATE sms_codes SET used = 1 WHERE id = ?"), {id});
    return purpose;
}

void SmsCodes::forgetPhone(const QString& phone) {
    db_.run(QStringLiteral("DELETE FROM sms_codes WHERE phone = ?"), {phone});
    db_.run(QStringLiteral("DELETE FROM sms_outbox WHERE phone = ?"), {phone});
}

void SmsCodes::purgeExpired() {
    // A code still inside the daily window is at most 23 h 55 min past its expiry, so a day's
    // grace keeps every row checkLimits() needs.
    constexpr qint64 kGraceMs = 24LL * 60 * 60 * 1000;
    db_.run(QStringLiteral("DELETE FROM sms_codes WHERE expires_at < ?"),
            {Clock::instance().nowMs() - kGraceMs});
}
