/*
 * Turns a system message's target fields into a page and a ledger id, and answers two questions
 * that need the service: which id the current ledger has, and which book type a ledger keeps. The
 * parsing is synchronous; the two lookups are coroutines that take their arguments by value, so
 * these outlive the suspension. All three answer an empty optional where there is no usable
 * result.
 */
#include "core/message/message_biz_target_wire.h"

#include "core/acct/acct_book_rows.h"
#include "core/acct/acct_service.h"
#include "core/foundation/session/login_session.h"
#include "core/ledger/ledger_directory.h"

#include <cmath>

std::optional<MessageBizTarget> parseMessageBizTarget(const Json& target, const QString& type) {
    const QString kind = type.trimmed().toLower();
    Json map;
    if (target.is_object()) {
        map = target;
    } else {
        const QString text = json::text(target).trimmed();
        if (!text.isEmpty()) {
            const std::optional<Json> decoded = json::parse(text);
            if (decoded && decoded->is_object()) map = *decoded;
        }
    }
    // A page given in the map shuts out the type: page "other" with type "acct_archive" gets no
    // fallback and ends in none.
    QString page = json::text(json::member(map, "page")).trimmed().toLower();
    if (page.isEmpty() && (kind == MessageBizTarget::kReminders || kind == MessageBizTarget::kArchive)) page = kind;
    if (page.isEmpty() && kind == u"compliance_reminder") page = MessageBizTarget::kReminders;
    if (page != MessageBizTarget::kReminders && page != MessageBizTarget::kArchive) return std::nullopt;
    qint64 ledgerId = 0;
    const Json& id = json::member(map, "ledger_id");
    if (id.is_number_integer()) {
        ledgerId = id.get<qint64>();
    } else if (id.is_number_unsigned()) {
        ledgerId = qint64(std::min<quint64>(id.get<quint64>(), quint64(std::numeric_limits<qint64>::max())));
    } else if (id.is_number_float()) {
        const double value = id.get<double>();
        // The bound keeps the cast inside qint64's range, and a NaN or an infinity gives 0. 12.9
        // becomes 12, -12.9 becomes -12.
        ledgerId = std::isfinite(value) && std::abs(value) < 9e18 ? qint64(std::trunc(value)) : 0;
    } else if (!id.is_null()) {
        bool ok = false;
        const qint64 parsed = json::text(id).trimmed().toLongLong(&ok);
        ledgerId = ok ? parsed : 0;
    }
    return MessageBizTarget{page, ledgerId};
}

QCoro::Task<std::optional<qint64>> currentMessageLedgerId(QString phone, std::optional<LoginSession> session) {
    const QString name =
        session && !session->currentLedger.isEmpty() ? session->currentLedger : LoginSession::kDefaultLedger;
    if (name.isEmpty() || name == u"全部") co_return std::nullopt;
    // A shared ledger must be settled by its stored id, because the search below skips shared
    // rows. A stored id of 0 or less falls through to that search.
    if (session && session->currentLedgerShared && session->currentLedgerId && *session->currentLedgerId > 0)
        co_return session->currentLedgerId;
    const LedgerListReply reply = co_await LedgerDirectory::read(
        phone, {.reading = {.successFlagCounts = false}, .sharing = LedgerListSharing::fresh, .noteInStore = false});
    if (!reply.result.answered()) co_return std::nullopt;
    const Json& rows = reply.result.data;
    if (!rows.is_array()) co_return std::nullopt;
    for (const Json& row : rows) {
        if (!row.is_object() || json::isTrue(row, "is_shared")) continue;
        if (json::text(json::member(row, "name")) != name) continue;
        bool ok = false;
        const qint64 id = json::text(json::member(row, "id")).trimmed().toLongLong(&ok);
        // The first own row of that name decides: when its id is no integer the search ends, and a
        // later row with the same name is not tried.
        if (!ok) co_return std::nullopt;
        co_return id;
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> messageLedgerBookType(QString phone, qint64 ledgerId) {
    const AcctResult result = co_await AcctService::profile(phone, ledgerId);
    if (!result.success()) co_return std::nullopt;
    co_return acctNormalizeBookType(json::member(result.data(), "book_type"));
}
