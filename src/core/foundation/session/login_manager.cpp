/*
 * Holds the user's session in memory, mirrors it to an encrypted file, and keeps the current
 * ledger in step with the service. An update copies session_, edits the copy, puts it in place
 * with a signal and then writes it, so memory leads and the file follows. Where secure storage is
 * in use, the tokens go there instead of into the file. A ledger choice marked dirty is pushed to
 * the service; without that mark the service's answer is adopted, and LedgerScopes tells when a
 * shared ledger has changed or gone. Steps that need the manager after a wait hold a life guard.
 */
#include "core/foundation/session/login_manager.h"

#include "base/app_error.h"
#include "base/app_paths.h"
#include "base/clock.h"
#include "base/error_code.h"
#include "base/life_guard.h"
#include "base/logger.h"
#include "base/serial_gate.h"
#include "base/spawn.h"
#include "core/foundation/net/api_config.h"
#include "core/foundation/net/service_result.h"
#include "core/foundation/security/crypto_helper.h"
#include "core/foundation/security/encrypted_local_store.h"
#include "core/foundation/session/avatar_local_cache.h"
#include "core/foundation/session/ledger_scopes.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QPromise>
#include <QSaveFile>

namespace {

const QString kCacheFileName = QStringLiteral("login_cache.dat");
const QString kCurrentLedgerSavePath = QStringLiteral("/mosstally/ledger/current/save");
const QString kLoginManagerAllLedgers = QStringLiteral("全部");
// Seven days: 7 * 24 * 3600. It sets loginExpireTime, which loadLoginState consults only when the
// session has no refresh token expiry.
constexpr qint64 kSessionLifetimeSeconds = 604800;

// The secure store's keys of the access token, refresh token and their two expiry texts.
const QString kSecureTokenKeys[4] = {
    QStringLiteral("moss_tally_access_token"), QStringLiteral("moss_tally_refresh_token"),
    QStringLiteral("moss_tally_access_token_expire"), QStringLiteral("moss_tally_refresh_token_expire")};

const QString kLoginManagerOptionalFailure = QStringLiteral("本地登录缓存可选操作失败（已忽略）：");

// "2026-12-14 09:30:05": year unpadded, every other part two digits.
QString formatSessionTime(const QDateTime& time) {
    // The text carries no offset, and parseSessionTime takes such a text as local time, so both
    // directions have to use local time to mean the same moment.
    const QDateTime local = time.toLocalTime();
    const QDate date = local.date();
    const QTime clock = local.time();
    const QChar zero(u'0');
    return QStringLiteral("%1-%2-%3 %4:%5:%6")
        .arg(date.year())
        .arg(date.month(), 2, 10, zero)
        .arg(date.day(), 2, 10, zero)
        .arg(clock.hour(), 2, 10, zero)
        .arg(clock.minute(), 2, 10, zero)
        .arg(clock.second(), 2, 10, zero);
}

// An ISO 8601 date-time, with a blank or "T" between date and time; local time unless it names
// its offset. A date alone is its midnight.
QDateTime parseSessionTime(const QString& text) {
    QString iso = text;
    iso.replace(u' ', u'T');
    QDateTime time = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!time.isValid()) {
        const QDate date = QDate::fromString(iso, Qt::ISODate);
        if (date.isValid()) time = QDateTime(date, QTime(0, 0));
    }
    // loadLoginState catches this and goes on without an expiry check, so an unreadable time does
    // not sign the user out.
    if (!time.isValid()) throw FormatError(QStringLiteral("无法解析的时间：") + text);
    return time;
}

// The ledger name the service is told: the all-ledgers view is not a ledger.
QString pushableLedger(const std::optional<LoginSession>& session) {
    const QString name = session ? session->currentLedger : LoginSession::kDefaultLedger;
    if (name.isEmpty() || name == kLoginManagerAllLedgers) return LoginSession::kDefaultLedger;
    return name;
}

// Unlike pushableLedger this leaves the all-ledgers view as it is, because
// fetchCurrentLedgerFromServer has to recognise that view.
QString currentLedgerOf(const std::optional<LoginSession>& session) {
    return session ? session->currentLedger : LoginSession::kDefaultLedger;
}

// Writes the whole file through a temporary one and renames it into place, so a failed or
// interrupted write leaves the previous file whole. Only the owner may read it.
void replaceFileAtomically(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) throw AppError(file.errorString());
    // Done before the first byte is written, so the content does not lie in a file with wider
    // rights even for a moment.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        file.cancelWriting();
        throw AppError(QStringLiteral("无法设置文件权限：") + path);
    }
    if (file.write(bytes) != bytes.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        throw AppError(error);
    }
    if (!file.commit()) throw AppError(file.errorString());
}

}  // namespace

LoginManager::LoginManager(QObject* parent) : QObject(parent), writes_(std::make_shared<SerialGate>()) {}

LoginManager::~LoginManager() = default;

QString LoginManager::cacheFilePath() {
    return QDir(AppPaths::instance().documentsDir()).filePath(kCacheFileName);
}

bool LoginManager::hasRefreshToken() const {
    return session_ && !session_->refreshToken.isEmpty();
}

bool LoginManager::userCurrentLedgerCanWrite() const {
    // Without a session, or with a ledger not marked as shared, the ledger counts as the user's
    // own and is writable. In a shared one both none and read refuse.
    if (!session_ || !session_->currentLedgerShared) return true;
    return session_->currentLedgerPermission == SharePermission::write;
}

std::optional<qint64> LoginManager::sharedLedgerIdOf(const QString& name) const {
    if (!session_ || !session_->currentLedgerShared) return std::nullopt;
    // An empty current ledger stands for the default one, as in currentLedgerAddress. With a
    // shared current ledger "Family" of id 42, the name " Family " gives 42 and "Travel" gives
    // nothing.
    const QString current =
        session_->currentLedger.isEmpty() ? LoginSession::kDefaultLedger : session_->currentLedger;
    if (name.trimmed() != current) return std::nullopt;
    if (!session_->currentLedgerId || *session_->currentLedgerId <= 0) return std::nullopt;
    return session_->currentLedgerId;
}

LedgerAddress LoginManager::currentLedgerAddress() const {
    const QString name = session_ && !session_->currentLedger.isEmpty() ? session_->currentLedger
                                                                        : LoginSession::kDefaultLedger;
    // The id is filled only for a shared ledger, so one of the user's own is addressed by its name
    // alone. leaveMissingCurrentLedger relies on this to tell the own default ledger from a shared
    // one of the same name.
    return {name, sharedLedgerIdOf(name)};
}

void LoginManager::setSession(LoginSession session) {
    session_ = std::move(session);
    emit sessionChanged();
}

QCoro::Task<> LoginManager::commitSession(LoginSession next, QString written) {
    // No wait lies between a caller's copy of session_ and this replacement, so an update that
    // starts while the file is being written builds on the new state and does not lose the fields
    // set here.
    setSession(next);
    if (const auto error = co_await writeSession(std::move(next))) {
        Logger::logError(QStringLiteral("❌ 写入登录缓存失败：") + *error);
        co_return;
    }
    Logger::logInfo(written);
}

// Returns the error text of a failed file write, or nothing on success, so each caller chooses its
// own log level. Trouble with the secure store is logged here and does not count as a failed
// write.
QCoro::Task<std::optional<QString>> LoginManager::writeSession(LoginSession session,
                                                               TokenStoreAction tokens) {
    // Everything this needs is taken before the first wait: the manager may be gone after it.
    const QString path = cacheFilePath();
    // Held by the frame: the writes finish in order even when the manager goes first.
    const std::shared_ptr<SerialGate> chain = writes_;
    const bool secure = useSecureStorage();
    SecureKeyValueStore* store = secureStore_;

    auto turn = chain->acquire();
    // The hold covers the token store and the file together; otherwise two overlapping writes
    // could leave the tokens of one session beside the file of another.
    const SerialGate::Hold hold = co_await turn;
    if (secure) {
        // The order has to match kSecureTokenKeys, as both are walked with the same index. The
        // fields are emptied before the store is tried, so the file receives no tokens even when
        // the store fails; they then live only in session_ until the program ends.
        const QString values[4] = {session.accessToken, session.refreshToken, session.accessTokenExpire,
                                   session.refreshTokenExpire};
        session.accessToken.clear();
        session.refreshToken.clear();
        session.accessTokenExpire.clear();
        session.refreshTokenExpire.clear();
        try {
            // A missing store is handled like a failing one: a warning, and the file is still
            // written.
            if (!store) throw AppError(QStringLiteral("没有可用的安全存储"));
            for (int i = 0; i < 4; ++i) {
                if (tokens == TokenStoreAction::remove)
                    co_await store->remove(kSecureTokenKeys[i]);
                else
                    co_await store->write(kSecureTokenKeys[i], values[i]);
            }
        } catch (const std::exception& e) {
            Logger::logWarn(
                (tokens == TokenStoreAction::remove
                     ? QStringLiteral("⚠️ 清除安全存储令牌失败: ")
                     : QStringLiteral("⚠️ 写入安全存储令牌失败（本次会话仅内存持有 "
                                      "Token）: ")) +
                errorText(e));
        }
    }
    try {
        // Reached whatever became of the tokens, so the phone, the ledger and the other fields are
        // kept. Without secure storage the tokens are still in the session here and are sealed
        // with the rest.
        const Json sealed = co_await EncryptedLocalStore::seal(json::dump(session.toJson()), false);
        replaceFileAtomically(path, json::dumpBytes(sealed));
    } catch (const std::exception& e) {
        co_return errorText(e);
    }
    co_return std::nullopt;
}

QCoro::Task<LoginSession> LoginManager::withSecureTokens(LoginSession session) {
    SecureKeyValueStore* store = secureStore_;
    QString secure[4];
    try {
        if (!store) throw AppError(QStringLiteral("没有可用的安全存储"));
        for (int i = 0; i < 4; ++i) secure[i] = co_await store->read(kSecureTokenKeys[i]);
    } catch (const std::exception& e) {
        Logger::logWarn(QStringLiteral("⚠️ 读取安全存储令牌失败: ") + errorText(e));
        // All or nothing: if the third read fails, the two tokens already read are dropped too,
        // and the session keeps what the file gave.
        for (QString& value : secure) value.clear();
    }
    // With no token in the store and no access token in the file there is nothing to complete, so
    // expiry texts found alone in the store are not taken over.
    if (secure[0].isEmpty() && secure[1].isEmpty() && session.accessToken.isEmpty()) co_return session;
    QString* fields[4] = {&session.accessToken, &session.refreshToken, &session.accessTokenExpire,
                          &session.refreshTokenExpire};
    // Only texts the store really has replace those of the file. If it holds just an access token,
    // the refresh token and both expiry texts stay as the file gave them, which also serves a file
    // written while secure storage was not in use.
    for (int i = 0; i < 4; ++i)
        if (!secure[i].isEmpty()) *fields[i] = secure[i];
    co_return session;
}

QCoro::Task<> LoginManager::saveLoginState(QString phone, LoginSaveOptions options) {
    const QDateTime now = Clock::instance().now();

    // The stored session speaks for this account only when it is the same phone, or when the
    // signed-in user's number changed (a call that brings no tokens is no new sign-in). Nothing
    // of another account is taken over: its ledger choice must never reach this one's service.
    const bool bringsTokens = !options.accessToken.isEmpty() || !options.refreshToken.isEmpty();
    const bool sameAccount =
        session_ && (session_->phone == phone || (!bringsTokens && session_->isLoggedIn));
    // A copy, because session_ is replaced further down. For another account it is a default
    // session, so the fallbacks below find nothing of the previous user.
    const LoginSession stored = sameAccount ? *session_ : LoginSession();
    // An empty text means "not given": a caller can replace a stored value this way but cannot
    // erase it.
    const auto keepOr = [](const QString& given, const QString& kept) {
        return given.isEmpty() ? kept : given;
    };

    LoginSession next;
    next.phone = phone;
    next.isLoggedIn = true;
    // Both times are renewed by each call, also by one that only changes the nickname or the
    // avatar of a signed-in user.
    next.loginTimestamp = formatSessionTime(now);
    next.loginExpireTime = formatSessionTime(now.addSecs(kSessionLifetimeSeconds));
    next.registerDate = keepOr(options.registerDate, stored.registerDate);
    next.avatarUrl = keepOr(options.avatarUrl, stored.avatarUrl);
    next.nickname = keepOr(options.nickname, stored.nickname);
    next.currentLedger = stored.currentLedger;
    next.currentLedgerDirty = stored.currentLedgerDirty;
    // Optional instead of a plain flag, because false is an answer too: only an option left unset
    // keeps the stored mark.
    next.pendingDeletion = options.pendingDeletion.value_or(stored.pendingDeletion);
    next.accessToken = keepOr(options.accessToken, stored.accessToken);
    next.refreshToken = keepOr(options.refreshToken, stored.refreshToken);
    next.accessTokenExpire = keepOr(options.accessTokenExpire, stored.accessTokenExpire);
    next.refreshTokenExpire = keepOr(options.refreshTokenExpire, stored.refreshTokenExpire);
    co_await commitSession(std::move(next), QStringLiteral("📦 登录信息已缓存: ") + cacheFilePath());
}

// Checks the cache file in stages: its shape, its tag, its decrypted content, then the tokens and
// the expiry. A stage that fails puts an empty session in place, so while the manager lives
// session_ holds a value afterwards and the update methods have something to work on. The result
// is true only for a signed-in session.
QCoro::Task<bool> LoginManager::loadLoginState() {
    auto alive = lifeGuard(this);
    const QString path = cacheFilePath();
    if (!QFile::exists(path)) {
        setSession(LoginSession());
        co_return false;
    }
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) throw AppError(file.errorString());
        const std::optional<Json> sealed = json::parse(file.readAll());
        file.close();
        if (!sealed || !sealed->is_object()) throw FormatError(QStringLiteral("登录缓存不是 JSON 对象"));
        // An object without these two entries counts as no login at all and gets no warning,
        // unlike content that is present but malformed.
        if (!sealed->contains("data_b64") || !sealed->contains("cmac")) {
            setSession(LoginSession());
            co_return false;
        }
        // These two calls serve only as checks: their results are dropped, and a value of the
        // wrong form ends in the catch below.
        json::requireString(*sealed, "cmac");
        decodeBase64Strict(json::requireString(*sealed, "data_b64"));
        // The tag is compared before anything is decrypted, so content that does not match it
        // never reaches unseal or the JSON parser.
        if (!EncryptedLocalStore::tagMatches(*sealed)) {
            Logger::logWarn(QStringLiteral("⚠️ 登录缓存 CMAC 校验失败，文件可能被篡改"));
            setSession(LoginSession());
            co_return false;
        }
        const std::optional<Json> plain = json::parse(co_await EncryptedLocalStore::unseal(*sealed));
        if (!alive) co_return false;
        if (!plain) throw FormatError(QStringLiteral("登录缓存内容不是有效的 JSON"));
        LoginSession loaded = LoginSession::fromJson(*plain);
        if (useSecureStorage()) {
            loaded = co_await withSecureTokens(std::move(loaded));
            if (!alive) co_return false;
        }
        setSession(std::move(loaded));
    } catch (const std::exception& e) {
        Logger::logWarn(QStringLiteral("⚠️ 读取登录缓存失败：") + errorText(e));
        // The exception may come from a wait, so the manager can already be gone here and must not
        // be touched unasked.
        if (alive) setSession(LoginSession());
        co_return false;
    }

    // The refresh token's expiry decides when there is one, since tokens can be renewed until
    // then; the login expiry is only the substitute. If both are empty, the session does not
    // expire here.
    const QString expiry =
        session_->refreshTokenExpire.isEmpty() ? session_->loginExpireTime : session_->refreshTokenExpire;
    if (!expiry.isEmpty()) {
        try {
            // Strictly later: at the very second of the expiry the session still counts.
            if (Clock::instance().now() > parseSessionTime(expiry)) {
                co_await clearLoginState();
                co_return false;
            }
        } catch (const std::exception& e) {
            Logger::logWarn(kLoginManagerOptionalFailure + errorText(e));
        }
    }
    // A cache written by clearLoginState gives false here but stays loaded, so the phone number
    // and the ledger choice remain at hand.
    co_return session_->isLoggedIn;
}

QCoro::Task<> LoginManager::clearLoginState() {
    auto alive = lifeGuard(this);
    co_await AvatarLocalCache::instance().clear();
    // Asked only after the wait, as the session may have changed or gone meanwhile. The avatar
    // cache is therefore emptied even when there is no session.
    if (!alive || !session_) co_return;

    // Refers into session_, so it must not be read after setSession below has replaced that
    // object.
    const LoginSession& old = *session_;
    // Starts from a default session, so only what is copied below survives: tokens, nickname,
    // avatar address and the deletion mark fall away. The ledger and its dirty mark stay, and
    // saveLoginState takes both up again when the same phone signs in.
    LoginSession next;
    next.phone = old.phone;
    next.registerDate = old.registerDate;
    next.currentLedger = old.currentLedger.isEmpty() ? LoginSession::kDefaultLedger : old.currentLedger;
    next.currentLedgerDirty = old.currentLedgerDirty;
    next.currentLedgerId = old.currentLedgerId;
    next.currentLedgerShared = old.currentLedgerShared;
    next.currentLedgerPermission = old.currentLedgerPermission;
    setSession(next);

    // remove deletes the four store entries instead of writing empty texts into them. The user is
    // already signed out in memory, so a failure here is only a warning.
    if (const auto error = co_await writeSession(std::move(next), TokenStoreAction::remove)) {
        Logger::logWarn(kLoginManagerOptionalFailure + *error);
        co_return;
    }
    Logger::logInfo(QStringLiteral("📦 登录缓存已清除（手机号已保留）"));
}

QCoro::Task<> LoginManager::updateTokens(QString accessToken, QString accessTokenExpire, QString refreshToken,
                                         QString refreshTokenExpire) {
    // With no session loaded there is nothing the tokens could belong to. Otherwise all four texts
    // are taken as given, empty ones too, unlike in saveLoginState.
    if (!session_) co_return;
    LoginSession next = *session_;
    next.accessToken = accessToken;
    next.accessTokenExpire = accessTokenExpire;
    next.refreshToken = refreshToken;
    next.refreshTokenExpire = refreshTokenExpire;
    co_await commitSession(std::move(next), QStringLiteral("🔑 Token 已更新并缓存"));
}

QCoro::Task<> LoginManager::updateAvatarUrl(QString url) {
    if (!session_) co_return;
    LoginSession next = *session_;
    next.avatarUrl = url;
    // Done step by step instead of through commitSession, because the revision signal has to go
    // out after memory is changed and before the wait for the file.
    setSession(next);
    // Screens reload the avatar from memory, so the revision rises whether or not the file could
    // be written.
    ++avatarRevision_;
    emit avatarRevisionChanged(avatarRevision_);
    if (const auto error = co_await writeSession(std::move(next))) {
        Logger::logError(QStringLiteral("❌ 写入登录缓存失败：") + *error);
        co_return;
    }
    Logger::logInfo(QStringLiteral("📦 头像URL已缓存: ") + url);
}

QCoro::Task<> LoginManager::updatePhone(QString phone) {
    if (!session_) co_return;
    LoginSession next = *session_;
    next.phone = phone;
    co_await commitSession(std::move(next), QStringLiteral("📦 手机号已更新并缓存"));
}

QCoro::Task<> LoginManager::updateNickname(QString nickname) {
    if (!session_) co_return;
    LoginSession next = *session_;
    next.nickname = nickname;
    co_await commitSession(std::move(next), QStringLiteral("📦 昵称已更新并缓存"));
}

QCoro::Task<> LoginManager::updateCurrentLedger(QString name, CurrentLedgerOptions options) {
    if (!session_) co_return;
    LoginSession next = *session_;
    // The name, id, share state and dirty mark change as one set, so that the id or permission of
    // the former ledger cannot stay with the new name.
    next.currentLedger = name;
    next.currentLedgerId = options.ledgerId;
    next.currentLedgerShared = options.isShared;
    next.currentLedgerPermission = options.permission;
    next.currentLedgerDirty = options.markDirty;
    co_await commitSession(std::move(next),
                           QStringLiteral("📦 当前账本已更新: ") + name +
                               (options.markDirty ? QStringLiteral("（待同步）") : QString()));
}

// Only takes the mark away; it is set through updateCurrentLedger, together with the ledger it
// speaks for.
QCoro::Task<> LoginManager::setCurrentLedgerDirty() {
    if (!session_) co_return;
    LoginSession next = *session_;
    next.currentLedgerDirty = false;
    co_await commitSession(std::move(next), QStringLiteral("📦 账本未同步标记已更新: false"));
}

QCoro::Task<> LoginManager::clearPendingDeletion() {
    if (!session_) co_return;
    LoginSession next = *session_;
    next.pendingDeletion = false;
    co_await commitSession(std::move(next), QStringLiteral("📦 登录信息已缓存: ") + cacheFilePath());
}

QCoro::Task<> LoginManager::syncCurrentLedgerToServer(QString phone) {
    auto alive = lifeGuard(this);
    // Name and id are fixed before the wait, both for the request and for the comparison with the
    // then current ledger after it.
    const QString ledger = pushableLedger(session_);
    const std::optional<qint64> ledgerId = sharedLedgerIdOf(ledger);
    if (phone.isEmpty()) co_return;
    Json body = Json::object();
    body["phone"] = json::str(phone);
    body["ledger"] = json::str(ledger);
    // A shared ledger may bear the name of one of the user's own.
    if (ledgerId) body["ledger_id"] = *ledgerId;
    const ServiceResult result = co_await callService(ServiceMethod::post, kCurrentLedgerSavePath, body);
    // No answer came, so the dirty mark stays as it was; a choice still marked is sent again by
    // resyncPendingLedger or the next fetch.
    if (result.isFailed()) {
        Logger::logWarn(QStringLiteral("⚠️ "
                                       "当前账本同步到服务器失败，标记为未同步，待联网后自动重试"),
                        {.error = result.error});
        co_return;
    }
    if (!alive) co_return;
    // The service has answered what was pushed; a ledger chosen while the push was out is still
    // unknown to it and stays pending. A refusal would be refused again: it is not kept pending.
    if (session_ && session_->currentLedgerDirty && pushableLedger(session_) == ledger &&
        sharedLedgerIdOf(ledger) == ledgerId) {
        // Example: "Family" was pushed and the user picked "Travel" meanwhile. The names differ,
        // this step is skipped, and "Travel" keeps its mark for the next push. The id is compared
        // as well, because two ledgers may share a name.
        co_await setCurrentLedgerDirty();
        if (!alive) co_return;
    }
    if (result.isOk()) {
        Logger::logInfo(QStringLiteral("📦 当前账本已同步到服务器: ") + ledger);
        co_return;
    }
    QString message = result.isRefused() ? result.message.trimmed() : result.error;
    // A refusal without a text of its own, or an empty error, is described by its code.
    if (message.isEmpty()) message = ErrorCode::getMessage(int(result.code));
    Logger::logWarn(QStringLiteral("⚠️ 当前账本未能同步到服务器: ") + ledger +
                    QStringLiteral("，") + message);
}

QCoro::Task<> LoginManager::fetchCurrentLedgerFromServer(QString phone) {
    auto alive = lifeGuard(this);
    // The all-ledgers view is a local choice the service is never told, so its answer would only
    // push the user out of that view.
    if (phone.isEmpty() || currentLedgerOf(session_) == kLoginManagerAllLedgers) co_return;
    if (session_ && session_->currentLedgerDirty) {
        // A local choice the service does not know yet wins.
        co_await syncCurrentLedgerToServer(phone);
        co_return;
    }

    QString ledger;
    std::optional<qint64> ledgerId;
    const ServiceResult result =
        co_await callService(ServiceMethod::get, ApiConfig::ledgerCurrentPath(phone), nullptr,
                             {.reading = {.missingCode = -1, .successFlagCounts = false}});
    if (!alive) co_return;
    const Json& value = json::member(result.data, "ledger");
    // A reply that is not ok, or whose ledger is not a text, leaves the name empty, and the local
    // ledger stays.
    if (result.isOk() && value.is_string()) {
        ledger = json::toQ(value.get<std::string>());
        ledgerId = json::integer(json::member(result.data, "ledger_id"));
        // An id of 0 or less names no ledger; it is dropped and the name alone decides.
        if (ledgerId && *ledgerId < 1) ledgerId.reset();
    }
    if (result.isFailed())
        Logger::logWarn(QStringLiteral("⚠️ 从服务器获取当前账本失败，使用本地缓存: ") +
                            currentLedgerOf(session_),
                        {.error = result.error});
    if (!ledger.isEmpty() && co_await applyServerCurrentLedger(phone, ledger, ledgerId)) {
        Logger::logInfo(QStringLiteral("📦 从服务器获取当前账本: ") + ledger);
        co_return;
    }
    // applyServerCurrentLedger may have waited, and it also returns false when the manager has
    // gone.
    if (!alive) co_return;
    Logger::logInfo(QStringLiteral("📦 使用本地缓存账本: ") + currentLedgerOf(session_));
}

QCoro::Task<bool> LoginManager::applyServerCurrentLedger(QString phone, QString ledger,
                                                         std::optional<qint64> ledgerId) {
    auto alive = lifeGuard(this);
    // The service itself named this ledger, so there is nothing to push back.
    CurrentLedgerOptions options{.markDirty = false};
    // The same ledger keeps its known share data without a look at the list. With "Family" of id
    // 42 current, an answer "Family" with 42 or without an id matches; "Family" with 43 is a
    // different ledger and is looked up.
    if (session_ && ledger == session_->currentLedger &&
        (!ledgerId || session_->currentLedgerId == ledgerId)) {
        options.ledgerId = session_->currentLedgerId;
        options.isShared = session_->currentLedgerShared;
        options.permission = session_->currentLedgerPermission;
    } else {
        co_await LedgerScopes::instance().ensureLoaded(phone);
        if (!alive) co_return false;
        std::optional<LedgerScopeInfo> scope = ledgerId ? LedgerScopes::instance().scopeOfId(phone, *ledgerId)
                                                        : LedgerScopes::instance().scopeOf(phone, ledger);
        if (ledgerId && !scope) {
            // Shared with the user after the list was read.
            co_await LedgerScopes::instance().ensureLoaded(phone, true);
            if (!alive) co_return false;
            scope = LedgerScopes::instance().scopeOfId(phone, *ledgerId);
        }
        // The name is the last resort when the id stays unknown even in the fresh list. If it is
        // not found either, the options keep their defaults.
        if (!scope) scope = LedgerScopes::instance().scopeOf(phone, ledger);
        if (scope) {
            options.ledgerId = scope->id;
            options.isShared = scope->isShared;
            options.permission = scope->sharePermission;
        }
    }
    // A ledger chosen here while the service was asked is newer than its answer.
    if (session_ && session_->currentLedgerDirty && ledger != session_->currentLedger) co_return false;
    co_await updateCurrentLedger(ledger, options);
    co_return true;
}

void LoginManager::followLedgerScopes() {
    // One connection is enough; a second would run the check twice for each loaded list. It is
    // tied to the scopes object present at the first call, so the real scopes must be installed
    // before that.
    if (followingScopes_) return;
    followingScopes_ = true;
    connect(&LedgerScopes::instance(), &LedgerScopes::loaded, this, [this](const QString& phone) {
        // A slot cannot wait for a coroutine, so the check is started on its own.
        spawn(followCurrentLedgerScope(phone), QStringLiteral("当前账本"));
    });
}

QCoro::Task<> LoginManager::followCurrentLedgerScope(QString phone) {
    if (!session_ || !session_->isLoggedIn || session_->phone != phone || !session_->currentLedgerShared)
        co_return;
    const LedgerAddress current = currentLedgerAddress();
    // Without an id the ledger cannot be told from one of the user's own with the same name, so
    // nothing is concluded.
    if (!current.id) co_return;
    const std::optional<LedgerScopeInfo> scope = LedgerScopes::instance().scopeOfId(phone, *current.id);
    if (!scope || !scope->isShared) {
        co_await leaveMissingCurrentLedger(phone, current);
        co_return;
    }
    // An unchanged permission ends here, which saves a signal and a file write for each reload of
    // the list.
    if (scope->sharePermission == session_->currentLedgerPermission) co_return;
    // The dirty mark is handed through: a new permission is no new choice, so it must neither
    // cause a push nor cancel one that is due.
    co_await updateCurrentLedger(session_->currentLedger, {.ledgerId = current.id,
                                                           .isShared = true,
                                                           .permission = scope->sharePermission,
                                                           .markDirty = session_->currentLedgerDirty});
}

QCoro::Task<> LoginManager::leaveMissingCurrentLedger(QString phone, LedgerAddress ledger) {
    auto alive = lifeGuard(this);
    // Compares name and id with what the caller saw, so a ledger the user has switched to since is
    // left alone. The address is held by value and remains usable for the signal after the session
    // has changed.
    if (!session_ || currentLedgerAddress() != ledger) co_return;
    // The user's own "私人" never goes.
    if (ledger.name == LoginSession::kDefaultLedger && !ledger.id) co_return;
    Logger::logWarn(QStringLiteral("⚠️ 当前账本不存在或已取消共享，切换到私人: ") +
                    ledger.name);
    co_await updateCurrentLedger(LoginSession::kDefaultLedger);
    if (!alive) co_return;
    emit currentLedgerLost(ledger.name);
    // Tells the service of the switch; otherwise its next answer could name the lost ledger again.
    co_await syncCurrentLedgerToServer(phone);
}

QCoro::Task<> LoginManager::resyncPendingLedger(QString phone) {
    // Cheap to call repeatedly: an answered push of the current choice removes the mark, and
    // without it no request is made.
    if (phone.isEmpty() || !session_ || !session_->currentLedgerDirty) co_return;
    co_await syncCurrentLedgerToServer(phone);
}
