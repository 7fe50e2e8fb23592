#pragma once

#include "service/server/envelope.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

class Database;
class QFile;

// Generated files (report exports, archive packages, receipts, backups): written into the data
// folder's "artefacts/" under generated names, registered with their owner, ledger, kind, display
// name, content type and expiry, and handed out through one-time links. Only a link token's
// SHA-256 is stored. A link is used up when the last byte of its file has been sent; until then a
// request for a range of it is served, so a cut transfer resumes. Every function is safe from any
// request thread.
namespace artefacts {

// The folder under the data folder.
inline constexpr const char* kFolder = "artefacts";

struct NewArtefact {
    qint64 ownerId = 0;
    // The ledger the file belongs to (it goes with the ledger); none for a file of the user alone.
    std::optional<qint64> ledgerId;
    // What it is ("report_export", "archive_package", "receipt", "backup", …).
    QString kind;
    // The name the downloader is offered; never a path.
    QString displayName;
    QByteArray contentType;
    // When the file's own lifetime ends; none: until it is deleted.
    std::optional<QDateTime> expiresAt;
};

struct Artefact {
    qint64 id = 0;
    qint64 ownerId = 0;
    std::optional<qint64> ledgerId;
    QString kind;
    QString displayName;
    QByteArray contentType;
    std::optional<QDateTime> expiresAt;
    // The file on disk and its size.
    QString path;
    qint64 size = 0;
};

// Writes a generated file through `write` (which streams into the open file and answers false on
// failure) into the data folder under a generated name and registers it; the artefact's id. A
// failed write leaves neither file nor row behind and answers none.
std::optional<qint64> create(Database& db, const QString& dataDir, const NewArtefact& info,
                             const std::function<bool(QFile& file)>& write);

// Registers a finished file as an artefact by moving it into the folder (copied when it lies on
// another file system); the artefact's id, or none when it could not be taken.
std::optional<qint64> adopt(Database& db, const QString& dataDir, const NewArtefact& info, const QString& finished);

// The artefact of that id; none when there is none.
std::optional<Artefact> find(Database& db, const QString& dataDir, qint64 id);

// Deletes an artefact with its file and links.
void remove(Database& db, const QString& dataDir, qint64 id);

// A new one-time link to the artefact, valid until `expiresAt`: the token (64 hexadecimal digits),
// which is shown once and stored only as its SHA-256.
QString issueLink(Database& db, qint64 artefactId, const QDateTime& expiresAt);

// Why a link serves nothing.
enum class LinkProblem { unknown, usedUp, expired };

// The file a link serves: its reply (Reply::sendFile with the content type and a
// Content-Disposition naming the display name), whose sending of the file's last byte uses the
// link up; or the problem. Call it on the request's thread; the link stays usable for ranges
// until the last byte has gone.
struct Served {
    std::optional<Reply> reply;
    std::optional<LinkProblem> problem;
    // The artefact served (when there is one).
    std::optional<Artefact> artefact;
};
Served serveLink(Database& db, const QString& dataDir, const QString& token);

// The files an account leaves when it goes: those it owns and those of its ledgers. Call it inside
// the account's deletion, before its rows go (they cascade); answers what removes the files once
// that has committed.
std::function<void()> filesOfUser(Database& db, const QString& dataDir, qint64 userId);

// Drops what has expired: artefacts whose own lifetime is over (row, file and links), links past
// their time, and files in the folder that no row names (left by a removed owner or ledger; at
// start also partial files a stop cut short). Answers how many files it deleted.
int sweep(Database& db, const QString& dataDir, bool atStart = false);

}  // namespace artefacts
