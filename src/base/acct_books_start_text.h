#pragma once

#include <QString>

// The refusal of a books entry dated before the month the books start in, worded once for the
// service (its refusal) and the client (its check where the date is picked).
QString acctBeforeBooksStartMessage(int startYear, int startMonth);

// Whether `text` is that refusal, for some start month: a write the service left out because it lies
// before the books, told apart from one refused for a closed month (both come with code 3812).
bool acctIsBeforeBooksStartMessage(const QString& text);

// What a batch that files records into the books says of the records it left out for lying
// before the start: "有 3 条流水的日期早于账套启用月份，未记入账册（流水已保存）".
QString acctBeforeBooksStartLeftOutText(int count);
