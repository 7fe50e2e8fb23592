/*
 * Turns one audit-log row into the texts a user reads. acctBuildAuditView pulls trimmed strings
 * out of the JSON row and hands the action code, target and detail text to functions that each
 * work out one part of the view. The detail text is split into fields and free texts: the object
 * phrase picks names and numbers out of the fields, and the detail lines label and format them.
 * Unrecognised input falls back to a general phrase or to the raw text. The functions share no
 * changing state, so they may be called singly and in any order.
 */
#include "core/acct/archives/acct_audit_view.h"
#include "core/acct/archives/acct_audit_view_wire.h"

#include "base/acct_audit_texts.h"
#include "base/money.h"
#include "core/acct/archives/acct_archive_keep.h"
#include "core/acct/acct_book_rows.h"
#include "core/acct/assets/acct_fixed_asset_form.h"

#include <QHash>
#include <QRegularExpression>
#include <cmath>

namespace {

QString acctAuditViewRowText(const Json& row, const char* key) {
    return json::text(json::member(row, key)).trimmed();
}

// Returns the first match; splitDetail keeps keys unique, so there is no second one to miss. A
// missing key and an empty value both give "", so use hasField where that difference matters.
QString fieldOf(const AcctAuditFields& fields, const char* key) {
    const QString name = QString::fromLatin1(key);
    for (const auto& [k, v] : fields)
        if (k == name) return v.trimmed();
    return QString();
}

// Tells "file=" from a detail without a file field, which fieldOf cannot do; exportObjectText
// depends on it.
bool hasField(const AcctAuditFields& fields, const char* key) {
    const QString name = QString::fromLatin1(key);
    for (const auto& field : fields)
        if (field.first == name) return true;
    return false;
}

// A decimal number of the service's texts; nothing for anything else (inf and nan included).
std::optional<double> numberOf(const QString& text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Whole numbers within 64 bits only: "3.0" or an overflowing value gives nothing, and the callers
// then show the raw text without a unit.
std::optional<qint64> acctAuditViewIntegerOf(const QString& text) {
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    if (!ok) return std::nullopt;
    return value;
}

// Whatever is neither SIMPLE nor BASIC, the empty text included, reads as 复式账, so a further book
// type needs its own line before the last return.
QString acctAuditViewBookTypeText(const QString& value) {
    const QString type = value.trimmed().toUpper();
    if (type == u"SIMPLE") return QStringLiteral("简易账");
    if (type == u"BASIC") return QStringLiteral("第三档账册");
    return QStringLiteral("复式账");
}

// An unknown status is returned as it came, so a new code shows up raw on the screen instead of
// vanishing.
QString acctAuditVoucherStatusText(const QString& value) {
    const QString status = value.trimmed().toUpper();
    if (status == u"DRAFT") return QStringLiteral("草稿");
    if (status == u"AUDITED") return QStringLiteral("已审核");
    if (status == u"POSTED") return QStringLiteral("已记账");
    if (status == u"REVERSED") return QStringLiteral("已红冲");
    return value;
}

QString acctAuditReportTypeText(const QString& value) {
    const QString type = value.trimmed().toUpper();
    if (type == u"BALANCE_SHEET") return QStringLiteral("资产负债表");
    if (type == u"RETAINED") return QStringLiteral("留存利润表");
    if (type == u"TAXABLE_INCOME") return QStringLiteral("应税所得表");
    return value.trimmed();
}

// One side of an "old->new" change; an empty side stays empty.
QString changeSideText(const QString& key, const QString& raw) {
    const QString side = raw.trimmed();
    // Must come before the units are added: the caller tests for an empty side to write （空）, and "
    // 年" would no longer be empty.
    if (side.isEmpty()) return side;
    if (key == u"useful_life") return side + QStringLiteral(" 年");
    if (key == u"amount") {
        const auto value = numberOf(side);
        return value ? acctFormatAmountText(*value) : side;
    }
    // The label function takes a JSON value, hence the wrapping of the text.
    if (key == u"direction") return acctBasicDirectionLabel(json::str(side));
    if (key == u"enabled") return acctAuditBoolText(side, QStringLiteral("已启用"), QStringLiteral("未启用"));
    if (key == u"residual_rate") {
        // Exact decimal arithmetic, so 0.07 reads 7% rather than 7.00%.
        const std::optional<Money> rate = Money::parse(side);
        // The next step multiplies by 100, so a rate above a hundredth of the largest amount is
        // left as text to keep the product in range. Text that does not parse is left the same
        // way.
        if (!rate || std::llabs(rate->micros()) > Money::kMaxMicros / 100) return side;
        const Money percent = Money::fromMicros(rate->micros() * 100);
        // Whole percentages lose their decimals, others keep two: 0.07 becomes 7 and reads "7%",
        // 0.055 becomes 5.5 and reads "5.50%".
        const bool whole = percent.micros() % Money::kMicrosPerYuan == 0;
        return percent.toFixed(whole ? 0 : 2) + QStringLiteral("%");
    }
    return side;
}

// Covers the basic ideograph block only; punctuation, kana and the extension blocks do not count.
// acctAuditFieldLabel uses it to decide whether a key is readable as it stands.
bool isCjkIdeograph(QChar c) {
    return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FA5;
}

// Prefers the file's own name, but a name starting with "acct_" gives way to a phrase made from
// the action and the target id. With ARCHIVE_EXPORT, "acct_x.zip" and id "2024" the result is
// "2024 年度的会计档案归档包"; with REPORT_EXPORT and id "2024-05" it is "2024 年 5 月的报表".
QString exportObjectText(const QString& action, const AcctAuditFields& fields, const QString& id) {
    // Presence decides, not content: an empty "file" still wins over "name" and leads to the
    // phrase built from the id.
    QString file = hasField(fields, "file") ? fieldOf(fields, "file") : fieldOf(fields, "name");
    static const QRegularExpression extension(QStringLiteral("\\.(pdf|html|csv|xlsx|zip|txt|json)$"),
                                              QRegularExpression::CaseInsensitiveOption);
    // The pattern is anchored at the end, so just the last extension goes: "a.txt.zip" becomes
    // "a.txt".
    file.remove(extension);
    if (!file.isEmpty() && !file.startsWith(QStringLiteral("acct_"), Qt::CaseInsensitive)) return file;
    const bool archive = action == u"ARCHIVE_EXPORT";
    static const QRegularExpression year(QStringLiteral("^[0-9]{4}$"));
    // An id with a dash is taken for a period. acctFormatPeriodText hands back what it cannot
    // read, so an odd id still appears in the phrase unchanged.
    if (id.contains(QLatin1Char('-')))
        return acctFormatPeriodText(id) +
               (archive ? QStringLiteral("的会计档案归档包") : QStringLiteral("的报表"));
    if (year.match(id).hasMatch())
        return id + (archive ? QStringLiteral(" 年度的会计档案归档包") : QStringLiteral(" 年度报表"));
    return archive ? QStringLiteral("会计档案归档包") : QStringLiteral("导出文件");
}

}  // namespace

AcctAuditView acctBuildAuditView(const Json& row) {
    const QString action = acctAuditViewRowText(row, "action");
    const QString targetType = acctAuditViewRowText(row, "target_type");
    const QString targetId = acctAuditViewRowText(row, "target_id");
    const QString detail = acctAuditViewRowText(row, "detail");
    AcctAuditView view;
    view.title = acctAuditActionTitle(action);
    // Id and type are both strings, so swapping them would compile; this function takes the id
    // first, although the type is read first above.
    view.objectText = acctAuditObjectText(action, acctAuditDetailFields(detail), targetId, targetType);
    view.detailLines = acctAuditDetailLines(action, detail);
    view.group = acctAuditGroupOf(action);
    view.timeText = acctFormatAuditTime(acctAuditViewRowText(row, "created_at"));
    view.actorText = acctMaskAuditActor(acctAuditViewRowText(row, "actor_phone_masked"));
    return view;
}

QString acctAuditActionTitle(const QString& action) {
    const QString title = acct_audit::actionTitle(action);
    return title.isEmpty() ? QStringLiteral("其他合规操作") : title;
}

// Matching is case-sensitive, on prefixes first and then on whole codes. None of the listed codes
// begins with one of the prefixes, so the order changes nothing now; a code that does, yet belongs
// to another group, has to be tested above the prefixes. The strings returned are keys for the
// screens, not texts to show.
QString acctAuditGroupOf(const QString& action) {
    const auto in = [&action](std::initializer_list<const char*> codes) {
        for (const char* code : codes)
            if (action == QLatin1String(code)) return true;
        return false;
    };
    if (action.startsWith(QStringLiteral("VOUCHER_"))) return QStringLiteral("voucher");
    if (action.startsWith(QStringLiteral("SUBJECT_")) || action.startsWith(QStringLiteral("CATEGORY_MAP_")))
        return QStringLiteral("setting");
    if (action.startsWith(QStringLiteral("FIXED_ASSET_"))) return QStringLiteral("asset");
    if (in({"PERIOD_CLOSE", "YEAR_END_CARRY_FORWARD", "OPENING_SAVE"})) return QStringLiteral("period");
    if (in({"PROFILE_SAVE", "BOOK_TYPE_CHANGED"})) return QStringLiteral("setting");
    if (in({"BANK_RECONCILIATION_SAVE"})) return QStringLiteral("bank");
    if (in({"TAX_ADJUST_SAVE", "TAX_CONTROL_IMPORT", "INVOICE_CREATE", "TAX_PAYMENT_CREATE", "DOCUMENT_VOID",
            "DOCUMENT_ATTACHMENT_BIND"}))
        return QStringLiteral("tax");
    if (in({"REPORT_EXPORT", "ARCHIVE_EXPORT", "EXPORT_DOWNLOAD", "REPORT_INPUTS_SAVE", "REPORT_SNAPSHOT_RECOMPUTE"}))
        return QStringLiteral("report");
    if (in({"ARCHIVE_DESTROY_REQUEST", "ARCHIVE_HANDOVER"})) return QStringLiteral("archive");
    if (in({"BACKUP_CREATE", "BACKUP_RESTORE"})) return QStringLiteral("backup");
    if (in({"SIMPLE_BOOK_CREATE", "SIMPLE_BOOK_CORRECT", "SIMPLE_BOOK_UPDATE"}))
        return QStringLiteral("book");
    if (in({"REMINDER_DONE"})) return QStringLiteral("reminder");
    return QStringLiteral("other");
}

// The target type selects the phrase and must match exactly, in lower case. The fields then supply
// a name or number where the detail has one, and most branches have a wording without it, so a
// sparse detail still reads as a full phrase.
QString acctAuditObjectText(const QString& action, const AcctAuditFields& fields, const QString& targetId,
                            const QString& targetType) {
    const QString& id = targetId;
    // Puts the prefix before a value that is present and gives the fallback alone otherwise. For a
    // subject the fallback is empty, so "1001" with name "现金" reads "会计科目 1001 现金" and without a
    // name just "会计科目 1001".
    const auto orElse = [](const QString& value, const QString& prefix, const QString& fallback) {
        return value.isEmpty() ? fallback : prefix + value;
    };
    if (targetType == u"voucher") {
        const QString number = fieldOf(fields, "voucher_no");
        if (!number.isEmpty()) return QStringLiteral("记账凭证 ") + number;
        // Without a number in the detail, a created or updated voucher is called a draft; other
        // actions get the neutral wording.
        if (action == u"VOUCHER_CREATE" || action == u"VOUCHER_UPDATE") return QStringLiteral("记账凭证草稿");
        return QStringLiteral("记账凭证");
    }
    if (targetType == u"period") return QStringLiteral("会计期间 ") + acctFormatPeriodText(id);
    if (targetType == u"export") return exportObjectText(action, fields, id);
    if (targetType == u"opening") return id + QStringLiteral(" 年度期初余额");
    if (targetType == u"tax_adjust") return id + QStringLiteral(" 年度纳税调整表");
    if (targetType == u"fixed_asset") {
        QString name = fieldOf(fields, "name");
        // An edited asset may carry its name as a change. The part before the arrow is kept, so
        // "打印机->复印机" names 打印机; an empty part before it leads to the general wording.
        const qsizetype arrow = name.indexOf(QStringLiteral("->"));
        if (arrow >= 0) name = name.left(arrow).trimmed();
        return name.isEmpty() ? QStringLiteral("固定资产卡片")
                              : QStringLiteral("固定资产「") + name + QStringLiteral("」");
    }
    if (targetType == u"bank_reconciliation")
        return acctFormatPeriodText(id) + QStringLiteral("的银行余额调节表");
    if (targetType == u"category_map")
        return id.isEmpty() ? QStringLiteral("类别科目映射")
                            : QStringLiteral("类别「") + id + QStringLiteral("」的科目映射");
    if (targetType == u"subject")
        return QStringLiteral("会计科目 ") + id +
               orElse(fieldOf(fields, "name"), QStringLiteral(" "), QString());
    if (targetType == u"subject_pairing")
        return QStringLiteral("会计科目 ") + id + QStringLiteral(" 的可搭配科目");
    if (targetType == u"invoice")
        return orElse(fieldOf(fields, "no"), QStringLiteral("发票台账记录 "), QStringLiteral("发票台账记录"));
    if (targetType == u"tax_payment") {
        const QString taxType = fieldOf(fields, "tax_type");
        QString text =
            taxType.isEmpty() ? QStringLiteral("完税凭证记录") : taxType + QStringLiteral("完税凭证");
        const QString period = fieldOf(fields, "period");
        // The period is added only when given, so the text never ends in a dangling space:
        // "增值税完税凭证 2024 年 5 月", or without a period "增值税完税凭证".
        if (!period.isEmpty()) text += QStringLiteral(" ") + acctFormatPeriodText(period);
        return text;
    }
    if (targetType == u"backup")
        return orElse(fieldOf(fields, "file"), QStringLiteral("账套备份 "), QStringLiteral("账套备份"));
    if (targetType == u"archive") return QStringLiteral("会计档案");
    if (targetType == u"handover")
        return orElse(id, QStringLiteral("会计档案移交清册 "), QStringLiteral("会计档案移交清册"));
    if (targetType == u"reminder") return QStringLiteral("合规提醒事项");
    if (targetType == u"profile") return QStringLiteral("账套建账设置");
    if (targetType == u"simple_ledger") return QStringLiteral("税控装置记录");
    if (targetType == u"simple_book") {
        const QString book = fieldOf(fields, "book");
        return book.isEmpty() ? QStringLiteral("账册")
                              : QStringLiteral("账册「") + book + QStringLiteral("」");
    }
    return QString();
}

namespace {

// Splits the detail into its fields and free texts in one pass.
void splitDetail(const QString& detail, AcctAuditFields* fields, QStringList* texts) {
    // Either output may be null, and that kind of segment is then skipped. The full-width
    // semicolon splits just like the ASCII one.
    static const QRegularExpression separator(QStringLiteral("[;；]"));
    for (const QString& raw : detail.split(separator)) {
        const QString segment = raw.trimmed();
        // Only the first "=" separates, so "note=a=b" has the key "note" and the value "a=b".
        const qsizetype equals = segment.indexOf(QLatin1Char('='));
        if (equals < 0) {
            if (!segment.isEmpty() && texts) texts->append(segment);
            continue;
        }
        // A segment that starts with "=" is dropped altogether; it does not turn into a free text.
        if (equals == 0 || !fields) continue;
        const QString key = segment.left(equals).trimmed();
        if (key.isEmpty()) continue;
        const QString value = segment.mid(equals + 1).trimmed();
        // Keeps keys unique and in order of first appearance: "a=1;b=2;a=3" gives a=3, then b=2.
        // The lookup by key and the order of the detail lines both build on this.
        bool replaced = false;
        for (auto& field : *fields)
            if (field.first == key) {
                field.second = value;
                replaced = true;
                break;
            }
        if (!replaced) fields->append({key, value});
    }
}

}  // namespace

AcctAuditFields acctAuditDetailFields(const QString& detail) {
    AcctAuditFields fields;
    splitDetail(detail, &fields, nullptr);
    return fields;
}

QStringList acctAuditDetailTexts(const QString& detail) {
    QStringList texts;
    splitDetail(detail, nullptr, &texts);
    return texts;
}

// Free texts come first and the fields after them, whatever their order in the detail. A detail
// with no field at all is treated as one remark and labelled by its action.
QStringList acctAuditDetailLines(const QString& action, const QString& detail) {
    AcctAuditFields fields;
    QStringList texts;
    splitDetail(detail, &fields, &texts);
    if (fields.isEmpty() && !texts.isEmpty()) {
        // Joined again because the remark itself may have held a semicolon: "a;b" for
        // REMINDER_DONE becomes the single line "提醒事项：a；b".
        const QString joined = texts.join(QStringLiteral("；"));
        if (action == u"ARCHIVE_DESTROY_REQUEST") return {QStringLiteral("销毁原因：") + joined};
        if (action == u"VOUCHER_AUDIT_PASS" || action == u"VOUCHER_AUDIT_REJECT")
            return {QStringLiteral("审核意见：") + joined};
        if (action == u"REMINDER_DONE") return {QStringLiteral("提醒事项：") + joined};
        return texts;
    }
    QStringList lines = texts;
    for (const auto& [key, value] : fields) {
        // The label table can mark a key as hidden for an action; such a field is left out before
        // its value is formatted.
        if (!acct_audit::fieldLabel(action, key).shown) continue;
        const QString shown = acctAuditFieldValueText(action, key, value);
        // An empty value text is the sign to leave the line out, so a formatter that wants its
        // line kept has to return something, such as "—".
        if (!shown.isEmpty()) lines << acctAuditFieldLabel(action, key) + QStringLiteral("：") + shown;
    }
    return lines;
}

QString acctAuditFieldLabel(const QString& key) {
    return acctAuditFieldLabel(QString(), key);
}

QString acctAuditFieldLabel(const QString& action, const QString& key) {
    const acct_audit::FieldLabelLookup found = acct_audit::fieldLabel(action, key);
    if (found.known) return found.label;
    // One ideograph anywhere in the key is enough: "备注1" is its own label, while an unknown "memo"
    // reads 其他信息.
    for (const QChar c : key)
        if (isCjkIdeograph(c)) return key;
    return QStringLiteral("其他信息");
}

QString acctAuditFieldValueText(const QString& key, const QString& value) {
    return acctAuditFieldValueText(QString(), key, value);
}

// A change is handled first, then the key picks a format, and a key without one shows the trimmed
// value. The first matching test wins, so a key listed twice would use the upper one. The action
// matters only for the kind of a category map.
QString acctAuditFieldValueText(const QString& action, const QString& key, const QString& rawValue) {
    const QString value = rawValue.trimmed();
    const QStringList sides = value.split(QStringLiteral("->"));
    // Needs exactly two sides; "a->b->c" goes on to the tests by key as one value. "5->10" for
    // useful_life reads "5 年 → 10 年", and "->10" reads "（空） → 10 年".
    if (value.contains(QStringLiteral("->")) && sides.size() == 2) {
        const QString before = changeSideText(key, sides.at(0));
        const QString after = changeSideText(key, sides.at(1));
        // A bare "->" gives a dash rather than an empty text, so the field keeps its line.
        if (before.isEmpty() && after.isEmpty()) return QStringLiteral("—");
        const QString empty = QStringLiteral("（空）");
        return (before.isEmpty() ? empty : before) + QStringLiteral(" → ") +
               (after.isEmpty() ? empty : after);
    }
    const auto is = [&key](std::initializer_list<const char*> keys) {
        for (const char* k : keys)
            if (key == QLatin1String(k)) return true;
        return false;
    };
    if (is({"amount", "original", "original_value", "accumulated", "net_value", "income", "expense",
            "taxable_income", "loss_compensation", "overdue_loss", "book_balance", "bank_balance",
            "adjusted"})) {
        const auto number = numberOf(value);
        return number ? acctFormatAmountText(*number) : value;
    }
    if (is({"size", "zip"})) {
        const auto number = numberOf(value);
        return number ? acctFormatFileSize(*number) : value;
    }
    if (key == u"kind") {
        const QString kind = value.toUpper();
        if (kind == u"ARCHIVE") return QStringLiteral("会计档案归档包");
        if (kind == u"REPORT") return QStringLiteral("财务报表");
        if (kind == u"BACKUP") return QStringLiteral("账套备份");
        if (kind == u"INVOICE") return QStringLiteral("发票台账");
        if (kind == u"TAX_PAYMENT") return QStringLiteral("完税凭证台账");
        // A category map saved with this kind maps categories to registers, not to subjects.
        if (action == u"CATEGORY_MAP_SAVE" && kind == u"BOOK") return QStringLiteral("类别账册映射");
        // Gets the value in its original case, not the upper-cased copy compared above.
        return acctArchiveKindText(value);
    }
    if (key == u"items") {
        // The unit is added only to a real whole number, and the number is written afresh: "03"
        // reads "3 件", while "some" stays "some".
        const auto count = acctAuditViewIntegerOf(value);
        return count ? QString::number(*count) + QStringLiteral(" 件") : value;
    }
    if (is({"attachments", "missing", "missing_attachments", "archives", "count"})) {
        const auto count = acctAuditViewIntegerOf(value);
        return count ? QString::number(*count) + QStringLiteral(" 份") : value;
    }
    if (is({"type", "dispose_type"})) return acctFixedAssetDisposeTypeText(value);
    if (key == u"status_from") return acctAuditVoucherStatusText(value);
    if (key == u"report_types") {
        QStringList names;
        for (const QString& type : value.split(QLatin1Char(','), Qt::SkipEmptyParts))
            names << acctAuditReportTypeText(type);
        return names.join(QStringLiteral("、"));
    }
    if (key == u"subjects") return value.split(QLatin1Char(','), Qt::SkipEmptyParts).join(QStringLiteral("、"));
    // The word "changed" stands in for the new text here; any other description falls through and
    // is shown as it is.
    if (key == u"description" && value.compare(QStringLiteral("changed"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("已修改");
    if (key == u"month") {
        const auto month = acctAuditViewIntegerOf(value);
        // Only 1 to 12 gets the unit: "05" reads "5 月", "13" stays "13".
        return month && *month >= 1 && *month <= 12 ? QString::number(*month) + QStringLiteral(" 月") : value;
    }
    if (key == u"voucher")
        return !value.isEmpty() && value != u"0" ? QStringLiteral("已生成凭证草稿")
                                                 : QStringLiteral("未生成");
    if (key == u"period") return acctFormatPeriodText(value);
    if (key == u"format") {
        if (value.compare(QStringLiteral("pdf"), Qt::CaseInsensitive) == 0) return QStringLiteral("PDF 文档");
        if (value.compare(QStringLiteral("html"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("可打印网页");
        return value;
    }
    if (key == u"source") return acctAuditSourceText(value);
    // These keys are read as book types whatever the action; an action that uses "from" or "to"
    // for something else needs a test of its own above this one.
    if (is({"from", "to", "book_type"})) return acctAuditViewBookTypeText(value);
    if (key == u"enabled")
        return acctAuditBoolText(value, QStringLiteral("已启用"), QStringLiteral("未启用"));
    if (key == u"applied")
        return acctAuditBoolText(value, QStringLiteral("已保存"), QStringLiteral("仅建议未保存"));
    // Tells that a record was made without showing its id; an empty id gives no line.
    if (key == u"new_id") return value.isEmpty() ? QString() : QStringLiteral("已登记");
    // Uses the formats of a change's sides, so "5" reads "5 年" here just as it does within
    // "5->10".
    if (is({"direction", "useful_life", "residual_rate"})) return changeSideText(key, value);
    if (key == u"pages") return value + QStringLiteral(" 页");
    // No number is parsed, unlike the 件 and 份 counts above; the unit follows whatever text the
    // field holds.
    if (is({"entries", "lines", "rows", "clarifications", "bound", "failed", "subjects_removed",
            "category_maps_cleared", "days"}))
        return value + QStringLiteral(" 条");
    return value;
}

// Only "true", "1" and "是" count as yes, ignoring case and outer spaces. Everything else, the
// empty text included, reads as no.
QString acctAuditBoolText(const QString& value, const QString& yes, const QString& no) {
    const QString text = value.trimmed().toLower();
    return text == u"true" || text == u"1" || text == u"是" ? yes : no;
}

// An empty source gives a dash and an unknown one a general phrase, so the field always has a line
// and never shows a raw code.
QString acctAuditSourceText(const QString& value) {
    const QString source = value.trimmed().toLower();
    if (source.isEmpty()) return QStringLiteral("—");
    if (source == u"ai") return QStringLiteral("智能判定");
    if (source == u"seed") return QStringLiteral("系统预置口径");
    if (source == u"default") return QStringLiteral("默认口径");
    if (source == u"existing") return QStringLiteral("已有配置");
    if (source == u"manual") return QStringLiteral("手工设置");
    if (source == u"need_more_info") return QStringLiteral("信息不足待补充");
    return QStringLiteral("其他来源");
}

QString acctFormatPeriodText(const QString& text) {
    static const QRegularExpression period(QStringLiteral("^([0-9]{4})-([0-9]{1,2})$"));
    const QString trimmed = text.trimmed();
    const QRegularExpressionMatch match = period.match(trimmed);
    if (!match.hasMatch()) return trimmed;
    // Going through an integer drops the leading zero: "2024-05" reads "2024 年 5 月".
    return match.captured(1) + QStringLiteral(" 年 ") + QString::number(match.captured(2).toInt()) +
           QStringLiteral(" 月");
}

QString acctFormatAuditTime(const QString& text) {
    // There is no end anchor, so seconds, fractions and a zone are cut off, not converted:
    // "2024-05-03T14:07:22Z" reads "2024-05-03 14:07".
    static const QRegularExpression time(
        QStringLiteral("^([0-9]{4}-[0-9]{2}-[0-9]{2})[ T]([0-9]{2}:[0-9]{2})"));
    const QString trimmed = text.trimmed();
    const QRegularExpressionMatch match = time.match(trimmed);
    if (!match.hasMatch()) return trimmed;
    return match.captured(1) + QLatin1Char(' ') + match.captured(2);
}

QString acctMaskAuditActor(const QString& text) {
    const QString trimmed = text.trimmed();
    // A "*" means the service has already masked the text; masking again could hide the digits it
    // left.
    if (trimmed.isEmpty() || trimmed.contains(QLatin1Char('*'))) return trimmed;
    QString digits;
    // Collects ASCII digits only, so spaces, dashes and other characters do not reach the masked
    // form: "123 4567 8901" becomes "123****8901".
    for (const QChar c : trimmed)
        if (c >= u'0' && c <= u'9') digits.append(c);
    if (digits.size() <= 10) return trimmed;
    return digits.left(3) + QStringLiteral("****") + digits.right(4);
}

QString acctFormatAmountText(double value) {
    return formatFixed(value, 2) + QStringLiteral(" 元");
}

QString acctFormatFileSize(double bytes) {
    if (bytes < 1024) return formatFixed(bytes, 0) + QStringLiteral(" 字节");
    // The limits are 1024 and 1024 × 1024, and what lies between is KB. 1536 reads "1.5 KB"; one
    // byte short of the upper limit still reads in KB, as "1024.0 KB".
    if (bytes >= 1048576) return formatFixed(bytes / 1048576, 1) + QStringLiteral(" MB");
    return formatFixed(bytes / 1024, 1) + QStringLiteral(" KB");
}
