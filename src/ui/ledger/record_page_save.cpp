#include "ui/ledger/record_page.h"

QCoro::Task<> RecordPage::showAmountInput(RecordCategory, bool) {
    co_return;
}
