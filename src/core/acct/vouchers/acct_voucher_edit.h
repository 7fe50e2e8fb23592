#pragma once

#include "core/acct/vouchers/acct_voucher_editor.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <optional>

// The voucher editor's requests: the chart, the voucher's detail, the save of a draft, the three
// actions of its life cycle, the closed-period check and the binding of its original documents.
// No widgets; the editor page renders what these answer.

enum class AcctVoucherAction { submit, post, reverse };

// What a write of the editor came to.
struct AcctVoucherEditWrite {
    bool ok = false;
    // The service's message when it was not accepted.
    QString message;
    // A save: the reply's "voucher_id" when it is an integer.
    std::optional<qint64> savedId;
    // A bind or unbind: what the user is told.
    QString doneText;
};

// What a read of the voucher's detail came to.
struct AcctVoucherDetailLoad {
    AcctVoucherState state;
    // "" when it was read; else the user text of the failure, and `state` holds the fallbacks.
    QString failure;
};

// The controller of the voucher editor page.
class AcctVoucherEdit : public QObject {
    Q_OBJECT
public:
    // `opening` is the voucher the editor was opened with (no id: a new voucher).
    AcctVoucherEdit(QString phone, qint64 ledgerId, const AcctVoucherOpening& opening,
                    QObject* parent = nullptr);

    // The state the editor opens with, `today` as the date of a new voucher.
    AcctVoucherState openingState(const QString& today) const;

    // The chart of subjects; an empty list when it could not be read.
    QCoro::Task<Json> subjects();
    // The voucher `voucherId` read over `current` (its date and source stay when the reply has
    // none). Nothing when a newer read started meanwhile: its answer decides.
    QCoro::Task<std::optional<AcctVoucherDetailLoad>> loadDetail(qint64 voucherId, AcctVoucherState current);
    // The draft's save with the body of acctVoucherSaveBody.
    QCoro::Task<AcctVoucherEditWrite> save(Json body);
    // Submit, post or reverse (with its reason) of the saved voucher.
    QCoro::Task<AcctVoucherEditWrite> act(AcctVoucherAction action, qint64 voucherId,
                                          std::optional<QString> reason);
    // "yyyy 年 M 月" when the period is closed; nothing when it is open or the periods cannot be read.
    QCoro::Task<std::optional<QString>> closedPeriodLabel(AcctVoucherPeriod period);
    // Binds or unbinds the attachment (its id as text).
    QCoro::Task<AcctVoucherEditWrite> changeAttachment(qint64 voucherId, QString attachmentId, bool bind);

private:
    QString phone_;
    qint64 ledgerId_;
    Json opening_;
    quint64 detailGeneration_ = 0;
};
