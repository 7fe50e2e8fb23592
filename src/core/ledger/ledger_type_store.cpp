#include "core/ledger/ledger_type_store.h"

#include "base/app_error.h"
#include "base/logger.h"
#include "base/test_reset.h"
#include "core/foundation/net/api_config.h"
#include "core/foundation/net/service_result.h"
#include "core/ledger/ledger_write_guard.h"

namespace {

QString keyOf(const QString& phone, const QString& name) {
    return phone + u'#' + name;
}

std::optional<qint64> ledgerIdOf(const Json& row) {
    bool ok = false;
    const qint64 id = json::text(row, "id").trimmed().toLongLong(&ok);
    if (ok && id >= 1) return id;
    return std::nullopt;
}

// Names shared with the user read-only: shared by nobody with "write", and not a name of an own
// ledger (a name the user owns is judged as the own ledger).
QSet<QString> readOnlySharedNames(const Json& list) {
    QSet<QString> own;
    QSet<QString> writable;
    QSet<QString> shared;
    for (const Json& row : list) {
        if (!row.is_object()) continue;
        const QString name = json::text(row, "name").trimmed();
        if (!isNamedLedger(name)) continue;
        if (!json::isTrue(row, "is_shared")) {
            own.insert(name);
            continue;
        }
        shared.insert(name);
        if (sharePermissionFromText(json::text(row, "share_permission")) == SharePermission::write)
            writable.insert(name);
    }
    QSet<QString> out;
    for (const QString& name : shared)
        if (!writable.contains(name) && !own.contains(name)) out.insert(name);
    return out;
}

}  // namespace

bool LedgerScopeInfo::isReadOnlyShared() const {
    return isShared && sharePermission != SharePermission::write;
}

QCoro::Task<> LedgerTypeStore::ensureLoaded(QString phone, bool force) {
    if (phone.isEmpty() || (!force && fetched_.contains(phone))) co_return;
    try {
        // The list is read whatever its code: a reply without "data" (a 401, say) lists nothing.
        const ServiceResult result =
            co_await callService(ServiceMethod::get, ApiConfig::ledgerListPath(phone));
        if (result.isFailed()) throw NetworkError(result.error);
        if (result.isUnreadable()) throw FormatError(QStringLiteral("账本列表不是 JSON 对象"));
        const Json& data = result.data;
        if (!data.is_null() && !data.is_array())
            throw FormatError(QStringLiteral("账本列表的 data 不是列表"));
        const Json list = data.is_array() ? data : Json::array();

        // This read's view of every ledger it lists: an own ledger wins over a shared one of the
        // same name, otherwise the first row of a name wins.
        QHash<QString, LedgerScopeInfo> scopes;
        QHash<qint64, LedgerScopeInfo> byId;
        QHash<QString, LedgerKind> types;
        for (const Json& row : list) {
            if (!row.is_object()) continue;
            const bool shared = json::isTrue(row, "is_shared");
            const LedgerScopeInfo scope{ledgerIdOf(row), shared,
                                        shared ? sharePermissionFromText(json::text(row, "share_permission"))
                                               : SharePermission::none};
            if (scope.id) byId.insert(*scope.id, scope);
            const QString name = json::text(row, "name").trimmed();
            if (isNamedLedger(name)) {
                const auto existing = scopes.constFind(name);
                if (existing == scopes.constEnd() || (existing->isShared && !shared))
                    scopes.insert(name, scope);
            }
            const QString givenName = json::text(row, "name");
            const QString type = json::text(row, "ledger_type").trimmed();
            if (!shared && !givenName.isEmpty() && !type.isEmpty())
                types.insert(givenName, ledgerKindFromText(type));
        }

        for (auto it = scopes.constBegin(); it != scopes.constEnd(); ++it)
            scopes_.insert(keyOf(phone, it.key()), *it);
        QHash<qint64, LedgerScopeInfo>& phoneById = scopesById_[phone];
        for (auto it = byId.constBegin(); it != byId.constEnd(); ++it) phoneById.insert(it.key(), *it);
        for (auto it = types.constBegin(); it != types.constEnd(); ++it)
            types_.insert(keyOf(phone, it.key()), *it);
        // Rebuilt on each read, so a share raised to "write" or withdrawn stops counting.
        const QString prefix = keyOf(phone, QString());
        for (auto it = readOnlyShared_.begin(); it != readOnlyShared_.end();) {
            if (it->startsWith(prefix))
                it = readOnlyShared_.erase(it);
            else
                ++it;
        }
        for (const QString& name : readOnlySharedNames(list)) readOnlyShared_.insert(keyOf(phone, name));
        fetched_.insert(phone);
    } catch (const std::exception& e) {
        Logger::logWarn(QStringLiteral("账本属性读取失败，按过渡口径判定"), {.error = errorText(e)});
    }
}

std::optional<LedgerScopeInfo> LedgerTypeStore::scopeOf(const QString& phone, const QString& ledgerName) {
    const QString name = ledgerName.trimmed();
    if (phone.isEmpty() || !isNamedLedger(name)) return std::nullopt;
    const auto it = scopes_.constFind(keyOf(phone, name));
    if (it == scopes_.constEnd()) return std::nullopt;
    return *it;
}

std::optional<LedgerScopeInfo> LedgerTypeStore::scopeOfId(const QString& phone, qint64 ledgerId) {
    if (phone.isEmpty() || ledgerId < 1) return std::nullopt;
    const auto phoneIt = scopesById_.constFind(phone);
    if (phoneIt == scopesById_.constEnd()) return std::nullopt;
    const auto it = phoneIt->constFind(ledgerId);
    if (it == phoneIt->constEnd()) return std::nullopt;
    return *it;
}

bool LedgerTypeStore::isReadOnlySharedLedger(const QString& phone, const QString& ledgerName) {
    const QString name = ledgerName.trimmed();
    if (phone.isEmpty() || !isNamedLedger(name)) return false;
    return readOnlyShared_.contains(keyOf(phone, name));
}

bool LedgerTypeStore::isReadOnlySharedLedgerId(const QString& phone, qint64 ledgerId) {
    const auto scope = scopeOfId(phone, ledgerId);
    return scope && scope->isReadOnlyShared();
}

void LedgerTypeStore::resetForTesting() {
    fetched_.clear();
    types_.clear();
    scopes_.clear();
    scopesById_.clear();
    readOnlyShared_.clear();
}

MOSS_TEST_RESET(LedgerTypeStore::resetForTesting)
