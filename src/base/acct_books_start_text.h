#pragma once

#include <QString>

// The refusal of a books entry dated before the month the books start in, worded once for the
// service (its refusal) and the client (its check where the date is picked).
QString acctBeforeBooksStartMessage(int startYear, int startMonth);
