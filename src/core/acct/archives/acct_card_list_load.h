#pragma once

#include "base/json_util.h"
#include "base/life_guard.h"
#include "core/acct/acct_service.h"
#include "core/acct/archives/acct_card_list.h"

#include <QCoro/QCoroTask>

// Core only.

// What reads one row of a reply into its card.
template <class Card>
using AcctCardOf = Card (*)(const Json&);

// Reads the list at `path` for the ledger into `list`, each object row through `cardOf`, and
// tells `owner` (a controller with a changed() signal, which owns `list`) when the read starts
// and when it ends; a read overtaken by a newer one, or whose owner is gone, changes nothing.
template <class Owner, class Card>
QCoro::Task<> acctLoadCardList(Owner* owner, AcctCardList<Card>& list, QString path, QString phone,
                               qint64 ledgerId, AcctCardOf<Card> cardOf) {
    auto alive = lifeGuard(owner);
    const quint64 generation = ++list.generation;
    list.loading = true;
    emit owner->changed();
    const AcctResult result = co_await AcctService::rawGet(
        path, {{QStringLiteral("phone"), phone}, {QStringLiteral("ledger_id"), QString::number(ledgerId)}});
    if (!alive || generation != list.generation) co_return;
    list.loading = false;
    list.errorText = result.success() ? QString() : result.message();
    list.cards.clear();
    if (result.success()) {
        for (const Json& row : result.list()) {
            if (row.is_object()) list.cards.append(cardOf(row));
        }
    }
    emit owner->changed();
}
