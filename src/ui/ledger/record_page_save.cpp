#include "ui/ledger/record_page.h"

// The entry sheet is not built yet: a tile tap reaches this and nothing happens.
QCoro::Task<> RecordPage::showAmountInput(RecordCategory, bool) {
    co_return;
}
