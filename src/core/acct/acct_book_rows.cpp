/*
 * Reads register rows through the json helpers, so a missing or oddly typed member becomes an
 * empty text or an absent number that each function then gives a default. acctBookRowOrigin is the
 * base of the row functions: whether a row is read-only or correctable, its source text and its
 * subtitle all follow from the origin it returns. The book-name and direction functions take Json,
 * which is why a plain string is wrapped with json::str before it is passed to them. Nothing is
 * kept between calls apart from the word constants.
 */
#include "core/acct/acct_book_rows.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// The origin words are lower-case because they are compared with text from acctBookRowsLowered;
// INCOME is upper-case because directions are upper-cased first. A change of case here would stop
// the comparisons from matching.
const QString kManual = QStringLiteral("manual");
const QString kRecord = QStringLiteral("record");
const QString kImport = QStringLiteral("import");
const QString kVoucher = QStringLiteral("voucher");
const QString kReport = QStringLiteral("report");
const QString kIncome = QStringLiteral("INCOME");

QString memberText(const Json& row, const char* key) {
    return json::text(row, key);
}

QString acctBookRowsLowered(const Json& value) {
    return json::text(value).trimmed().toLower();
}

// The direction of a category-to-register row: a bool as it is; anything else is expense unless
// its text reads as the integer 0.
bool registerRowIsExpense(const Json& flag) {
    if (flag.is_boolean()) return flag.get<bool>();
    // json::integer returns an optional, and an empty one is unequal to 0, so a missing or
    // unreadable flag counts as expense. "0" gives income, "1" expense.
    return json::integer(json::str(json::text(flag))) != 0;
}

}  // namespace

bool acctIsBasicBookName(const Json& value) {
    const QString name = json::text(value).trimmed();
    return name == acct_registers::kVoucherPasteBook || name == acct_registers::kPurchaseSalesBook ||
           name == acct_registers::kTaxDeviceRecord;
}

QString acctNormalizeBookType(const Json& value) {
    const QString type = json::text(value).trimmed().toUpper();
    if (type == u"FULL" || type == u"SIMPLE" || type == u"BASIC") return type;
    return QString();
}

QString acctBookForCategory(const Json& rows, const QString& category, bool isExpense) {
    const QString wanted = category.trimmed();
    if (wanted.isEmpty() || !rows.is_array()) return QString();
    for (const Json& row : rows) {
        if (!row.is_object()) continue;
        if (memberText(row, "category").trimmed() != wanted) continue;
        if (registerRowIsExpense(json::member(row, "is_expense")) != isExpense) continue;
        const QString book = memberText(row, "book").trimmed();
        return acctIsBasicBookName(json::str(book)) ? book : QString();
    }
    return QString();
}

Json acctBookRowsNewestFirst(const Json& rows) {
    if (!rows.is_array()) return Json::array();
    // Holds the sort keys, read once per row instead of in each comparison. The pointer refers
    // into the caller's array, which must stay unchanged until the rows are copied below.
    struct Keyed {
        QString date;
        qint64 id;
        const Json* row;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(rows.size());
    for (const Json& row : rows)
        keyed.push_back({memberText(row, "date"), json::integer(json::member(row, "id")).value_or(0), &row});
    // Being stable, the sort leaves rows with equal date and id in the order they came. Text order
    // matches calendar order only while dates share one zero-padded, year-first form.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (const int byDate = a.date.compare(b.date); byDate != 0) return byDate > 0;
        return a.id > b.id;
    });
    Json sorted = Json::array();
    for (const Keyed& k : keyed) sorted.push_back(*k.row);
    return sorted;
}

QString acctBookRowOrigin(const Json& row) {
    const Json& source = json::member(row, "source");
    const QString bySource = acctBookRowsLowered(source);
    // A source of record or import outranks the origin: source "import" with origin "voucher" is
    // an import.
    if (bySource == kRecord || bySource == kImport) return bySource;
    const Json& origin = json::member(row, "origin");
    // The source is a fallback for a null origin only. An origin that is present but unknown still
    // decides, so origin "x" with source "voucher" ends as manual.
    const QString word = !origin.is_null()   ? acctBookRowsLowered(origin)
                         : !source.is_null() ? bySource
                                             : kManual;
    if (word == kImport || word == kRecord || word == kVoucher || word == kReport) return word;
    return kManual;
}

bool acctBookRowReadOnly(const Json& row) {
    return acctBookRowOrigin(row) != kManual;
}

bool acctBookRowCorrectable(const Json& row) {
    // The id is tested for presence, not for its value, so an id of 0 passes. Both flags match on
    // the text "true" in any case, and a missing flag does not block the correction.
    return !acctBookRowReadOnly(row) && acctBookRowId(row) &&
           acctBookRowsLowered(json::member(row, "corrected")) != u"true" &&
           acctBookRowsLowered(json::member(row, "period_closed")) != u"true";
}

std::optional<qint64> acctBookRowId(const Json& row) {
    return json::integer(json::member(row, "id"));
}

qint64 acctBookRowChangeCount(const Json& row) {
    const Json& value = json::member(row, "change_count");
    std::optional<qint64> count;
    if (value.is_number_float()) {
        const double d = std::trunc(value.get<double>());
        // Converting a double outside the qint64 range is undefined, so values from 9.2e18, just
        // under the limit of about 9.223e18, become the maximum. 2.9 has been cut to 2 by now;
        // infinity and NaN leave the count unset, which ends as 0.
        if (std::isfinite(d))
            count = d >= 9.2e18 ? std::numeric_limits<qint64>::max() : d <= 0 ? 0 : qint64(d);
    } else {
        count = json::integer(value);
    }
    return std::max<qint64>(count.value_or(0), 0);
}

QString acctBookRowSourceText(const Json& row) {
    const QString origin = acctBookRowOrigin(row);
    if (origin == kRecord) return QStringLiteral("来源：记账流水");
    if (origin == kImport) return QStringLiteral("来源：发票/税控数据导入");
    if (origin == kVoucher) return QStringLiteral("来源：已记账凭证");
    if (origin == kReport) return QStringLiteral("来源：报表联动");
    return QStringLiteral("来源：手工登记");
}

QString acctBookRowSubtitle(const Json& row, const QString& book) {
    const QString origin = acctBookRowOrigin(row);
    if (origin == kVoucher) {
        const QString number = memberText(row, "voucher_no").trimmed();
        return number.isEmpty() ? QString() : QStringLiteral("凭证号 ") + number;
    }
    if (origin == kRecord) return QStringLiteral("改流水后自动同步，更正请到记账页");
    // Import and report rows end here without a subtitle. Below this line the row is a hand entry,
    // and the book is looked at before the row's own direction.
    if (origin != kManual) return QString();
    if (book == u"经营收入账") return QStringLiteral("收支方向：收入");
    if (book == u"经营费用账" || book == u"商品（材料）购进账") return QStringLiteral("收支方向：支出");
    // The stock count and the 利润表 record no income or expense.
    if (book == u"库存商品（材料）盘点表" || book == u"利润表") return QString();
    return QStringLiteral("收支方向：") + acctBasicDirectionLabel(json::member(row, "direction"));
}

QString acctBookCorrectionText(const Json& row, const Json& rows) {
    const std::optional<qint64> correctOf = json::integer(json::member(row, "correct_of"));
    // Correcting another row outranks having been corrected: a row with both shows only what it
    // corrects. An id below 1 counts as no link.
    if (!correctOf || *correctOf < 1) {
        if (acctBookRowsLowered(json::member(row, "corrected")) != u"true") return QString();
        const QString at = memberText(row, "corrected_at").trimmed();
        return at.isEmpty() ? QStringLiteral("已被更正（另见更正登记记录）")
                            : QStringLiteral("已被更正（") + at + u'）';
    }
    const QString unknown = QStringLiteral("更正自：原记录 #") + QString::number(*correctOf);
    if (!rows.is_array()) return unknown;
    for (const Json& other : rows) {
        // correctOf holds a value here, so a row without a readable id cannot equal it.
        if (acctBookRowId(other) != correctOf) continue;
        QStringList parts;
        for (const char* key : {"date", "summary"}) {
            const QString part = memberText(other, key).trimmed();
            if (!part.isEmpty()) parts.append(part);
        }
        // The first row with the id ends the search. If it has a summary "购纸" but no date, the
        // result is "更正自：购纸".
        return parts.isEmpty() ? unknown : QStringLiteral("更正自：") + parts.join(u' ');
    }
    return unknown;
}

QString acctBasicNormalizeDirection(const Json& value) {
    const QString direction = json::text(value).trimmed().toUpper();
    return direction == kIncome || direction == u"收入" ? kIncome : QStringLiteral("EXPENSE");
}

// Through the EXPENSE fallback, a missing or unknown direction reads 支出.
QString acctBasicDirectionLabel(const Json& value) {
    return acctBasicNormalizeDirection(value) == kIncome ? QStringLiteral("收入") : QStringLiteral("支出");
}
