/*
 * Keeps the chat's send mode in a small JSON file and decides what the input row does with a
 * gesture, given that mode and the queue. Loading and saving do their file work on a worker
 * through QtConcurrent and get back one string that carries the result or an error, so warnings
 * are logged in the coroutine afterwards. The queue summary and aiSendActions only read their
 * arguments and return text or flags; carrying out the flags is up to the caller.
 */
#include "core/ai/chat/ai_send_mode.h"

#include "base/app_error.h"
#include "base/app_paths.h"
#include "base/json_util.h"
#include "base/logger.h"
#include "core/ai/chat/ai_send_mode_wire.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

AiSendMode aiSendModeOf(const Json& value) {
    const QString text = value.is_null() ? QString() : json::text(value);
    return text.trimmed().toLower() == u"auto" ? AiSendMode::automatic : AiSendMode::manual;
}

QString aiSendModeName(AiSendMode mode) {
    return mode == AiSendMode::automatic ? QStringLiteral("auto") : QStringLiteral("manual");
}

QString aiSendModeFilePath() {
    return AppPaths::instance().documentsDir() + QStringLiteral("/moss_tally_ai_send_mode.json");
}

QCoro::Task<AiSendMode> loadAiSendMode() {
    QString path;
    try {
        path = aiSendModeFilePath();
    } catch (const std::exception& e) {
        Logger::logWarn(QStringLiteral("AI 发送模式读取失败，按手动发送处理"), {.error = errorText(e)});
        co_return AiSendMode::manual;
    }
    // The worker answers with one string: a mode name, an empty text for a missing file, or "!"
    // and an error text. Neither mode name starts with "!", so the three cannot be confused.
    QFuture<QString> read = QtConcurrent::run([path]() -> QString {
        QFile file(path);
        if (!file.exists()) return QString();
        if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("!") + file.errorString();
        const std::optional<Json> value = json::parse(file.readAll());
        if (!value) return QStringLiteral("!不是有效的 JSON");
        if (!value->is_object()) return QStringLiteral("!不是 JSON 对象");
        return aiSendModeName(aiSendModeOf(json::member(*value, "mode")));
    });
    const QString answer = co_await read;
    if (answer.startsWith(u'!')) {
        Logger::logWarn(QStringLiteral("AI 发送模式读取失败，按手动发送处理"), {.error = answer.mid(1)});
        co_return AiSendMode::manual;
    }
    // The empty answer of a missing file also ends here, as manual and without a warning.
    co_return answer == u"auto" ? AiSendMode::automatic : AiSendMode::manual;
}

QCoro::Task<bool> saveAiSendMode(AiSendMode mode) {
    const QString path = aiSendModeFilePath();
    Json content = Json::object();
    content["mode"] = json::str(aiSendModeName(mode));
    QFuture<QString> written = QtConcurrent::run([path, bytes = json::dumpBytes(content)]() -> QString {
        QDir().mkpath(QFileInfo(path).absolutePath());
        // QSaveFile writes to a temporary file and replaces the old one only in commit(), so a
        // failed open or a short write leaves the stored mode as it was. A folder that mkpath
        // could not make shows up here as a failed open.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            return file.errorString().isEmpty() ? QStringLiteral("写入失败") : file.errorString();
        return QString();
    });
    const QString error = co_await written;
    if (error.isEmpty()) co_return true;
    Logger::logWarn(QStringLiteral("AI 发送模式保存失败"), {.error = error});
    co_return false;
}

QString AiPendingItem::label() const {
    switch (kind) {
        case AiPendingKind::image:
            return QStringLiteral("图片");
        case AiPendingKind::voice:
            // A duration of 0 leaves the length out instead of showing "0s".
            return durationSeconds > 0 ? QStringLiteral("语音 %1s").arg(durationSeconds)
                                       : QStringLiteral("语音");
        case AiPendingKind::text: {
            const QString trimmed = text.trimmed();
            if (trimmed.isEmpty()) return QStringLiteral("文字");
            // Cut only above 12: a text of 12 characters stays whole, one of 13 becomes its first
            // 12 and the ellipsis.
            return QStringLiteral("文字：") + (trimmed.size() > 12 ? trimmed.left(12) + u'…' : trimmed);
        }
    }
    return QString();
}

QString aiPendingQueueSummary(const QList<AiPendingItem>& items) {
    int images = 0;
    int voices = 0;
    int texts = 0;
    for (const AiPendingItem& item : items) {
        if (item.kind == AiPendingKind::image)
            ++images;
        else if (item.kind == AiPendingKind::voice)
            ++voices;
        else
            ++texts;
    }
    QStringList parts;
    if (images > 0) parts << QStringLiteral("%1 张图片").arg(images);
    if (voices > 0) parts << QStringLiteral("%1 段语音").arg(voices);
    if (texts > 0) parts << QStringLiteral("%1 条文字").arg(texts);
    const QString middle = parts.isEmpty() ? QStringLiteral("还没有选择图片或录制语音")
                                           : QStringLiteral("已选 ") + parts.join(u'、');
    return QStringLiteral("手动发送模式：") + middle + QStringLiteral("（长按发送键可切回自动）");
}

AiSendActions aiSendActions(AiSendGesture gesture, AiSendMode mode, bool queueEmpty, const QString& typed,
                            bool busy) {
    AiSendActions actions;
    // The flags all start as false, so while busy even the long press does nothing.
    if (busy) return actions;
    const bool hasText = !typed.trimmed().isEmpty();
    const bool manual = mode == AiSendMode::manual;
    switch (gesture) {
        case AiSendGesture::sendLongPress:
            actions.toggleMode = true;
            break;
        case AiSendGesture::enter:
            // Enter never sends in the manual mode, queue or not.
            if (manual)
                actions.enqueueText = hasText;
            else
                actions.sendText = hasText;
            break;
        case AiSendGesture::sendTap:
            // With a filled queue the typed text joins first and so becomes part of the batch.
            // With an empty queue it goes out directly, in the manual mode too; blank text then
            // gives no action at all.
            if (manual && !queueEmpty) {
                actions.enqueueText = hasText;
                actions.runBatch = true;
            } else {
                actions.sendText = hasText;
            }
            break;
    }
    return actions;
}
