/*
 * Caches, per phone, what a ledger list says of kinds, share scopes and read-only shares, and
 * answers lookups from that cache without waiting. A list arrives either through ensureLoaded,
 * which shares one request among concurrent callers, or through noteLedgerList with a list someone
 * else read; both turn the rows into LedgerListFacts and end in storeList. Stamps tie each read to
 * the cache state it started from, so a late reply cannot undo an invalidate. Sessions reach the
 * same data through an adapter installed at load time. The lookups answer before a load too, so an
 * unknown ledger and an unread phone look alike to them.
 */
#include "core/ledger/ledger_type_store.h"

#include "base/app_error.h"
#include "base/logger.h"
#include "base/test_reset.h"
#include "core/foundation/net/api_config.h"
#include "core/foundation/net/service_result.h"
#include "core/ledger/ledger_directory.h"
#include "core/ledger/ledger_record_query.h"
#include "core/ledger/ledger_record_query_wire.h"
#include "core/ledger/ledger_type_store_wire.h"
#include "core/ledger/ledger_write_guard.h"

#include <QCoro/QCoroFuture>
#include <QPromise>

namespace {

QString ledgerTypeStoreKeyOf(const QString& phone, const QString& name) {
    return phone + u'#' + name;
}

// The prefix ends in "#", so clearing phone "138" matches "138#Home" but leaves "1380#Home" alone.
void removeKeysOf(QSet<QString>& keys, const QString& phone) {
    const QString prefix = ledgerTypeStoreKeyOf(phone, QString());
    keys.removeIf([&prefix](const QString& key) { return key.startsWith(prefix); });
}

template <class T>
void removeKeysOf(QHash<QString, T>& entries, const QString& phone) {
    const QString prefix = ledgerTypeStoreKeyOf(phone, QString());
    entries.removeIf(
        [&prefix](typename QHash<QString, T>::iterator it) { return it.key().startsWith(prefix); });
}

}  // namespace

namespace {

// The store as the session's seam for ledger scopes.
class LedgerTypeStoreScopes final : public LedgerScopes {
public:
    LedgerTypeStoreScopes() {
        // Relays the store's signal, so a session learns of every stored list, including those
        // that noteLedgerList brought in.
        connect(&LedgerTypeStore::revisionSignal(), &LedgerTypeRevision::loaded, this, &LedgerScopes::loaded);
    }
    QCoro::Task<> ensureLoaded(QString phone, bool force) override {
        return LedgerTypeStore::ensureLoaded(std::move(phone), force);
    }
    std::optional<LedgerScopeInfo> scopeOf(const QString& phone, const QString& ledgerName) override {
        return LedgerTypeStore::scopeOf(phone, ledgerName);
    }
    std::optional<LedgerScopeInfo> scopeOfId(const QString& phone, qint64 ledgerId) override {
        return LedgerTypeStore::scopeOfId(phone, ledgerId);
    }
};

LedgerScopes& storeScopes() {
    // Allocated once and never deleted, so references to it stay valid during static destruction.
    static auto* scopes = new LedgerTypeStoreScopes();
    return *scopes;
}

// Installed when the library loads, so that every session (with or without the application
// context) follows the real scopes.
[[maybe_unused]] const bool kScopesInstalled = (LedgerScopes::installStandard(&storeScopes), true);

}  // namespace

LedgerTypeRevision& LedgerTypeStore::revisionSignal() {
    static LedgerTypeRevision* signal = new LedgerTypeRevision();
    return *signal;
}

LedgerTypeStore::Stamp LedgerTypeStore::stampOf(const QString& phone) {
    // A phone that was never invalidated counts as 0, and value() reads that without adding an
    // entry.
    return {resets_, invalidations_.value(phone)};
}

QCoro::Task<> LedgerTypeStore::ensureLoaded(QString phone, bool force) {
    if (phone.isEmpty() || (!force && fetched_.contains(phone))) co_return;
    const Stamp stamp = stampOf(phone);
    // A forced call joins a running read too, as long as the stamp still matches; force only skips
    // the fetched_ check.
    if (const auto it = reads_.constFind(phone); it != reads_.constEnd() && it->stamp == stamp) {
        // The future is copied out before the wait, because the entry may be erased or replaced
        // while this coroutine is suspended.
        QFuture<void> done = it->done;
        co_await done;
        co_return;
    }
    // A promise rather than the task itself: a task can be awaited once, the future by every caller.
    QPromise<void> promise;
    promise.start();
    const quint64 id = ++nextReadId_;
    // Replaces the entry of a stale read, if there is one. Its waiters hold their own future and
    // still wake when that read ends.
    reads_.insert(phone, {id, stamp, promise.future()});
    co_await readList(phone, stamp);
    // Erases only its own entry. Say read 1 is running, an invalidate follows and read 2 takes the
    // slot: when read 1 ends it finds id 2 and leaves it, so later callers can still join read 2.
    // Erasing before finish() keeps woken callers from finding a finished read.
    if (const auto it = reads_.constFind(phone); it != reads_.constEnd() && it->id == id) reads_.erase(it);
    promise.finish();
}

QCoro::Task<> LedgerTypeStore::readList(QString phone, Stamp stamp) {
    try {
        // The list is read whatever its code: a reply without "data" (a 401, say) lists nothing.
        const ServiceResult result = (co_await LedgerDirectory::read(phone, {.noteInStore = false})).result;
        if (result.isFailed()) throw NetworkError(result.error);
        if (result.isUnreadable()) throw FormatError(QStringLiteral("账本列表不是 JSON 对象"));
        const Json& data = result.data;
        if (!data.is_null() && !data.is_array())
            throw FormatError(QStringLiteral("账本列表的 data 不是列表"));
        // Invalidated (or reset) while the list was on its way: it may name a ledger that is gone.
        if (stampOf(phone) != stamp) co_return;
        if (data.is_array()) {
            storeList(phone, ledgerListFactsOf(data));
        } else {
            // With null data the phone is marked read and its cached entries stay as they are; the
            // revision does not move.
            fetched_.insert(phone);
            emit revisionSignal().loaded(phone);
        }
    } catch (const std::exception& e) {
        // Nothing is rethrown, so ensureLoaded always goes on to finish its promise and the
        // waiters wake. fetched_ is left untouched and loaded is not emitted.
        Logger::logWarn(QStringLiteral("账本属性读取失败，按过渡口径判定"), {.error = errorText(e)});
    }
}

LedgerListFacts ledgerListFactsOf(const Json& list) {
    // An own ledger wins over a shared one of the same name, otherwise the first row of a name
    // wins. Only own ledgers have a kind.
    LedgerListFacts view;
    if (!list.is_array()) return view;
    for (const Json& row : list) {
        if (!row.is_object()) continue;
        const bool shared = json::isTrue(row, "is_shared");
        const LedgerScopeInfo scope{
            ledgerListRowId(row), shared,
            shared ? sharePermissionFromText(json::text(row, "share_permission")) : SharePermission::none};
        // Done before the name check, so a row without a usable name can still be found by its id.
        if (scope.id) view.byId.insert(*scope.id, scope);
        const QString name = json::text(row, "name").trimmed();
        if (!isNamedLedger(name)) continue;
        const auto existing = view.scopes.constFind(name);
        // For "Home" listed as shared, own, shared: the first is inserted, the own one replaces
        // it, and the last is skipped because the existing entry is no longer shared.
        if (existing == view.scopes.constEnd() || (existing->isShared && !shared))
            view.scopes.insert(name, scope);
        const QString type = json::text(row, "ledger_type").trimmed();
        // An own ledger with an empty type gets no entry, which leaves isBusiness to judge it by
        // name.
        if (!shared && !type.isEmpty()) view.types.insert(name, ledgerKindFromText(type));
    }
    view.readOnlyShared = readOnlySharedLedgerNamesFromList(list);
    return view;
}

// Rebuilds the phone's facts with bare names as keys, the form ledgerListFactsOf produces, so that
// storeList can compare the two directly.
LedgerListFacts LedgerTypeStore::cachedView(const QString& phone) {
    const QString prefix = ledgerTypeStoreKeyOf(phone, QString());
    LedgerListFacts view;
    for (auto it = scopes_.constBegin(); it != scopes_.constEnd(); ++it)
        if (it.key().startsWith(prefix)) view.scopes.insert(it.key().mid(prefix.size()), *it);
    for (auto it = types_.constBegin(); it != types_.constEnd(); ++it)
        if (it.key().startsWith(prefix)) view.types.insert(it.key().mid(prefix.size()), *it);
    for (const QString& key : readOnlyShared_)
        if (key.startsWith(prefix)) view.readOnlyShared.insert(key.mid(prefix.size()));
    view.byId = scopesById_.value(phone);
    return view;
}

void LedgerTypeStore::storeList(const QString& phone, LedgerListFacts next) {
    // Must be computed before the removals below. A first fill, or one after an invalidate, is not
    // a change: the invalidate has already raised the revision.
    const bool changed = fetched_.contains(phone) && cachedView(phone) != next;
    removeKeysOf(types_, phone);
    removeKeysOf(scopes_, phone);
    removeKeysOf(readOnlyShared_, phone);
    for (auto it = next.scopes.constBegin(); it != next.scopes.constEnd(); ++it)
        scopes_.insert(ledgerTypeStoreKeyOf(phone, it.key()), *it);
    for (auto it = next.types.constBegin(); it != next.types.constEnd(); ++it)
        types_.insert(ledgerTypeStoreKeyOf(phone, it.key()), *it);
    for (const QString& name : std::as_const(next.readOnlyShared))
        readOnlyShared_.insert(ledgerTypeStoreKeyOf(phone, name));
    scopesById_.insert(phone, std::move(next.byId));
    fetched_.insert(phone);
    if (changed) {
        // A read that left before this list may still carry the old shares.
        ++invalidations_[phone];
        emit revisionSignal().changed(++revision_);
    }
    emit revisionSignal().loaded(phone);
}

void LedgerTypeStore::noteLedgerView(const QString& phone, LedgerListFacts view) {
    if (phone.isEmpty()) return;
    storeList(phone, std::move(view));
}

// An empty array is still a list and clears the phone's entries; anything but an array leaves the
// cache alone.
void noteLedgerList(const QString& phone, const Json& list) {
    if (phone.isEmpty() || !list.is_array()) return;
    LedgerTypeStore::noteLedgerView(phone, ledgerListFactsOf(list));
}

bool LedgerTypeStore::isBusiness(const QString& phone, const QString& ledgerName) {
    const QString name = ledgerName.trimmed();
    if (!isNamedLedger(name)) return false;
    const auto it = types_.constFind(ledgerTypeStoreKeyOf(phone, name));
    // Shared ledgers get no kind from ledgerListFactsOf, so they are judged by name here as well.
    if (it == types_.constEnd()) return name == ledger_names::kBusiness;
    return *it == LedgerKind::business;
}

std::optional<LedgerScopeInfo> LedgerTypeStore::scopeOf(const QString& phone, const QString& ledgerName) {
    const QString name = ledgerName.trimmed();
    if (phone.isEmpty() || !isNamedLedger(name)) return std::nullopt;
    const auto it = scopes_.constFind(ledgerTypeStoreKeyOf(phone, name));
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
    // False also when no list has been stored for the phone yet.
    return readOnlyShared_.contains(ledgerTypeStoreKeyOf(phone, name));
}

bool LedgerTypeStore::isReadOnlySharedLedgerId(const QString& phone, qint64 ledgerId) {
    const auto scope = scopeOfId(phone, ledgerId);
    return scope && scope->isReadOnlyShared();
}

void LedgerTypeStore::invalidate(const QString& phone) {
    if (phone.isEmpty()) return;
    fetched_.remove(phone);
    removeKeysOf(types_, phone);
    removeKeysOf(scopes_, phone);
    removeKeysOf(readOnlyShared_, phone);
    scopesById_.remove(phone);
    ++invalidations_[phone];
    // Emitted last, when the entries are gone and the stamp has moved, so a slot that calls
    // ensureLoaded at once starts a fresh read.
    emit revisionSignal().changed(++revision_);
}

QCoro::Task<> LedgerTypeStore::refresh(QString phone) {
    invalidate(phone);
    // If a slot of changed has already started that read, this call joins it instead of sending a
    // second request.
    co_await ensureLoaded(phone, true);
}

void LedgerTypeStore::resetForTesting() {
    fetched_.clear();
    types_.clear();
    scopes_.clear();
    scopesById_.clear();
    readOnlyShared_.clear();
    reads_.clear();
    invalidations_.clear();
    // Needed because clearing invalidations_ puts the counts back to 0: a read begun at {0, 0}
    // would otherwise match again. nextReadId_ keeps counting, so an old read cannot erase a new
    // one's entry.
    ++resets_;
    revision_ = 0;
}

MOSS_TEST_RESET(LedgerTypeStore::resetForTesting)
