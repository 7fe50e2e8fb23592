#pragma once

#include "service/recognition/document_text.h"

#include <QString>
#include <QStringList>

// The fields of an invoice off its cleaned lines. Pure.

namespace document_reading {

Json readInvoice(const QString& entityName, const QStringList& lines, Evidence* evidence);

}  // namespace document_reading
