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

private:
    AvatarLocalCache() = default;
};
