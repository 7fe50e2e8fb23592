#pragma once

#include "service/recognition/document_evidence.h"
#include "service/recognition/document_text.h"

#include <QStringList>
#include <vector>

// The fields of a tax-payment certificate (the tax office's, the bank's) off its cleaned lines. Pure.

namespace document_reading {

// `capitalsAgain`: the total's capitals as other readings give them, for where these lines lost them.
ShownFields readTaxPayment(const QStringList& lines, const CapitalsElsewhere& capitalsAgain, Seen* seen);

}  // namespace document_reading
