#include "service/recognition/document_fields.h"

#include "service/recognition/invoice_reader.h"
#include "service/recognition/tax_payment_reader.h"

#include <algorithm>

using namespace document_reading;

namespace {

Json readCleaned(DocumentKind kind, const QString& entityName, const QStringList& lines, Evidence* evidence) {
    return kind == DocumentKind::invoice ? readInvoice(entityName, lines, evidence)
                                         : readTaxPayment(lines, evidence);
}

// Whether `number` may be what `seen` shows where the first reading looked for it: every figure the
// first reading made out there, but one, stands at the same place in it.
bool agreesWith(const QString& seen, const QString& number) {
    int differences = 0;
    for (qsizetype i = 0; i < std::min(seen.size(), number.size()); ++i)
        if (seen[i].isDigit() && seen[i] != number[i]) ++differences;
    return differences <= 1;
}

// The one total both readings saw, when each saw exactly one (however often).
std::optional<qint64> soleTotal(const Evidence& first, const Evidence& second) {
    const auto sole = [](const std::vector<qint64>& totals) -> std::optional<qint64> {
        if (totals.empty() || std::any_of(totals.begin(), totals.end(),
                                          [&totals](qint64 total) { return total != totals.front(); }))
            return std::nullopt;
        return totals.front();
    };
    const std::optional<qint64> one = sole(first.totals);
    if (one && one == sole(second.totals)) return one;
    return std::nullopt;
}

// A day the readings left out of an invoice for a number each misread: the day both saw (or the
// one saw), where it fits the number the picture gives.
std::optional<QString> dayTheReadingsLeft(const Evidence& first, const Evidence& second, const Json& out,
                                          const QStringList& lines) {
    if (first.date.isEmpty() && second.date.isEmpty()) return std::nullopt;
    if (!first.date.isEmpty() && !second.date.isEmpty() && first.date != second.date) return std::nullopt;
    const QString date = first.date.isEmpty() ? second.date : first.date;
    const std::optional<QString> no =
        out.contains("no") ? std::optional<QString>(json::text(out, "no")) : std::nullopt;
    if (!dateFitsInvoice(date, no, lines)) return std::nullopt;
    return date;
}

}  // namespace

Json readDocumentPicture(DocumentKind kind, const QString& entityName, const QStringList& lines,
                         const QStringList& chineseLines) {
    Evidence seen, seenSecond;
    const Json first = readCleaned(kind, entityName, cleanedLines(lines), &seen);
    const Json second = readCleaned(kind, entityName, cleanedLines(chineseLines), &seenSecond);
    const auto has = [](const Json& reading, const char* key) { return reading.contains(key); };
    Json out = Json::object();
    const auto take = [&](const char* key) {
        if (has(first, key))
            out[key] = first[key];
        else if (has(second, key))
            out[key] = second[key];
    };
    // Two readings that see two days see none.
    if (!has(first, "date") || !has(second, "date") || first["date"] == second["date"]) take("date");
    if (has(first, "no"))
        out["no"] = first["no"];
    else if (has(second, "no") && agreesWith(seen.numberText, json::text(second, "no")))
        out["no"] = second["no"];
    // The amount of the second reading only where nothing the first saw contradicts it; the tax
    // of the reading whose amount is taken, or of the other when their amounts agree.
    const Json* amountFrom = has(first, "amount") ? &first : nullptr;
    if (!amountFrom && has(second, "amount")) {
        const std::optional<qint64> amount = centsOf(json::text(second, "amount"));
        if (amount && (seen.totals.empty() ||
                       std::find(seen.totals.begin(), seen.totals.end(), *amount) != seen.totals.end()))
            amountFrom = &second;
    }
    if (amountFrom) {
        out["amount"] = (*amountFrom)["amount"];
        const Json& other = amountFrom == &first ? second : first;
        if (has(*amountFrom, "tax"))
            out["tax"] = (*amountFrom)["tax"];
        else if (has(other, "tax") && has(other, "amount") && other["amount"] == out["amount"])
            out["tax"] = other["tax"];
    } else if (const std::optional<qint64> agreed = soleTotal(seen, seenSecond)) {
        // Neither reading confirmed its total, but each saw one amount only, the same: the second
        // reading is the second source.
        out["amount"] = json::str(centsText(*agreed));
    }
    // Direction and partner as the readings agree (a partner goes with its reading's direction);
    // two readings that disagree decide nothing.
    const bool disagree =
        has(first, "direction") && has(second, "direction") && first["direction"] != second["direction"];
    if (!disagree) {
        take("direction");
        take("partner");
    }
    for (const char* key : {"period", "tax_type", "seller_name", "buyer_name"}) take(key);
    if (kind == DocumentKind::invoice && !out.contains("date"))
        if (const std::optional<QString> date =
                dayTheReadingsLeft(seen, seenSecond, out, cleanedLines(lines))) {
            Json dated = Json::object();
            dated["date"] = json::str(*date);
            for (const auto& [key, value] : out.items()) dated[key] = value;
            out = std::move(dated);
        }
    if (kind == DocumentKind::invoice && !out.empty()) {
        if (out.contains("no"))
            out["attachment_name"] = json::str(QStringLiteral("发票_") + json::text(out, "no"));
        else if (out.contains("date"))
            out["attachment_name"] = json::str(QStringLiteral("发票_") + json::text(out, "date"));
    }
    return out;
}

Json readDocumentFields(DocumentKind kind, const QString& entityName, const QStringList& lines) {
    return readCleaned(kind, entityName, cleanedLines(lines), nullptr);
}
