/*
 * Stores each phone's conversation as a sealed JSON envelope on disk and reads it back. A save
 * leaves its snapshot in the phone's Chain, waits for the chain's gate, then dumps, seals and
 * writes whatever snapshot is waiting by then. Loading and clearing use the same gate to let a
 * write in progress end first. The chains and the list of running writes are shared without a
 * lock, so the class is to be called from one thread; the worker lambdas get their own data and
 * touch neither.
 */
#include "core/ai_chat/chat_cache_manager.h"

#include "base/app_error.h"
#include "base/app_paths.h"
#include "base/logger.h"
#include "base/serial_gate.h"
#include "core/foundation/security/encrypted_local_store.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QSaveFile>
#include <QtConcurrent>
#include <memory>

namespace {

// One write chain per phone, with the newest snapshot that waits for its turn.
struct Chain {
    SerialGate gate;
    // Empty when the snapshot has been taken for writing or dropped by clearMessages.
    std::optional<Json> waiting;
    // Where the waiting snapshot goes, fixed when its save starts.
    QString path;
    // True from the moment a save starts to wait for the gate until it gets it; at most one save
    // per chain waits at a time.
    bool queued = false;
};

QHash<QString, std::shared_ptr<Chain>>& chains() {
    static QHash<QString, std::shared_ptr<Chain>> all;
    return all;
}

// The file work in flight, waited for at quit.
QList<QFuture<void>>& running() {
    static QList<QFuture<void>> futures;
    return futures;
}

// Drops finished futures first, so the list does not grow with each save.
void keep(const QFuture<void>& future) {
    QList<QFuture<void>>& all = running();
    all.erase(std::remove_if(all.begin(), all.end(), [](const QFuture<void>& f) { return f.isFinished(); }),
              all.end());
    all.append(future);
    // A static initializer runs once, so the quit handler is connected a single time however many
    // writes are kept.
    static const bool hooked = [] {
        if (QCoreApplication::instance())
            QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                             [] { ChatCacheManager::waitForWrites(); });
        return true;
    }();
    Q_UNUSED(hooked);
}

// Used for log lines only; content whose "messages" is not an array counts as 0.
qsizetype messageCount(const Json& content) {
    const Json& messages = json::member(content, "messages");
    return messages.is_array() ? qsizetype(messages.size()) : 0;
}

}  // namespace

QString ChatCacheManager::cacheFilePath(const QString& phone) {
    return QDir(AppPaths::instance().documentsDir())
        .filePath(QStringLiteral("chat_cache_") + phone + QStringLiteral(".dat"));
}

QCoro::Task<> ChatCacheManager::saveMessages(QString phone, Json content) {
    if (phone.isEmpty()) co_return;
    std::shared_ptr<Chain>& slot = chains()[phone];
    if (!slot) slot = std::make_shared<Chain>();
    // The coroutine needs its own pointer: `slot` refers into the hash, and an insertion for
    // another phone during a co_await may move the entries.
    std::shared_ptr<Chain> chain = slot;
    chain->waiting = std::move(content);
    chain->path = cacheFilePath(phone);
    // A save already waiting for its turn will write this newer snapshot.
    if (chain->queued) co_return;
    // With A being written, B waits here; C then replaces B's snapshot and returns at once, and
    // B's turn writes C. A save's completion therefore does not always mean that its content is on
    // disk.
    chain->queued = true;
    const SerialGate::Hold hold = co_await chain->gate.acquire();
    // Lowered before the snapshot is taken, so a save arriving during the write below queues for a
    // turn of its own.
    chain->queued = false;
    // Cleared meanwhile: nothing to write.
    if (!chain->waiting) co_return;
    Json snapshot = std::move(*chain->waiting);
    // A moved-from optional still counts as holding a value; the reset keeps "empty" meaning
    // nothing to write.
    chain->waiting.reset();
    const QString path = chain->path;
    // Counted now because the snapshot is moved into the worker next.
    const qsizetype count = messageCount(snapshot);
    try {
        QFuture<QString> dumped =
            QtConcurrent::run([snapshot = std::move(snapshot)] { return json::dump(snapshot); });
        const QString text = co_await dumped;
        const Json envelope = co_await EncryptedLocalStore::seal(text, false);
        // QSaveFile replaces the target only on commit, so a failed write leaves the previous file
        // in place. commit also reports earlier write errors, which is why write is not checked.
        // An empty string returned means success.
        QFuture<QString> written = QtConcurrent::run([path, bytes = json::dumpBytes(envelope)] {
            QDir().mkpath(QFileInfo(path).absolutePath());
            QSaveFile file(path);
            if (!file.open(QIODevice::WriteOnly)) return file.errorString();
            file.write(bytes);
            if (!file.commit()) return file.errorString();
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            return QString();
        });
        // Registered before the await, so a quit during the write waits for it.
        keep(QFuture<void>(written));
        const QString error = co_await written;
        if (!error.isEmpty()) throw AppError(error);
        Logger::logInfo(QStringLiteral("📦 AI 对话历史已缓存 (%1 条)").arg(count));
    } catch (const std::exception& e) {
        Logger::logWarn(QStringLiteral("⚠️ 保存对话历史失败: ") + errorText(e));
    }
}

QCoro::Task<std::optional<Json>> ChatCacheManager::loadMessages(QString phone) {
    if (phone.isEmpty()) co_return std::nullopt;
    // A write under way finishes first, so a load never reads half a conversation's turn.
    if (const auto it = chains().constFind(phone); it != chains().constEnd() && (*it)->gate.busy()) {
        std::shared_ptr<Chain> chain = *it;
        // The hold is released at the end of this block: the load waits for its turn but does not
        // keep the gate while reading.
        const SerialGate::Hold hold = co_await chain->gate.acquire();
    }
    try {
        const QString path = cacheFilePath(phone);
        if (!QFile::exists(path)) co_return std::nullopt;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) throw AppError(file.errorString());
        const std::optional<Json> envelope = json::parse(file.readAll());
        if (!envelope || !envelope->is_object()) throw FormatError(QStringLiteral("不是 JSON 对象"));
        if (!envelope->contains("data_b64") || !envelope->contains("cmac")) co_return std::nullopt;
        // The tag is checked before unsealing, so an envelope that fails it is never unsealed.
        if (!EncryptedLocalStore::tagMatches(*envelope)) {
            Logger::logWarn(QStringLiteral("⚠️ AI 对话缓存 CMAC 校验失败"));
            co_return std::nullopt;
        }
        const QString text = co_await EncryptedLocalStore::unseal(*envelope);
        std::optional<Json> content = json::parse(text);
        if (!content || !content->is_object()) throw FormatError(QStringLiteral("内容不是 JSON 对象"));
        Logger::logInfo(QStringLiteral("📦 AI 对话历史已加载 (%1条)").arg(messageCount(*content)));
        co_return content;
    } catch (const std::exception& e) {
        Logger::logWarn(QStringLiteral("⚠️ 加载对话历史失败: ") + errorText(e));
    }
    co_return std::nullopt;
}

QCoro::Task<> ChatCacheManager::clearMessages(QString phone) {
    if (phone.isEmpty()) co_return;
    // The chain is created even if nothing was saved yet, so a save that starts during the
    // clearing meets the same gate.
    std::shared_ptr<Chain>& slot = chains()[phone];
    if (!slot) slot = std::make_shared<Chain>();
    std::shared_ptr<Chain> chain = slot;
    // A snapshot still waiting is older than the clearing: it is not written.
    chain->waiting.reset();
    // A write already under way must end first, or its commit would bring the file back after the
    // removal.
    const SerialGate::Hold hold = co_await chain->gate.acquire();
    const QString path = cacheFilePath(phone);
    if (!QFile::exists(path)) co_return;
    QFile file(path);
    if (file.remove())
        Logger::logInfo(QStringLiteral("📦 AI 对话缓存已清除"));
    else
        Logger::logWarn(QStringLiteral("⚠️ 清除对话历史失败: ") + file.errorString());
}

void ChatCacheManager::waitForWrites() {
    // Blocking works at quit because the writes run on pool threads and do not need the event
    // loop.
    for (QFuture<void>& future : running()) future.waitForFinished();
    running().clear();
}
