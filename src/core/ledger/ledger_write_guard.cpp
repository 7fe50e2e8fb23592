/*
 * Tells from a request's path and JSON body whether it would change a ledger the user may only
 * read. installLedgerWriteGuard() puts a lambda into an HttpService hook: the path is tested
 * first, then the body's ledger name, its id and last the current ledger decide whose read-only
 * state counts. The rules keep no state; the answers come from other HttpService hooks, which must
 * be set for anything to be refused.
 */
#include "core/ledger/ledger_write_guard.h"

#include "core/foundation/net/http_service.h"

namespace {

const QString kLedgerWriteGuardAllLedgers = QStringLiteral("全部");
const QString kAcctApiPrefix = QStringLiteral("/mosstally/api/acct/");

const QSet<QString> kLedgerWritePaths = {
    QStringLiteral("/mosstally/record/save"),
    QStringLiteral("/mosstally/record/update"),
    QStringLiteral("/mosstally/record/delete"),
    QStringLiteral("/mosstally/category/add"),
    QStringLiteral("/mosstally/category/delete"),
    QStringLiteral("/mosstally/attachment/upload"),
    QStringLiteral("/mosstally/attachment/library/upload"),
    QStringLiteral("/mosstally/attachment/rename"),
    QStringLiteral("/mosstally/attachment/delete"),
    QStringLiteral("/mosstally/attachment/reference"),
    QStringLiteral("/mosstally/attachment/unreference"),
};

const QSet<QString> kAcctReadOnlyPostPaths = {
    QStringLiteral("/mosstally/api/acct/report/export"),
    QStringLiteral("/mosstally/api/acct/archive/export"),
    QStringLiteral("/mosstally/api/acct/backup"),
};

}  // namespace

bool isNamedLedger(const QString& trimmedName) {
    return !trimmedName.isEmpty() && trimmedName != kLedgerWriteGuardAllLedgers;
}

bool isLedgerWritePath(const QString& path) {
    if (kLedgerWritePaths.contains(path)) return true;
    // Under the acct prefix a path counts as a write unless it is listed as a read, so a new
    // read-only POST there has to be added to kAcctReadOnlyPostPaths.
    return path.startsWith(kAcctApiPrefix) && !kAcctReadOnlyPostPaths.contains(path);
}

bool isLedgerWriteTargetReadOnlyShared(const Json& body, bool currentLedgerReadOnly,
                                       const std::function<bool(const QString& name)>& readOnlyByName,
                                       const std::function<bool(qint64 id)>& readOnlyById) {
    const QString name = json::text(body, "ledger").trimmed();
    if (isNamedLedger(name)) return readOnlyByName && readOnlyByName(name);
    const std::optional<qint64> id = json::integer(body, "ledger_id");
    // readOnlyById may be left out, and calling an empty std::function throws, hence the test
    // before the call.
    if (id && *id > 0) return readOnlyById && readOnlyById(*id);
    return currentLedgerReadOnly;
}

void installLedgerWriteGuard() {
    HttpService::isReadOnlyLedgerWrite = [](const QString& path, const Json& body) {
        if (!isLedgerWritePath(path)) return false;
        const bool current =
            HttpService::currentLedgerReadOnly && HttpService::currentLedgerReadOnly().value_or(false);
        const auto byName = [](const QString& name) {
            // An unset hook or an empty answer gives false: a ledger nothing is known about is not
            // refused.
            return HttpService::ledgerReadOnlyByName && HttpService::ledgerReadOnlyByName(name).value_or(false);
        };
        const auto byId = [](qint64 id) {
            return HttpService::ledgerReadOnlyById && HttpService::ledgerReadOnlyById(id).value_or(false);
        };
        return isLedgerWriteTargetReadOnlyShared(body, current, byName, byId);
    };
}
