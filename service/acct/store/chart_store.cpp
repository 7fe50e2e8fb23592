#include "service/acct/store/chart_store.h"

#include "service/core/database.h"

namespace accounting::store {

namespace {

bool chartSeeded(Database& db, qint64 ledgerId) {
    return db.value(QStringLiteral("SELECT chart_seeded FROM acct_profiles WHERE ledger_id = ?"), {ledgerId})
               .toInt() != 0;
}

}  // namespace

void ensureChart(Database& db, qint64 ledgerId, BookType type) {
    if (chartSeeded(db, ledgerId)) return;
    Database::Transaction transaction(db);
    // Another request may have seeded it while this one waited for the write lock.
    if (chartSeeded(db, ledgerId)) return;
    for (const Subject& subject : statutoryChart(type)) {
        db.run(QStringLiteral("INSERT OR IGNORE INTO acct_subjects (ledger_id, code, name, parent_code, level, "
                              "direction, category, is_leaf, is_active, is_system) "
                              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 1)"),
               {ledgerId, subject.code, subject.name, notNull(subject.parentCode),
                subject.level, subject.direction, subject.category, subject.isLeaf ? 1 : 0,
                subject.isActive ? 1 : 0});
    }
    db.run(QStringLiteral("UPDATE acct_profiles SET chart_seeded = 1 WHERE ledger_id = ?"), {ledgerId});
    transaction.commit();
}

Chart chartOf(Database& db, qint64 ledgerId) {
    QSqlQuery q = db.run(QStringLiteral("SELECT code, name, parent_code, level, direction, category, is_leaf, "
                                        "is_active FROM acct_subjects WHERE ledger_id = ? ORDER BY code"),
                         {ledgerId});
    std::vector<Subject> subjects;
    while (q.next()) {
        subjects.push_back({q.value(QStringLiteral("code")).toString(), q.value(QStringLiteral("name")).toString(),
                            q.value(QStringLiteral("parent_code")).toString(),
                            q.value(QStringLiteral("level")).toInt(),
                            q.value(QStringLiteral("direction")).toString(),
                            q.value(QStringLiteral("category")).toString(),
                            q.value(QStringLiteral("is_leaf")).toInt() != 0,
                            q.value(QStringLiteral("is_active")).toInt() != 0});
    }
    return Chart(std::move(subjects));
}

bool hasSubject(Database& db, qint64 ledgerId, const QString& code) {
    return db
        .value(QStringLiteral("SELECT 1 FROM acct_subjects WHERE ledger_id = ? AND code = ?"), {ledgerId, code})
        .isValid();
}

QString subjectName(Database& db, qint64 ledgerId, const QString& code) {
    return db.value(QStringLiteral("SELECT name FROM acct_subjects WHERE ledger_id = ? AND code = ?"),
                    {ledgerId, code})
        .toString();
}

}  // namespace accounting::store
