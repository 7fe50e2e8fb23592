#pragma once

#include "core/acct/acct_books_start.h"
#include "core/acct/vouchers/acct_voucher_attachment_lines.h"
#include "core/acct/vouchers/acct_voucher_editor.h"

#include <QCoro/QCoroTask>
#include <QList>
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
    // Refused for its date (a closed month, or a day before the books start): the message belongs
    // at the date.
    bool dateRefused = false;
};

// What the editor needs of the ledger's profile: the book type (its tip names that chart's
// subjects) and the month the books start in (no voucher is dated before it).
struct AcctVoucherBooksProfile {
    QString bookType = QStringLiteral("FULL");
    std::optional<AcctBooksStart> start;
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
    QCoro::Task<AcctChartSubjects> subjects();
    // The ledger's book type and start; nothing when the profile could not be read.
    QCoro::Task<std::optional<AcctVoucherBooksProfile>> booksProfile();
    // The voucher `voucherId` read over `current` (its date and source stay when the reply has
    // none). Nothing when a newer read started meanwhile: its answer decides.
    QCoro::Task<std::optional<AcctVoucherDetailLoad>> loadDetail(qint64 voucherId, AcctVoucherState current);
    // The save of the rows as a draft of the voucher (none: a new one) dated `voucherDate`; the
    // page's year and month stand where the date says none. Not ok with the refusal as its message
    // when a row is incomplete (acctVoucherSaveRefusal); nothing is sent then.
    QCoro::Task<AcctVoucherEditWrite> save(std::optional<qint64> voucherId, QString voucherDate, int pageYear,
                                           std::optional<int> pageMonth, QList<AcctVoucherRowInput> rows);
    // Submit, post or reverse (with its reason) of the saved voucher.
    QCoro::Task<AcctVoucherEditWrite> act(AcctVoucherAction action, qint64 voucherId,
                                          std::optional<QString> reason);
    // "yyyy 年 M 月" when the period is closed; nothing when it is open or the periods cannot be read.
    QCoro::Task<std::optional<QString>> closedPeriodLabel(AcctVoucherPeriod period);
    // Binds or unbinds the attachment (its id as text).
    QCoro::Task<AcctVoucherEditWrite> changeAttachment(qint64 voucherId, QString attachmentId, bool bind);
    // The library's attachments as the pick sheet lists them, those in `bound` marked; nothing when
    // the library could not be read.
    QCoro::Task<std::optional<QList<AcctLibraryAttachmentLine>>> libraryLines(
        QList<AcctBoundAttachment> bound);

private:
    QString phone_;
    qint64 ledgerId_;
    AcctVoucherOpening opening_;
    quint64 detailGeneration_ = 0;
};
