#include "service/recognition/document_fields.h"

#include "service/recognition/document_totals.h"
#include "service/recognition/invoice_reader.h"
#include "service/recognition/tax_payment_reader.h"

#include <algorithm>
#include <set>

using namespace document_reading;

namespace {

// The fields of one reading's lines, an invoice's total checked against `capitalsAgain` too.
ShownFields readLines(DocumentKind kind, const QString& entityName, const QStringList& lines,
                      const CapitalsElsewhere& capitalsAgain, Seen* seen) {
    if (kind == DocumentKind::taxPayment) return readTaxPayment(cleanedLines(lines), capitalsAgain, seen);
    return readInvoice(entityName, cleanedLines(lines), cleanedLines(lines, true), capitalsAgain, seen);
}

// Whether `number` may be what `seen` shows where the first reading looked for it: every figure the
// first reading made out there, but one, stands at the same place in it.
bool agreesWith(const QString& seen, const QString& number) {
    int differences = 0;
    for (qsizetype i = 0; i < std::min(seen.size(), number.size()); ++i)
        if (seen[i].isDigit() && seen[i] != number[i]) ++differences;
    return differences <= 1;
}

// Whether a date may be what `seen` shows where the other reading looked for it: its figures, with
// the month and day padded or not, stand in order among the figures read there (others may have
// been read in between, none read otherwise).
bool figuresMayBe(const QString& seen, const QString& date) {
    QString figures;
    for (const QChar c : seen)
        if (c.isDigit()) figures += c;
    if (figures.size() < 6) return true;
    const QDate day = QDate::fromString(date, QStringLiteral("yyyy-MM-dd"));
    const auto inOrder = [&figures](const QString& wanted) {
        qsizetype at = 0;
        for (const QChar c : wanted)
            if ((at = figures.indexOf(c, at)) < 0)
                return false;
            else
                ++at;
        return true;
    };
    return inOrder(day.toString(QStringLiteral("yyyyMMdd"))) ||
           inOrder(day.toString(QStringLiteral("yyyyMd")));
}

// The runs of `size` figures among the figures read again off their own crops (`figureLines`).
std::set<QString> figuresReadAgain(const QStringList& figureLines, qsizetype size) {
    std::set<QString> numbers;
    for (const QString& line : figureLines)
        if (const QString figures = compact(line);
            figures.size() == size &&
            std::all_of(figures.begin(), figures.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
            numbers.insert(figures);
    return numbers;
}

// Whether `seen` (what a reading saw where the number stands, blanks left out) holds `number`'s
// figures, but perhaps the first two.
bool sameBeyondTheYear(const QString& seen, const QString& number) {
    return seen.size() >= number.size() && seen.mid(2, number.size() - 2) == number.mid(2) &&
           (seen.size() == number.size() || !seen[number.size()].isDigit());
}

// An invoice's twenty-figure number read again off its own crop (`figureLines`), where its figures
// stand much larger than their label and the page's readings, reading the line at one size, changed
// a figure: shown only where a reading saw the same figures but for the first two, no reading saw
// others there, and the day both saw has the year those two say (the number's other figures are
// read twice, its year checked by the day).
std::optional<QString> numberReadAgain(const QStringList& figureLines, const Seen& first,
                                       const Seen& second) {
    const std::set<QString> numbers = figuresReadAgain(figureLines, 20);
    if (numbers.size() != 1) return std::nullopt;
    const QString& number = *numbers.begin();
    bool saw = false;
    for (const Seen* reading : {&first, &second}) {
        if (reading->numberText.isEmpty()) continue;
        if (!sameBeyondTheYear(reading->numberText, number)) return std::nullopt;
        saw = true;
    }
    if (!saw) return std::nullopt;
    if (!first.date.isEmpty() && !second.date.isEmpty() && first.date != second.date) return std::nullopt;
    const QString date = first.date.isEmpty() ? second.date : first.date;
    if (date.size() != 10 || date.mid(2, 2) != number.left(2)) return std::nullopt;
    return number;
}

// A day the readings left out of an invoice for a number each misread: the day both saw under its
// label (or the one saw), as evidence to be checked by the number the picture gives, or its code.
std::optional<DateEvidence> dayTheReadingsLeft(const Seen& first, const Seen& second, const ShownFields& out,
                                               const QStringList& lines) {
    if (first.date.isEmpty() && second.date.isEmpty()) return std::nullopt;
    if (!first.date.isEmpty() && !second.date.isEmpty() && first.date != second.date) return std::nullopt;
    const QString date = first.date.isEmpty() ? second.date : first.date;
    if (!figuresMayBe(first.dateText, date) || !figuresMayBe(second.dateText, date)) return std::nullopt;
    const std::optional<QString> no = out.has("no") ? std::optional<QString>(out.value("no")) : std::nullopt;
    return DateEvidence{date, true, invoiceDateCheck(date, no, lines), std::nullopt};
}

// Whether `lines` (marks of doubt kept) print `name` with a character recognition was unsure of,
// or a text as long one or two characters apart from it: one reading misread it.
bool readOtherwise(const QString& name, const QStringList& lines) {
    for (const QString& line : lines) {
        // The line without its marks, and which of its characters were doubtful.
        QString text;
        std::vector<bool> unsure;
        for (const QChar c : line) {
            if (c == QChar(kDoubtful)) {
                if (!unsure.empty()) unsure.back() = true;
                continue;
            }
            text += c;
            unsure.push_back(false);
        }
        for (qsizetype at = 0; at + name.size() <= text.size(); ++at) {
            int differences = 0;
            bool doubted = false;
            for (qsizetype i = 0; i < name.size() && differences <= 2; ++i) {
                differences += text[at + i] != name[i] ? 1 : 0;
                doubted = doubted || unsure[size_t(at + i)];
            }
            if ((differences == 0 && doubted) || (differences > 0 && differences <= 2)) return true;
        }
    }
    return false;
}

// The reply's fields in their order.
Json replyOf(DocumentKind kind, const ShownFields& shown) {
    Json out = shown.json({"date", "no", "amount", "tax", "direction", "partner", "period", "tax_type",
                           "seller_name", "buyer_name"});
    if (kind == DocumentKind::invoice && !out.empty()) {
        if (shown.has("no"))
            out["attachment_name"] = json::str(QStringLiteral("发票_") + shown.value("no"));
        else if (shown.has("date"))
            out["attachment_name"] = json::str(QStringLiteral("发票_") + shown.value("date"));
    }
    // A red invoice says so, with the blue one it cancels, read or not: the register keeps blue
    // invoices, and the user has to void the blue one instead.
    if (shown.has("red")) {
        out["red"] = true;
        if (shown.has("blue_no")) out["blue_no"] = json::str(shown.value("blue_no"));
    }
    return out;
}

void copyField(ShownFields& to, const ShownFields& from, const char* key) {
    const std::optional<Grounds> grounds = from.groundsOf(key);
    if (!grounds) return;
    if (grounds->first == Printed::label)
        to.asPrinted(key, from.value(key));
    else
        to.confirmed(key, from.value(key), grounds->first, grounds->second);
}

ShownFields readPicture(DocumentKind kind, const QString& entityName, const QStringList& lines,
                        const QStringList& chineseLines, const QStringList& capitalLines,
                        const QStringList& figureLines) {
    // The total's capitals as the other reading read them, and their own line read again: another
    // field than the figure, whichever reading saw it.
    CapitalsElsewhere againFirst{{}, capitalsReadAgain(capitalLines)}, againSecond = againFirst;
    {
        Seen sawFirst, sawSecond;
        readLines(kind, entityName, lines, {}, &sawFirst);
        readLines(kind, entityName, chineseLines, {}, &sawSecond);
        againFirst.read = sawSecond.capitals;
        againSecond.read = sawFirst.capitals;
    }
    Seen seen, seenSecond;
    const ShownFields first = readLines(kind, entityName, lines, againFirst, &seen);
    const ShownFields second = readLines(kind, entityName, chineseLines, againSecond, &seenSecond);
    ShownFields out;
    // Each field as one reading shows it on its own grounds: the second reading is no source for
    // the first's fields, only another look at the picture that may show what the first missed.
    const auto take = [&](const char* key) {
        if (first.has(key))
            copyField(out, first, key);
        else
            copyField(out, second, key);
    };
    if (first.has("no"))
        copyField(out, first, "no");
    else if (second.has("no") && agreesWith(seen.numberText, second.value("no")))
        copyField(out, second, "no");
    else if (kind == DocumentKind::invoice && !second.has("no"))
        if (const std::optional<QString> no = numberReadAgain(figureLines, seen, seenSecond))
            out.confirmed("no", *no, Printed::number, Printed::numberForm);
    // Figures read again off their own crop that make another number of as many figures: one of
    // the two readings of them is misread, and the number is not shown; nor a day that only its
    // year checked, unless the figures read again begin with that year too.
    QString contradicted;
    bool yearInDoubt = false;
    if (out.has("no")) {
        const std::set<QString> again = figuresReadAgain(figureLines, out.value("no").size());
        if (!again.empty() && !again.count(out.value("no"))) {
            contradicted = out.value("no");
            out.remove("no");
            yearInDoubt = std::none_of(again.begin(), again.end(), [&contradicted](const QString& number) {
                return number.left(2) == contradicted.left(2);
            });
        }
    }
    // An electronic invoice (its number of twenty figures, whichever reading read it) prints two
    // figures a month and a day: a reading that read a day of fewer read one lost.
    const bool twoFigures = (contradicted.isEmpty() ? out.value("no") : contradicted).size() == 20;
    if (twoFigures) {
        if (seen.dateShort) seen.date.clear();
        if (seenSecond.dateShort) seenSecond.date.clear();
    }
    const auto dateOf = [twoFigures](const ShownFields& fields, const Seen& saw) {
        return twoFigures && saw.dateShort ? QString() : fields.value("date");
    };
    const QString firstDate = dateOf(first, seen), secondDate = dateOf(second, seenSecond);
    // Two readings that see two days see none, nor one whose figures the other saw otherwise.
    if ((firstDate.isEmpty() || secondDate.isEmpty() || firstDate == secondDate) &&
        (firstDate.isEmpty() || figuresMayBe(seenSecond.dateText, firstDate)) &&
        (!firstDate.isEmpty() || secondDate.isEmpty() || figuresMayBe(seen.dateText, secondDate))) {
        if (!firstDate.isEmpty())
            copyField(out, first, "date");
        else if (!secondDate.isEmpty())
            copyField(out, second, "date");
    }
    // The amount of the second reading only where nothing the first saw contradicts it; the tax
    // of the reading whose amount is taken.
    const ShownFields* amountFrom = first.has("amount") ? &first : nullptr;
    if (!amountFrom && second.has("amount")) {
        const std::optional<qint64> amount = centsOf(QString(second.value("amount")).remove(u'-'));
        if (amount && (seen.totals.empty() ||
                       std::any_of(seen.totals.begin(), seen.totals.end(), [&amount](qint64 total) {
                           return (total < 0 ? -total : total) == *amount;
                       })))
            amountFrom = &second;
    }
    if (amountFrom) {
        copyField(out, *amountFrom, "amount");
        copyField(out, *amountFrom, "tax");
    }
    // A red invoice in either reading is red: read as blue, it would be filed as issued.
    if (first.has("red") || second.has("red")) {
        out.asPrinted("red", QStringLiteral("true"));
        if (first.has("blue_no"))
            copyField(out, first, "blue_no");
        else
            copyField(out, second, "blue_no");
        // An amount read without its sign by the other reading is no red invoice's.
        if (out.has("amount") && !out.value("amount").startsWith(u'-')) {
            out.remove("amount");
            out.remove("tax");
        }
    }
    // Direction and partner as the readings agree (a partner goes with its reading's direction);
    // two readings that disagree decide nothing.
    const bool disagree = first.has("direction") && second.has("direction") &&
                          first.value("direction") != second.value("direction");
    if (!disagree) {
        take("direction");
        take("partner");
    }
    for (const char* key : {"period", "tax_type"}) take(key);
    // A name the two readings read otherwise is misread in one of them, and a partner with it; so
    // may be one that either reading was unsure of a character of.
    const QStringList looks[] = {cleanedLines(lines, true), cleanedLines(chineseLines, true)};
    for (const char* key : {"seller_name", "buyer_name"}) {
        const bool doubtful = seen.doubtfulNames.count(key) || seenSecond.doubtfulNames.count(key);
        if (doubtful || (first.has(key) && second.has(key) && first.value(key) != second.value(key))) {
            if (out.value("partner") == first.value(key) || out.value("partner") == second.value(key))
                out.remove("partner");
            continue;
        }
        take(key);
        // Another's name, where its label went unread in one of the readings: that reading's print
        // there still tells.
        const QString name = out.value(key);
        if (!name.isEmpty() && name != entityName.trimmed() &&
            std::any_of(std::begin(looks), std::end(looks),
                        [&name](const QStringList& look) { return readOtherwise(name, look); })) {
            if (out.value("partner") == name) out.remove("partner");
            out.remove(key);
        }
    }
    if (kind == DocumentKind::invoice && !out.has("date"))
        if (const std::optional<DateEvidence> date =
                dayTheReadingsLeft(seen, seenSecond, out, cleanedLines(lines)))
            out.date("date", *date);
    if (yearInDoubt)
        if (const std::optional<Grounds> date = out.groundsOf("date");
            date && date->second == Printed::numberYear)
            out.remove("date");
    return out;
}

}  // namespace

Json readDocumentPicture(DocumentKind kind, const QString& entityName, const QStringList& lines,
                         const QStringList& chineseLines, const QStringList& capitalLines,
                         const QStringList& figureLines) {
    return replyOf(kind, readPicture(kind, entityName, lines, chineseLines, capitalLines, figureLines));
}

Json readDocumentFields(DocumentKind kind, const QString& entityName, const QStringList& lines) {
    return replyOf(kind, readLines(kind, entityName, lines, {}, nullptr));
}

std::map<std::string, Grounds> documentFieldGrounds(DocumentKind kind, const QString& entityName,
                                                    const QStringList& lines) {
    return readLines(kind, entityName, lines, {}, nullptr).grounds();
}
