/*
 * Builds conversation messages, moving the given values in and reading the clock when the options
 * carry no time.
 */
#include "core/ai/content/ai_chat_message.h"

#include "base/clock.h"

#include <atomic>

namespace {

// Counts from 1; the atomic step keeps ids distinct even when messages are built on several
// threads at once.
quint64 nextMessageId() {
    static std::atomic<quint64> last{0};
    return ++last;
}

}  // namespace

AiChatMessage::AiChatMessage(QString content, QString role, Options options)
    : id(nextMessageId()),
      role(std::move(role)),
      content(std::move(content)),
      time(options.time.value_or(Clock::instance().now())),
      imagePath(std::move(options.imagePath)),
      blocks(std::move(options.blocks)),
      audioPath(std::move(options.audioPath)),
      audioDuration(options.audioDuration),
      transcript(std::move(options.transcript)),
      failed(options.failed),
      pending(options.pending),
      imageRetry(options.imageRetry),
      isAi(options.isAi) {}
