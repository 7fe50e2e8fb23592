#include "core/message/customer_service_cache_manager.h"

#include "base/app_error.h"
#include "base/app_paths.h"
#include "base/clock.h"
#include "base/json_util.h"
#include "base/log_names.h"
#include "base/logger.h"
#include "base/sealed_file_writer.h"
#include "base/serial_gate.h"
#include "core/foundation/security/crypto_helper.h"
#include "core/foundation/session/phone_rekey.h"
#include "core/message/cs_chat_wire.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>
#include <memory>

namespace {

constexpr qsizetype kCustomerServiceCacheManagerBlockSize = 16;

struct CustomerServiceCacheManagerLoadOutcome {
    enum class Kind { absent, loaded, tagMismatch, failed };
    Kind kind = Kind::absent;
    CsCachedConversation conversation;
    QString error;
    // The decryption itself failed (wrong key, damaged data), as decryptLoginData reports it.
    bool decryptionFailed = false;
};

// The messages of the conversation object; one that does not read is left out. A long list is read
// in parts side by side (each message reads on its own), the parts joined in the file's order.
CsCachedConversation customerServiceCacheManagerRead(const Json& conversation, const QDateTime& now,
                                                     const QString& keptMediaFolder) {
    CsCachedConversation out;
    const Json& maxId = json::member(conversation, "max_server_id");
    const Json& clearedId = json::member(conversation, "last_cleared_server_id");
    out.state.maxServerId = maxId.is_number_integer() ? maxId.get<qint64>() : 0;
    out.state.lastClearedServerId = clearedId.is_number_integer() ? clearedId.get<qint64>() : 0;
    const Json& list = json::member(conversation, "messages");
    if (!list.is_array()) return out;
    struct Part {
        QList<CsChatMessage> messages;
        bool mediaMoved = false;
    };
    const auto readPart = [&list, &now, &keptMediaFolder](size_t first, size_t end) {
        Part part;
        part.messages.reserve(qsizetype(end - first));
        for (size_t i = first; i < end; ++i) {
            const Json& element = list[i];
            if (!element.is_object()) continue;
            try {
                CsChatMessage m = cs_chat::fromCache(element, now);
                if (!keptMediaFolder.isEmpty())
                    part.mediaMoved = cs_chat::followMovedMedia(m, keptMediaFolder) || part.mediaMoved;
                part.messages.append(std::move(m));
            } catch (const FormatError&) {
                // One bad message is left out; the rest load.
            }
        }
        return part;
    };
    constexpr size_t kMinPartSize = 1000;
    const size_t parts = std::clamp<size_t>(
        std::min<size_t>(list.size() / kMinPartSize, size_t(QThread::idealThreadCount())), 1, 4);
    const size_t perPart = (list.size() + parts - 1) / parts;
    QList<QFuture<Part>> others;
    for (size_t p = 1; p < parts; ++p)
        others.append(QtConcurrent::run(readPart, p * perPart, std::min(list.size(), (p + 1) * perPart)));
    Part first = readPart(0, std::min(list.size(), perPart));
    out.state.messages = std::move(first.messages);
    out.mediaMoved = first.mediaMoved;
    out.state.messages.reserve(qsizetype(list.size()));
    for (QFuture<Part>& other : others) {
        Part part = other.result();
        out.state.messages.append(std::move(part.messages));
        out.mediaMoved = out.mediaMoved || part.mediaMoved;
    }
    return out;
}

// Reads and opens the file, and reads it into messages; runs on a worker.
CustomerServiceCacheManagerLoadOutcome customerServiceCacheManagerLoadOnWorker(
    const QString& path, const QByteArray& key, const QDateTime& now, const QString& keptMediaFolder) {
    CustomerServiceCacheManagerLoadOutcome outcome;
    try {
        QFile file(path);
        if (!file.exists()) return outcome;
        if (!file.open(QIODevice::ReadOnly)) throw AppError(file.errorString());
        const std::optional<Json> envelope = json::parse(file.readAll());
        if (!envelope || !envelope->is_object()) throw FormatError(QStringLiteral("缓存文件不是 JSON 对象"));
        const Json& dataB64 = json::member(*envelope, "data_b64");
        const Json& cmac = json::member(*envelope, "cmac");
        if (dataB64.is_null() || cmac.is_null()) return outcome;
        if (!dataB64.is_string() || !cmac.is_string())
            throw FormatError(QStringLiteral("缓存文件字段类型不符"));
        const std::string& encoded = dataB64.get_ref<const std::string&>();
        const QByteArray sealed =
            decodeBase64Strict(QByteArrayView(encoded.data(), qsizetype(encoded.size())));
        // The tag is checked beside the decryption; nothing decrypted is used unless it matches.
        QFuture<bool> tagMatches = QtConcurrent::run(&verifyCmac, sealed, json::text(cmac));
        QByteArray plain;
        std::exception_ptr decryptionFailure;
        if (sealed.size() >= 2 * kCustomerServiceCacheManagerBlockSize) {
            try {
                plain = aes256CbcDecrypt(key, sealed.left(kCustomerServiceCacheManagerBlockSize),
                                         sealed.mid(kCustomerServiceCacheManagerBlockSize));
            } catch (const AppError&) {
                decryptionFailure = std::current_exception();
            }
        }
        if (!tagMatches.result()) {
            outcome.kind = CustomerServiceCacheManagerLoadOutcome::Kind::tagMismatch;
            return outcome;
        }
        if (sealed.size() < 2 * kCustomerServiceCacheManagerBlockSize)
            throw InvalidArgumentError(QStringLiteral("加密数据长度不足"));
        if (decryptionFailure) {
            outcome.decryptionFailed = true;
            std::rethrow_exception(decryptionFailure);
        }
        const std::optional<Json> conversation = json::parse(plain);
        if (!conversation || !conversation->is_object())
            throw FormatError(QStringLiteral("会话内容不是 JSON 对象"));
        outcome.conversation = customerServiceCacheManagerRead(*conversation, now, keptMediaFolder);
        outcome.kind = CustomerServiceCacheManagerLoadOutcome::Kind::loaded;
    } catch (const std::exception& e) {
        outcome.kind = CustomerServiceCacheManagerLoadOutcome::Kind::failed;
        outcome.error = errorText(e);
    }
    return outcome;
}

// The file's bytes for `state`; runs on the writer's worker.
QByteArray sealConversation(const CsConversationState& state, const QByteArray& key) {
    const QByteArray plain = json::dumpBytes(cs_chat::conversationToCache(state));
    const QByteArray iv = detail::generateRandomIv();
    const QByteArray sealed = iv + aes256CbcEncrypt(key, iv, plain);
    Json envelope = Json::object();
    envelope["data_b64"] = json::str(QString::fromLatin1(sealed.toBase64()));
    envelope["cmac"] = json::str(computeCmacHex(sealed));
    return json::dumpBytes(envelope);
}

// Orders the saves up to the moment each is queued on the writer (the key is looked up first).
SerialGate& saveGate() {
    static SerialGate gate;
    return gate;
}

}  // namespace

QString CustomerServiceCacheManager::cacheFileName(const QString& phone) {
    return QStringLiteral("cs_chat_cache_") + phone + QStringLiteral(".dat");
}

QString CustomerServiceCacheManager::cacheFilePath(const QString& phone) {
    return AppPaths::instance().documentsDir() + u'/' + cacheFileName(phone);
}

QCoro::Task<std::optional<CsCachedConversation>> CustomerServiceCacheManager::loadMessages(
    QString phone, QString keptMediaFolder) {
    if (phone.isEmpty()) co_return std::nullopt;
    CustomerServiceCacheManagerLoadOutcome outcome;
    try {
        const QString path = cacheFilePath(phone);
        if (!QFile::exists(path)) co_return std::nullopt;
        const QByteArray key = co_await resolveLocalAesKey();
        // Handed over by pointer and moved out: a copy would share the messages with the future's
        // own, and the conversation's first change to them would copy them all on the event loop.
        const std::shared_ptr<CustomerServiceCacheManagerLoadOutcome> read =
            co_await QtConcurrent::run([path, key, now = Clock::instance().now(), keptMediaFolder] {
                return std::make_shared<CustomerServiceCacheManagerLoadOutcome>(
                    customerServiceCacheManagerLoadOnWorker(path, key, now, keptMediaFolder));
            });
        outcome = std::move(*read);
    } catch (const std::exception& e) {
        outcome.kind = CustomerServiceCacheManagerLoadOutcome::Kind::failed;
        outcome.error = errorText(e);
    }
    switch (outcome.kind) {
        case CustomerServiceCacheManagerLoadOutcome::Kind::absent:
            co_return std::nullopt;
        case CustomerServiceCacheManagerLoadOutcome::Kind::tagMismatch:
            Logger::logWarn(QStringLiteral("⚠️ 客服会话缓存 CMAC 校验失败"));
            co_return std::nullopt;
        case CustomerServiceCacheManagerLoadOutcome::Kind::failed:
            if (outcome.decryptionFailed)
                Logger::logWarn(QStringLiteral("本地缓存解密失败，按缓存失效处理：") + outcome.error,
                                {.logger = log_names::kSystem});
            Logger::logWarn(QStringLiteral("⚠️ 加载客服会话历史失败: ") + outcome.error);
            co_return std::nullopt;
        case CustomerServiceCacheManagerLoadOutcome::Kind::loaded:
            break;
    }
    Logger::logInfo(QStringLiteral("💬 客服会话历史已加载(") +
                    QString::number(outcome.conversation.state.messages.size()) + QStringLiteral("条)"));
    co_return std::move(outcome.conversation);
}

QCoro::Task<> CustomerServiceCacheManager::saveMessages(QString phone, CsConversationState state) {
    if (phone.isEmpty()) co_return;
    // The file of the phone as it is now, whatever happens while the key is looked up.
    const QString path = cacheFilePath(phone);
    const qsizetype count = state.messages.size();
    QString failure;
    bool ok = false;
    try {
        std::optional<QCoro::Task<bool>> written;
        {
            auto turn = saveGate().acquire();
            const SerialGate::Hold hold = co_await turn;
            const QByteArray key = co_await resolveLocalAesKey();
            // Queued before the gate opens for the next save: the writer keeps the order.
            written.emplace(SealedFileWriter::instance().write(
                path, [state = std::move(state), key] { return sealConversation(state, key); },
                [&failure](QString error) { failure = std::move(error); }));
        }
        ok = co_await std::move(*written);
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (ok)
        Logger::logInfo(QStringLiteral("💬 人工客服会话历史已缓存 (") + QString::number(count) +
                        QStringLiteral(" 条)"));
    else
        Logger::logWarn(QStringLiteral("⚠️ 保存客服会话历史失败: ") + failure);
}

QCoro::Task<> CustomerServiceCacheManager::flush() {
    {
        auto turn = saveGate().acquire();
        const SerialGate::Hold hold = co_await turn;
    }
    // Everything queued before is on the writer now.
    co_await SealedFileWriter::instance().remove(QString());
}

QCoro::Task<> CustomerServiceCacheManager::clearMessages(QString phone) {
    if (phone.isEmpty()) co_return;
    const QString path = cacheFilePath(phone);
    const bool existed = QFile::exists(path);
    if (co_await SealedFileWriter::instance().remove(path)) {
        if (existed) Logger::logInfo(QStringLiteral("💬 客服会话缓存已清除"));
    } else {
        Logger::logWarn(QStringLiteral("⚠️ 清除客服会话缓存失败: ") + path);
    }
}

QCoro::Task<> CustomerServiceCacheManager::rekeyPhone(QString from, QString to) {
    if (!co_await SealedFileWriter::instance().rename(cacheFilePath(from), cacheFilePath(to)))
        throw AppError(QStringLiteral("无法重命名 ") + cacheFileName(from));
    // The sent pictures and recordings go with it; the conversation finds them there when it next
    // loads (its paths still name the old folder). A folder already under the new number stays.
    QDir documents(AppPaths::instance().documentsDir());
    const QString oldFolder = QStringLiteral("cs_chat_") + from;
    const QString newFolder = QStringLiteral("cs_chat_") + to;
    if (documents.exists(oldFolder) && !documents.exists(newFolder) && !documents.rename(oldFolder, newFolder))
        throw AppError(QStringLiteral("无法重命名 ") + oldFolder);
}

MOSS_PHONE_REKEY("客服会话缓存", CustomerServiceCacheManager::rekeyPhone)
