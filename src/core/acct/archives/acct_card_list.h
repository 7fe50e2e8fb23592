#pragma once

#include <QList>
#include <QString>

// A ledger's list that the service computes, as its controller keeps it: whether a read is under
// way, the failure's text ("" when the last read went through) and the rows read into cards.
// `generation` lets a newer read drop the reply of one it overtook. Read by acctLoadCardList()
// (acct_card_list_load.h).
template <class Card>
struct AcctCardList {
    bool loading = true;
    QString errorText;
    QList<Card> cards;
    quint64 generation = 0;
};
