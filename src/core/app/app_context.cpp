#include "core/app/app_context.h"

#include "base/app_error.h"
#include "base/json_util.h"
#include "base/log_names.h"
#include "base/logger.h"
#include "base/test_reset.h"
#include "core/acct/subjects/acct_subject_pairing.h"
#include "core/foundation/net/http_service.h"
#include "core/foundation/session/login_manager.h"
#include "core/ledger/ledger_type_store.h"
#include "core/ledger/ledger_write_guard.h"
#include "core/record/records_changed.h"

#include <QPointer>

namespace {

QString phoneOf(const LoginManager* manager) {
    return manager && manager->session() ? manager->session()->phone : QString();
}

// The hooks call these rather than being coroutines themselves: a hook may be replaced while its
// work is still running, and a coroutine lambda would lose its captures with it.
QCoro::Task<> storeRefreshedTokens(QPointer<LoginManager> manager, Json data) {
    if (!manager) co_return;
    co_await manager->updateTokens(json::text(data, "access_token"), json::text(data, "access_token_expire"),
                                   json::text(data, "refresh_token"),
                                   json::text(data, "refresh_token_expire"));
}

QCoro::Task<> clearSession(QPointer<LoginManager> manager) {
    if (manager) co_await manager->clearLoginState();
}

}  // namespace

AppContext::AppContext() : loginManager_(std::make_unique<LoginManager>()) {}

AppContext& AppContext::instance() {
    // Made once and never destroyed: the manager must outlive every page and hook that uses it.
    static AppContext* context = new AppContext();
    return *context;
}

void AppContext::bind(AppBindings bindings) {
    QPointer<LoginManager> manager = loginManager_.get();
    HttpService::accessTokenProvider = [manager]() -> std::optional<QString> {
        return manager && manager->session() ? manager->session()->accessToken : QString();
    };
    HttpService::refreshTokenProvider = [manager]() -> std::optional<QString> {
        return manager && manager->session() ? manager->session()->refreshToken : QString();
    };
    HttpService::onTokensRefreshed = [manager](const Json& data) {
        return storeRefreshedTokens(manager, data);
    };
    if (bindings.onSessionExpired)
        HttpService::onSessionExpired = std::move(bindings.onSessionExpired);
    else
        HttpService::onSessionExpired = [manager] { return clearSession(manager); };
    HttpService::currentLedgerReadOnly = [manager]() -> std::optional<bool> {
        return manager && isCurrentLedgerReadOnlyShared(*manager);
    };
    HttpService::ledgerReadOnlyByName = [manager](const QString& name) -> std::optional<bool> {
        return LedgerTypeStore::isReadOnlySharedLedger(phoneOf(manager), name);
    };
    HttpService::ledgerReadOnlyById = [manager](qint64 id) -> std::optional<bool> {
        return LedgerTypeStore::isReadOnlySharedLedgerId(phoneOf(manager), id);
    };
    installLedgerWriteGuard();
    loginManager_->followLedgerScopes();
    installRecordsChangedHook();
    // The ledger's pairings belong to the signed-in user: they go when the session ends.
    QObject::connect(loginManager_.get(), &LoginManager::sessionChanged, loginManager_.get(), [manager] {
        if (!manager || !manager->session() || !manager->session()->isLoggedIn) AcctPairingStore::clear();
    });
    HttpService::onNotice = std::move(bindings.onNotice);
    onAccountDeleted_ = std::move(bindings.onAccountDeleted);
}

QCoro::Task<> AppContext::accountDeleted(QString message, QPointer<QObject> screen) {
    try {
        if (onAccountDeleted_) {
            // A copy: a new bind() while the notice is up must not pull the running hook away.
            const auto hook = onAccountDeleted_;
            co_await hook(std::move(message), std::move(screen));
        } else {
            co_await clearSession(loginManager_.get());
        }
    } catch (const std::exception& e) {
        Logger::logWarn(QStringLiteral("账号注销通知处理失败：") + errorText(e), {.logger = log_names::kApp});
    }
}

void AppContext::resetForTesting() {
    HttpService::resetForTesting();
    instance().loginManager_ = std::make_unique<LoginManager>();
    instance().onAccountDeleted_ = {};
}

MOSS_TEST_RESET(AppContext::resetForTesting)
