#pragma once

#include "core/acct/mapping/acct_record_draft.h"
#include "core/record/record_entry.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

class QWidget;

// What a saved record's row in the records tab's data view offers besides a tap: the action sheet
// of a long press, the delete question, and the texts they and the voucher marker show.

// The word of a voucher status (upper case): "草稿凭证", "审核中的凭证", "记账凭证", "已红冲凭证",
// "已有凭证" for any other.
QString recordVoucherStatusWord(const QString& status);

// The voucher marker's tooltip: "已有" + the word + "，点击查看".
QString recordVoucherTooltip(const QString& status);

// The sheet's header: "该笔流水已有" + the word when the record has a voucher (`voucherStatus` set),
// else the category, " ¥" and the amount with 2 decimals.
QString recordActionHeader(const RecordEntry& entry, const std::optional<QString>& voucherStatus);

// The delete question: "确定要删除这条支出记录吗？\n\n分类：…\n金额：¥…", then "\n备注：" and the
// description when there is one.
QString recordDeleteQuestion(const RecordEntry& entry);

// The toast after converting a record to a voucher draft; `period` is "yyyy-MM". No outcome (the
// ledger's id could not be found) and an outcome without a table text give the failure text.
QString recordDraftToast(const std::optional<AcctRecordDraftOutcome>& outcome, const QString& period,
                         const QString& category, bool isExpense);

// The toast of a month that is closed: period + " 期间已结账，不能把该笔流水转为草稿凭证".
QString recordDraftClosedToast(const QString& period);

enum class RecordRowAction { convertToDraft, remove };

// The long press's bottom sheet: the header in small grey text, "转为草稿凭证" with its subtitle
// (only with `offerDraft`), a divider and "删除" in red. Nothing when dismissed.
QCoro::Task<std::optional<RecordRowAction>> showRecordActionSheet(QWidget* parent, QString header,
                                                                  bool offerDraft);
