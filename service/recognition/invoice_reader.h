#pragma once

#include "service/recognition/document_evidence.h"
#include "service/recognition/document_text.h"

#include <QString>
#include <QStringList>
#include <optional>

// The fields of an invoice off its cleaned lines. Pure.

namespace document_reading {

// Whether the date read fits what else the invoice prints, and what it was checked against: not
// after today; in the year the first two figures of a twenty-figure number give; not before the
// year its code was printed in. A date with nothing printed to check it by does not fit.
bool dateFitsInvoice(const QString& date, const std::optional<QString>& no, const QStringList& lines,
                     std::optional<Printed>* check = nullptr);

ShownFields readInvoice(const QString& entityName, const QStringList& lines, Seen* seen);

}  // namespace document_reading
