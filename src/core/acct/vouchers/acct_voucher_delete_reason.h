#pragma once

#include <QString>
#include <optional>

// A draft voucher may be deleted only with a stated reason.

// Every run of white space (U+3000 included) becomes one space; then the text is trimmed. The
// voucher list sends this form, not the typed one.
QString acctVoucherDeleteReasonNormalize(const QString& reason);

// The first thing wrong with a deletion reason, checked on its normalised form (required, at
// most 50 code points), or nothing.
std::optional<QString> acctVoucherDeleteReasonError(const QString& reason);
