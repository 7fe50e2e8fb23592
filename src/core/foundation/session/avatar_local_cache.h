#pragma once

// The login session: the one LoginManager with its encrypted login cache and current-ledger
// operations, the ledger vocabulary it speaks, the LedgerScopes seam through which it follows the
// ledger list, the cached avatar and the device report after sign-in.

#include <QCoro/QCoroTask>
#include <QString>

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

    // The stored copy for `address`: without `forceVerify`, the copy kept for that very address
    // with no request; otherwise the address is fetched (a plain GET without the token, only from
    // a trusted host, 15 s, no redirects) and new bytes become the next version, while the same
    // bytes keep the copy and only update "meta.json". A failed fetch answers the current copy
    // when there is one. None for an empty address.
    QCoro::Task<std::optional<QString>> ensureAvatar(QString address, bool forceVerify = false);
    // The current copy without any network access; none when there is none.
    std::optional<QString> cachedAvatarPath() const;

private:
    AvatarLocalCache() = default;
};
