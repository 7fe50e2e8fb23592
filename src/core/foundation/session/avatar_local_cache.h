#pragma once

// The login session: the one LoginManager with its encrypted login cache and current-ledger
// operations, the ledger vocabulary it speaks, the LedgerScopes seam through which it follows the
// ledger list, the cached avatar and the device report after sign-in.

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

// The local copy of the signed-in user's avatar, kept under "<documents>/avatar_cache".
class AvatarLocalCache {
public:
    static AvatarLocalCache& instance();

    // "<documents>/avatar_cache"; not created here.
    QString directory() const;

    // Deletes the avatar copies ("avatar_v…") and "meta.json" directly in the directory and leaves
    // every other file alone. Never fails: a file that cannot be deleted is logged and skipped.
    QCoro::Task<> clear();

    // Keeps the picture at `localFile` as the copy of the avatar at `address`: its bytes become the
    // next version "avatar_v<n>" (written under a temporary name, then renamed), "meta.json" says
    // {md5, size, url, version}, and older versions are deleted. The new copy's path; none for a
    // missing or empty file or any failure (logged). Writes go one after another.
    QCoro::Task<std::optional<QString>> updateFromFile(QString address, QString localFile);

    // The file of the version "meta.json" names, when it exists; none otherwise. Reads one small
    // file.
    std::optional<QString> cachedAvatarPath() const;

    // A local copy of the avatar at `address`: none for an empty address. Unless `forceVerify`, a
    // copy kept for the same address whose file exists is answered at once; otherwise the address
    // is fetched through the one downloader and a copy of the same size and MD5 is kept as it is,
    // other bytes become the next version. When the fetch fails the existing copy (or none) is
    // answered. Never throws.
    QCoro::Task<std::optional<QString>> ensureAvatar(QString address, bool forceVerify = false);

private:
    AvatarLocalCache() = default;
};
