#include "service/acct/engine/audit.h"

namespace accounting {

namespace {

struct ActionTitle {
    const char* action;
    const char* title;
};

constexpr ActionTitle kTitles[] = {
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

QString cleanValue(QString value) {
    for (const QChar separator : {QChar(u';'), QChar(u'；'), QChar(u'\n'), QChar(u'\r')}) value.replace(separator, u' ');
    return value.simplified();
}

bool isCodeBoundary(QChar c) { return c.isDigit() || c == u'.'; }

}  // namespace

AuditDetail& AuditDetail::add(const QString& key, const QString& value) {
    fields_.emplace_back(key, cleanValue(value));
    return *this;
}

QString AuditDetail::text() const {
    QStringList parts;
    for (const auto& [key, value] : fields_) parts.append(key + u'=' + value);
    return parts.join(u';');
}

QString auditActionTitle(QStringView action) {
    for (const ActionTitle& row : kTitles) {
        if (action == QLatin1StringView(row.action)) return QString::fromUtf8(row.title);
    }
    return QString();
}

QStringList auditActionsTitled(QStringView keyword) {
    QStringList out;
    if (keyword.isEmpty()) return out;
    for (const ActionTitle& row : kTitles) {
        if (QString::fromUtf8(row.title).contains(keyword)) out.append(QString::fromLatin1(row.action));
    }
    return out;
}

bool containsWholeCode(QStringView text, QStringView code) {
    if (code.isEmpty()) return false;
    for (qsizetype at = text.indexOf(code); at >= 0; at = text.indexOf(code, at + 1)) {
        const qsizetype end = at + code.size();
        const bool before = at > 0 && isCodeBoundary(text[at - 1]);
        const bool after = end < text.size() && isCodeBoundary(text[end]);
        if (!before && !after) return true;
    }
    return false;
}

}  // namespace accounting
