#pragma once

#include "service/recognition/document_evidence.h"
#include "service/recognition/document_text.h"

#include <QStringList>

// The fields of a tax-payment certificate (the tax office's, the bank's) off its cleaned lines. Pure.

namespace document_reading {

ShownFields readTaxPayment(const QStringList& lines, Seen* seen);

}  // namespace document_reading
