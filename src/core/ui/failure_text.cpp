/*
 * Chooses the text shown for a failed service call from its status and a FailureTexts set.
 * failureText picks by kind and hands refusals to refusalText, which tries the set's read-only
 * text, then the service's message where the set allows it, then the text of the code. A set may
 * leave its texts for an unavailable service or an unreadable reply empty; its network text then
 * stands in.
 */
#include "core/ui/failure_text.h"

#include "base/error_code.h"
#include "base/result_codes.h"
#include "base/shared_ledger_text.h"

#include <limits>

const FailureTexts kCheckNetworkFailures = {.network = QStringLiteral("网络连接失败，请检查网络状态"),
                                            .refusalMessageFirst = false};
const FailureTexts kRetryLaterFailures = {.network = QStringLiteral("网络连接失败，请稍后重试"),
                                          .refusalMessageFirst = false};
// Has to stay above kRecordWriteFailures, which takes its value: objects of one source file are
// initialised in the order of their definitions.
const QString kReadOnlySharedLedgerText = sharedLedgerReadOnlyText();
const QString kReplyCutOffText = QStringLiteral("数据没有读完整，连接在传输中断开了，请稍后重试");
const QString kServiceStorageFullText =
    QStringLiteral("临时文件夹空间不足，无法读取这份数据，请清理磁盘空间后重试");

const FailureTexts kRecordWriteFailures = {.network = QStringLiteral("网络连接失败，请检查网络后重试"),
                                           .unreadable = QStringLiteral("操作失败，请稍后重试"),
                                           .readOnly = kReadOnlySharedLedgerText};
const FailureTexts kAcctFailures = {
    .network = QStringLiteral("网络连接失败，请检查网络后重试"),
    .unavailable = QStringLiteral("服务暂时不可用，请稍后重试；若反复失败请联系客服"),
    .unreadable = QStringLiteral("数据加载失败，请稍后重试"),
};

QString refusalCodeText(qint64 code) {
    // Without the range test a large code would be narrowed to a different one: 4294967297 would
    // typically become 1 and show that code's text. Codes out of range use the text for 0.
    const bool fits = code >= std::numeric_limits<int>::min() && code <= std::numeric_limits<int>::max();
    return ErrorCode::getMessage(fits ? int(code) : 0);
}

QString refusalText(qint64 code, const QString& message, const FailureTexts& texts) {
    // Stands before the message test, so a set with a read-only text shows it whatever the service
    // wrote.
    if (code == codes::kLedgerReadOnly && !texts.readOnly.isEmpty()) return texts.readOnly;
    if (texts.refusalMessageFirst) {
        const QString own = message.trimmed();
        // A message of blanks only counts as none and leads to the text of the code.
        if (!own.isEmpty()) return own;
    }
    return refusalCodeText(code);
}

QString failureText(const ServiceStatus& result, const FailureTexts& texts) {
    switch (result.kind) {
        case ServiceStatus::Kind::ok:
            return {};
        case ServiceStatus::Kind::refused:
            return refusalText(result.code, result.message, texts);
        case ServiceStatus::Kind::unavailable:
            // The service's own words where it gave them, as a refusal's.
            if (texts.refusalMessageFirst && !result.message.trimmed().isEmpty())
                return result.message.trimmed();
            return texts.unavailable.isEmpty() ? texts.network : texts.unavailable;
        case ServiceStatus::Kind::unreadable:
            return texts.unreadable.isEmpty() ? texts.network : texts.unreadable;
        case ServiceStatus::Kind::cutOff:
            return kReplyCutOffText;
        case ServiceStatus::Kind::storageFull:
            // The service's message goes first here even for sets whose refusalMessageFirst is
            // false.
            return result.message.trimmed().isEmpty() ? kServiceStorageFullText : result.message.trimmed();
        case ServiceStatus::Kind::timedOut:
        case ServiceStatus::Kind::network:
            // Both kinds leave the switch for the network text below.
            break;
    }
    return texts.network;
}
