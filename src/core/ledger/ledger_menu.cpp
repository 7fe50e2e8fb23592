/*
 * Reads a phone's ledger names with a fresh list request, giving an empty list on every failure,
 * and separately turns names into menu entries, trimmed and without repeats, behind the constant
 * first one.
 */
#include "core/ledger/ledger_menu.h"

#include "base/logger.h"
#include "core/foundation/session/ledger_access.h"
#include "core/ledger/ledger_directory.h"

namespace {

const QString kLedgerMenuListFailure = QStringLiteral("账本清单加载失败（快速切换菜单按预置账本展示）：");

}  // namespace

QStringList ledgerQuickSwitchMenuNames(const QStringList& names) {
    QStringList menu{ledger_names::kAll};
    for (const QString& given : names) {
        const QString name = given.trimmed();
        if (!name.isEmpty() && !menu.contains(name)) menu.append(name);
    }
    return menu;
}

QCoro::Task<QStringList> fetchQuickSwitchLedgerNames(QString phone) {
    const LedgerListReply list = co_await LedgerDirectory::read(
        phone, {.reading = {.successFlagCounts = false}, .sharing = LedgerListSharing::fresh});
    const ServiceResult& reply = list.result;
    if (reply.isFailed() || reply.isUnreadable()) {
        Logger::logWarn(kLedgerMenuListFailure + reply.error);
        co_return {};
    }
    if (!reply.isOk()) co_return {};
    // Null data passes here and goes on to names(), so only a present value of another type is
    // logged as a wrong shape.
    if (!reply.data.is_null() && !reply.data.is_array()) {
        Logger::logWarn(kLedgerMenuListFailure + QStringLiteral("账本清单的 data 不是列表"));
        co_return {};
    }
    co_return list.names();
}
