#pragma once

#include <QString>
#include <optional>

// The voucher an editor is opened with: its id (none: a new voucher), and the status and number
// shown where it was picked, which stand until its detail has been read.
struct AcctVoucherOpening {
    std::optional<qint64> id;
    std::optional<QString> status;
    QString voucherNo;

    bool operator==(const AcctVoucherOpening&) const = default;
};
