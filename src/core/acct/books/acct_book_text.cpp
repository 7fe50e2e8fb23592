/*
 * Turns raw book rows, subjects and the profile into the words shown on screen. bookLinesOf is the
 * main path: it first collects voucher numbers from all the rows with reversalMaps, then builds
 * one BookLine per row object through the small text functions. Ahead of it, detailRowsForDisplay
 * can filter and sort the rows, and journalSubjectsOf supplies the directions that decide normal
 * sides. Nothing here keeps state between calls, and missing or unreadable fields become fallback
 * text instead of errors.
 */
#include "core/acct/books/acct_book_text.h"

#include "base/money.h"
#include "core/acct/acct_profile.h"
#include "core/acct/subjects/acct_subject_tree.h"

#include <QDateTime>
#include <QTimeZone>
#include <algorithm>
#include <functional>
#include <map>

using namespace Qt::StringLiterals;

namespace acct_book_text {

namespace {

QString trimmedText(const Json& row, const char* key) {
    return json::text(row, key).trimmed();
}

// A number as sent, or numeric text; nothing otherwise.
std::optional<Money> amountOf(const Json& value) {
    if (value.is_number()) return Money::fromJson(value);
    if (value.is_string()) return Money::parse(json::text(value).trimmed());
    return std::nullopt;
}

QString twoDecimals(Money value) {
    return value.roundedToCents().toFixed(2);
}

// The first member of `keys` that the row holds (not null).
const Json& firstPresent(const Json& row, const char* first, const char* second) {
    // Null counts as absent, while a zero is kept: a debit of 0 beside a debit_amount of 5 reads
    // as 0.
    const Json& value = json::member(row, first);
    return value.is_null() ? json::member(row, second) : value;
}

// Matches upper case only, so sides must arrive upper-cased; any other word gives an empty text.
QString sideWord(const QString& direction) {
    if (direction == u"DEBIT") return u"借"_s;
    if (direction == u"CREDIT") return u"贷"_s;
    return {};
}

// A whole number of a row's field (a fraction dropped); none when absent or not a number.
std::optional<qint64> wholeNumber(const Json& row, const char* key) {
    const Json& value = json::member(row, key);
    if (value.is_number_integer()) return value.get<qint64>();
    if (value.is_number_float()) {
        // The bounds keep the cast within qint64, and NaN fails both comparisons. 12.9 becomes 12
        // and -12.9 becomes -12.
        const double d = value.get<double>();
        if (d > -9.0e18 && d < 9.0e18) return qint64(d);
    }
    return std::nullopt;
}

}  // namespace

QString amountText2(const Json& value) {
    return twoDecimals(amountOf(value).value_or(Money()));
}

QString debitText(const Json& row) {
    return amountText2(firstPresent(row, "debit", "debit_amount"));
}
QString creditText(const Json& row) {
    return amountText2(firstPresent(row, "credit", "credit_amount"));
}

QString rowTitle(const Json& row) {
    const QString code = trimmedText(row, "subject_code");
    const QString name = trimmedText(row, "subject_name");
    // The outer trim removes the joining blank when only the code or only the name is there.
    if (!code.isEmpty() || !name.isEmpty()) return (code + u' ' + name).trimmed();
    const QString date = trimmedText(row, "date");
    return ((date.isEmpty() ? QString() : date + u"　"_s) + trimmedText(row, "summary")).trimmed();
}

QStringList rowTitleExtraLines(const Json& row) {
    QStringList lines;
    const QString date = trimmedText(row, "date");
    const QString summary = trimmedText(row, "summary");
    if (!date.isEmpty()) lines << u"凭证日期 "_s + date;
    if (!summary.isEmpty()) lines << u"摘要 "_s + summary;
    return lines;
}

QString normalDirectionText(const Json& row, const DirectionMap& directions) {
    const QString code = trimmedText(row, "subject_code");
    if (code.isEmpty()) return {};
    return sideWord(directions.value(code));
}

QString rowBalanceText(const Json& row) {
    const std::optional<Money> balance = amountOf(json::member(row, "balance"));
    // Unlike debit and credit, a missing balance is not shown as 0.00, so it can be told from a
    // real zero.
    if (!balance) return u"—"_s;
    QString side = sideWord(trimmedText(row, "balance_direction").toUpper());
    // The sign is used only when no known side was sent: -35 without one becomes "余额 35.00（贷）".
    // The amount is printed without its sign, so the side alone carries it.
    if (side.isEmpty() && balance->isNegative()) side = u"贷"_s;
    QString text = u"余额 "_s + twoDecimals(balance->abs());
    if (!side.isEmpty()) text += u"（"_s + side + u"）"_s;
    return text;
}

bool isBalanceOppositeNormal(const Json& row, const DirectionMap& directions) {
    const std::optional<Money> balance = amountOf(json::member(row, "balance"));
    if (!balance || balance->isZero()) return false;
    const QString normal = directions.value(trimmedText(row, "subject_code"));
    const QString side = trimmedText(row, "balance_direction").toUpper();
    // Both sides must be known, so a missing direction gives false, even where rowBalanceText
    // takes 贷 from the sign.
    return !normal.isEmpty() && !side.isEmpty() && normal != side;
}

// Normalizes to ISO form, parses, and falls back to the trimmed input. "2024-03-05" gives
// "2024-03-05 00:00" and "2024-03-05 08:30:59" gives "2024-03-05 08:30", as seconds are cut off,
// not rounded.
QString fmtMinute(const QString& text) {
    const QString trimmed = text.trimmed();
    QString iso = trimmed;
    const qsizetype blank = iso.indexOf(u' ');
    if (blank >= 0) iso[blank] = u'T';
    if (!iso.contains(u'T')) {
        const QDate day = QDate::fromString(iso, Qt::ISODate);
        return day.isValid() ? day.toString(u"yyyy-MM-dd"_s) + u" 00:00"_s : trimmed;
    }
    QDateTime time = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!time.isValid()) return trimmed;
    // Text without a zone already parses as local time. With a zone the day can change: 23:30Z on
    // 5 March is 07:30 on 6 March at UTC+8.
    if (time.timeSpec() != Qt::LocalTime) time = time.toLocalTime();
    return time.toString(u"yyyy-MM-dd HH:mm"_s);
}

QStringList rowSubLines(const Json& row) {
    QStringList lines;
    const QString number = trimmedText(row, "voucher_no");
    if (!number.isEmpty()) lines << u"凭证号 "_s + number;
    const QString postedAt = trimmedText(row, "posted_at");
    const QString date = trimmedText(row, "date");
    if (!postedAt.isEmpty()) {
        lines << u"记账时间 "_s + fmtMinute(postedAt);
    } else if (!date.isEmpty()) {
        lines << u"记账时间 暂未记录（凭证日期 "_s + date + u"）"_s;
    }
    return lines;
}

// Rows without a voucher number are skipped, since they could name nothing. For voucher 7 numbered
// "A-3" and voucher 9 numbered "A-8" with reversal_of 7, voucherNoById holds 7 → "A-3" and 9 →
// "A-8", and reversingNoById holds 7 → "A-8". On a repeated id the later row wins.
ReversalMaps reversalMaps(const Json& rows) {
    ReversalMaps maps;
    if (!rows.is_array()) return maps;
    for (const Json& row : rows) {
        if (!row.is_object()) continue;
        const QString number = trimmedText(row, "voucher_no");
        if (number.isEmpty()) continue;
        if (const std::optional<qint64> id = wholeNumber(row, "voucher_id")) maps.voucherNoById[*id] = number;
        if (const std::optional<qint64> of = wholeNumber(row, "reversal_of"))
            maps.reversingNoById[*of] = number;
    }
    return maps;
}

// The source is tested before the status, so a red voucher that is itself marked reversed gets the
// red note. When the id is missing or its voucher is not in the maps, the general wording is used.
std::optional<ReversalNote> rowReversalNote(const Json& row, const ReversalMaps& maps) {
    if (trimmedText(row, "voucher_source") == u"reverse") {
        const std::optional<qint64> of = wholeNumber(row, "reversal_of");
        const QString number = of ? maps.voucherNoById.value(*of) : QString();
        return ReversalNote{number.isEmpty() ? u"红字（冲原凭证）"_s : u"红字（冲 "_s + number + u"）"_s,
                            true};
    }
    if (trimmedText(row, "voucher_status").toUpper() == u"REVERSED") {
        const std::optional<qint64> id = wholeNumber(row, "voucher_id");
        const QString number = id ? maps.reversingNoById.value(*id) : QString();
        return ReversalNote{
            number.isEmpty() ? u"已红冲（已被红字凭证冲销）"_s : u"已红冲（已被 "_s + number + u" 冲销）"_s,
            false};
    }
    return std::nullopt;
}

// Sorts pointers into the list and copies the rows only at the end, so the list must stay
// unchanged meanwhile. Keys compare as text, which follows time only while they share one
// year-first format.
Json detailRowsForDisplay(const Json& list, const std::optional<QString>& subjectCode) {
    struct Keyed {
        QString key;
        const Json* row;
    };
    std::vector<Keyed> kept;
    if (list.is_array()) {
        for (const Json& row : list) {
            if (!row.is_object()) continue;
            if (subjectCode && trimmedText(row, "subject_code") != *subjectCode) continue;
            QString key = trimmedText(row, "posted_at");
            if (key.isEmpty()) {
                const QString date = trimmedText(row, "date");
                // The added midnight puts a row with only a date below those posted later that
                // day: "2024-03-05 09:15" sorts ahead of "2024-03-05 00:00".
                if (!date.isEmpty()) key = date + u" 00:00"_s;
            }
            kept.push_back({key, &row});
        }
    }
    // Descending order puts the empty key, the smallest text, last; the stable sort keeps the
    // reply order among equal keys.
    std::stable_sort(kept.begin(), kept.end(), [](const Keyed& a, const Keyed& b) { return a.key > b.key; });
    Json out = Json::array();
    for (const Keyed& k : kept) out.push_back(*k.row);
    return out;
}

QList<SubjectOption> detailSubjectOptions(const Json& list) {
    // The map removes duplicate codes and orders them as text, so "10301" comes before "201". A
    // later row replaces the label, even with the bare code when it has no name.
    std::map<QString, QString> labels;
    if (list.is_array()) {
        for (const Json& row : list) {
            if (!row.is_object()) continue;
            const QString code = trimmedText(row, "subject_code");
            if (code.isEmpty()) continue;
            const QString name = trimmedText(row, "subject_name");
            labels[code] = name.isEmpty() ? code : code + u' ' + name;
        }
    }
    QList<SubjectOption> out;
    for (const auto& [code, label] : labels) out.append({code, label});
    return out;
}

QString journalLabelOf(const QString& code, const QString& name) {
    const QString c = code.trimmed();
    const QString n = name.trimmed();
    // Fixed codes win over the subject's own name, which is used only for the remaining codes.
    if (c == u"101" || c == u"01") return u"现金日记账"_s;
    if (c == u"102") return u"银行存款日记账"_s;
    if (c == u"10301" || c == u"0701") return u"微信商户流水"_s;
    if (c == u"10302" || c == u"0702") return u"支付宝商户流水"_s;
    return n.isEmpty() ? u"资金账户流水"_s : n + u"流水"_s;
}

QString journalLegalMarkOf(const QString& code) {
    const QString c = code.trimmed();
    return c == u"101" || c == u"01" || c == u"102" ? u"法定"_s : u"非法定"_s;
}

JournalSubjects journalSubjectsOf(const Json& subjectList) {
    JournalSubjects out;
    std::vector<const Json*> active;
    if (subjectList.is_array()) {
        for (const Json& row : subjectList) {
            if (!row.is_object()) continue;
            const QString code = json::text(row, "code").trimmed();
            const QString direction = json::text(row, "direction").trimmed().toUpper();
            // Stored before the active test, because book rows may still refer to a subject that
            // is no longer active.
            if (!code.isEmpty() && !direction.isEmpty()) out.directions.insert(code, direction);
            const Json& isActive = json::member(row, "is_active");
            // Only an explicit false excludes a subject; a missing or non-boolean is_active counts
            // as active.
            if (!(isActive.is_boolean() && !isActive.get<bool>())) active.push_back(&row);
        }
    }
    const auto isAsset = [](const Json& row) { return json::text(row, "category") == u"ASSET"; };
    const std::function<bool(const Json&)> rules[] = {
        [](const Json& row) { return acctIsMoneySubject(json::text(row, "code")); },
        [&](const Json& row) {
            const QString name = json::text(row, "name");
            return isAsset(row) && (name.contains(u"现金") || name.contains(u"存款"));
        },
        isAsset,
    };
    // Each rule runs over all the active subjects, and the first to match any ends the search, so
    // results of two rules are never mixed. The asset rules matter only when no money subject
    // exists.
    for (const auto& rule : rules) {
        for (const Json* row : active)
            if (rule(*row)) out.subjects.push_back(*row);
        if (!out.subjects.empty()) break;
    }
    return out;
}

QList<JournalEntry> journalEntries(const Json& journalSubjects) {
    QList<JournalEntry> out;
    if (!journalSubjects.is_array()) return out;
    for (const Json& subject : journalSubjects) {
        const QString code = json::text(subject, "code");
        const QString label = journalLabelOf(code, json::text(subject, "name"));
        const QString mark = journalLegalMarkOf(code);
        // Code 101 gives "现金日记账（法定）" when closed and "现金日记账（法定 · 101）" in the open list.
        out.append(
            {code, label + u"（"_s + mark + u"）"_s, label + u"（"_s + mark + u" · "_s + code + u"）"_s});
    }
    return out;
}

QString maskPhone(const QString& phone) {
    if (phone.size() < 11) return phone;
    // Four characters are replaced by four stars, so an eleven-character text keeps its length:
    // "abcdefghijk" becomes "abc****hijk".
    return phone.left(3) + u"****"_s + phone.mid(7);
}

QString headerText(const Json& profile, const QString& phone) {
    // An empty profile, as before the load answers, still gives a full header: ledger name and
    // start year show a dash, while a missing start month shows 1.
    const auto orDash = [&](const char* key) {
        const Json& value = json::member(profile, key);
        return value.is_null() ? u"—"_s : json::text(value);
    };
    const Json& startMonth = json::member(profile, "start_month");
    return u"账簿启用：账本 "_s + orDash("ledger_name") + u"　建账类型 "_s +
           acctProfileBookTypeText(profile) + u"　启用 "_s + orDash("start_year") + u" 年 "_s +
           (startMonth.is_null() ? u"1"_s : json::text(startMonth)) + u" 月　经管人 "_s + maskPhone(phone) +
           u"\n规则：账簿按连续页码逐页登记，不得跳行隔页；错账只能红冲更正（已记账凭证不可改删）。"_s;
}

}  // namespace acct_book_text

namespace acct_book_text {

QList<BookLine> bookLinesOf(const Json& rows, const DirectionMap& directions) {
    QList<BookLine> out;
    if (!rows.is_array()) return out;
    // Needs a full pass before the first line is built, since a voucher and the one reversing it
    // can stand in either order.
    const ReversalMaps maps = reversalMaps(rows);
    for (const Json& row : rows) {
        if (!row.is_object()) continue;
        out.append({.title = rowTitle(row),
                    .titleExtras = rowTitleExtraLines(row),
                    .debit = debitText(row),
                    .credit = creditText(row),
                    .normalSide = normalDirectionText(row, directions),
                    .balance = rowBalanceText(row),
                    .balanceOpposite = isBalanceOppositeNormal(row, directions),
                    .subLines = rowSubLines(row),
                    .reversal = rowReversalNote(row, maps)});
    }
    return out;
}

}  // namespace acct_book_text
