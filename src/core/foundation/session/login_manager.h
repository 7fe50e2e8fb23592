#pragma once

#include "core/foundation/session/login_session.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

// A platform's secure key-value store, the alternative home of the four token texts. This build
// keeps the tokens in the login cache and has none.
class SecureKeyValueStore {
public:
    virtual ~SecureKeyValueStore() = default;
    // "" when the key is absent.
    virtual QCoro::Task<QString> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    virtual QCoro::Task<> remove(QString key) = 0;
};

// The named arguments of saveLoginState. An empty text keeps what the signed-in account had.
struct LoginSaveOptions {
    QString accessToken;
    QString accessTokenExpire;
    QString refreshToken;
    QString refreshTokenExpire;
    QString registerDate;
    QString avatarUrl;
    QString nickname;
    std::optional<bool> pendingDeletion;
};

// The named arguments of updateCurrentLedger.
struct CurrentLedgerOptions {
    std::optional<qint64> ledgerId;
    bool isShared = false;
    SharePermission permission = SharePermission::none;
    // The choice was made here and still has to reach the service.
    bool markDirty = true;
};

// The current ledger as a request addressed it: its name and, for a shared one, its id.
struct LedgerAddress {
    QString name;
    std::optional<qint64> id;
    bool operator==(const LedgerAddress&) const = default;
};

// Owns the application's one login session and keeps it in the encrypted file "login_cache.dat"
// in the documents directory. One instance serves the whole application and is handed to the
// screens; another instance may read the cached phone but must not write.
//
// Operations that change the session take effect in memory at once (sessionChanged is emitted
// then) and complete once the cache file has been written, the current-ledger operations once
// their request is done. None of them throws: failures are logged. Cache writes replace the file
// atomically, owner-only, one after another in the order of the calls, so the file always ends
// with the newest session. Without a session (before load or save) the operations that copy it
// do nothing.
class SerialGate;

class LoginManager : public QObject {
    Q_OBJECT
public:
    explicit LoginManager(QObject* parent = nullptr);
    ~LoginManager() override;

    // "<documents>/login_cache.dat".
    static QString cacheFilePath();

    // Absent until loadLoginState or saveLoginState ran.
    const std::optional<LoginSession>& session() const { return session_; }
    // Rises by one with every updateAvatarUrl, so that avatars on screen reload.
    int avatarRevision() const { return avatarRevision_; }
    bool hasRefreshToken() const;
    // True unless the current ledger is shared without "write" permission.
    bool userCurrentLedgerCanWrite() const;
    // The current ledger's id when it is shared, its id is above 0 and the trimmed `name` is its
    // name; none otherwise.
    std::optional<qint64> sharedLedgerIdOf(const QString& name = LoginSession::kDefaultLedger) const;
    // The current ledger ("私人" without a session) with its id when it is shared.
    LedgerAddress currentLedgerAddress() const;

    // Signs in `phone`: a fresh seven-day session. Given texts replace, empty ones keep the values
    // of the account that is signed in; a sign-in under another phone inherits nothing from the
    // previous account and starts in "私人". The current ledger's id, share flag and permission
    // are reset.
    QCoro::Task<> saveLoginState(QString phone, LoginSaveOptions options = {});
    // Reads the cache; true when it holds a signed-in session that has not expired. An expired
    // session is signed out (phone kept); a missing, tampered or unreadable cache gives the empty
    // session, and the file is left as it was.
    QCoro::Task<bool> loadLoginState();
    // Signs out locally: clears the avatar copy, drops tokens and profile texts, keeps the phone,
    // the registration date and the current ledger.
    QCoro::Task<> clearLoginState();
    QCoro::Task<> updateTokens(QString accessToken, QString accessTokenExpire, QString refreshToken,
                               QString refreshTokenExpire);
    QCoro::Task<> updateAvatarUrl(QString url);
    // The account's number after a phone change, and the nickname after a nickname save: only that
    // value changes, every other one stays (tokens, current ledger with its pending mark, avatar).
    QCoro::Task<> updatePhone(QString phone);
    QCoro::Task<> updateNickname(QString nickname);
    // Makes `name` the current ledger with its share scope.
    QCoro::Task<> updateCurrentLedger(QString name, CurrentLedgerOptions options = {});
    // Clears the mark that the current ledger has not reached the service.
    QCoro::Task<> setCurrentLedgerDirty();
    // Clears the pending-deletion mark of a withdrawn deletion and nothing else: tokens, login
    // times, profile and the whole current ledger (with a shared ledger's permission) stay.
    QCoro::Task<> clearPendingDeletion();

    // Tells the service the current ledger ("全部" and "" go as "私人"), with its "ledger_id" when
    // it is shared. Any reply clears the pending mark, unless the user chose another ledger
    // meanwhile; a transport failure keeps it. Logs the success line only for code 1000, a warning
    // with the reply's message otherwise.
    QCoro::Task<> syncCurrentLedgerToServer(QString phone);
    // Takes the service's current ledger (by its "ledger_id" when the reply has one, so that a
    // shared ledger is not taken for an own one of the same name), or pushes the local one while
    // it is pending.
    QCoro::Task<> fetchCurrentLedgerFromServer(QString phone);

    // From now on the session's shared current ledger follows each ledger list LedgerScopes
    // reads for the signed-in phone: a changed permission is taken over, a ledger no longer listed
    // is left as leaveMissingCurrentLedger says. Only the application's manager does this.
    void followLedgerScopes();
    // The ledger `ledger` that a request addressed is gone for this user (deleted, or no longer
    // shared): when it is still the current ledger, "私人" becomes current (pending), the service
    // is told, and currentLedgerLost is emitted. Nothing when the user has moved on meanwhile.
    QCoro::Task<> leaveMissingCurrentLedger(QString phone, LedgerAddress ledger);
    // Pushes the current ledger when it is pending.
    QCoro::Task<> resyncPendingLedger(QString phone);

signals:
    void sessionChanged();
    void avatarRevisionChanged(int revision);
    // The current ledger `name` has gone and "私人" is current instead; screens tell the user and
    // reload.
    void currentLedgerLost(const QString& name);

protected:
    // Whether the four token texts live in the secure store instead of the cache file. Never on
    // this build.
    virtual bool useSecureStorage() const { return false; }
    void setSecureStore(SecureKeyValueStore* store) { secureStore_ = store; }

private:
    // What a cache write does to the secure store's tokens while it is switched on.
    enum class TokenStoreAction { write, remove };

    void setSession(LoginSession session);
    // Makes `next` the session at once, then writes it; logs the write error, or `written`.
    QCoro::Task<> commitSession(LoginSession next, QString written);
    // Seals the session and replaces the cache file in turn; the error text on failure.
    QCoro::Task<std::optional<QString>> writeSession(LoginSession session,
                                                     TokenStoreAction tokens = TokenStoreAction::write);
    // Makes the service's `ledger` current, not pending; false when a local choice came first.
    QCoro::Task<bool> applyServerCurrentLedger(QString phone, QString ledger, std::optional<qint64> ledgerId);
    // Brings the shared current ledger in line with the phone's cached ledger list.
    QCoro::Task<> followCurrentLedgerScope(QString phone);
    // The session with each non-empty token text of the secure store put in.
    QCoro::Task<LoginSession> withSecureTokens(LoginSession session);

    std::optional<LoginSession> session_;
    int avatarRevision_ = 0;
    SecureKeyValueStore* secureStore_ = nullptr;
    // The cache writes, one after another in the order of the calls.
    std::shared_ptr<SerialGate> writes_;
    bool followingScopes_ = false;
};
