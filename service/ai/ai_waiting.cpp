/*
 * Carries half-read items from one message to the next and settles what a cancel means for them.
 * An item is made from a booking draft by AiOpenDraft::of, goes to JSON and back through toJson
 * and fromJson, and is named in replies by waitingWords and aiWaitingList. A cancel is read in two
 * steps: aiReadCancel takes the message apart into sums and a name, then aiCancelOf compares these
 * with the waiting items. The result holds positions in the caller's list, which is left
 * unchanged, so the caller must do the removing.
 */
#include "service/ai/ai_waiting.h"

#include "service/ai/ai_amounts.h"
#include "service/ai/ai_reading.h"
#include "service/ai/ai_sentence.h"
#include "service/ai/ai_words.h"

#include <QRegularExpression>
#include <algorithm>

// An invalid day gives an empty text.
QString aiDayText(QDate day) {
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

// The keys and the direction words must stay the same as those fromJson reads, or items already
// stored lose their values.
Json AiOpenDraft::toJson() const {
    Json j = Json::object();
    // The sum is kept as decimal text rather than as a JSON number, so no binary rounding touches
    // it before Money::parse reads it back.
    j["amount"] = amount ? json::str(amount->toDecimalText()) : Json();
    j["unclear_amount"] = json::str(unclearAmount);
    j["foreign_amount"] = foreignAmount;
    j["direction"] = direction == AiDirection::income    ? "income"
                     : direction == AiDirection::expense ? "expense"
                                                         : "unknown";
    j["category"] = category ? json::str(*category) : Json();
    j["date"] = json::str(date);
    j["time"] = json::str(time);
    j["unclear_day"] = json::str(unclearDay);
    Json figures = Json::array();
    for (const AiAmountCandidate& c : candidates) {
        Json figure = Json::object();
        figure["amount"] = json::str(c.amount.toDecimalText());
        figure["words"] = json::str(c.words);
        figure["description"] = json::str(c.description);
        figures.push_back(std::move(figure));
    }
    j["candidates"] = std::move(figures);
    j["confirm"] = confirm;
    j["replaces"] = replaces;
    j["replaces_words"] = json::str(replacesWords);
    j["description"] = json::str(description);
    j["since"] = json::str(since);
    j["later"] = later;
    return j;
}

AiOpenDraft AiOpenDraft::fromJson(const Json& j, const QString& storedAt) {
    AiOpenDraft d;
    // A text that does not parse leaves the item without an amount, as if none had been read.
    if (const QString a = json::text(j, "amount"); !a.isEmpty()) d.amount = Money::parse(a);
    d.unclearAmount = json::text(j, "unclear_amount");
    // Only a stored true counts; a missing key or a value of another type gives false.
    d.foreignAmount = j.contains("foreign_amount") && j.at("foreign_amount") == Json(true);
    const QString direction = json::text(j, "direction");
    // A missing or unfamiliar word is read as an expense, the same as the field's default.
    d.direction = direction == u"income"    ? AiDirection::income
                  : direction == u"unknown" ? AiDirection::unknown
                                            : AiDirection::expense;
    if (const QString c = json::text(j, "category"); !c.isEmpty()) d.category = c;
    d.date = json::text(j, "date");
    d.time = json::text(j, "time");
    d.unclearDay = json::text(j, "unclear_day");
    if (j.contains("candidates") && j.at("candidates").is_array()) {
        for (const Json& figure : j.at("candidates")) {
            // A figure whose amount does not parse is left out, and the others are kept.
            const std::optional<Money> amount = Money::parse(json::text(figure, "amount"));
            if (amount)
                d.candidates.append(
                    {*amount, json::text(figure, "words"), json::text(figure, "description")});
        }
    }
    d.confirm = j.contains("confirm") && j.at("confirm") == Json(true);
    d.replaces = json::integer(j, "replaces").value_or(0);
    d.replacesWords = json::text(j, "replaces_words");
    d.description = json::text(j, "description");
    d.since = json::text(j, "since");
    if (d.since.isEmpty()) d.since = storedAt;
    d.later = int(json::integer(j, "later").value_or(0));
    return d;
}

QString AiOpenDraft::amountWords() const {
    QString money = QStringLiteral("金额");
    // The bound itself is still shown as a figure; a larger or missing amount is called 金额.
    if (amount && *amount <= kAiLargestAmount) money = formatYuan(*amount);
    return description.isEmpty() ? money : money + QStringLiteral("（") + description + QStringLiteral("）");
}

// The first thing known wins: the amount, then the figures to choose from, then the unclear
// amount, and last the description or, without one, the category.
QString AiOpenDraft::waitingWords() const {
    if (amount) return amountWords();
    if (!candidates.isEmpty()) {
        QString words = QStringLiteral("「%1」").arg(candidateWords().join(QStringLiteral(" 或 ")));
        if (!description.isEmpty()) words += QStringLiteral("（") + description + QStringLiteral("）");
        return words;
    }
    if (unclearAmount.isEmpty())
        return QStringLiteral("「%1」").arg(description.isEmpty() ? category.value_or(QString())
                                                                  : description);
    QString words = QStringLiteral("「%1」").arg(unclearAmount);
    if (!description.isEmpty()) words += QStringLiteral("（") + description + QStringLiteral("）");
    return words;
}

QStringList AiOpenDraft::candidateWords() const {
    QStringList figures;
    for (const AiAmountCandidate& c : candidates) figures.append(c.words);
    return figures;
}

// The fields confirm, replaces, replacesWords, since and later keep their defaults here. An empty
// since is later filled by fromJson with the time of storing.
AiOpenDraft AiOpenDraft::of(const AiBookingDraft& draft) {
    AiOpenDraft open;
    open.amount = draft.amount;
    open.unclearAmount = draft.unclearAmount;
    open.foreignAmount = draft.foreignAmount;
    open.direction = draft.direction;
    open.category = draft.category;
    open.date = aiDayText(draft.date);
    open.time = draft.time.toString(QStringLiteral("HH:mm"));
    open.unclearDay = draft.unclearDay;
    open.candidates = draft.candidates;
    open.description = draft.description;
    open.touched = true;
    return open;
}

QString aiSpaced(const QString& words) {
    QString out = words;
    // ¥ lies outside ASCII (U+00A5) and needs its own test. "¥35.00" gets a blank on both sides,
    // while "¥300.00（衣服）" gets one in front only, as the full-width bracket is above 0x80.
    if (!out.isEmpty() && (out.front() == u'¥' || out.front().unicode() < 0x80)) out.prepend(u' ');
    if (!out.isEmpty() && out.back().unicode() < 0x80) out.append(u' ');
    return out;
}

QString aiWaitingList(const QList<AiOpenDraft>& drafts) {
    QStringList words;
    for (const AiOpenDraft& draft : drafts) words.append(draft.waitingWords());
    // The blanks are set after joining, so they stand at the ends of the list and not around its 、
    // marks.
    return aiSpaced(words.join(QStringLiteral("、")));
}

std::optional<AiCancelWords> aiReadCancel(const AiReading& r) {
    const QString& text = r.text;
    // A leading 都 or 全都 is taken along with the cancel word, so that 都不要了 leaves nothing behind
    // that could pass for a name.
    static const QRegularExpression cancel(
        QStringLiteral("(?:全都|都|也|就|先)?(?:%1)").arg(aiCancelWords().join(u'|')));
    // One alternative is tied to the start of the text and the other to its end, each allowing
    // marks and a few particles between; one of them is enough.
    static const QRegularExpression edge(QStringLiteral("^[\\s\\p{P}\\p{S}]*(?:好吧|那|哦|嗯|唉|哎)?(?:%1)|"
                                                        "(?:%1)[\\s\\p{P}\\p{S}吧啦了哈呀]*$")
                                             .arg(cancel.pattern()));
    if (!edge.match(text).hasMatch()) return std::nullopt;
    AiCancelWords read;
    QList<AiSpan> spans;
    // Sums of all kinds are blanked out of the name, but only sure ones can be compared with an
    // item's amount.
    for (const AiAmountMatch& a : r.numbers.amounts) {
        spans.append(a.span);
        if (a.kind == AiAmountKind::sure)
            read.amounts.append(a.amount);
        else
            read.otherAmounts = true;
    }
    // Every cancel word in the text is blanked, not just the one at the edge.
    for (auto it = cancel.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        spans.append({m.capturedStart(0), m.capturedLength(0)});
    }
    // The words besides the cancel and its amounts: what it names, less pointing words and fillers at
    // their ends; words that name every item (这些, 全部) name none of them.
    QString words = aiMasked(text, spans).simplified();
    const QString stripped = aiWithoutEdgeFillers(words);
    // 那笔不要了 leaves 那笔, which strips to nothing, so it points. 算了 leaves nothing to strip and 我不要了
    // leaves only a filler, so neither points.
    read.pointed = stripped.isEmpty() && stripped != words && read.amounts.isEmpty() &&
                   std::any_of(aiPointers().begin(), aiPointers().end(),
                               [&](const AiPointer& p) { return words.contains(p.words); });
    static const QStringList every{QStringLiteral("这些"),   QStringLiteral("那些"),
                                   QStringLiteral("这几笔"), QStringLiteral("那几笔"),
                                   QStringLiteral("这两笔"), QStringLiteral("那两笔"),
                                   QStringLiteral("全都"),   QStringLiteral("统统")};
    read.words = every.contains(stripped) ? QString() : stripped;
    // Blanked spans inside the words leave gaps; taking these out joins the pieces into one name.
    read.words.remove(QRegularExpression(QStringLiteral("[\\s\\p{P}\\p{S}]")));
    // Thanks are no name: 算了，谢谢 ends up with empty words. The marks must go first, as the pattern
    // is tied to the end.
    static const QRegularExpression thanks(QStringLiteral("(?:谢谢你?|谢了|多谢)$"));
    read.words.remove(thanks);
    return read;
}

std::optional<AiCancel> aiCancelOf(const AiCancelWords& said, const QList<AiOpenDraft>& waiting,
                                   const QString& text) {
    AiCancel cancel;
    cancel.pointed = said.pointed;
    const QString& words = said.words;
    for (qsizetype i = 0; i < waiting.size(); ++i) {
        const AiOpenDraft& item = waiting.at(i);
        // An item without a settled amount cannot match here, and a sum that two items share names
        // both.
        const bool byAmount = std::any_of(said.amounts.begin(), said.amounts.end(),
                                          [&](Money a) { return item.amount && a == *item.amount; });
        // The message may hold the whole description, or the description may hold the said words:
        // 书 names an item 买了两本书. The tests for emptiness are needed because an empty string is
        // contained in every text.
        const bool byWords =
            !item.description.isEmpty() &&
            (text.contains(item.description) || (!words.isEmpty() && item.description.contains(words)));
        if (byAmount || byWords) cancel.named.append(i);
    }
    // 300那笔算了 while only ¥299.00 waits is not taken as a cancel, since dropping the wrong item
    // would lose a record.
    if ((!said.amounts.isEmpty() || said.otherAmounts) && cancel.named.isEmpty()) return std::nullopt;
    // More words than a name: not a cancel of what waits.
    if (cancel.named.isEmpty() && words.size() > 8) return std::nullopt;
    // Words of an item that does not wait cancel nothing, a name of one character too (烟不要了), and
    // a category said alone is no item's name.
    if (cancel.named.isEmpty() && !words.isEmpty()) cancel.unknown = words;
    // When `named` is empty and `unknown` is unset, `pointed` decides between the item just asked
    // about and all of them.
    return cancel;
}
