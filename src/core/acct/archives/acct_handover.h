#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

// The archive handover of the year-end screen: the rows of its two dialogs, the form, and the
// registration and regeneration with the receipt's download. Nothing here touches widgets.

// One row of the registration dialog's picker.
struct AcctHandoverPick {
    // None: the record has no numeric id and cannot be ticked.
    std::optional<qint64> id;
    QString title;
    // Kind text + "　保管至：" + keep-until ("未知" when empty, "永久" when permanent).
    QString subtitle;
};

// One card of the records dialog.
struct AcctHandoverCard {
    std::optional<qint64> id;
    // receipt_no + "　" + handover_date.
    QString heading;
    QStringList lines;
};

// The registration dialog's answer, texts as typed (trimmed when sent).
struct AcctHandoverFormInput {
    QString handoverDate;
    QString handoverPerson;
    QString receiver;
    QString supervisor;
    QString handoverUnit;
    QString receiverUnit;
    QString remark;
    // In the order they were ticked.
    QList<qint64> archiveIds;
};
// acctHandoverFormError over the form.
std::optional<QString> acctHandoverInputError(const AcctHandoverFormInput& form);
// The form with every text trimmed.
AcctHandoverFormInput acctHandoverTrimmed(AcctHandoverFormInput form);

// What a registration or regeneration answered: the receipt number and download address (trimmed,
// "" when absent) and the file name to save under.
struct AcctReceipt {
    QString receiptNo;
    QString downloadUrl;
    QString fileName;
};

// The archive handover requests of one ledger; each answers its reading, or the service's
// message when it refused.
class AcctHandovers {
public:
    AcctHandovers(QString phone, qint64 ledgerId) : phone_(std::move(phone)), ledgerId_(ledgerId) {}
    // The archive records of every year as the registration's picker rows.
    QCoro::Task<std::variant<QList<AcctHandoverPick>, QString>> picks() const;
    QCoro::Task<std::variant<AcctReceipt, QString>> create(AcctHandoverFormInput form) const;
    QCoro::Task<std::variant<QList<AcctHandoverCard>, QString>> cards() const;
    QCoro::Task<std::variant<AcctReceipt, QString>> regenerate(qint64 handoverId) const;

private:
    QString phone_;
    qint64 ledgerId_;
};
