#pragma once

#include "core/acct/archives/acct_handover.h"

#include <QCoro/QCoroTask>
#include <optional>

class QWidget;

// "登记会计档案移交": the handover form over the archive records (`today` fills the date); the form
// once it passes the checks, or nothing when cancelled. A failed check shows in red under the list
// until the next submit.
QCoro::Task<std::optional<AcctHandoverFormInput>> showAcctHandoverCreateDialog(QWidget* parent,
                                                                               QList<AcctHandoverPick> picks,
                                                                               QString today);

// "会计档案移交记录" (or "重新生成移交清册" in regenerate mode): the past handovers, each with
// "重新生成清册"; the id of the handover picked, or nothing when closed.
QCoro::Task<std::optional<qint64>> showAcctHandoverRecordsDialog(QWidget* parent,
                                                                 QList<AcctHandoverCard> cards,
                                                                 bool regenerateMode);
