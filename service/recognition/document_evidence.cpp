#include "service/recognition/document_evidence.h"

#include "service/recognition/document_text.h"

#include <QDate>
#include <QRegularExpression>
#include <algorithm>

namespace document_reading {

const char* printedName(Printed field) {
    switch (field) {
        case Printed::totalFigure:
            return "total in figures";
        case Printed::totalCapitals:
            return "total in capitals";
        case Printed::totalRow:
            return "total row";
        case Printed::everyRow:
            return "every row";
        case Printed::markedFigure:
            return "marked figure";
        case Printed::taxFigure:
            return "tax figure";
        case Printed::number:
            return "number";
        case Printed::numberAgain:
            return "number again";
        case Printed::numberForm:
            return "number's form";
        case Printed::date:
            return "date";
        case Printed::numberYear:
            return "number's year";
        case Printed::codeYear:
            return "code's year";
        case Printed::numberDay:
            return "number's day";
        case Printed::period:
            return "period";
        case Printed::dueDate:
            return "due date";
        case Printed::printedDay:
            return "printed day";
        case Printed::entryDay:
            return "entry day";
        case Printed::periodEnd:
            return "period's end";
        case Printed::signWords:
            return "sign in words";
        case Printed::negativeTotal:
            return "negative total";
        case Printed::label:
            return "label";
        case Printed::itemRate:
            return "item's rate";
    }
    return "";
}

std::optional<Settled> settledTotal(const PrintedTotal& total, const std::vector<Witness>& witnesses) {
    const auto witness = [&witnesses](const std::optional<qint64>& printed) -> std::optional<Printed> {
        if (!printed) return std::nullopt;
        for (const Witness& w : witnesses)
            if (w.cents == *printed) return w.field;
        return std::nullopt;
    };
    // Figure and capitals that give the tail of what a witness of the whole (the total row, every
    // row) gives, and no witness that gives theirs: a stain took the heads off both.
    const auto headsLost = [&witnesses](qint64 cents) {
        bool tail = false, same = false;
        for (const Witness& w : witnesses) {
            same = same || w.cents == cents;
            const QString whole = QString::number(w.cents), part = QString::number(cents);
            tail = tail || (whole.size() > part.size() && whole.endsWith(part));
        }
        return tail && !same;
    };
    if (total.capitals) {
        if (total.figure == total.capitals) {
            if (headsLost(*total.capitals)) return std::nullopt;
            return Settled{*total.capitals, Printed::totalCapitals, Printed::totalFigure};
        }
        const std::optional<Printed> capitalsWitness = witness(total.capitals);
        // Figure and capitals that differ, each with a witness: the page contradicts itself.
        if (!capitalsWitness || witness(total.figure)) return std::nullopt;
        return Settled{*total.capitals, Printed::totalCapitals, *capitalsWitness};
    }
    if (const std::optional<Printed> figureWitness = witness(total.figure))
        return Settled{*total.figure, Printed::totalFigure, *figureWitness};
    return std::nullopt;
}

namespace {

// `cents` times `rate` hundredths of a percent, half away from zero to the cent.
qint64 atRate(qint64 cents, qint64 rate, qint64 per) {
    return (cents * rate * 2 + per) / (per * 2);
}

}  // namespace

bool rateMakesTax(const ItemRow& row) {
    if (row.amount <= 0 || row.rate <= 0 || row.tax <= 0) return false;
    if (atRate(row.amount, row.rate, 10'000) == row.tax) return true;
    // Priced with tax: the amount is the whole taken back at the rate, the tax the rest.
    return atRate(row.amount + row.tax, 10'000, 10'000 + row.rate) == row.amount;
}

bool rateHoldsOverRows(const ItemRow& totals, int rows) {
    if (totals.amount <= 0 || totals.rate <= 0 || rows < 1) return false;
    // |tax − amount × rate| ≤ rows × ½ cent, in ten-thousandths of a cent.
    const qint64 off = totals.tax * 10'000 - totals.amount * totals.rate;
    return 2 * (off < 0 ? -off : off) <= qint64(rows) * 10'000;
}

bool rateRepeatsFigures(int rate) {
    for (int moved = 1; moved <= rate; moved *= 10)
        if (moved == rate) return true;
    return false;
}

std::optional<Settled> invoiceTotalShown(const InvoiceTotal& total) {
    const PrintedTotal& printed = total.printed;
    std::vector<qint64> capitals = total.capitalsAgain.read;
    if (printed.capitals) capitals.push_back(*printed.capitals);
    if (!printed.figure) return std::nullopt;
    const qint64 figure = *printed.figure;
    const std::vector<qint64>& confirming = total.capitalsAgain.confirming;
    if (std::find(capitals.begin(), capitals.end(), figure) != capitals.end() ||
        std::find(confirming.begin(), confirming.end(), figure) != confirming.end()) {
        // Agreeing on the tail of what the rows add up to: a stain took the heads off both.
        if (!settledTotal({figure, figure}, total.others)) return std::nullopt;
        return Settled{figure, Printed::totalCapitals, Printed::totalFigure};
    }
    // Capitals read that say otherwise: the figure, or they, misread.
    if (!capitals.empty()) return std::nullopt;
    // Every row read whole that adds up to another total: the rows or the totals misread.
    const bool rowsSayOtherwise =
        std::any_of(total.others.begin(), total.others.end(),
                    [figure](const Witness& w) { return w.field == Printed::everyRow && w.cents != figure; });
    if (total.table && total.table->cents == figure && total.rows >= 2 && !rowsSayOtherwise &&
        (!total.tableAtRate || rateHoldsOverRows(*total.tableAtRate, total.rows)))
        return Settled{figure, Printed::totalFigure, total.table->field};
    if (const std::optional<ItemRow>& row = total.oneRow;
        row && total.rows == 1 && row->amount + row->tax == figure && rateMakesTax(*row) &&
        !rateRepeatsFigures(row->rate))
        return Settled{figure, Printed::totalFigure, Printed::itemRate};
    return std::nullopt;
}

std::optional<QString> wholeName(const QString& value) {
    // A mark glued to the name or inside it stands where a character was lost (a stain, a fade, a
    // screen's moiré): what is left is not the name.
    static const QRegularExpression damage(QStringLiteral("[#@~%&^_`'.,。，、;；!！?？\"“”‘’*+=<>\\\\/|:-]"));
    // What goes on of a label (名称及身份证号码, 名称或…) and the words labels are made of are no
    // name, nor part of one.
    static const QRegularExpression labelPiece(QStringLiteral(
        "^(?:及|或|与)|名称|号码|识别号|身份证|信用代码|纳税人|地址|电话|开户行|账号|税号|备注|密码区"));
    if (value.isEmpty() || damage.match(value).hasMatch() || labelPiece.match(value).hasMatch())
        return std::nullopt;
    const qsizetype chinese = std::count_if(value.begin(), value.end(), isHan);
    // A stamp's place ("（章）", however misread) is no name.
    static const QRegularExpression bracketed(QStringLiteral("^\\(.{0,3}\\)?$"));
    if (chinese < 2 || (value.contains(u'章') && chinese <= 2) || bracketed.match(value).hasMatch())
        return std::nullopt;
    return value;
}

double nameLikeness(const QString& entity, const QString& name) {
    if (entity.isEmpty() || name.isEmpty()) return 0;
    const QString& shorter = entity.size() <= name.size() ? entity : name;
    const QString& longer = entity.size() <= name.size() ? name : entity;
    if (longer.contains(shorter) && (shorter == entity || shorter.size() * 5 >= longer.size() * 3)) return 1;
    std::vector<int> previous(size_t(entity.size()) + 1, 0), current(previous.size(), 0);
    for (const QChar c : name) {
        for (qsizetype j = 1; j <= entity.size(); ++j)
            current[size_t(j)] = c == entity[j - 1] ? previous[size_t(j - 1)] + 1
                                                    : std::max(previous[size_t(j)], current[size_t(j - 1)]);
        std::swap(previous, current);
    }
    return double(previous.back()) / double(longer.size());
}

bool mayBeOurs(const QString& entity, const QString& name) {
    return nameLikeness(entity, name) >= 0.6;
}

bool nameInDoubt(const QStringList& read) {
    return std::any_of(read.begin(), read.end(),
                       [](const QString& name) { return name.contains(QChar(kDoubtful)); });
}

QString shownName(const QString& entity, const QStringList& read, bool ours) {
    if (ours) return entity;
    if (read.isEmpty() || nameInDoubt(read)) return QString();
    // Read twice otherwise, one of them is misread.
    for (const QString& name : read)
        if (name != read.front()) return QString();
    if (!entity.isEmpty() && mayBeOurs(compact(cleanLine(entity)), compact(read.front()))) return QString();
    return read.front();
}

bool misreadLikeOurs(const QString& entity, const QStringList& oursRead, const QString& other) {
    const QString want = compact(cleanLine(entity));
    for (QString read : oursRead) {
        read = compact(read).remove(QChar(kDoubtful));
        if (read == want || read.isEmpty() || want.isEmpty()) continue;
        // The longest run of characters in order they share: what of the reading is not in it was
        // put there by the recognition.
        std::vector<std::vector<int>> common(size_t(read.size()) + 1,
                                             std::vector<int>(size_t(want.size()) + 1, 0));
        for (qsizetype i = read.size() - 1; i >= 0; --i)
            for (qsizetype j = want.size() - 1; j >= 0; --j)
                common[size_t(i)][size_t(j)] =
                    read[i] == want[j]
                        ? common[size_t(i + 1)][size_t(j + 1)] + 1
                        : std::max(common[size_t(i + 1)][size_t(j)], common[size_t(i)][size_t(j + 1)]);
        // Only inside our name as read: what stands before or after all of it (a city, a legal form
        // the entity was sent without) is print, not a misread.
        bool begun = false;
        for (qsizetype i = 0, j = 0; i < read.size() && j < want.size();) {
            if (read[i] == want[j]) {
                begun = true;
                ++i;
                ++j;
            } else if (common[size_t(i)][size_t(j + 1)] >= common[size_t(i + 1)][size_t(j)]) {
                ++j;
            } else {
                // read[i] is the recognition's: with the character before it, in the other's name?
                if (begun && common[size_t(i + 1)][size_t(j)] > 0 && other.contains(read.mid(i - 1, 2)))
                    return true;
                ++i;
            }
        }
    }
    return false;
}

bool dayPrintedWhole(const QString& month, const QString& day) {
    return !(month.size() == 2 && day.size() == 1);
}

bool dateShown(const DateEvidence& evidence) {
    const QDate date = QDate::fromString(evidence.date, QStringLiteral("yyyy-MM-dd"));
    if (!evidence.ownLabel || !evidence.check || !date.isValid() || date > todayForReading()) return false;
    if (evidence.periodEnd) {
        const QDate end = QDate::fromString(*evidence.periodEnd, QStringLiteral("yyyy-MM-dd"));
        if (!end.isValid() || date < end) return false;
    }
    return true;
}

bool rangeWhole(const PeriodRange& range) {
    const QDate from = QDate::fromString(range.from, QStringLiteral("yyyy-MM-dd"));
    const QDate to = QDate::fromString(range.to, QStringLiteral("yyyy-MM-dd"));
    return from.isValid() && to.isValid() && from <= to;
}

std::optional<std::pair<QString, Grounds>> periodShown(const PeriodEvidence& period) {
    // A period no day of payment read comes after: one of the two is misread.
    const auto paidAfter = [&period](const QString& end) {
        return !period.paymentDate || *period.paymentDate >= end;
    };
    // The rows, where every one was read whole and their figures make the total printed.
    std::optional<PeriodRange> rows;
    bool rowsWhole = !period.rows.empty() && period.tableWhole;
    for (const std::optional<PeriodRange>& row : period.rows) {
        if (!row || !rangeWhole(*row)) {
            rowsWhole = false;
            break;
        }
        if (!rows) rows = *row;
        rows->from = std::min(rows->from, row->from);
        rows->to = std::max(rows->to, row->to);
    }
    // The rows are the table's: their figures make the total printed, or where either was
    // misread, nothing stands between them and the header or the totals.
    const bool totalRead = period.total.figure || period.total.capitals;
    const bool rowsAddUp = period.rowsSum && totalRead ? (period.rowsSum == period.total.figure ||
                                                          period.rowsSum == period.total.capitals)
                                                       : period.tableTight;
    if (period.labelled) {
        if (!rangeWhole(*period.labelled) || !paidAfter(period.labelled->to)) return std::nullopt;
        // Rows read whole that say otherwise: one of them is misread.
        if (rowsWhole && (rows->from.left(7) != period.labelled->from.left(7) ||
                          rows->to.left(7) != period.labelled->to.left(7)))
            return std::nullopt;
        return std::pair{period.labelled->from.left(7), Grounds{Printed::period, Printed::periodEnd}};
    }
    // A row not read whole may be the earliest.
    if (!period.rows.empty() && (!rowsWhole || !rowsAddUp || !paidAfter(rows->to))) return std::nullopt;
    if (!rows) return std::nullopt;
    return std::pair{rows->from.left(7), Grounds{Printed::period, Printed::everyRow}};
}

bool ShownFields::confirmed(const char* key, const QString& value, Printed first, Printed second) {
    // One field read twice, or the same field under two names, is one source.
    if (value.isEmpty() || first == second || first == Printed::label || second == Printed::label)
        return false;
    values_[key] = value;
    grounds_[key] = {first, second};
    return true;
}

void ShownFields::asPrinted(const char* key, const QString& value) {
    if (value.isEmpty()) return;
    values_[key] = value;
    grounds_[key] = {Printed::label, Printed::label};
}

bool ShownFields::date(const char* key, const DateEvidence& date) {
    if (!dateShown(date)) return false;
    return confirmed(key, date.date, Printed::date, *date.check);
}

bool ShownFields::has(const char* key) const {
    return values_.count(key) > 0;
}

QString ShownFields::value(const char* key) const {
    const auto it = values_.find(key);
    return it == values_.end() ? QString() : it->second;
}

std::optional<Grounds> ShownFields::groundsOf(const char* key) const {
    const auto it = grounds_.find(key);
    if (it == grounds_.end()) return std::nullopt;
    return it->second;
}

void ShownFields::remove(const char* key) {
    values_.erase(key);
    grounds_.erase(key);
}

Json ShownFields::json(std::initializer_list<const char*> order) const {
    Json out = Json::object();
    for (const char* key : order)
        if (const auto it = values_.find(key); it != values_.end()) out[key] = json::str(it->second);
    return out;
}

}  // namespace document_reading
