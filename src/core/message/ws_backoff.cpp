#include "core/message/ws_backoff.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array<int, 6> kDelaysSeconds{1, 2, 4, 8, 16, 30};
constexpr int kLastIndex = int(kDelaysSeconds.size()) - 1;

}  // namespace

int wsReconnectDelaySeconds(int index) {
    return kDelaysSeconds[size_t(std::clamp(index, 0, kLastIndex))];
}

int wsNextRetryCount(int index) {
    return std::min(std::clamp(index, 0, kLastIndex) + 1, kLastIndex);
}
