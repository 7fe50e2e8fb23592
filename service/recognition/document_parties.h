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
    QString buyer;
    QString seller;
};

// The buyer's and the seller's names. On every standard layout the buyer comes first, above the
// seller or left of it on the same line, and a name below the table of items is the seller's. The
// labels decide where they were read; where they were not, the order does, when exactly two names
// were read. Labels that contradict each other decide nothing.
Parties partiesOf(const QStringList& lines);

// Which block holds the entity: the one whose name shows it clearly better than the other's does.
// A name misread a little still counts; two names alike (two firms of one city and trade) decide
// nothing, for a received invoice filed as issued is worse than a direction left to the user.
Block entityBlock(const QString& entity, const Parties& parties);

// The name of the entity's own block as the paper prints it: the entity's name where the name read
// is it with a character or two misread (as long, the rest the same), else the name as read.
QString ourName(const QString& entity, const QString& read);

}  // namespace document_reading
