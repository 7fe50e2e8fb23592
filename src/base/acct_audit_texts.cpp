/*
 * Holds the fixed tables of action titles and detail-key labels, and looks words up in them. Both
 * lookups walk their table from the top and compare codes and keys exactly, case included. A title
 * lookup stops at its first match, whereas a label lookup may have to read to the end, because a
 * row for the action itself outranks the general row for the same key. The tables are constant, so
 * the lookups share no changing state.
 */
#include "base/acct_audit_texts.h"

namespace acct_audit {

namespace {

// The first match wins, so a second row for the same code would have no effect on actionTitle. The
// titles are UTF-8 bytes and have to be turned into a QString as such.
constexpr ActionTitle kActionTitles[] = {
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
    {"SIMPLE_BOOK_CREATE", "账册手工登记"},
    {"SIMPLE_BOOK_CORRECT", "账册更正登记"},
    {"SIMPLE_BOOK_UPDATE", "账册自动同步"},
    {"REMINDER_DONE", "完成合规提醒事项"},
    {"INVOICE_CREATE", "登记发票台账记录"},
    {"TAX_PAYMENT_CREATE", "登记完税凭证记录"},
    {"DOCUMENT_VOID", "台账记录标记为已废弃"},
    {"DOCUMENT_ATTACHMENT_BIND", "台账记录挂接附件"},
    {"REPORT_SNAPSHOT_RECOMPUTE", "重算结账报表"},
};

// A null action makes a row general. A null label hides the field only on a row that has an
// action; on a general row it would come out as shown with an empty label. Keep one row for each
// pair of action and key: among general rows for a key fieldLabel takes the last, among rows for
// one action the first.
constexpr FieldLabel kFieldLabels[] = {
    // Labels of a key whatever the action.
    {nullptr, "voucher_no", "凭证号"},
    {nullptr, "entries", "分录条数"},
    {nullptr, "lines", "分录条数"},
    {nullptr, "rows", "录入行数"},
    {nullptr, "period", "所属期"},
    {nullptr, "year", "年度"},
    {nullptr, "month", "月份"},
    {nullptr, "amount", "金额"},
    {nullptr, "name", "名称"},
    {nullptr, "title", "名称"},
    {nullptr, "file", "文件"},
    {nullptr, "kind", "类型"},
    {nullptr, "items", "文件件数"},
    {nullptr, "zip", "整包大小"},
    {nullptr, "attachments", "随包原始凭证附件"},
    {nullptr, "missing", "缺失附件"},
    {nullptr, "missing_attachments", "缺失附件"},
    {nullptr, "archives", "移交档案份数"},
    {nullptr, "count", "移交档案份数"},
    {nullptr, "receipt_no", "移交清册编号"},
    {nullptr, "receiver", "接收人"},
    {nullptr, "date", "日期"},
    {nullptr, "type", "处置方式"},
    {nullptr, "dispose_type", "处置方式"},
    {nullptr, "dispose_date", "处置日期"},
    {nullptr, "start_date", "启用日期"},
    {nullptr, "useful_life", "折旧年限"},
    {nullptr, "residual_rate", "预计残值率"},
    {nullptr, "original", "原值"},
    {nullptr, "original_value", "原值"},
    {nullptr, "accumulated", "累计折旧"},
    {nullptr, "net_value", "净值"},
    {nullptr, "income", "清理收入"},
    {nullptr, "expense", "清理费用"},
    {nullptr, "voucher", "凭证"},
    {nullptr, "voucher_date", "凭证日期"},
    {nullptr, "subjects", "涉及科目"},
    {nullptr, "status_from", "原状态"},
    {nullptr, "opinion", "审核意见"},
    {nullptr, "reason", "原因"},
    {nullptr, "reversal_no", "红字凭证号"},
    {nullptr, "attachment", "原始凭证"},
    {nullptr, "attachment_id", "附件编号"},
    {nullptr, "size", "文件大小"},
    {nullptr, "format", "文件格式"},
    {nullptr, "pages", "页数"},
    {nullptr, "report_types", "报表"},
    {nullptr, "changes", "变动"},
    {nullptr, "snapshot", "恢复前自动备份"},
    {nullptr, "source", "判定来源"},
    {nullptr, "subject", "借方科目"},
    {nullptr, "counter", "贷方科目"},
    {nullptr, "debit", "可搭配的借方科目数"},
    {nullptr, "credit", "可搭配的贷方科目数"},
    {nullptr, "no", "票号"},
    {nullptr, "invoice_direction", "开票方向"},
    {nullptr, "tax_type", "税种"},
    {nullptr, "tax_amount", "税额"},
    {nullptr, "void_reason", "废弃原因"},
    {nullptr, "applied", "是否已保存"},
    {nullptr, "clarifications", "补充说明条数"},
    {nullptr, "bound", "成功挂接"},
    {nullptr, "failed", "失败条数"},
    {nullptr, "from", "原建账类型"},
    {nullptr, "to", "新建账类型"},
    {nullptr, "subjects_removed", "清理的系统科目数"},
    {nullptr, "category_maps_cleared", "清理的类别映射数"},
    {nullptr, "book_type", "建账类型"},
    {nullptr, "enabled", "合规记账"},
    {nullptr, "start", "启用期间"},
    {nullptr, "days", "天数"},
    {nullptr, "book", "账册"},
    {nullptr, "new_id", "更正后的记录"},
    {nullptr, "new_row", "更正后的记录"},
    {nullptr, "summary", "摘要"},
    {nullptr, "direction", "收支方向"},
    {nullptr, "code", "科目编码"},
    {nullptr, "level", "科目级次"},
    {nullptr, "parent", "上级科目"},
    {nullptr, "description", "科目说明"},
    {nullptr, "book_balance", "企业账面余额"},
    {nullptr, "bank_balance", "银行对账单余额"},
    {nullptr, "adjusted", "调节后余额"},
    {nullptr, "taxable_income", "应纳税所得额"},
    {nullptr, "loss_compensation", "应弥补的以前年度亏损"},
    {nullptr, "overdue_loss", "转入逾期亏损"},
    {nullptr, "appraiser", "鉴定人"},
    {nullptr, "appraisal_date", "鉴定日期"},
    // Keys an action writes with a sense of its own.
    {"REMINDER_DONE", "title", "提醒事项"},
    {"REMINDER_DONE", "code", nullptr},
    {"ARCHIVE_DESTROY_REQUEST", "title", "档案名称"},
    {"ARCHIVE_DESTROY_REQUEST", "reason", "销毁原因"},
    {"VOUCHER_DELETE", "reason", "删除原因"},
    {"VOUCHER_REVERSE", "reason", "红冲原因"},
    {"DOCUMENT_VOID", "reason", "废弃原因"},
    {"BANK_RECONCILIATION_SAVE", "items", "未达账项"},
    {"SUBJECT_EDIT", "enabled", "科目状态"},
    {"SUBJECT_DISABLE", "enabled", "科目状态"},
    // A correction names its new row by date and summary ("new_row"); the id says nothing to a reader.
    {"SIMPLE_BOOK_CORRECT", "new_id", nullptr},
};

}  // namespace

// The span looks into a static table, so it and the text pointers in its rows stay valid for the
// whole run of the program.
std::span<const ActionTitle> actionTitles() {
    return kActionTitles;
}

// Gives the rows as they stand, hidden ones included, so a reader must expect a null action and a
// null label. The precedence between rows is applied only in fieldLabel.
std::span<const FieldLabel> fieldLabels() {
    return kFieldLabels;
}

// Codes are compared as Latin-1, which is enough for their plain ASCII, while the Chinese title
// needs fromUtf8.
QString actionTitle(QStringView action) {
    for (const ActionTitle& row : kActionTitles)
        if (action == QLatin1StringView(row.action)) return QString::fromUtf8(row.title);
    return QString();
}

// Finds the label in one pass, whatever the order of general and action rows. For "VOUCHER_DELETE"
// and "reason" it first notes the general "原因", then meets the action's own row and returns
// "删除原因". For "VOUCHER_AUDIT_REJECT" and "reason" no such row exists, so the loop ends and "原因" is
// returned.
FieldLabelLookup fieldLabel(QStringView action, QStringView key) {
    const FieldLabel* general = nullptr;
    for (const FieldLabel& row : kFieldLabels) {
        if (key != QLatin1StringView(row.key)) continue;
        if (!row.action) {
            // Only remembered, not returned, since a row for this action may still follow. A row
            // for some other action matches neither branch and is passed over.
            general = &row;
        } else if (action == QLatin1StringView(row.action)) {
            // Known but hidden, which is not the same as an unknown key: "code" under
            // "REMINDER_DONE" ends here, although a general row labels "code" as "科目编码".
            if (!row.label) return {.known = true, .shown = false, .label = QString()};
            return {.known = true, .shown = true, .label = QString::fromUtf8(row.label)};
        }
    }
    // The defaults say known false but shown true, so a caller has to look at known before it uses
    // the empty label.
    if (!general) return {};
    return {.known = true, .shown = true, .label = QString::fromUtf8(general->label)};
}

}  // namespace acct_audit
