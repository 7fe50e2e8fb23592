/*
 * Stores each phone's chat as a sealed file and keeps the recordings and pictures its messages
 * point to in a folder of their own. A save leaves a snapshot in that phone's Chain and waits at
 * the gate; the save whose turn comes writes the newest one, so quick successive saves collapse
 * into fewer writes. Loading, clearing and the change of number wait at the same gate for a write
 * under way. JSON, sealing and most file work run on workers, while the chains have no lock and
 * must stay on one thread. At quit, waitForWrites flushes what still waits.
 */
#include "core/ai/chat/chat_cache_manager.h"

#include "base/app_error.h"
#include "base/app_paths.h"
#include "base/clock.h"
#include "base/json_util.h"
#include "base/log_names.h"
#include "base/logger.h"
#include "base/sealed_file_writer.h"
#include "base/serial_gate.h"
#include "base/spawn.h"
#include "core/ai/chat/chat_cache_wire.h"
#include "core/foundation/security/crypto_helper.h"
#include "core/foundation/security/encrypted_local_store.h"
#include "core/foundation/session/phone_rekey.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>
#include <memory>

namespace {

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// A folder needs the execute bit as well, or its owner could not enter it.
constexpr QFileDevice::Permissions kOwnerFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// What a save writes, made into JSON on the writer's worker.
using ChatCacheSnapshot = std::function<Json()>;

// One write chain per phone, with the newest snapshot that waits for its turn.
struct Chain {
    SerialGate gate;
    // One slot, not a list: a newer snapshot replaces the waiting one, since each holds the whole
    // conversation.
    std::optional<ChatCacheSnapshot> waiting;
    // Read only when the write starts, so rekeyPhone can still redirect a save that waits at the
    // gate.
    QString path;
    // True only while a save stands at the gate, not while it writes. A snapshot that arrives
    // during a write therefore queues a save of its own.
    bool queued = false;
};

// Entries are shared pointers because coroutines hold a chain across suspensions, and a QHash may
// move its slots when another phone is added meanwhile. Nothing here removes an entry, so a phone
// keeps the same gate for the whole run.
QHash<QString, std::shared_ptr<Chain>>& chains() {
    static QHash<QString, std::shared_ptr<Chain>> all;
    return all;
}

std::shared_ptr<Chain> chainOf(const QString& phone) {
    std::shared_ptr<Chain>& slot = chains()[phone];
    if (!slot) slot = std::make_shared<Chain>();
    return slot;
}

// The local key once a save has resolved it: the write at quit cannot wait for it.
std::optional<QByteArray>& knownKey() {
    // Filled only by saveSnapshot. A load resolves the key as well but does not put it here, so it
    // stays empty until the first save gets that far.
    static std::optional<QByteArray> key;
    return key;
}

void hookQuit() {
    // The initialiser of a static runs once, so each save can call this without connecting the
    // flush again.
    static const bool hooked = [] {
        if (QCoreApplication::instance())
            QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                             [] { ChatCacheManager::waitForWrites(); });
        return true;
    }();
    Q_UNUSED(hooked);
}

// The JSON text of `content` within the bounds, the oldest messages dropped first; runs on the
// writer's worker.
QByteArray boundedText(Json content, qsizetype& dropped, qsizetype& kept) {
    dropped = 0;
    // Stays null when there is no "messages" array; the content is then written as it is, without
    // any bound applied.
    Json* messages = content.is_object() && content.contains("messages") && content["messages"].is_array()
                         ? &content["messages"]
                         : nullptr;
    if (messages && qsizetype(messages->size()) > ChatCacheManager::kMaxStoredMessages) {
        // The oldest messages stand first, so the surplus goes from the front: with a limit of 3
        // and 5 messages, the first 2 are erased.
        dropped = qsizetype(messages->size()) - ChatCacheManager::kMaxStoredMessages;
        messages->erase(messages->begin(), messages->begin() + dropped);
    }
    QByteArray text = json::dumpBytes(content);
    if (messages && text.size() > ChatCacheManager::kMaxStoredBytes) {
        // Sizes are subtracted message by message so that the whole text is not made again after
        // each cut. With an excess of 100 bytes and messages of 59 and 79 bytes, 100 - 60 leaves
        // 40, then 40 - 80 gives -40, so two messages go. If the loop runs out of messages, the
        // rest of the content can still exceed the limit.
        qsizetype excess = text.size() - ChatCacheManager::kMaxStoredBytes;
        qsizetype cut = 0;
        // Each message takes its own text and one separating comma.
        while (excess > 0 && cut < qsizetype(messages->size()))
            excess -= json::dumpBytes((*messages)[size_t(cut++)]).size() + 1;
        messages->erase(messages->begin(), messages->begin() + cut);
        dropped += cut;
        text = json::dumpBytes(content);
    }
    kept = messages ? qsizetype(messages->size()) : 0;
    return text;
}

// What the worker found, told to loadMessages, which does the logging. Only loaded carries
// content; absent and foreign (an envelope without "data_b64" or "cmac") are no error and end
// silently, the others end in a warning and no conversation.
struct ChatCacheManagerLoadOutcome {
    enum class Kind { absent, foreign, loaded, tagMismatch, failed, unreadable };
    Kind kind = Kind::absent;
    AiChatCacheContent content;
    QString error;
    bool decryptionFailed = false;
};

// A path into another number's conversation folder (the account's number before a phone change),
// read as the same path in `ownDir` when only that one exists.
void followRekey(Json& message, const char* key, const QString& documents, const QString& ownDir) {
    const Json& value = json::member(message, key);
    if (!value.is_string()) return;
    const QString path = json::toQ(value.get<std::string>());
    const QString prefix = documents + QStringLiteral("/ai_chat_");
    // Paths outside the conversation folders, and those already in the own folder, stay as they
    // are. The added slash keeps a number that merely begins with the own one from counting as the
    // own folder.
    if (!path.startsWith(prefix) || path.startsWith(ownDir + u'/')) return;
    const qsizetype slash = path.indexOf(u'/', prefix.size());
    if (slash < 0) return;
    // Everything from the slash after the number is kept: ".../ai_chat_111/voice/a.wav" becomes
    // ownDir + "/voice/a.wav".
    const QString moved = ownDir + path.mid(slash);
    // The old path wins while its file exists. When neither file exists the message keeps its old
    // path too, so a reference is changed only towards a file that is there.
    if (!QFile::exists(path) && QFile::exists(moved)) message[key] = json::str(moved);
}

// Recordings in the voice folder that no message refers to.
void sweepRecordings(const Json& content, const QString& voiceDir) {
    // Both sides are compared as absolute paths, so the same file spelled in another way still
    // counts as referenced. Content without messages leaves the set empty, and then every file in
    // the voice folder is removed.
    QSet<QString> referenced;
    const Json& messages = json::member(content, "messages");
    if (messages.is_array())
        for (const Json& m : messages) {
            const Json& audio = json::member(m, "audio_path");
            if (audio.is_string())
                referenced.insert(QFileInfo(json::toQ(audio.get<std::string>())).absoluteFilePath());
        }
    QDirIterator it(voiceDir, QDir::Files | QDir::Hidden);
    while (it.hasNext()) {
        const QString file = QFileInfo(it.next()).absoluteFilePath();
        if (!referenced.contains(file)) QFile::remove(file);
    }
}

ChatCacheManagerLoadOutcome chatCacheManagerLoadOnWorker(const QString& path, const QByteArray& key,
                                                         const QString& documents, const QString& ownDir,
                                                         const QString& voiceDir, const QDateTime& now) {
    ChatCacheManagerLoadOutcome outcome;
    try {
        QFile file(path);
        if (!file.exists()) {
            // Without a cache file no message can refer to a recording, so the voice folder is
            // emptied. This also clears away the recordings that clearMessages leaves behind.
            sweepRecordings(Json::object(), voiceDir);
            return outcome;
        }
        if (!file.open(QIODevice::ReadOnly)) throw AppError(file.errorString());
        const std::optional<Json> envelope = json::parse(file.readAll());
        if (!envelope || !envelope->is_object()) throw FormatError(QStringLiteral("不是 JSON 对象"));
        if (!envelope->contains("data_b64") || !envelope->contains("cmac")) {
            // This return and the one for a wrong tag come before the sweep: as long as the
            // messages cannot be read, no recording is deleted.
            outcome.kind = ChatCacheManagerLoadOutcome::Kind::foreign;
            return outcome;
        }
        // The tag is checked before anything is decrypted.
        if (!EncryptedLocalStore::tagMatches(*envelope)) {
            outcome.kind = ChatCacheManagerLoadOutcome::Kind::tagMismatch;
            return outcome;
        }
        const QByteArray sealed = decodeBase64Strict(json::text(*envelope, "data_b64"));
        // The first 16 bytes are passed apart from the rest, and AES works in blocks of 16, so
        // anything under 32 has no full block left to decrypt.
        if (sealed.size() < 32) throw InvalidArgumentError(QStringLiteral("加密数据长度不足"));
        QByteArray plain;
        try {
            plain = aes256CbcDecrypt(key, sealed.left(16), sealed.mid(16));
        } catch (const AppError&) {
            // Marks the failure before passing it on to the outer catch, so that loadMessages can
            // log a failed decryption in addition to the general warning.
            outcome.decryptionFailed = true;
            throw;
        }
        std::optional<Json> content = json::parse(plain);
        if (!content || !content->is_object()) throw FormatError(QStringLiteral("内容不是 JSON 对象"));
        if (Json* messages = content->contains("messages") ? &(*content)["messages"] : nullptr;
            messages && messages->is_array())
            for (Json& m : *messages)
                if (m.is_object()) {
                    followRekey(m, "audio_path", documents, ownDir);
                    followRekey(m, "image_path", documents, ownDir);
                }
        // Must come after followRekey: with the paths of the old number still in the messages, the
        // recordings moved to the new folder would look unreferenced and be deleted. It reads the
        // raw JSON, so it does not depend on fromJson succeeding.
        sweepRecordings(*content, voiceDir);
        try {
            outcome.content = chat_cache_wire::fromJson(*content, now);
        } catch (const std::exception& e) {
            outcome.kind = ChatCacheManagerLoadOutcome::Kind::unreadable;
            outcome.error = errorText(e);
            return outcome;
        }
        outcome.kind = ChatCacheManagerLoadOutcome::Kind::loaded;
    } catch (const std::exception& e) {
        outcome.kind = ChatCacheManagerLoadOutcome::Kind::failed;
        outcome.error = errorText(e);
    }
    return outcome;
}

// Moves the entries of `from` into `to` (made when missing), then removes `from`.
bool moveFolder(const QString& from, const QString& to) {
    if (!QFileInfo::exists(from)) return true;
    // Without a target folder one rename moves the whole tree; otherwise the files are merged one
    // by one.
    if (!QFileInfo::exists(to)) return QDir().rename(from, to);
    bool ok = true;
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        // The part after `from` keeps the subfolder: "/voice/a.wav" lands in `to` +
        // "/voice/a.wav".
        const QString target = to + file.mid(from.size());
        QDir().mkpath(QFileInfo(target).absolutePath());
        // QFile::rename does not overwrite, so a file of the same name in the target has to go
        // first; the moved one wins.
        if (QFile::exists(target)) QFile::remove(target);
        // The rename stands before `ok` so that it still runs after an earlier failure: the
        // remaining files are moved all the same, and `from` is kept because of the one that was
        // not.
        ok = QFile::rename(file, target) && ok;
    }
    if (ok) QDir(from).removeRecursively();
    return ok;
}

// A write started at quit, with nothing left to report to.
QCoro::Task<> writeDetached(QString path, SealedFileWriter::Produce produce) {
    co_await SealedFileWriter::instance().write(std::move(path), std::move(produce), {}, kOwnerOnly);
}

}  // namespace

QString ChatCacheManager::cacheFilePath(const QString& phone) {
    return QDir(AppPaths::instance().documentsDir())
        .filePath(QStringLiteral("chat_cache_") + phone + QStringLiteral(".dat"));
}

// followRekey spells the "ai_chat_" prefix itself, so the two have to change together.
QString ChatCacheManager::chatDir(const QString& phone) {
    return QDir(AppPaths::instance().documentsDir()).filePath(QStringLiteral("ai_chat_") + phone);
}

QString ChatCacheManager::voiceDir(const QString& phone) {
    return chatDir(phone) + QStringLiteral("/voice");
}

QCoro::Task<> ChatCacheManager::saveMessages(QString phone, AiChatCacheContent content) {
    // The messages are shared, not copied: the JSON is made on the writer's worker.
    return chat_cache_wire::saveSnapshot(
        std::move(phone), [content = std::move(content)] { return chat_cache_wire::toJson(content); });
}

// Sends JSON that is already made through the same queue, bounds and sealing as saveMessages.
QCoro::Task<> chat_cache_wire::saveJson(QString phone, Json content) {
    return saveSnapshot(std::move(phone), [content = std::move(content)] { return content; });
}

QCoro::Task<> chat_cache_wire::saveSnapshot(QString phone, std::function<Json()> snapshotOf) {
    if (phone.isEmpty()) co_return;
    hookQuit();
    std::shared_ptr<Chain> chain = chainOf(phone);
    // Stored before the check of `queued`, so a call that returns early has still handed over its
    // snapshot. That early return means the snapshot was taken over, not that it is on disk.
    chain->waiting = std::move(snapshotOf);
    chain->path = ChatCacheManager::cacheFilePath(phone);
    // A save already waiting for its turn writes this newer snapshot.
    if (chain->queued) co_return;
    chain->queued = true;
    const SerialGate::Hold hold = co_await chain->gate.acquire();
    // Lowered as soon as the turn comes. From here on a new save must queue for itself, because
    // this one may already have taken its snapshot.
    chain->queued = false;
    // Cleared meanwhile: nothing to write.
    if (!chain->waiting) co_return;
    QString failure;
    bool ok = false;
    // Shared with the lambda that runs on the writer's worker and read here after the write. Both
    // stay 0 when the write never gets as far as boundedText.
    auto dropped = std::make_shared<qsizetype>(0);
    auto kept = std::make_shared<qsizetype>(0);
    try {
        const QByteArray key = co_await resolveLocalAesKey();
        knownKey() = key;
        // The newest snapshot, also one that came while the key was looked up.
        if (!chain->waiting) co_return;
        ChatCacheSnapshot snapshot = std::move(*chain->waiting);
        // A moved-from optional still counts as filled. Without the reset, the next save in line
        // would take it for a snapshot to write.
        chain->waiting.reset();
        ok = co_await SealedFileWriter::instance().write(
            chain->path,
            [snapshot = std::move(snapshot), key, dropped, kept] {
                const QByteArray text = boundedText(snapshot(), *dropped, *kept);
                return json::dumpBytes(EncryptedLocalStore::sealWithKey(text, key, false));
            },
            [&failure](QString error) { failure = std::move(error); }, kOwnerOnly);
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (*dropped > 0) Logger::logWarn(QStringLiteral("AI 对话缓存过大，已丢弃最早的 %1 条").arg(*dropped));
    if (ok)
        Logger::logInfo(QStringLiteral("📦 AI 对话历史已缓存 (%1 条)").arg(*kept));
    else
        Logger::logWarn(QStringLiteral("⚠️ 保存对话历史失败: ") + failure);
}

QCoro::Task<std::optional<AiChatCacheContent>> ChatCacheManager::loadMessages(QString phone) {
    if (phone.isEmpty()) co_return std::nullopt;
    // A save under way finishes first, so a load never reads an older turn than the last save.
    if (const auto it = chains().constFind(phone); it != chains().constEnd() && (*it)->gate.busy()) {
        // The pointer is copied out of the hash because the iterator may no longer be valid after
        // the co_await. The hold ends with this block, so the gate is free again before the file
        // is read.
        std::shared_ptr<Chain> chain = *it;
        const SerialGate::Hold hold = co_await chain->gate.acquire();
    }
    ChatCacheManagerLoadOutcome outcome;
    try {
        const QString path = cacheFilePath(phone);
        // The key is looked up only when there is a file to decrypt; a missing file is reported by
        // the worker before it would need one.
        const QByteArray key = QFile::exists(path) ? co_await resolveLocalAesKey() : QByteArray();
        outcome = co_await QtConcurrent::run(&chatCacheManagerLoadOnWorker, path, key,
                                             AppPaths::instance().documentsDir(), chatDir(phone),
                                             voiceDir(phone), Clock::instance().now());
    } catch (const std::exception& e) {
        outcome.kind = ChatCacheManagerLoadOutcome::Kind::failed;
        outcome.error = errorText(e);
    }
    switch (outcome.kind) {
        case ChatCacheManagerLoadOutcome::Kind::absent:
        case ChatCacheManagerLoadOutcome::Kind::foreign:
            co_return std::nullopt;
        case ChatCacheManagerLoadOutcome::Kind::tagMismatch:
            Logger::logWarn(QStringLiteral("⚠️ AI 对话缓存 CMAC 校验失败"));
            co_return std::nullopt;
        case ChatCacheManagerLoadOutcome::Kind::failed:
            if (outcome.decryptionFailed)
                Logger::logWarn(QStringLiteral("本地缓存解密失败，按缓存失效处理：") + outcome.error,
                                {.logger = log_names::kSystem});
            Logger::logWarn(QStringLiteral("⚠️ 加载对话历史失败: ") + outcome.error);
            co_return std::nullopt;
        case ChatCacheManagerLoadOutcome::Kind::unreadable:
            Logger::logWarn(QStringLiteral("⚠️ AI 对话缓存解析失败，回退空会话: ") +
                            outcome.error);
            co_return std::nullopt;
        case ChatCacheManagerLoadOutcome::Kind::loaded:
            break;
    }
    Logger::logInfo(QStringLiteral("📦 AI 对话历史已加载 (%1条)").arg(outcome.content.messages.size()));
    co_return std::move(outcome.content);
}

QCoro::Task<> ChatCacheManager::clearMessages(QString phone) {
    if (phone.isEmpty()) co_return;
    std::shared_ptr<Chain> chain = chainOf(phone);
    // A snapshot still waiting is older than the clearing: it is not written.
    chain->waiting.reset();
    const SerialGate::Hold hold = co_await chain->gate.acquire();
    const QString path = cacheFilePath(phone);
    if (!QFile::exists(path)) co_return;
    if (co_await SealedFileWriter::instance().remove(path))
        Logger::logInfo(QStringLiteral("📦 AI 对话缓存已清除"));
    else
        Logger::logWarn(QStringLiteral("⚠️ 清除对话历史失败: ") + path);
}

QCoro::Task<QString> ChatCacheManager::keepRecording(QString phone, QString path) {
    if (phone.isEmpty() || path.isEmpty()) co_return path;
    // A recording already in the voice folder is returned unchanged; placing it again would only
    // give it a new name, as its own file would count as a clash.
    if (QFileInfo(path).absolutePath() == QFileInfo(voiceDir(phone)).absoluteFilePath()) co_return path;
    co_return co_await placeInChat(phone, path, QStringLiteral("voice"), true);
}

QCoro::Task<QString> ChatCacheManager::keepPicture(QString phone, QString path) {
    if (phone.isEmpty() || path.isEmpty()) co_return path;
    // Only a temporary copy needs keeping; a picture the user picked from their folders stays put.
    const QString temp = QFileInfo(AppPaths::instance().tempDir()).absoluteFilePath() + u'/';
    if (!QFileInfo(path).absoluteFilePath().startsWith(temp)) co_return path;
    co_return co_await placeInChat(phone, path, QStringLiteral("pictures"), false);
}

// Puts a file into a subfolder of the phone's conversation folder and returns its new path. On
// failure the caller gets the old path back with a warning logged, so a message still refers to
// the file where it was.
QCoro::Task<QString> ChatCacheManager::placeInChat(QString phone, QString path, QString sub, bool move) {
    const QString chat = chatDir(phone);
    const QString folder = chat + u'/' + sub;
    QFuture<QString> placed = QtConcurrent::run([path, folder, chat, move]() -> QString {
        if (!QDir().mkpath(folder)) return QString();
        QFile::setPermissions(chat, kOwnerFolder);
        QFile::setPermissions(folder, kOwnerFolder);
        const QFileInfo source(path);
        QString target = folder + u'/' + source.fileName();
        // Looks for a free name instead of overwriting a file that another message may use: with
        // "a.wav" and "a_1.wav" taken, the result is "a_2.wav". completeBaseName keeps inner dots,
        // so "a.b.wav" becomes "a.b_1.wav".
        for (int n = 1; QFile::exists(target); ++n)
            target = folder + u'/' + source.completeBaseName() + u'_' + QString::number(n) +
                     (source.suffix().isEmpty() ? QString() : u'.' + source.suffix());
        if (move && QFile::rename(path, target)) return target;
        // A copy, also where a rename cannot cross file systems.
        if (!QFile::copy(path, target)) return QString();
        // The source goes only after the copy has succeeded, so a failed copy does not lose the
        // recording.
        if (move) QFile::remove(path);
        return target;
    });
    const QString target = co_await placed;
    if (target.isEmpty()) {
        Logger::logWarn(QStringLiteral("⚠️ 文件移入对话目录失败: ") + path);
        co_return path;
    }
    co_return target;
}

QCoro::Task<> ChatCacheManager::rekeyPhone(QString from, QString to) {
    // A save under way for the old number lands before the move; one still waiting goes to the new file.
    std::shared_ptr<Chain> chain = chainOf(from);
    const SerialGate::Hold hold = co_await chain->gate.acquire();
    // Set while the gate is held, so a save that already waits behind this one writes to the new
    // number's file.
    chain->path = cacheFilePath(to);
    if (!co_await SealedFileWriter::instance().rename(cacheFilePath(from), cacheFilePath(to)))
        throw AppError(QStringLiteral("无法重命名 chat_cache_") + from + QStringLiteral(".dat"));
    // The cache file is renamed before the folder is moved. The messages in it still name the old
    // folder; followRekey corrects those paths at the next load.
    const bool moved = co_await QtConcurrent::run(&moveFolder, chatDir(from), chatDir(to));
    if (!moved) throw AppError(QStringLiteral("无法移动 ai_chat_") + from);
}

void ChatCacheManager::waitForWrites() {
    // The write under way finishes first; a snapshot still waiting for its turn is written after it.
    SealedFileWriter::instance().waitForIdle();
    for (auto it = chains().begin(); it != chains().end(); ++it) {
        Chain& chain = **it;
        if (!chain.waiting) continue;
        ChatCacheSnapshot snapshot = std::move(*chain.waiting);
        // Taking the snapshot out of the slot also keeps the save still standing at the gate from
        // writing it again, should it resume.
        chain.waiting.reset();
        if (!knownKey()) {
            Logger::logWarn(QStringLiteral("⚠️ 保存对话历史失败: 本地密钥尚未就绪"));
            continue;
        }
        // Copied into the lambda, which runs on the writer's worker and so does not touch the
        // shared key.
        const QByteArray key = *knownKey();
        spawn(writeDetached(chain.path,
                            [snapshot = std::move(snapshot), key] {
                                qsizetype dropped = 0;
                                qsizetype kept = 0;
                                const QByteArray text = boundedText(snapshot(), dropped, kept);
                                return json::dumpBytes(EncryptedLocalStore::sealWithKey(text, key, false));
                            }),
              QStringLiteral("AI 页"));
    }
    // The second wait is for the writes just started; without it the program could end before they
    // reach the disk.
    SealedFileWriter::instance().waitForIdle();
}

MOSS_PHONE_REKEY("AI 对话缓存", ChatCacheManager::rekeyPhone)
