#include "service/server/schema.h"

#include <algorithm>

QList<QStringList> schemaMigrations() {
    return {
        // 1: accounts, sessions, SMS codes, ledgers, records, devices.
        {
            QStringLiteral(R"(CREATE TABLE users (
                id INTEGER PRIMARY KEY AUTOINCREMENT,
                phone TEXT NOT NULL UNIQUE,
                password_hash TEXT NOT NULL,
                password_salt TEXT NOT NULL,
                password_iterations INTEGER NOT NULL,
                age_group TEXT NOT NULL,
                guardian_consent INTEGER NOT NULL DEFAULT 0,
                nickname TEXT NOT NULL DEFAULT '',
                avatar_url TEXT NOT NULL DEFAULT '',
                current_ledger TEXT NOT NULL DEFAULT '私人',
                pending_deletion INTEGER NOT NULL DEFAULT 0,
                created_at TEXT NOT NULL))"),
            // Tokens are kept only as their SHA-256, so the file never holds a usable token.
            QStringLiteral(R"(CREATE TABLE auth_tokens (
                token_hash TEXT PRIMARY KEY,
                kind TEXT NOT NULL,
                user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
                expires_at INTEGER NOT NULL,
                used INTEGER NOT NULL DEFAULT 0))"),
            QStringLiteral("CREATE INDEX auth_tokens_user ON auth_tokens(user_id)"),
            QStringLiteral(R"(CREATE TABLE sms_codes (
                id INTEGER PRIMARY KEY AUTOINCREMENT,
                phone TEXT NOT NULL,
                purpose TEXT NOT NULL,
                code TEXT NOT NULL,
                expires_at INTEGER NOT NULL,
                attempts INTEGER NOT NULL DEFAULT 0,
                used INTEGER NOT NULL DEFAULT 0))"),
            QStringLiteral("CREATE INDEX sms_codes_phone ON sms_codes(phone, purpose)"),
            // What was "sent": the console line and this table stand in for the SMS gateway.
            QStringLiteral(R"(CREATE TABLE sms_outbox (
                id INTEGER PRIMARY KEY AUTOINCREMENT,
                phone TEXT NOT NULL,
                purpose TEXT NOT NULL,
                code TEXT NOT NULL,
                sent_at TEXT NOT NULL))"),
            QStringLiteral(R"(CREATE TABLE ledgers (
                id INTEGER PRIMARY KEY AUTOINCREMENT,
                user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
                name TEXT NOT NULL,
                ledger_type TEXT NOT NULL,
                is_system INTEGER NOT NULL DEFAULT 0,
                created_at TEXT NOT NULL,
                UNIQUE (user_id, name)))"),
            QStringLiteral(R"(CREATE TABLE records (
                id INTEGER PRIMARY KEY AUTOINCREMENT,
                user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
                ledger_id INTEGER NOT NULL REFERENCES ledgers(id) ON DELETE CASCADE,
                category TEXT NOT NULL,
                amount_micros INTEGER NOT NULL,
                description TEXT NOT NULL DEFAULT '',
                is_expense INTEGER NOT NULL,
                is_posted INTEGER NOT NULL,
                record_date TEXT NOT NULL,
                record_time TEXT NOT NULL,
                has_attachment INTEGER NOT NULL DEFAULT 0,
                client_request_id TEXT,
                created_at TEXT NOT NULL,
                UNIQUE (user_id, client_request_id)))"),
            QStringLiteral("CREATE INDEX records_ledger_date ON records(ledger_id, record_date)"),
            QStringLiteral(R"(CREATE TABLE devices (
                id INTEGER PRIMARY KEY AUTOINCREMENT,
                user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
                device_model TEXT NOT NULL,
                os_version TEXT NOT NULL,
                device_brand TEXT NOT NULL,
                app_version TEXT NOT NULL,
                reported_at TEXT NOT NULL))"),
        },
        // 2: sessions as families. A sign-in starts a family; each refresh adds to it; a replayed
        // refresh token ends the whole family. Tokens from before count as one family per user.
        {
            QStringLiteral("ALTER TABLE auth_tokens ADD COLUMN family TEXT NOT NULL DEFAULT ''"),
            QStringLiteral("UPDATE auth_tokens SET family = 'user-' || user_id WHERE family = ''"),
            QStringLiteral("CREATE INDEX auth_tokens_family ON auth_tokens(family)"),
        },
        // 3: the versions of the modules' own schemas.
        {
            QStringLiteral(R"(CREATE TABLE module_schema (
                module TEXT PRIMARY KEY,
                version INTEGER NOT NULL))"),
        },
        // 4: the record list reads a user's days across all their ledgers.
        {
            QStringLiteral("CREATE INDEX records_user_date ON records(user_id, record_date)"),
        },
        // 5: the day sums of a user's whole history read this index alone, never the table.
        {
            QStringLiteral("CREATE INDEX records_user_day_sums ON records(user_id, record_date, ledger_id, "
                           "is_posted, is_expense, amount_micros)"),
        },
        // 6: a deleted ledger's records move to a row kept for it, so they stay in the owner's
        // views over all ledgers; that row's "deleted_name" holds the name the ledger had, and its
        // "name" a key no ledger name can take, which frees the name for a new ledger.
        {
            QStringLiteral("ALTER TABLE ledgers ADD COLUMN deleted_name TEXT"),
        },
        // 7: an imported record remembers the bill row it came from (its content and how many
        // times that content came before it in the bill), so a bill imported again adds nothing.
        // Records imported earlier (the only ones without a request id) get theirs in id order.
        {
            QStringLiteral("ALTER TABLE records ADD COLUMN import_key TEXT"),
            QStringLiteral("CREATE TEMP TABLE import_keys (id INTEGER PRIMARY KEY, key TEXT NOT NULL)"),
            QStringLiteral(
                "INSERT INTO import_keys (id, key) SELECT id, record_date || '|' || record_time || '|' || "
                "amount_micros || '|' || is_expense || '|' || description || '#' || ROW_NUMBER() OVER "
                "(PARTITION BY ledger_id, record_date, record_time, amount_micros, is_expense, description "
                "ORDER BY id) FROM records WHERE client_request_id IS NULL"),
            QStringLiteral("UPDATE records SET import_key = (SELECT key FROM import_keys k WHERE k.id = "
                           "records.id) WHERE client_request_id IS NULL"),
            QStringLiteral("DROP TABLE import_keys"),
            QStringLiteral("CREATE INDEX records_import_key ON records(ledger_id, import_key) "
                           "WHERE import_key IS NOT NULL"),
        },
        // 8: the optional profile the user keeps on the personal information page; texts "" and
        // age 0 when never set, gender "保密".
        {
            QStringLiteral("ALTER TABLE users ADD COLUMN gender TEXT NOT NULL DEFAULT '保密'"),
            QStringLiteral("ALTER TABLE users ADD COLUMN age INTEGER NOT NULL DEFAULT 0"),
            QStringLiteral("ALTER TABLE users ADD COLUMN occupation TEXT NOT NULL DEFAULT ''"),
            QStringLiteral("ALTER TABLE users ADD COLUMN email TEXT NOT NULL DEFAULT ''"),
            QStringLiteral("ALTER TABLE users ADD COLUMN province TEXT NOT NULL DEFAULT ''"),
            QStringLiteral("ALTER TABLE users ADD COLUMN city TEXT NOT NULL DEFAULT ''"),
            QStringLiteral("ALTER TABLE users ADD COLUMN district TEXT NOT NULL DEFAULT ''"),
            QStringLiteral("ALTER TABLE users ADD COLUMN street TEXT NOT NULL DEFAULT ''"),
        },
        // 9: when a pending account deletion was asked for (service time, epoch milliseconds);
        // null while none is pending. The account goes seven days later.
        {
            QStringLiteral("ALTER TABLE users ADD COLUMN deletion_requested_at INTEGER"),
            // Every request first looks for accounts whose waiting period is over.
            QStringLiteral("CREATE INDEX users_deletion_due ON users(deletion_requested_at) WHERE pending_deletion = 1"),
        },
    };
}

namespace {
QList<ModuleSchema>& registry() {
    static QList<ModuleSchema> all;
    return all;
}
}  // namespace

bool registerModuleSchema(const char* module, std::function<QList<QStringList>()> steps) {
    registry().append({QString::fromLatin1(module), std::move(steps)});
    return true;
}

QList<ModuleSchema> moduleSchemas() {
    QList<ModuleSchema> all = registry();
    std::sort(all.begin(), all.end(), [](const ModuleSchema& a, const ModuleSchema& b) { return a.module < b.module; });
    return all;
}
