/*
 * Passes start-up work to the helper given to use(); run() drops the work when no helper or
 * callback is set.
 */
#include "ui/shell/start_helper.h"

namespace {

const MossTallyHelper* startHelper = nullptr;

}  // namespace

void StartHelper::use(const MossTallyHelper* helper) {
    startHelper = helper;
}

void StartHelper::run(void (*work)()) {
    if (startHelper && startHelper->run) startHelper->run(work);
}

void StartHelper::await() {
    if (startHelper && startHelper->await) startHelper->await();
}
