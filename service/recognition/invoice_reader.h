#pragma once

#include "service/recognition/document_evidence.h"
#include "service/recognition/document_text.h"

#include <QString>
#include <QStringList>
#include <optional>

// The fields of an invoice off its cleaned lines. Pure.

namespace document_reading {

// What else the invoice prints that the date read fits: the year the first two figures of a
// twenty-figure number give; not before the year its code was printed in. None when it fits
// nothing printed, or contradicts it.
std::optional<Printed> invoiceDateCheck(const QString& date, const std::optional<QString>& no,
                                        const QStringList& lines);

// `lines` cleaned, and `doubtful` the same lines with recognition's marks of doubt kept (the names
// and dates are checked on them); `capitalsAgain` the total's capitals as other readings give them.
ShownFields readInvoice(const QString& entityName, const QStringList& lines, const QStringList& doubtful,
                        const CapitalsElsewhere& capitalsAgain, Seen* seen);

}  // namespace document_reading
