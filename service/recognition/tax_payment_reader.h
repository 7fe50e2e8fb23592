#pragma once

#include "service/recognition/document_text.h"

#include <QStringList>

// The fields of a tax-payment certificate (the tax office's, the bank's) off its cleaned lines. Pure.

namespace document_reading {

Json readTaxPayment(const QStringList& lines, Evidence* evidence);

}  // namespace document_reading
