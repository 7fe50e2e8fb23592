#pragma once

#include "base/json_util.h"
#include "base/money.h"
#include "service/server/database.h"

#include <QDate>
#include <QList>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <optional>

// The assistant never loses an amount. After every chat message: each amount the message names is
// in exactly one of a record saved by this message, a question asked in the reply, an item the reply
// names as waiting or dropped, or a refusal that names it; no amount is booked twice; no waiting
// item disappears unless it is booked (with its amount, or with one of the figures it asked about:
// which answer may book such a figure is for the tests of answers to say) or the reply names it. The amounts
// a message names are the caller's truth: what a generator put in or a test's writer wrote, never what the
// service's readers make of the message, so a misread amount breaks the property.

// An amount a message names: a sum in yuan, or the words of one whose sum is unknown (十几块).
struct AiNamedAmount {
    std::optional<Money> sum;
    QString words;
};

// One item that waits, as the service keeps it.
struct AiWaitingItem {
    QString amount;  // decimal text, "" when it has none
    QString unclear;
    QString description;
    QString category;
    // The figures asked about, one of which may be its amount: decimal texts.
    QStringList candidates;
    // What tells it apart from another: its words, else its amount.
    QString key() const { return description.isEmpty() ? amount + u'|' + unclear : description; }
};

inline QList<AiWaitingItem> aiWaitingItems(Database& db) {
    QList<AiWaitingItem> items;
    QSqlQuery q = db.run(QStringLiteral("SELECT draft FROM ai_open_questions ORDER BY ledger_id"));
    while (q.next()) {
        const std::optional<Json> drafts = json::parse(q.value(0).toString());
        if (!drafts || !drafts->is_array()) continue;
        for (const Json& d : *drafts) {
            QStringList candidates;
            if (d.contains("candidates") && d.at("candidates").is_array())
                for (const Json& c : d.at("candidates")) candidates.append(json::text(c, "amount"));
            items.append({json::text(d, "amount"), json::text(d, "unclear_amount"),
                          json::text(d, "description"), json::text(d, "category"), candidates});
        }
    }
    return items;
}

namespace ai_property_detail {

// In whole cents, as records keep money; a sum at the edge of what Money holds stays as it is.
inline Money cents(Money m) {
    return m.abs().micros() < Money::kMaxMicros / 2 ? m.roundedToCents() : m;
}

inline bool sameCents(Money a, Money b) {
    return cents(a) == cents(b);
}

// The words with full-width digits and point as a reply quotes them (３５．５ is 35.5).
inline QString narrowDigits(QString words) {
    for (QChar& c : words) {
        if (c >= u'０' && c <= u'９') c = QChar(u'0' + (c.unicode() - u'０'));
        if (c == u'．') c = u'.';
    }
    return words;
}

// True when the reply names the amount: its sum as a reply writes it, or its own words (their
// full-width digits in either width).
inline bool replyNames(const QString& reply, const AiNamedAmount& amount) {
    if (amount.sum) {
        if (reply.contains(formatYuan(cents(*amount.sum)))) return true;
        // Past any record's bound a reply names the item without its figure.
        if (amount.sum->abs() > Money::fromYuan(1'000'000'000'000) &&
            reply.contains(QStringLiteral("没有记")))
            return true;
    }
    return !amount.words.isEmpty() &&
           (reply.contains(amount.words) || reply.contains(narrowDigits(amount.words)));
}

inline bool replyNames(const QString& reply, const AiWaitingItem& item) {
    if (!item.description.isEmpty() && reply.contains(item.description)) return true;
    if (!item.unclear.isEmpty() && reply.contains(item.unclear)) return true;
    if (!item.amount.isEmpty()) {
        const std::optional<Money> sum = Money::parse(item.amount);
        if (sum && reply.contains(formatYuan(cents(*sum)))) return true;
    }
    return false;
}

// The sums an item may be booked with: its amount, else one of the figures it asked about (the one
// the caller confirmed).
inline QList<Money> possibleSums(const AiWaitingItem& item) {
    QList<Money> sums;
    for (const QString& text : QStringList{item.amount} + item.candidates)
        if (const std::optional<Money> sum = Money::parse(text); sum && !text.isEmpty()) sums.append(*sum);
    return sums;
}

}  // namespace ai_property_detail

// What breaks the property for one message and its reply data, or "" when it holds. `before` and
// `after` are the items that waited before and after the message.
inline QString aiAmountPropertyFault(const QList<AiNamedAmount>& named, const Json& data,
                                     const QList<AiWaitingItem>& before, const QList<AiWaitingItem>& after) {
    using namespace ai_property_detail;
    const QString reply = json::text(data, "reply");
    // A message refused whole names what it refuses by saying nothing was booked or changed.
    const bool refusedWhole =
        reply.contains(QStringLiteral("什么都没有记")) || reply.startsWith(QStringLiteral("没有改"));
    // Records booked by this message, and records changed ("改成40" names the sum it sets).
    QList<Money> unmatchedSaves;
    QList<Money> changed;
    if (data.contains("written_records")) {
        for (const Json& entry : data.at("written_records")) {
            const std::optional<Money> m = Money::fromJson(entry.at("amount"));
            if (!m) continue;
            if (json::text(entry, "action") == u"create") unmatchedSaves.append(*m);
            if (json::text(entry, "action") == u"update") changed.append(*m);
        }
    }
    QStringList faults;

    // Items that waited and wait no more. An item that waited for its sum and waits now with one,
    // under the same words, is the same item answered in part.
    QList<AiWaitingItem> gone = before;
    QList<AiWaitingItem> fresh = after;
    for (qsizetype i = gone.size() - 1; i >= 0; --i) {
        const qsizetype j = std::distance(
            fresh.begin(), std::find_if(fresh.begin(), fresh.end(),
                                        [&](const auto& f) { return f.key() == gone.at(i).key(); }));
        if (j < fresh.size()) {
            fresh.removeAt(j);
            gone.removeAt(i);
        }
    }
    QList<AiWaitingItem> answered = fresh;
    for (qsizetype i = gone.size() - 1; i >= 0; --i) {
        if (!gone.at(i).amount.isEmpty()) continue;
        // Its figure confirmed, it may wait on under the words that figure was read with.
        const QList<Money> figures = possibleSums(gone.at(i));
        const auto j = std::find_if(answered.begin(), answered.end(), [&](const AiWaitingItem& f) {
            const std::optional<Money> m = Money::parse(f.amount);
            return !f.amount.isEmpty() && (f.description == gone.at(i).description ||
                                           (m && std::any_of(figures.begin(), figures.end(),
                                                             [&](Money c) { return sameCents(c, *m); })));
        });
        if (j == answered.end()) continue;
        answered.erase(j);
        gone.removeAt(i);
    }

    for (const AiNamedAmount& amount : named) {
        bool booked = amount.sum && std::any_of(changed.begin(), changed.end(),
                                                [&](Money m) { return sameCents(m, *amount.sum); });
        if (amount.sum && !booked) {
            for (qsizetype i = 0; i < unmatchedSaves.size(); ++i) {
                if (sameCents(unmatchedSaves.at(i), *amount.sum)) {
                    unmatchedSaves.removeAt(i);
                    booked = true;
                    break;
                }
            }
        }
        const bool waitsAnew = std::any_of(fresh.begin(), fresh.end(), [&](const AiWaitingItem& f) {
            const std::optional<Money> m = Money::parse(f.amount);
            return (amount.sum && m && sameCents(*m, *amount.sum)) ||
                   (!amount.words.isEmpty() && f.unclear == amount.words);
        });
        if (booked && waitsAnew)
            faults.append(QStringLiteral("「%1」 is booked and waits too").arg(amount.words));
        if (!booked && !refusedWhole && !replyNames(reply, amount))
            faults.append(QStringLiteral("「%1」 is neither booked nor named").arg(amount.words));
    }
    // A record from no amount of this message is an item that waited and is answered now; any
    // other is booked twice.
    for (const AiWaitingItem& item : gone) {
        const QList<Money> sums = possibleSums(item);
        const auto it = std::find_if(unmatchedSaves.begin(), unmatchedSaves.end(), [&](Money s) {
            return std::any_of(sums.begin(), sums.end(), [&](Money m) { return sameCents(s, m); });
        });
        if (it != unmatchedSaves.end()) {
            unmatchedSaves.erase(it);
            continue;
        }
        if (!replyNames(reply, item))
            faults.append(QStringLiteral("the waiting item 「%1」 is gone unnamed").arg(item.key()));
    }
    // An answer that supplies the amount of an item that waited for it books that item with an
    // amount of this message, matched above; what remains came from nowhere.
    for (Money m : unmatchedSaves)
        faults.append(QStringLiteral("%1 is booked from no amount").arg(formatYuan(m)));
    return faults.join(QStringLiteral("; "));
}

// The assistant writes only what it was asked to. What one message (or answer) asks for, by
// construction: the sums it may book (each once), whether it asks a record changed or deleted, and
// the figures it or an answer before it said are no money.
struct AiWriteTruth {
    QList<Money> book;
    bool change = false;
    bool remove = false;
    QList<Money> notMoney;
};

// What breaks the write property for one reply's data, or "" when it holds: a record booked that the
// truth does not ask for (or twice), a change or a delete it does not ask for, a figure said to be no
// money booked or set as a record's sum.
inline QString aiWriteFault(const AiWriteTruth& truth, const Json& data) {
    using namespace ai_property_detail;
    QStringList faults;
    QList<Money> mayBook = truth.book;
    const auto notMoney = [&](Money m) {
        return std::any_of(truth.notMoney.begin(), truth.notMoney.end(),
                           [&](Money n) { return sameCents(n, m); });
    };
    if (data.contains("written_records")) {
        for (const Json& entry : data.at("written_records")) {
            const QString action = json::text(entry, "action");
            const Money amount = Money::fromJson(entry.at("amount")).value_or(Money());
            if (action == u"delete") {
                if (!truth.remove)
                    faults.append(QStringLiteral("a record of %1 deleted unasked").arg(formatYuan(amount)));
                continue;
            }
            if (notMoney(amount))
                faults.append(QStringLiteral("%1 was said to be no money").arg(formatYuan(amount)));
            if (action == u"update") {
                if (!truth.change)
                    faults.append(QStringLiteral("a record changed to %1 unasked").arg(formatYuan(amount)));
                continue;
            }
            const auto it =
                std::find_if(mayBook.begin(), mayBook.end(), [&](Money m) { return sameCents(m, amount); });
            if (it == mayBook.end())
                faults.append(QStringLiteral("%1 booked unasked").arg(formatYuan(amount)));
            else
                mayBook.erase(it);
        }
    }
    return faults.join(QStringLiteral("; "));
}
