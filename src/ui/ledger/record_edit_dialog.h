#pragma once

#include "core/record/record_edit.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <optional>

class QWidget;

struct RecordEditDialogOptions {
    // Offers the paper-clip button that opens the record's attachments (only for a record with an
    // id). Off until the caller has an attachments page to open.
    bool offerAttachments = false;
};

// The one dialog in which a saved record is changed: its category (from `categoryNames`), ledger
// (from `ledgerNames`), amount, description and posted state. A record whose category or ledger is
// not offered opens with the first offered one chosen (its own when nothing is offered). "保存修改"
// needs an amount above 0 (otherwise the dialog stays open without a message) and gives the record
// with the same id, direction, attachment mark, request id and date to the minute. A click beside
// the dialog does not close it; "取消" and Esc give nothing.
//
// It sends nothing: the caller acts on the result.
QCoro::Task<std::optional<RecordEditResult>> showRecordEditDialog(QWidget* context, QStringList categoryNames,
                                                                  RecordEntry entry, QStringList ledgerNames,
                                                                  RecordEditDialogOptions options = {});
