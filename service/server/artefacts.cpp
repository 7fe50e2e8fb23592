/*
 * Keeps generated files on disk, each with a row in the database, and hands them out through
 * one-time links. create and adopt bring a file into the folder under a partial name, and
 * registerPartial adds the row and then the final name. issueLink stores a token's hash, and
 * serveLink looks it up and marks the link used once the last byte has gone. Database cascades
 * remove rows but not files, so filesOfUser and sweep take care of what is left on disk.
 */
#include "service/server/artefacts.h"

#include "base/log_names.h"
#include "base/logger.h"
#include "service/server/database.h"
#include "service/server/schema.h"
#include "service/server/service_clock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <QUrl>
#include <array>

namespace artefacts {

namespace {

// ledger_id may be NULL for a file tied to no ledger. Deleting a user or a ledger takes the
// artefact rows along, and these take their links; the files themselves stay until filesOfUser's
// function or sweep removes them.
QList<QStringList> artefactSchema() {
    return {
        {
            // A generated file under artefacts/<storage_key>; expires_at '' lives until deleted.
            QStringLiteral(R"(CREATE TABLE artefacts (
                id INTEGER PRIMARY KEY AUTOINCREMENT,
                user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
                ledger_id INTEGER REFERENCES ledgers(id) ON DELETE CASCADE,
                kind TEXT NOT NULL,
                display_name TEXT NOT NULL,
                content_type TEXT NOT NULL,
                storage_key TEXT NOT NULL UNIQUE,
                file_size INTEGER NOT NULL,
                created_at TEXT NOT NULL,
                expires_at TEXT NOT NULL DEFAULT ''))"),
            QStringLiteral("CREATE INDEX artefacts_expiry ON artefacts(expires_at) WHERE expires_at <> ''"),
            // One-time links, by the SHA-256 of their token; used_at '' until the last byte went.
            QStringLiteral(R"(CREATE TABLE artefact_links (
                token_sha256 TEXT PRIMARY KEY,
                artefact_id INTEGER NOT NULL REFERENCES artefacts(id) ON DELETE CASCADE,
                expires_at TEXT NOT NULL,
                used_at TEXT NOT NULL DEFAULT ''))"),
            QStringLiteral("CREATE INDEX artefact_links_artefact ON artefact_links(artefact_id)"),
        },
    };
}

// Storage keys are hex digits, so a finished file can never end in this suffix and sweep can tell
// the two apart by name.
constexpr const char* kPartialSuffix = ".part";

QString folderOf(const QString& dataDir) { return dataDir + u'/' + QLatin1String(kFolder); }

// Each word is 32 bits and gives 8 hex digits, so 8 words make 64 digits. The buffer holds eight
// words, so `words` must not exceed 8. The numbers come from the system's generator, which matters
// because link tokens are made here too.
QString randomHex(int words) {
    std::array<quint32, 8> buffer{};
    QRandomGenerator::system()->fillRange(buffer.data(), qsizetype(words));
    QByteArray bytes(reinterpret_cast<const char*>(buffer.data()), words * 4);
    return QString::fromLatin1(bytes.toHex());
}

// The links table stores this digest in place of the token; serveLink hashes the token it is given
// and compares digests.
QString sha256Hex(const QString& token) {
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString optionalTime(const std::optional<QDateTime>& time) { return time ? timeText(*time) : QStringLiteral(""); }

// The pattern has to match what timeText writes. Text of another form gives an invalid QDateTime,
// not an empty optional.
std::optional<QDateTime> timeOf(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Reads by column name, so the order in kColumns is free, but each name read here must be
// selected. The path is built from the data folder and the storage key, so moving the data folder
// needs no change to the rows.
Artefact rowOf(const QSqlQuery& q, const QString& dataDir) {
    Artefact a;
    a.id = q.value(QStringLiteral("id")).toLongLong();
    a.ownerId = q.value(QStringLiteral("user_id")).toLongLong();
    // toLongLong turns NULL into 0, so the null test is what keeps "no ledger" apart from an id.
    const QVariant ledger = q.value(QStringLiteral("ledger_id"));
    if (!ledger.isNull()) a.ledgerId = ledger.toLongLong();
    a.kind = q.value(QStringLiteral("kind")).toString();
    a.displayName = q.value(QStringLiteral("display_name")).toString();
    a.contentType = q.value(QStringLiteral("content_type")).toString().toUtf8();
    a.expiresAt = timeOf(q.value(QStringLiteral("expires_at")).toString());
    a.path = folderOf(dataDir) + u'/' + q.value(QStringLiteral("storage_key")).toString();
    a.size = q.value(QStringLiteral("file_size")).toLongLong();
    return a;
}

// The prefix is needed in serveLink's join, where both tables have an expires_at; the link's own
// is selected there as link_expires_at.
const QString kColumns = QStringLiteral(
    "a.id, a.user_id, a.ledger_id, a.kind, a.display_name, a.content_type, a.storage_key, a.file_size, "
    "a.expires_at");

// "attachment; filename=…" with an ASCII fallback and the UTF-8 name (RFC 6266).
QByteArray contentDisposition(const QString& name) {
    // Works on UTF-16 units: 账单 "7".csv becomes __ _7_.csv, and a character outside the basic
    // plane gives two underscores. Quotes and backslashes would break the quoted form, and control
    // characters such as line breaks would break the header.
    QByteArray ascii;
    for (const QChar c : name) ascii += (c.unicode() >= 0x20 && c.unicode() < 0x7f && c != u'"' && c != u'\\')
                                            ? char(c.unicode())
                                            : '_';
    return "attachment; filename=\"" + ascii + "\"; filename*=UTF-8''" + QUrl::toPercentEncoding(name);
}

// Registers the finished file under its partial name and gives it its final name; the id.
std::optional<qint64> registerPartial(Database& db, const QString& folder, const QString& key, QFile& file,
                                      qint64 size, const NewArtefact& info) {
    qint64 id = 0;
    try {
        // The row comes before the final name, so a file that carries its final name already has a
        // row naming it. If the insert throws, the partial file goes and the caller gets the
        // exception.
        const QSqlQuery q = db.run(
            QStringLiteral("INSERT INTO artefacts (user_id, ledger_id, kind, display_name, content_type, "
                           "storage_key, file_size, created_at, expires_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {info.ownerId, info.ledgerId ? QVariant(*info.ledgerId) : QVariant(), info.kind, info.displayName,
             QString::fromUtf8(info.contentType), key, size, nowText(), optionalTime(info.expiresAt)});
        id = q.lastInsertId().toLongLong();
    } catch (...) {
        file.remove();
        throw;
    }
    // A failed rename takes back both the row and the partial file, so that no row names a file
    // that isn't there.
    if (!file.rename(folder + u'/' + key)) {
        db.run(QStringLiteral("DELETE FROM artefacts WHERE id = ?"), {id});
        file.remove();
        return std::nullopt;
    }
    return id;
}

// The folder, made private; false when it cannot be made.
bool preparedFolder(const QString& folder) {
    if (!QDir().mkpath(folder)) return false;
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return true;
}

}  // namespace

// `write` fills the open file and returns whether it succeeded; it must leave the file open, as
// flush and size follow. A failure with the folder or the file gives none, while a failed insert
// throws.
std::optional<qint64> create(Database& db, const QString& dataDir, const NewArtefact& info,
                             const std::function<bool(QFile& file)>& write) {
    const QString folder = folderOf(dataDir);
    if (!preparedFolder(folder)) return std::nullopt;
    const QString key = randomHex(8);
    // Written under a partial name, so that a sweep meanwhile never takes it for an orphan.
    QFile file(folder + u'/' + key + QLatin1String(kPartialSuffix));
    // NewOnly refuses a name that exists already, so an existing file is never overwritten.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return std::nullopt;
    // The flush pushes buffered bytes out, so that a write error shows here and the size counts
    // them all.
    const bool written = write(file) && file.flush();
    const qint64 size = file.size();
    file.close();
    // The error is looked at after close as well, since closing can fail on its own.
    if (!written || file.error() != QFileDevice::NoError) {
        file.remove();
        return std::nullopt;
    }
    return registerPartial(db, folder, key, file, size, info);
}

// Moves the file when it can, which costs no copying and leaves nothing at the old path. The
// fallback through create picks a new key and leaves `finished` where it was; a missing source
// also goes that way and ends in none, because the copy cannot open it.
std::optional<qint64> adopt(Database& db, const QString& dataDir, const NewArtefact& info, const QString& finished) {
    const QString folder = folderOf(dataDir);
    if (!preparedFolder(folder)) return std::nullopt;
    const QString key = randomHex(8);
    QFile file(finished);
    const qint64 size = file.size();
    // After a successful rename the QFile carries the new name, so registerPartial goes on with
    // the partial file and not the old path.
    if (!file.exists() || !file.rename(folder + u'/' + key + QLatin1String(kPartialSuffix))) {
        // Another file system: copied instead.
        return create(db, dataDir, info, [&finished](QFile& out) {
            QFile in(finished);
            if (!in.open(QIODevice::ReadOnly)) return false;
            while (!in.atEnd()) {
                // Copies at most 1 MiB at a time, so memory use doesn't grow with the file. An
                // empty chunk before the end means a failed read, and a short write fails the
                // copy.
                const QByteArray chunk = in.read(1 << 20);
                if (chunk.isEmpty() || out.write(chunk) != chunk.size()) return false;
            }
            return true;
        });
    }
    return registerPartial(db, folder, key, file, size, info);
}

// Does not look at the expiry: an expired artefact is still found until sweep deletes its row.
std::optional<Artefact> find(Database& db, const QString& dataDir, qint64 id) {
    QSqlQuery q = db.run(QStringLiteral("SELECT ") + kColumns + QStringLiteral(" FROM artefacts a WHERE a.id = ?"),
                         {id});
    if (!q.next()) return std::nullopt;
    return rowOf(q, dataDir);
}

// The path is read first because the row holds the storage key. With the row deleted before the
// file, a file that cannot be removed becomes one no row names, and a later sweep tries it again.
void remove(Database& db, const QString& dataDir, qint64 id) {
    const std::optional<Artefact> artefact = find(db, dataDir, id);
    if (!artefact) return;
    db.run(QStringLiteral("DELETE FROM artefacts WHERE id = ?"), {id});
    QFile::remove(artefact->path);
}

// The returned token is the only copy in plain form and cannot be got back from the row. The
// link's expiry stands beside the artefact's own; serveLink refuses when either has passed.
QString issueLink(Database& db, qint64 artefactId, const QDateTime& expiresAt) {
    const QString token = randomHex(8);
    db.run(QStringLiteral("INSERT INTO artefact_links (token_sha256, artefact_id, expires_at) VALUES (?, ?, ?)"),
           {sha256Hex(token), artefactId, timeText(expiresAt)});
    return token;
}

Served serveLink(Database& db, const QString& dataDir, const QString& token) {
    Served served;
    const QString hash = sha256Hex(token);
    QSqlQuery q = db.run(QStringLiteral("SELECT ") + kColumns +
                             QStringLiteral(", l.expires_at AS link_expires_at, l.used_at FROM artefact_links l "
                                            "JOIN artefacts a ON a.id = l.artefact_id WHERE l.token_sha256 = ?"),
                         {hash});
    if (!q.next()) {
        served.problem = LinkProblem::unknown;
        return served;
    }
    // Set before the checks, so a used or expired link still tells the caller which artefact it
    // was for; an unknown token leaves it empty.
    served.artefact = rowOf(q, dataDir);
    const QString now = nowText();
    // Times are compared as text, which follows time order because the year comes first and the
    // fields have fixed widths. The expiry second itself already counts as expired.
    const bool fileExpired = served.artefact->expiresAt && optionalTime(served.artefact->expiresAt) <= now;
    // Asked before the expiry, so a link both used and expired reports usedUp; once sweep has
    // deleted its row it is unknown.
    if (!q.value(QStringLiteral("used_at")).toString().isEmpty()) {
        served.problem = LinkProblem::usedUp;
        return served;
    }
    if (q.value(QStringLiteral("link_expires_at")).toString() <= now || fileExpired) {
        served.problem = LinkProblem::expired;
        return served;
    }
    Reply reply = Reply::sendFile(served.artefact->path, served.artefact->contentType);
    reply.file->headers.append({"Content-Disposition", contentDisposition(served.artefact->displayName)});
    // Runs on the request's thread as the file's last chunk goes to the peer; given back when that
    // chunk cannot be written, so the cut transfer may still resume.
    const auto markUsed = [&db, hash](bool used) {
        try {
            if (used)
                db.run(QStringLiteral("UPDATE artefact_links SET used_at = ? WHERE token_sha256 = ? AND used_at = ''"),
                       {nowText(), hash});
            else
                db.run(QStringLiteral("UPDATE artefact_links SET used_at = '' WHERE token_sha256 = ?"), {hash});
        } catch (const DatabaseError& e) {
            Logger::logError(QStringLiteral("下载链接无法标记为已用"),
                             {.error = QString::fromUtf8(e.what()), .logger = log_names::kService});
        }
    };
    reply.file->lastByteSent = [markUsed] { markUsed(true); };
    reply.file->lastByteFailed = [markUsed] { markUsed(false); };
    served.reply = std::move(reply);
    return served;
}

// Call it before the user is deleted, while the rows still give the storage keys, and run the
// returned function afterwards. It covers the user's own artefacts and those of others in the
// user's ledgers. Without files the returned function is empty, and calling an empty std::function
// throws, so test it first.
std::function<void()> filesOfUser(Database& db, const QString& dataDir, qint64 userId) {
    QStringList files;
    QSqlQuery q = db.run(QStringLiteral("SELECT storage_key FROM artefacts WHERE user_id = ? OR ledger_id IN "
                                        "(SELECT id FROM ledgers WHERE user_id = ?)"),
                         {userId, userId});
    while (q.next()) files.append(folderOf(dataDir) + u'/' + q.value(0).toString());
    if (files.isEmpty()) return {};
    return [files] {
        for (const QString& file : files) QFile::remove(file);
    };
}

// Returns the number of files removed, not of rows. Pass atStart only while no file is being
// written, since it also takes the partial ones.
int sweep(Database& db, const QString& dataDir, bool atStart) {
    const QString now = nowText();
    const QString folder = folderOf(dataDir);
    db.run(QStringLiteral("DELETE FROM artefact_links WHERE expires_at <= ?"), {now});
    // The keys are collected before the rows go. Both statements use the same `now`, so an
    // artefact that expires in between is not deleted without its key being listed.
    QSqlQuery expired = db.run(
        QStringLiteral("SELECT storage_key FROM artefacts WHERE expires_at <> '' AND expires_at <= ?"), {now});
    QStringList keys;
    while (expired.next()) keys.append(expired.value(QStringLiteral("storage_key")).toString());
    db.run(QStringLiteral("DELETE FROM artefacts WHERE expires_at <> '' AND expires_at <= ?"), {now});
    int deleted = 0;
    for (const QString& key : keys) deleted += QFile::remove(folder + u'/' + key) ? 1 : 0;

    // Files no row names: their owner or ledger was removed (the rows cascaded). Partial files are
    // being written, unless this is the start, when they were cut short by a stop.
    QSet<QString> known;
    QSqlQuery all = db.run(QStringLiteral("SELECT storage_key FROM artefacts"));
    while (all.next()) known.insert(all.value(QStringLiteral("storage_key")).toString());
    const QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : files) {
        if (name.endsWith(QLatin1String(kPartialSuffix)) && !atStart) continue;
        // Also retries expired files whose removal failed above, as their rows are gone; one that
        // fails again is not counted and waits for the next sweep.
        if (!known.contains(name) && QFile::remove(folder + u'/' + name)) ++deleted;
    }
    return deleted;
}

}  // namespace artefacts

MOSS_MODULE_SCHEMA("artefacts", artefacts::artefactSchema)
