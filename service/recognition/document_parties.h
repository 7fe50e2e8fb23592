#pragma once

#include <QString>
#include <QStringList>

// The parties of an invoice: the buyer's and the seller's names, and which of them is the ledger's
// business. Pure.

namespace document_reading {

enum class Block { none, buyer, seller };

struct PartyName {
    QString name;
    Block block = Block::none;  // as its label or a header line above says
    qsizetype line = 0;
};

struct Parties {
    // The whole names read under each block's labels (wholeName), in reading order.
    QStringList buyer;
    QStringList seller;
};

// The buyer's and the seller's names. On every standard layout the buyer comes first, above the
// seller or left of it on the same line, and a name below the table of items is the seller's. The
// labels decide where they were read; where they were not, the order does, when exactly two names
// were read.
Parties partiesOf(const QStringList& lines);

// Which block holds the entity: the one whose every name shows it clearly better than the other's
// names do. A name misread a little still counts; two names alike (two firms of one city and
// trade) decide nothing, for a received invoice filed as issued is worse than a direction left to
// the user.
Block entityBlock(const QString& entity, const Parties& parties);

}  // namespace document_reading
