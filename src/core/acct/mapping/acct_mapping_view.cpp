/*
 * Interprets the mapping part of service replies and words it for the user. Small readers
 * normalise status, source, citations and questions, and the hint builders combine them into one
 * sentence. acctReadCategoryAdd runs these over a whole category reply, trying the subject hint
 * first and the book hint second. Questions pass through two stages, a cleaning one that yields
 * uniform JSON and a conversion to typed values. Answers are converted in both directions.
 */
#include "core/acct/mapping/acct_mapping_view.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace {

// Counted in QString characters, without the ellipsis: a citation of 24 stays whole, one of 25 is
// cut to 24 plus "…".
constexpr int kBasisShortLength = 24;

QString acctMappingViewLowered(const Json& value) {
    return json::text(value).trimmed().toLower();
}

// The first match of `pattern` in `text`, capture group `group`; "" when none.
QString firstMatch(const QString& text, const QRegularExpression& pattern, int group = 0) {
    const QRegularExpressionMatch match = pattern.match(text);
    return match.hasMatch() ? match.captured(group) : QString();
}

// The article (and item) a citation names: "第十四条", "第十四条（二）", "第三条第一项".
QString clauseShort(const QString& citation) {
    // The part after the article is optional, so "第十四条" matches alone. Bracketed items are
    // accepted with half-width and full-width brackets.
    static const QRegularExpression pattern(QStringLiteral(
        "第[一二三四五六七八九十百零]+条(?:\\([一二三四五六七八九十]+\\)|（[一二三四五六七八九十]+）|第?[一"
        "二三四五六七八九十]+项)?"));
    return firstMatch(citation, pattern);
}

// "<order number>号令<article>", the number taken from "第<n>号" or `fallback`.
QString orderShort(const QString& citation, const QString& fallback) {
    static const QRegularExpression number(QStringLiteral("第(\\d+)号"));
    // Group 1 holds the digits alone, so "第35号" gives "35".
    QString n = firstMatch(citation, number, 1);
    if (n.isEmpty()) n = fallback;
    return n + QStringLiteral("号令") + clauseShort(citation);
}

// A member that is null or absent falls back to `fallback`.
const Json& orFallback(const Json& value, const Json& fallback) {
    // Only null falls back; an empty string counts as given and is kept.
    return value.is_null() ? fallback : value;
}

}  // namespace

// Both marks are needed: a flag of true, 1 or "1", and an "ai_source" that reads "ai" after
// trimming and lower-casing. A flag with another source does not make the row an AI one.
bool acctMappingIsAi(const Json& row) {
    const Json& flag = json::member(row, "is_ai");
    const bool marked = (flag.is_boolean() && flag.get<bool>()) ||
                        (flag.is_number() && json::number(flag) == 1.0) || (flag.is_string() && flag == "1");
    return marked && acctMappingViewLowered(json::member(row, "ai_source")) == u"ai";
}

// Accepts an array, a string holding a JSON array, or a plain string. The text ["a"," "] gives one
// entry, a, because blanks are dropped. Text that parses to something other than an array, such as
// 12, stays a single citation.
QStringList acctDecodeBasis(const Json& value) {
    const auto fromArray = [](const Json& array) {
        QStringList out;
        for (const Json& item : array) {
            const QString text = json::text(item).trimmed();
            if (!text.isEmpty()) out.append(text);
        }
        return out;
    };
    if (value.is_null()) return {};
    if (value.is_array()) return fromArray(value);
    const QString text = json::text(value).trimmed();
    if (text.isEmpty()) return {};
    const std::optional<Json> parsed = json::parse(text);
    if (parsed && parsed->is_array()) return fromArray(*parsed);
    return {text};
}

// "status" wins when present, else "acct_mapping_source" is read. Hyphens become underscores so
// that callers need to compare one spelling only.
QString acctMappingStatusOf(const Json& reply) {
    const Json& status = json::member(reply, "status");
    const Json& value = status.is_null() ? json::member(reply, "acct_mapping_source") : status;
    return acctMappingViewLowered(value).replace(QLatin1Char('-'), QLatin1Char('_'));
}

bool acctMappingHandledByServer(const Json& reply) {
    static const QSet<QString> handled{QStringLiteral("ai"),      QStringLiteral("seed"),
                                       QStringLiteral("default"), QStringLiteral("existing"),
                                       QStringLiteral("none"),    QStringLiteral("need_more_info"),
                                       QStringLiteral("book_ai"), QStringLiteral("book_map_seed")};
    return handled.contains(acctMappingViewLowered(json::member(reply, "acct_mapping_source")));
}

Json acctExtractQuestions(const Json& reply) {
    const Json* list = &json::member(reply, "questions");
    // A missing or empty top-level list gives way to the one nested in "acct_mapping"; the two are
    // never merged.
    if (!list->is_array() || list->empty())
        list = &json::member(json::member(reply, "acct_mapping"), "questions");
    Json out = Json::array();
    if (!list->is_array()) return out;
    int place = 0;
    for (const Json& element : *list) {
        // Counted before any element is skipped, so generated keys follow the position in the
        // reply: if the first element is dropped, a second one without a key is still "q2".
        ++place;
        if (!element.is_object()) continue;
        const QString question = json::text(json::member(element, "question")).trimmed();
        if (question.isEmpty()) continue;
        Json options = Json::array();
        const Json& given = json::member(element, "options");
        if (given.is_array()) {
            // Duplicates are judged after trimming, so "A" and " A " collapse into one option. The
            // first occurrence fixes its place in the order.
            QSet<QString> seen;
            for (const Json& option : given) {
                const QString text = json::text(option).trimmed();
                if (text.isEmpty() || seen.contains(text)) continue;
                seen.insert(text);
                options.push_back(json::str(text));
            }
        }
        // Only a null or absent key is replaced by a generated one; a given key is trimmed and
        // kept.
        const Json& key = json::member(element, "key");
        Json item = Json::object();
        item["key"] = json::str(key.is_null() ? QStringLiteral("q%1").arg(place) : json::text(key).trimmed());
        item["question"] = json::str(question);
        item["options"] = std::move(options);
        item["reason"] = json::str(json::text(json::member(element, "reason")).trimmed());
        out.push_back(std::move(item));
    }
    return out;
}

// Known regulations are recognised by a phrase in their title and cut to number and article:
// "个人所得税计税办法第十四条" names no order number, so it takes the fallback 35 and becomes "35号令第十四条". The
// checks run in order and the first phrase found decides; other citations are merely cut to
// length.
QString acctBasisShort(const QString& citation) {
    const QString c = citation.trimmed();
    if (c.isEmpty()) return c;
    if (c.contains(QStringLiteral("个人所得税计税办法"))) return orderShort(c, QStringLiteral("35"));
    if (c.contains(QStringLiteral("建账管理暂行办法"))) return orderShort(c, QStringLiteral("17"));
    if (c.contains(QStringLiteral("会计制度"))) {
        static const QRegularExpression document(QStringLiteral("财会字〔\\d+〕\\d+号"));
        static const QRegularExpression subject(QStringLiteral("第\\d+号科目"));
        static const QRegularExpression part(
            QStringLiteral("第[一二三四五六七八九十]+部分\\([一二三四五六七八九十]+\\)"));
        QString number = firstMatch(c, document);
        if (number.isEmpty()) number = QStringLiteral("财会字〔1997〕19号");
        QStringList parts{number, firstMatch(c, subject), firstMatch(c, part)};
        // Parts that were not found are empty and must go before joining, or they would leave
        // stray spaces. "会计制度第101号科目" thus gives "财会字〔1997〕19号 第101号科目".
        parts.removeAll(QString());
        return parts.join(QLatin1Char(' '));
    }
    if (c.size() <= kBasisShortLength) return c;
    return c.left(kBasisShortLength) + QStringLiteral("…");
}

QString acctBasisShortList(const Json& citations, int max) {
    if (citations.is_null()) return {};
    // A single value is wrapped so that the loop handles one citation and many alike.
    const Json list = citations.is_array() ? citations : Json::array({citations});
    QStringList shorts;
    for (const Json& citation : list) {
        // The limit counts kept entries, so blanks and repeats do not use it up. A `max` of 0 or
        // less gives an empty text.
        if (int(shorts.size()) >= max) break;
        const QString text = acctBasisShort(json::text(citation));
        if (text.isEmpty() || shorts.contains(text)) continue;
        shorts.append(text);
    }
    return shorts.join(QStringLiteral("；"));
}

// The nested subject's code is preferred, with the flat code as fallback for each side on its own.
// With "subject_code" 5401 and a credit subject of code 101 and name 现金, the result is "借 5401 / 贷
// 101 现金".
QString acctMappingSubjects(const Json& mapping) {
    const Json& debit = json::member(mapping, "debit_subject");
    const Json& credit = json::member(mapping, "credit_subject");
    const auto side = [](const Json& code, const Json& name) {
        const QString codeText = json::text(code);
        const QString nameText = json::text(name);
        return nameText.isEmpty() ? codeText : codeText + QLatin1Char(' ') + nameText;
    };
    return QStringLiteral("借 ") +
           side(orFallback(json::member(debit, "code"), json::member(mapping, "subject_code")),
                json::member(debit, "name")) +
           QStringLiteral(" / 贷 ") +
           side(orFallback(json::member(credit, "code"), json::member(mapping, "counter_subject_code")),
                json::member(credit, "name"));
}

QString acctCategoryAddHint(const Json& reply) {
    const Json& sourceJson = json::member(reply, "acct_mapping_source");
    const QString source = sourceJson.is_null() ? QStringLiteral("none") : json::text(sourceJson);
    const Json& mapping = json::member(reply, "acct_mapping");
    if (!mapping.is_object() || mapping.empty()) return {};
    // Other sources get no hint here; the book sources are worded by acctCategoryBookAddHint.
    if (source != u"ai" && source != u"seed" && source != u"default") return {};
    QString lead;
    // The AI flag outranks the source, so a "seed" mapping marked as AI is still announced as
    // decided by the AI.
    if (json::isTrue(mapping, "is_ai"))
        lead = QStringLiteral("AI 已判定");
    else if (source == u"seed")
        lead = QStringLiteral("已按预置规则映射");
    else
        lead = QStringLiteral("已按默认口径映射");
    QString hint = lead + QStringLiteral("：") + acctMappingSubjects(mapping);
    const QString basis = acctBasisShortList(json::member(mapping, "basis"));
    if (!basis.isEmpty()) hint += QStringLiteral("（依据：") + basis + QStringLiteral("）");
    return hint;
}

// Covers replies that assign the category to a book instead of a subject pair. Without a book name
// there is nothing to announce, so the hint stays empty.
QString acctCategoryBookAddHint(const Json& reply) {
    const QString source = acctMappingViewLowered(json::member(reply, "acct_mapping_source"));
    if (source != u"book_ai" && source != u"book_map_seed") return {};
    const Json& mapping = json::member(reply, "acct_mapping");
    const QString book = json::text(json::member(mapping, "book")).trimmed();
    if (book.isEmpty()) return {};
    const bool byAi = source == u"book_ai" || json::isTrue(mapping, "is_ai");
    QString hint = (byAi ? QStringLiteral("AI 已判定该类别登记到")
                         : QStringLiteral("已按预置规则为该类别补建账册映射：")) +
                   QStringLiteral("「") + book + QStringLiteral("」");
    QString basis = acctBasisShortList(json::member(mapping, "basis"));
    // The free-text reason stands in only when the citations shorten to nothing.
    if (basis.isEmpty()) basis = json::text(json::member(mapping, "reason")).trimmed();
    if (!basis.isEmpty()) hint += QStringLiteral("（依据：") + basis + QStringLiteral("）");
    return hint + QStringLiteral("；可在「类别 → 账册映射」中调整");
}

// The two hint builders accept different sources, so at most one of them yields text for a reply.
// The flag and the questions are read whether or not there is a hint.
AcctCategoryAddReading acctReadCategoryAdd(const Json& data) {
    AcctCategoryAddReading reading;
    reading.handled = acctMappingHandledByServer(data);
    reading.hint = acctCategoryAddHint(data);
    if (reading.hint.isEmpty()) reading.hint = acctCategoryBookAddHint(data);
    // The source "book_ai" counts as an AI decision even when the mapping carries no "is_ai" flag.
    reading.isAi = json::isTrue(json::member(data, "acct_mapping"), "is_ai") ||
                   acctMappingViewLowered(json::member(data, "acct_mapping_source")) == u"book_ai";
    reading.questions = acctExtractQuestions(data);
    return reading;
}

// Does not filter or fill in keys: blank questions and repeated options are expected to have been
// removed by acctExtractQuestions, whose output has the shape read here.
QList<AcctClarifyQuestion> acctClarifyQuestionsFromJson(const Json& list) {
    QList<AcctClarifyQuestion> out;
    if (!list.is_array()) return out;
    for (const Json& item : list) {
        AcctClarifyQuestion q;
        q.key = json::text(json::member(item, "key"));
        q.question = json::text(json::member(item, "question"));
        const Json& options = json::member(item, "options");
        if (options.is_array())
            for (const Json& option : options) q.options.append(json::text(option));
        q.reason = json::text(json::member(item, "reason")).trimmed();
        out.append(std::move(q));
    }
    return out;
}

// Elements are not filtered, so the result has one answer for each element, in the same order.
QList<AcctClarifyAnswer> acctClarifyAnswersFromJson(const Json& list) {
    QList<AcctClarifyAnswer> out;
    if (!list.is_array()) return out;
    for (const Json& item : list)
        out.append({json::text(json::member(item, "question")), json::text(json::member(item, "answer"))});
    return out;
}

// Writes the same two keys that acctClarifyAnswersFromJson reads, so a change to one needs the
// other changed too. No answers give an empty array, not null.
Json acctClarifyAnswersToJson(const QList<AcctClarifyAnswer>& answers) {
    Json out = Json::array();
    for (const AcctClarifyAnswer& answer : answers) {
        Json item = Json::object();
        item["question"] = json::str(answer.question);
        item["answer"] = json::str(answer.answer);
        out.push_back(std::move(item));
    }
    return out;
}
