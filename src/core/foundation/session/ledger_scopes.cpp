/*
 * Keeps the process-wide choice of the LedgerScopes object in two pointers, which instance()
 * consults at each call, so a changed override counts from the next call on, while signal
 * connections stay with the object they were made to.
 */
#include "core/foundation/session/ledger_scopes.h"

namespace {

// Stands in while no ledger area is installed: nothing known, nothing read.
class NoLedgerScopes final : public LedgerScopes {
public:
    QCoro::Task<> ensureLoaded(QString, bool) override { co_return; }
    std::optional<LedgerScopeInfo> scopeOf(const QString&, const QString&) override { return std::nullopt; }
    std::optional<LedgerScopeInfo> scopeOfId(const QString&, qint64) override { return std::nullopt; }
};

LedgerScopes* override_ = nullptr;
LedgerScopes& (*standard_)() = nullptr;

}  // namespace

bool LedgerScopeInfo::isReadOnlyShared() const {
    return isShared && sharePermission != SharePermission::write;
}

LedgerScopes& LedgerScopes::instance() {
    if (override_) return *override_;
    if (standard_) return standard_();
    // Made once and not deleted, so references to it stay valid.
    static auto* none = new NoLedgerScopes();
    return *none;
}

LedgerScopes* LedgerScopes::setInstance(LedgerScopes* fake) {
    LedgerScopes* previous = override_;
    override_ = fake;
    return previous;
}

void LedgerScopes::installStandard(LedgerScopes& (*standard)()) {
    standard_ = standard;
}
