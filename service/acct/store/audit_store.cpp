/*
 * Appends audit rows and searches them by ledger. auditRows builds its SQL step by step, adding a
 * condition and its bound values for each filter member that is set, so all the conditions must
 * hold together. User text reaches the query as bound values, and LIKE searches escape it first so
 * that wildcards match as plain characters.
 */
#include "service/acct/store/audit_store.h"

#include "service/server/database.h"
#include "service/server/service_clock.h"

#include <QStringList>

namespace accounting::store {

namespace {

// A LIKE pattern that finds `text` literally ("\" escapes).
QString containsPattern(QString text) {
    // The backslash must be doubled first, or the ones added for % and _ would be doubled too. For
    // example, 5%_a ends up as %5\%\_a%.
    text.replace(u'\\', QStringLiteral("\\\\"));
    text.replace(u'%', QStringLiteral("\\%"));
    text.replace(u'_', QStringLiteral("\\_"));
    return u'%' + text + u'%';
}

}  // namespace

void addAuditRow(Database& db, qint64 ledgerId, qint64 actorUserId, const QString& actor, const QString& action,
                 const QString& targetType, const QString& targetId, const QString& detail) {
    db.run(QStringLiteral("INSERT INTO acct_audit_logs (ledger_id, actor_user_id, actor, action, target_type, "
                          "target_id, detail, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
           {ledgerId, actorUserId, notNull(actor), action, notNull(targetType), notNull(targetId), notNull(detail),
            nowText()});
}

std::vector<AuditRow> auditRows(Database& db, qint64 ledgerId, const AuditFilter& filter) {
    QString sql = QStringLiteral("SELECT id, actor, action, target_type, target_id, detail, created_at FROM "
                                 "acct_audit_logs WHERE ledger_id = ?");
    // Placeholders are positional, so each condition below must append its values in the order of
    // its question marks.
    QVariantList binds{ledgerId};
    if (!filter.keyword.isEmpty()) {
        const QString pattern = containsPattern(filter.keyword);
        // The bracket opened here and closed after the titled actions keeps the OR terms together.
        // Without it, they would bypass the ledger condition.
        sql += QStringLiteral(" AND (action LIKE ? ESCAPE '\\' OR target_type LIKE ? ESCAPE '\\' OR target_id LIKE "
                              "? ESCAPE '\\' OR detail LIKE ? ESCAPE '\\' OR created_at LIKE ? ESCAPE '\\'");
        binds << pattern << pattern << pattern << pattern << pattern;
        for (const QString& action : filter.titledActions) {
            sql += QStringLiteral(" OR action = ?");
            binds << action;
        }
        sql += u')';
    }
    if (!filter.action.isEmpty()) {
        sql += QStringLiteral(" AND action = ?");
        binds << filter.action;
    }
    if (!filter.subjectCode.isEmpty()) {
        // This is a substring match: 1001 also finds 11001 and 10012.
        const QString pattern = containsPattern(filter.subjectCode);
        sql += QStringLiteral(" AND (target_id LIKE ? ESCAPE '\\' OR detail LIKE ? ESCAPE '\\')");
        binds << pattern << pattern;
    }
    if (filter.startDate) {
        // Times compare as text, so a stamp that begins with the start date itself sorts at or
        // after it and is kept.
        sql += QStringLiteral(" AND created_at >= ?");
        binds << filter.startDate->toString(QStringLiteral("yyyy-MM-dd"));
    }
    if (filter.endDate) {
        sql += QStringLiteral(" AND created_at < ?");
        // The bound is the day after, exclusive, so the whole end day counts: an end date of
        // 2024-02-29 gives created_at < 2024-03-01.
        binds << filter.endDate->addDays(1).toString(QStringLiteral("yyyy-MM-dd"));
    }
    if (!filter.targetType.isEmpty()) {
        sql += QStringLiteral(" AND target_type = ?");
        binds << filter.targetType;
    }
    if (!filter.targetId.isEmpty()) {
        sql += QStringLiteral(" AND target_id = ?");
        binds << filter.targetId;
    }
    sql += QStringLiteral(" ORDER BY id DESC");
    QSqlQuery q = db.run(sql, binds);
    std::vector<AuditRow> out;
    while (q.next()) {
        out.push_back({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                       q.value(4).toString(), q.value(5).toString(), q.value(6).toString()});
    }
    return out;
}

std::vector<AuditTarget> auditTargetsNamingSubjects(Database& db, qint64 ledgerId) {
    // The target type matches in any letter case, but instr looks for lowercase "subject".
    // DISTINCT folds repeated rows into one, and no order is promised.
    QSqlQuery q = db.run(QStringLiteral("SELECT DISTINCT target_type, target_id, detail FROM acct_audit_logs "
                                        "WHERE ledger_id = ? AND (lower(target_type) = 'subject' OR "
                                        "instr(detail, 'subject') > 0)"),
                         {ledgerId});
    std::vector<AuditTarget> out;
    while (q.next()) out.push_back({q.value(0).toString(), q.value(1).toString(), q.value(2).toString()});
    return out;
}

}  // namespace accounting::store
