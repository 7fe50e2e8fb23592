/*
 * Turns one audit-log row into Chinese display texts. acctBuildAuditView is the entry point: it
 * reads the row's members as trimmed text and passes them to the functions for title, object,
 * detail lines, group, time and actor. The loosely written detail string carries most of the
 * content; splitDetail cuts it into key=value fields and free texts, and both the object text and
 * the detail lines start from that split. Codes, keys and values that are not recognised get a
 * generic wording, an empty text or are shown as written. No state is kept beyond lookup tables
 * and patterns built on first use.
 */
#include "core/acct/acct_audit_view.h"

#include "base/money.h"
#include "core/acct/acct_archive_keep.h"
#include "core/acct/acct_book_rows.h"
#include "core/acct/acct_fixed_asset_form.h"

#include <QHash>
#include <QRegularExpression>
#include <cmath>

namespace {

// Trims the text so that codes and ids can be compared exactly further down. Action codes and
// target types are compared case-sensitively, so "voucher_post" would miss both its title and its
// group.
QString acctAuditViewRowText(const Json& row, const char* key) {
    return json::text(json::member(row, key)).trimmed();
}

// The table is a function-local static: built on the first call, with the language's thread-safe
// initialisation, and then shared by reference. A code added here should be checked against
// acctAuditGroupOf too, which has its own prefixes and lists and puts the rest under "other".
const QHash<QString, QString>& actionTitles() {
    static const QHash<QString, QString> titles = {
        {"VOUCHER_CREATE", "新建凭证草稿"},
        {"VOUCHER_UPDATE", "修改凭证草稿"},
        {"VOUCHER_DELETE", "删除凭证草稿"},
        {"VOUCHER_SUBMIT", "提交凭证审核"},
        {"VOUCHER_AUDIT_PASS", "凭证审核通过"},
        {"VOUCHER_AUDIT_REJECT", "凭证退回草稿"},
        {"VOUCHER_POST", "凭证已记账"},
        {"VOUCHER_REVERSE", "凭证红冲更正"},
        {"VOUCHER_ATTACHMENT_BIND", "挂接原始凭证"},
        {"VOUCHER_ATTACHMENT_UNBIND", "解绑原始凭证"},
        {"PERIOD_CLOSE", "月末结账"},
        {"YEAR_END_CARRY_FORWARD", "年末损益结转"},
        {"OPENING_SAVE", "保存期初余额"},
        {"PROFILE_SAVE", "保存建账设置"},
        {"BOOK_TYPE_CHANGED", "变更建账类型"},
        {"SUBJECT_CREATE", "新增会计科目"},
        {"SUBJECT_EDIT", "修改会计科目"},
        {"SUBJECT_DISABLE", "停用会计科目"},
        {"SUBJECT_DELETE", "删除会计科目"},
        {"SUBJECT_PAIRING_SAVE", "设置可搭配科目"},
        {"CATEGORY_MAP_SAVE", "保存类别科目映射"},
        {"CATEGORY_MAP_AI_SUGGEST", "智能判定类别科目"},
        {"FIXED_ASSET_CREATE", "新增固定资产"},
        {"FIXED_ASSET_DEPRECIATE", "计提折旧"},
        {"FIXED_ASSET_UPDATE", "更正固定资产卡片"},
        {"FIXED_ASSET_DISPOSE", "处置固定资产"},
        {"BANK_RECONCILIATION_SAVE", "保存银行余额调节表"},
        {"TAX_ADJUST_SAVE", "保存纳税调整表"},
        {"TAX_CONTROL_IMPORT", "导入税控（开票）汇总"},
        {"REPORT_EXPORT", "导出财务报表"},
        {"ARCHIVE_EXPORT", "导出会计档案归档包"},
        {"ARCHIVE_DESTROY_REQUEST", "提交会计档案销毁申请"},
        {"EXPORT_DOWNLOAD", "下载导出文件"},
        {"ARCHIVE_HANDOVER", "登记会计档案移交"},
        {"REPORT_INPUTS_SAVE", "保存报表附注项"},
        {"BACKUP_CREATE", "创建账套备份"},
        {"BACKUP_RESTORE", "恢复账套备份"},
        {"SIMPLE_BOOK_CORRECT", "账册更正登记"},
        {"SIMPLE_BOOK_UPDATE", "账册自动同步"},
        {"REMINDER_DONE", "完成合规提醒事项"},
        {"INVOICE_CREATE", "登记发票台账记录"},
        {"TAX_PAYMENT_CREATE", "登记完税凭证记录"},
        {"DOCUMENT_VOID", "台账记录标记为已废弃"},
    };
    return titles;
}

// A label is chosen by key alone, whatever the action, so a key has to mean the same in each
// detail that uses it. "from" and "to", for instance, are worded as book types here and are
// formatted as book types in acctAuditFieldValueText.
const QHash<QString, QString>& fieldLabels() {
    static const QHash<QString, QString> labels = {
        {"voucher_no", "凭证号"},
        {"entries", "分录条数"},
        {"rows", "录入行数"},
        {"period", "所属期"},
        {"amount", "金额"},
        {"name", "名称"},
        {"file", "文件"},
        {"kind", "类型"},
        {"items", "文件件数"},
        {"zip", "整包大小"},
        {"attachments", "随包原始凭证附件"},
        {"missing", "缺失附件"},
        {"archives", "移交档案份数"},
        {"receiver", "接收人"},
        {"date", "日期"},
        {"type", "处置方式"},
        {"useful_life", "折旧年限"},
        {"residual_rate", "预计残值率"},
        {"original", "原值"},
        {"accumulated", "累计折旧"},
        {"net_value", "净值"},
        {"income", "清理收入"},
        {"expense", "清理费用"},
        {"voucher", "凭证"},
        {"size", "文件大小"},
        {"format", "文件格式"},
        {"pages", "页数"},
        {"source", "判定来源"},
        {"subject", "借方科目"},
        {"counter", "贷方科目"},
        {"debit", "可搭配的借方科目数"},
        {"no", "票号"},
        {"invoice_direction", "开票方向"},
        {"tax_type", "税种"},
        {"void_reason", "废弃原因"},
        {"credit", "可搭配的贷方科目数"},
        {"applied", "是否已保存"},
        {"clarifications", "补充说明条数"},
        {"bound", "成功挂接"},
        {"failed", "失败条数"},
        {"from", "原建账类型"},
        {"to", "新建账类型"},
        {"subjects_removed", "清理的系统科目数"},
        {"category_maps_cleared", "清理的类别映射数"},
        {"book_type", "建账类型"},
        {"enabled", "合规记账"},
        {"days", "天数"},
        {"book", "账册"},
        {"new_id", "更正后的记录"},
        {"summary", "摘要"},
        {"direction", "收支方向"},
        {"code", "科目编码"},
        {"level", "科目级次"},
        {"parent", "上级科目"},
        {"tax_amount", "税额"},
        {"book_balance", "企业账面余额"},
        {"bank_balance", "银行对账单余额"},
        {"adjusted", "调节后余额"},
    };
    return labels;
}

// Returns the value of the first field with this key, or "" when there is none. A field that is
// present but empty gives "" too; hasField tells the two apart.
QString fieldOf(const AcctAuditFields& fields, const char* key) {
    const QString name = QString::fromLatin1(key);
    for (const auto& [k, v] : fields)
        if (k == name) return v.trimmed();
    return QString();
}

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

// Reads whole numbers that fit 64 bits: "12" works, while "12.0", "" and an out-of-range value
// give none, and the callers then show the value without a unit.
std::optional<qint64> acctAuditViewIntegerOf(const QString& text) {
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    if (!ok) return std::nullopt;
    return value;
}

// Only SIMPLE and BASIC are singled out; any other word, an empty one included, reads as 复式账.
// acctNormalizeBookType differs here, as it returns "" for an unknown word.
QString acctAuditViewBookTypeText(const QString& value) {
    const QString type = value.trimmed().toUpper();
    if (type == u"SIMPLE") return QStringLiteral("简易账");
    if (type == u"BASIC") return QStringLiteral("第三档账册");
    return QStringLiteral("复式账");
}

// One side of an "old->new" change; an empty side stays empty.
QString changeSideText(const QString& key, const QString& raw) {
    const QString side = raw.trimmed();
    if (side.isEmpty()) return side;
    // Four keys get a unit or a wording inside a change; a side of another key is shown as
    // written. "useful_life=5->10" ends up as "5 年 → 10 年".
    if (key == u"useful_life") return side + QStringLiteral(" 年");
    if (key == u"amount") {
        const auto value = numberOf(side);
        return value ? acctFormatAmountText(*value) : side;
    }
    if (key == u"direction") return acctBasicDirectionLabel(json::str(side));
    if (key == u"residual_rate") {
        // Exact decimal arithmetic, so 0.07 reads 7% rather than 7.00%.
        const std::optional<Money> rate = Money::parse(side);
        // The rate is multiplied by 100 just below, so a magnitude above kMaxMicros / 100 is shown
        // as written instead of leaving the Money range. Text that Money cannot parse takes the
        // same way out.
        if (!rate || std::llabs(rate->micros()) > Money::kMaxMicros / 100) return side;
        const Money percent = Money::fromMicros(rate->micros() * 100);
        // A percentage without a fraction is shown bare, any other with two decimals: 0.07 becomes
        // 7 and reads 7%, 0.055 becomes 5.5 and reads 5.50%.
        const bool whole = percent.micros() % Money::kMicrosPerYuan == 0;
        return percent.toFixed(whole ? 0 : 2) + QStringLiteral("%");
    }
    return side;
}

// Tests one UTF-16 unit against U+4E00 to U+9FA5. Chinese punctuation, and rarer characters stored
// as surrogate pairs, fall outside the range.
bool isCjkIdeograph(QChar c) {
    return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FA5;
}

// Tries the sources from most to least specific: a readable file name, then the period or year in
// the target id, then a generic word. ARCHIVE_EXPORT changes the wording of the last two steps but
// not the order.
QString exportObjectText(const QString& action, const AcctAuditFields& fields, const QString& id) {
    // A "file" key decides even when its value is empty; "name" is consulted only when "file" is
    // absent.
    QString file = hasField(fields, "file") ? fieldOf(fields, "file") : fieldOf(fields, "name");
    static const QRegularExpression extension(QStringLiteral("\\.(pdf|html|csv|xlsx|zip|txt|json)$"),
                                              QRegularExpression::CaseInsensitiveOption);
    file.remove(extension);
    // A name starting with "acct_", in any case, is not shown; such an export is described from
    // its id below.
    if (!file.isEmpty() && !file.startsWith(QStringLiteral("acct_"), Qt::CaseInsensitive)) return file;
    const bool archive = action == u"ARCHIVE_EXPORT";
    static const QRegularExpression year(QStringLiteral("^[0-9]{4}$"));
    // An id with a hyphen is treated as a period: "2024-03" gives "2024 年 3 月的报表". If it is not in
    // year-month form, acctFormatPeriodText hands it back and the suffix is still added. A bare
    // "2024" goes to the year case below.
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
    view.objectText = acctAuditObjectText(action, acctAuditDetailFields(detail), targetId, targetType);
    view.detailLines = acctAuditDetailLines(action, detail);
    view.group = acctAuditGroupOf(action);
    view.timeText = acctFormatAuditTime(acctAuditViewRowText(row, "created_at"));
    // Text that already contains '*' passes through the mask unchanged, so a value masked earlier
    // is not altered again.
    view.actorText = acctMaskAuditActor(acctAuditViewRowText(row, "actor_phone_masked"));
    return view;
}

QString acctAuditActionTitle(const QString& action) {
    return actionTitles().value(action, QStringLiteral("其他合规操作"));
}

// Works in two stages: families by prefix, then single codes by exact match. A new VOUCHER_,
// SUBJECT_, CATEGORY_MAP_ or FIXED_ASSET_ code joins its group by itself; others must be added to
// a list or they end in "other". Prefixes and lists do not overlap, so the order of the tests does
// not affect the result.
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
    if (in({"TAX_ADJUST_SAVE", "TAX_CONTROL_IMPORT", "INVOICE_CREATE", "TAX_PAYMENT_CREATE",
            "DOCUMENT_VOID"}))
        return QStringLiteral("tax");
    if (in({"REPORT_EXPORT", "ARCHIVE_EXPORT", "EXPORT_DOWNLOAD", "REPORT_INPUTS_SAVE"}))
        return QStringLiteral("report");
    if (in({"ARCHIVE_DESTROY_REQUEST", "ARCHIVE_HANDOVER"})) return QStringLiteral("archive");
    if (in({"BACKUP_CREATE", "BACKUP_RESTORE"})) return QStringLiteral("backup");
    if (in({"SIMPLE_BOOK_CORRECT", "SIMPLE_BOOK_UPDATE"})) return QStringLiteral("book");
    if (in({"REMINDER_DONE"})) return QStringLiteral("reminder");
    return QStringLiteral("other");
}

// The target type picks the wording; the variable part comes from the id where that holds a
// period, year or code, and otherwise from the detail fields. An unknown type gives "".
QString acctAuditObjectText(const QString& action, const AcctAuditFields& fields, const QString& targetId,
                            const QString& targetType) {
    const QString& id = targetId;
    // Returns the fallback alone for an empty value, so that no prefix is left dangling.
    const auto orElse = [](const QString& value, const QString& prefix, const QString& fallback) {
        return value.isEmpty() ? fallback : prefix + value;
    };
    if (targetType == u"voucher") {
        const QString number = fieldOf(fields, "voucher_no");
        if (!number.isEmpty()) return QStringLiteral("记账凭证 ") + number;
        // Without a number, only creating and updating are worded as a draft; other actions get
        // the neutral name.
        if (action == u"VOUCHER_CREATE" || action == u"VOUCHER_UPDATE") return QStringLiteral("记账凭证草稿");
        return QStringLiteral("记账凭证");
    }
    if (targetType == u"period") return QStringLiteral("会计期间 ") + acctFormatPeriodText(id);
    if (targetType == u"export") return exportObjectText(action, fields, id);
    if (targetType == u"opening") return id + QStringLiteral(" 年度期初余额");
    if (targetType == u"tax_adjust") return id + QStringLiteral(" 年度纳税调整表");
    if (targetType == u"fixed_asset") {
        QString name = fieldOf(fields, "name");
        // The name may be recorded as a change, "old->new". The object is then called by the old
        // name, and the full change still appears in the detail lines. With "->new" the left part
        // is empty and the generic card wording is used.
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
    // The fallback is empty, so a subject without a name ends right after its id, with no trailing
    // space.
    if (targetType == u"subject")
        return QStringLiteral("会计科目 ") + id +
               orElse(fieldOf(fields, "name"), QStringLiteral(" "), QString());
    if (targetType == u"subject_pairing")
        return QStringLiteral("会计科目 ") + id + QStringLiteral(" 的可搭配科目");
    if (targetType == u"invoice")
        return orElse(fieldOf(fields, "no"), QStringLiteral("发票台账记录 "), QStringLiteral("发票台账记录"));
    // tax_type "增值税" with period "2024-03" gives "增值税完税凭证 2024 年 3 月"; either part may be missing.
    if (targetType == u"tax_payment") {
        const QString taxType = fieldOf(fields, "tax_type");
        QString text =
            taxType.isEmpty() ? QStringLiteral("完税凭证记录") : taxType + QStringLiteral("完税凭证");
        const QString period = fieldOf(fields, "period");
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
    static const QRegularExpression separator(QStringLiteral("[;；]"));
    for (const QString& raw : detail.split(separator)) {
        const QString segment = raw.trimmed();
        // The first '=' separates key from value, so "summary=a=b" has the value "a=b". A segment
        // without '=' is a free text, and empty segments, such as the one after a trailing
        // separator, are dropped.
        const qsizetype equals = segment.indexOf(QLatin1Char('='));
        if (equals < 0) {
            if (!segment.isEmpty() && texts) texts->append(segment);
            continue;
        }
        // A segment that starts with '=' has no key and goes to neither output. When only texts
        // are wanted, fields is null and key=value segments are skipped here rather than taken as
        // text.
        if (equals == 0 || !fields) continue;
        const QString key = segment.left(equals).trimmed();
        if (key.isEmpty()) continue;
        const QString value = segment.mid(equals + 1).trimmed();
        // Keys stay unique: a repeated key overwrites the value but keeps its first position, so
        // "a=1;b=2;a=3" yields a=3, then b=2. The detail lines follow this order.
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

QStringList acctAuditDetailLines(const QString& action, const QString& detail) {
    AcctAuditFields fields;
    QStringList texts;
    splitDetail(detail, &fields, &texts);
    // With free text only, the pieces are rejoined into one labelled line for the actions below:
    // "甲;乙" becomes "销毁原因：甲；乙" for ARCHIVE_DESTROY_REQUEST. A single field in the detail is enough
    // to skip this and list the texts without a label.
    if (fields.isEmpty() && !texts.isEmpty()) {
        const QString joined = texts.join(QStringLiteral("；"));
        if (action == u"ARCHIVE_DESTROY_REQUEST") return {QStringLiteral("销毁原因：") + joined};
        if (action == u"VOUCHER_AUDIT_PASS" || action == u"VOUCHER_AUDIT_REJECT")
            return {QStringLiteral("审核意见：") + joined};
        if (action == u"REMINDER_DONE") return {QStringLiteral("提醒事项：") + joined};
        return texts;
    }
    // Free texts come before the fields, wherever they stood in the detail.
    QStringList lines = texts;
    for (const auto& [key, value] : fields) {
        const QString shown = acctAuditFieldValueText(key, value);
        // A field whose value text is empty gets no line, so a label never stands without a value.
        if (!shown.isEmpty()) lines << acctAuditFieldLabel(key) + QStringLiteral("：") + shown;
    }
    return lines;
}

QString acctAuditFieldLabel(const QString& key) {
    const auto found = fieldLabels().constFind(key);
    // Both calls return the same static table, which is what makes the two iterators comparable.
    if (found != fieldLabels().constEnd()) return *found;
    // A key with at least one Chinese character can serve as its own label; other unknown keys are
    // replaced, so raw identifiers are not displayed.
    for (const QChar c : key)
        if (isCjkIdeograph(c)) return key;
    return QStringLiteral("其他信息");
}

// The change form is tested before the keys, so a value like "a->b" does not reach the per-key
// rules. Number rules fall back to the value as written when it does not parse.
QString acctAuditFieldValueText(const QString& key, const QString& rawValue) {
    const QString value = rawValue.trimmed();
    const QStringList sides = value.split(QStringLiteral("->"));
    // Exactly one arrow makes a change. A value with two arrows splits into three sides and goes
    // on as a plain value.
    if (value.contains(QStringLiteral("->")) && sides.size() == 2) {
        const QString before = changeSideText(key, sides.at(0));
        const QString after = changeSideText(key, sides.at(1));
        // Two empty sides read as a dash; a single empty side is spelled out, so "name=->甲" gives
        // "（空） → 甲".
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
    if (is({"amount", "original", "accumulated", "net_value", "income", "expense"})) {
        const auto number = numberOf(value);
        return number ? acctFormatAmountText(*number) : value;
    }
    if (is({"size", "zip"})) {
        const auto number = numberOf(value);
        return number ? acctFormatFileSize(*number) : value;
    }
    // The three words match in any case; anything else goes to acctArchiveKindText with its case
    // unchanged.
    if (key == u"kind") {
        const QString kind = value.toUpper();
        if (kind == u"ARCHIVE") return QStringLiteral("会计档案归档包");
        if (kind == u"REPORT") return QStringLiteral("财务报表");
        if (kind == u"BACKUP") return QStringLiteral("账套备份");
        return acctArchiveKindText(value);
    }
    if (key == u"items") {
        const auto count = acctAuditViewIntegerOf(value);
        return count ? QString::number(*count) + QStringLiteral(" 件") : value;
    }
    if (is({"attachments", "missing", "archives"})) {
        const auto count = acctAuditViewIntegerOf(value);
        return count ? QString::number(*count) + QStringLiteral(" 份") : value;
    }
    if (key == u"type") return acctFixedAssetDisposeTypeText(value);
    // Only whether there is a voucher matters: an empty value or "0" means none, other text means
    // one, and the value itself is not shown.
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
    if (is({"from", "to", "book_type"})) return acctAuditViewBookTypeText(value);
    if (key == u"enabled")
        return acctAuditBoolText(value, QStringLiteral("已启用"), QStringLiteral("未启用"));
    if (key == u"applied")
        return acctAuditBoolText(value, QStringLiteral("已保存"), QStringLiteral("仅建议未保存"));
    // The id is not shown, only that the new record exists. For an empty value the "" makes
    // acctAuditDetailLines drop the line.
    if (key == u"new_id") return value.isEmpty() ? QString() : QStringLiteral("已登记");
    if (key == u"direction") return acctBasicDirectionLabel(json::str(value));
    if (is({"entries", "rows", "pages", "clarifications", "bound", "failed", "subjects_removed",
            "category_maps_cleared", "days"}))
        return value + QStringLiteral(" 条");
    return value;
}

// Three spellings count as yes, the Latin one in any case; everything else, an empty value
// included, is no.
QString acctAuditBoolText(const QString& value, const QString& yes, const QString& no) {
    const QString text = value.trimmed().toLower();
    return text == u"true" || text == u"1" || text == u"是" ? yes : no;
}

// An empty source and an unknown one read differently: a dash for the first, 其他来源 for the second.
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

// "2024-03" and "2024-3" both become "2024 年 3 月", as the conversion to a number drops the leading
// zero. Other text, such as a bare year, comes back trimmed, so callers can pass an id without
// checking its form.
QString acctFormatPeriodText(const QString& text) {
    static const QRegularExpression period(QStringLiteral("^([0-9]{4})-([0-9]{1,2})$"));
    const QString trimmed = text.trimmed();
    const QRegularExpressionMatch match = period.match(trimmed);
    if (!match.hasMatch()) return trimmed;
    return match.captured(1) + QStringLiteral(" 年 ") + QString::number(match.captured(2).toInt()) +
           QStringLiteral(" 月");
}

// The pattern is anchored at the start only, so seconds, fractions and a zone suffix are cut off,
// and the time is not converted between zones. Text of another shape comes back trimmed.
QString acctFormatAuditTime(const QString& text) {
    static const QRegularExpression time(
        QStringLiteral("^([0-9]{4}-[0-9]{2}-[0-9]{2})[ T]([0-9]{2}:[0-9]{2})"));
    const QString trimmed = text.trimmed();
    const QRegularExpressionMatch match = time.match(trimmed);
    if (!match.hasMatch()) return trimmed;
    return match.captured(1) + QLatin1Char(' ') + match.captured(2);
}

QString acctMaskAuditActor(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.contains(QLatin1Char('*'))) return trimmed;
    QString digits;
    for (const QChar c : trimmed)
        if (c >= u'0' && c <= u'9') digits.append(c);
    // Masking starts at 11 digits, which leaves at least four hidden: "123-4567-8901" gives
    // "123****8901". Separators are lost, and a country prefix counts among the first three
    // digits. Text with fewer digits is returned trimmed.
    if (digits.size() <= 10) return trimmed;
    return digits.left(3) + QStringLiteral("****") + digits.right(4);
}

QString acctFormatAmountText(double value) {
    return formatFixed(value, 2) + QStringLiteral(" 元");
}

// Units step at 1024 and 1024 * 1024 bytes: 1000 stays in whole bytes, 1536 gives 1.5 KB and
// 1572864 gives 1.5 MB.
QString acctFormatFileSize(double bytes) {
    if (bytes < 1024) return formatFixed(bytes, 0) + QStringLiteral(" 字节");
    if (bytes >= 1048576) return formatFixed(bytes / 1048576, 1) + QStringLiteral(" MB");
    return formatFixed(bytes / 1024, 1) + QStringLiteral(" KB");
}
