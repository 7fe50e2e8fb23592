/*
 * Saves conversations and checks both the file on disk and what a later load returns. Saves run in
 * the background, so a test calls settle() before it looks at the file. settle() does so through a
 * load, and a load is not passive: it can write changed flags back and delete recordings that no
 * message refers to. stored() unseals the file without the loader, while loaded() goes through a
 * fresh conversation, so that nothing comes from memory. Files belong to a phone, and the
 * signed-in phone decides which conversation is found.
 */
#include "base/app_paths.h"
#include "base/json_util.h"
#include "core/ai/chat/ai_conversation.h"
#include "core/ai/chat/chat_cache_manager.h"
#include "core/ai/chat/chat_cache_wire.h"
#include "core/ai/content/ai_rich_content_wire.h"
#include "core/app/app_context.h"
#include "core/foundation/security/encrypted_local_store.h"
#include "core/foundation/session/login_manager.h"
#include "core/foundation/session/phone_rekey.h"
#include "support/await_task.h"
#include "support/fakes.h"
#include "support/sign_in.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
const QString kChatCachePhone = u"13800000001"_s;
const QString kOther = u"13800000002"_s;
}  // namespace

// The conversation's local copy: what is stored, how it comes back, and the files it refuses.
class TestChatCache : public QObject {
    Q_OBJECT

    std::optional<TestEnvironment> environment_;
    std::optional<LogCapture> log_;

    LoginManager& login() { return AppContext::instance().loginManager(); }
    // The stored content, read straight from the file.
    Json stored(const QString& phone = kChatCachePhone) {
        // The result is a null Json when the file cannot be opened or no JSON comes out of the
        // unsealing. The loader is left out, so looking at the file does not change it.
        QFile file(ChatCacheManager::cacheFilePath(phone));
        if (!file.open(QIODevice::ReadOnly)) return Json();
        const Json envelope = json::parse(file.readAll()).value_or(Json());
        return json::parse(awaitTask(EncryptedLocalStore::unseal(envelope))).value_or(Json());
    }
    // The save chain drains: a load waits for it.
    void settle(const QString& phone = kChatCachePhone) { awaitTask(ChatCacheManager::loadMessages(phone)); }
    // Writes each message as role:content, with ! for failed and … for pending. For a phone
    // without a readable file the result is the assistant's greeting alone.
    QStringList loaded() {
        AiConversation chat(login());
        awaitTask(chat.loadCachedMessages());
        QStringList out;
        for (const AiChatMessage& m : chat.messages())
            out.append(m.role + u':' + m.content + (m.failed ? u"!"_s : QString()) +
                       (m.pending ? u"…"_s : QString()));
        return out;
    }

private slots:
    // The order matters: the context is bound once the environment stands, and login() takes its
    // manager from that context.
    void init() {
        environment_.emplace();
        AppContext::instance().bind();
        log_.emplace(LogLevel::info);
        signIn(login(), kChatCachePhone);
    }
    void cleanup() {
        // A save may still be running; it has to end before the environment it writes into is
        // gone.
        ChatCacheManager::waitForWrites();
        log_.reset();
        environment_.reset();
    }

    void everyKeyRoundTrips() {
        AiConversation chat(login());
        // The 250 ms are there to show that a stored time keeps its milliseconds.
        const QDateTime at(QDate(2026, 12, 13), QTime(0, 0, 1, 250));
        chat.append(AiChatMessage(u"午饭 35"_s, u"user"_s, {.time = at, .failed = true}));
        chat.append(AiChatMessage(
            u"已记"_s, u"assistant"_s,
            {.time = at,
             .blocks = parseAiContentBlocks(*json::parse(QByteArray(R"([{"type":"text","text":"块"}])"))),
             .isAi = true}));
        chat.append(AiChatMessage(QString(), u"user"_s,
                                  {.time = at, .imagePath = u"/p/a.png"_s, .imageRetry = true}));
        chat.append(
            AiChatMessage(QString(), u"user"_s,
                          {.time = at, .audioPath = u"/v/a.wav"_s, .audioDuration = 0, .transcript = u""_s}));
        chat.append(AiChatMessage(
            QString(), u"user"_s,
            {.time = at, .audioPath = u"/v/b.wav"_s, .audioDuration = 7, .transcript = u"打车"_s}));
        chat.setSummary(u"摘要"_s);
        chat.markPendingSeen(u"12"_s);
        chat.saveToCache();
        settle();
        const Json content = stored();
        QStringList keys;
        for (auto it = content.begin(); it != content.end(); ++it) keys << QString::fromStdString(it.key());
        // The keys are compared in file order, not sorted, so this holds their order as well as
        // their names.
        QCOMPARE(keys, (QStringList{u"messages"_s, u"summary"_s, u"seen_pending_ids"_s}));
        const Json& m = content.at("messages");
        QStringList first;
        for (auto it = m[1].begin(); it != m[1].end(); ++it) first << QString::fromStdString(it.key());
        // The three flags are written even when false. Blocks, picture and audio keys appear just
        // when the message has them, which is why this one ends with blocks.
        QCOMPARE(first, (QStringList{u"role"_s, u"content"_s, u"time"_s, u"failed"_s, u"pending"_s,
                                     u"is_ai"_s, u"blocks"_s}));
        QCOMPARE(m[0].at("time"), Json(at.toMSecsSinceEpoch()));
        QCOMPARE(m[2].at("image_retry"), Json(true));
        // A recording without a transcript keeps its duration, even 0, and stores no transcript.
        QCOMPARE(m[3].at("audio_duration"), Json(0));
        QVERIFY(!m[3].contains("transcript"));
        QCOMPARE(m[4].at("transcript"), Json("打车"));
        // The id went in as the text 12 and is stored as a number; the load below gives it back as
        // text.
        QCOMPARE(content.at("seen_pending_ids"), Json::array({12}));
        // The envelope has no version key and the file is the owner's alone.
        QFile file(ChatCacheManager::cacheFilePath(kChatCachePhone));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const Json envelope = *json::parse(file.readAll());
        QVERIFY(!envelope.contains("v") && envelope.contains("data_b64") && envelope.contains("cmac"));
        QCOMPARE(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());

        // Emptied so that lines from the load inside settle() do not add to the count below.
        log_->clear();
        AiConversation back(login());
        awaitTask(back.loadCachedMessages());
        QCOMPARE(back.messages().size(), 5);
        QCOMPARE(back.summary(), u"摘要"_s);
        QVERIFY(back.seenPendingIds().contains(u"12"_s));
        QCOMPARE(back.messages().at(0).time, at);
        QVERIFY(back.messages().at(0).failed);
        QCOMPARE(back.messages().at(1).blocks.size(), 1);
        QVERIFY(back.messages().at(1).isAi);
        QCOMPARE(back.messages().at(2).imagePath, std::optional<QString>(u"/p/a.png"_s));
        QVERIFY(back.messages().at(2).imageRetry);
        QCOMPARE(back.messages().at(4).audioDuration, 7);
        QCOMPARE(back.messages().at(4).transcript, std::optional<QString>(u"打车"_s));
        QCOMPARE(log_->linesContaining(u"📦 AI 对话历史已加载 (5条)"_s).size(), 1);
    }

    // The text the worker seals is the one the conversation has always stored, key for key and in
    // this order; the taken reply ids keep the newest 200.
    void theStoredTextKeepsItsForm() {
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(1765584001250);
        AiChatCacheContent content;
        content.messages = {
            AiChatMessage(u"午饭 35"_s, u"user"_s, {.time = at, .failed = true}),
            AiChatMessage(
                u"已记"_s, u"assistant"_s,
                {.time = at, .blocks = {AiTextBlock{.text = u"块"_s}}, .pending = true, .isAi = true}),
            AiChatMessage(QString(), u"user"_s, {.time = at, .imagePath = u"/p/a.png"_s, .imageRetry = true}),
            AiChatMessage(QString(), u"user"_s,
                          {.time = at, .audioPath = u"/v/a.wav"_s, .audioDuration = 0, .transcript = u""_s}),
            AiChatMessage(
                QString(), u"user"_s,
                {.time = at, .audioPath = u"/v/b.wav"_s, .audioDuration = 7, .transcript = u"打车"_s}),
        };
        content.summary = u"摘要"_s;
        // An id is a piece of JSON text: odd ones are plain numbers such as 1, even ones carry
        // their own quotes, as in "p0". Of 0 to 202 the newest 200 are 3 to 202, so the expected
        // list starts with 3,"p4".
        for (int i = 0; i < 203; ++i)
            content.seenPendingIds.append(i % 2 ? QString::number(i) : u"\"p%1\""_s.arg(i));
        QString seen;
        for (int i = 3; i < 203; ++i) seen += (i > 3 ? u","_s : QString()) + content.seenPendingIds.at(i);
        const QString time = QString::number(at.toMSecsSinceEpoch());
        // The suffix belongs to the joined literal, so both replacements work on the whole text. A
        // capital T must not occur in it except as the placeholder, since each one is replaced;
        // the ids go in last and are not searched for it.
        const QString expected =
            uR"({"messages":[)"
            uR"({"role":"user","content":"午饭 35","time":T,"failed":true,"pending":false,"is_ai":false},)"
            uR"({"role":"assistant","content":"已记","time":T,"failed":false,"pending":true,"is_ai":true,)"
            uR"("blocks":[{"type":"text","text":"块"}]},)"
            uR"({"role":"user","content":"","time":T,"failed":false,"pending":false,"is_ai":false,)"
            uR"("image_path":"/p/a.png","image_retry":true},)"
            uR"({"role":"user","content":"","time":T,"failed":false,"pending":false,"is_ai":false,)"
            uR"("audio_path":"/v/a.wav","audio_duration":0},)"
            uR"({"role":"user","content":"","time":T,"failed":false,"pending":false,"is_ai":false,)"
            uR"("audio_path":"/v/b.wav","audio_duration":7,"transcript":"打车"}],)"
            uR"("summary":"摘要","seen_pending_ids":[S]})"_s.replace(u"T"_s, time)
                .replace(u"[S]"_s, u'[' + seen + u']');
        QCOMPARE(json::dump(chat_cache_wire::toJson(content)), expected);
        // And the file holds exactly that text.
        awaitTask(ChatCacheManager::saveMessages(kChatCachePhone, content));
        settle();
        QCOMPARE(json::dump(stored()), expected);
        // Read back as it was.
        const AiChatCacheContent back = chat_cache_wire::fromJson(stored(), QDateTime());
        // The empty transcript is missing from the stored text, so it comes back as none, and
        // writing it again still gives the same text.
        QCOMPARE(json::dump(chat_cache_wire::toJson(back)), expected);
    }

    void aWaitingMessageComesBackFailed() {
        AiConversation chat(login());
        // No message is still waiting after a load. The user's one turns into a failed one, shown
        // as !, while the assistant's partial text keeps its words and carries neither mark.
        chat.append(AiChatMessage(u"你好"_s, u"user"_s, {.pending = true}));
        chat.append(AiChatMessage(u"部分"_s, u"assistant"_s, {.pending = true}));
        chat.saveToCache();
        settle();
        QCOMPARE(loaded(), (QStringList{u"user:你好!"_s, u"assistant:部分"_s}));
        // Rewritten at once with the changed flags.
        settle();
        // The message was saved as pending and not failed, so these values show that the load
        // wrote its change back to the file.
        QCOMPARE(stored().at("messages")[0].at("failed"), Json(true));
        QCOMPARE(stored().at("messages")[0].at("pending"), Json(false));
    }

    void timesAndOddEntries() {
        // saveJson takes raw JSON, which lets in entries that no AiChatMessage would produce,
        // properly sealed all the same.
        awaitTask(chat_cache_wire::saveJson(kChatCachePhone, *json::parse(QByteArray(R"({"messages":[
            {"role":"user","content":"iso","time":"2025-03-07T09:05:03"},
            {"content":"null time","time":null},
            "不是对象",
            {"role":"assistant","content":7}],"summary":""})"))));
        AiConversation chat(login());
        awaitTask(chat.loadCachedMessages());
        // Three of four: the bare string is dropped and the others are filled in. A missing role
        // becomes user, a null time becomes a valid one, and the number 7 as content becomes an
        // empty text.
        QCOMPARE(chat.messages().size(), 3);
        // ISO text without a zone is read as local time.
        QCOMPARE(chat.messages().at(0).time, QDateTime(QDate(2025, 3, 7), QTime(9, 5, 3)));
        QCOMPARE(chat.messages().at(1).role, u"user"_s);
        QVERIFY(chat.messages().at(1).time.isValid());
        QCOMPARE(chat.messages().at(2).content, QString());
    }

    void filesItDoesNotRead() {
        AiConversation chat(login());
        chat.append(AiChatMessage(u"你好"_s, u"user"_s));
        chat.saveToCache();
        settle();
        // One changed digit of the tag.
        const QString path = ChatCacheManager::cacheFilePath(kChatCachePhone);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        Json envelope = *json::parse(file.readAll());
        file.close();
        std::string tag = envelope.at("cmac").get<std::string>();
        // Whatever the digit was, the new one differs, and the tag keeps its length.
        tag[5] = tag[5] == '0' ? '1' : '0';
        envelope["cmac"] = tag;
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(json::dumpBytes(envelope));
        file.close();
        QCOMPARE(loaded(), QStringList{u"assistant:"_s + AiConversation::kGreeting});
        QCOMPARE(log_->linesContaining(u"⚠️ AI 对话缓存 CMAC 校验失败"_s).size(), 1);
        // Plain JSON without the two keys: nothing, and no warning.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(R"({"messages":[{"role":"user","content":"明文"}],"summary":""})");
        file.close();
        // The warning about the changed tag is still in the log and would be found below.
        log_->clear();
        QCOMPARE(loaded(), QStringList{u"assistant:"_s + AiConversation::kGreeting});
        QVERIFY(log_->linesContaining(u"⚠️"_s).isEmpty());
    }

    void twoPhonesAndClearing() {
        AiConversation mine(login());
        mine.append(AiChatMessage(u"我的"_s, u"user"_s));
        mine.saveToCache();
        settle();
        // The second phone has no file, so it gets the greeting. The first one's message is back
        // once that phone has signed in again.
        signIn(login(), kOther);
        QCOMPARE(loaded(), QStringList{u"assistant:"_s + AiConversation::kGreeting});
        signIn(login(), kChatCachePhone);
        QCOMPARE(loaded(), QStringList{u"user:我的"_s});
        // The file may still be there when the call returns, hence the settle() before the check.
        mine.clearAll();
        settle();
        QVERIFY(!QFile::exists(ChatCacheManager::cacheFilePath(kChatCachePhone)));
        QCOMPARE(loaded(), QStringList{u"assistant:"_s + AiConversation::kGreeting});
    }

    void aBurstOfSavesLeavesTheLast() {
        AiConversation chat(login());
        // Nothing waits between the saves, so new snapshots arrive while an earlier one is still
        // being written. Each snapshot holds the whole conversation, so skipping one in between
        // loses nothing.
        for (int i = 0; i < 10; ++i) {
            chat.append(AiChatMessage(u"第%1条"_s.arg(i), u"user"_s));
            chat.saveToCache();
        }
        settle();
        const Json content = stored();
        QCOMPARE(content.at("messages").size(), size_t(10));
        // Coalesced: fewer writes than saves, the last one whole.
        QVERIFY(log_->linesContaining(u"📦 AI 对话历史已缓存"_s).size() < 10);
        QCOMPARE(log_->linesContaining(u"📦 AI 对话历史已缓存 (10 条)"_s).size(), 1);
    }

    void aSnapshotWaitingAtQuitIsWritten() {
        AiConversation chat(login());
        chat.append(AiChatMessage(u"一"_s, u"user"_s));
        chat.saveToCache();
        settle();
        // One save runs, a newer one waits for its turn; the event loop never turns again.
        chat.append(AiChatMessage(u"二"_s, u"user"_s));
        chat.saveToCache();
        chat.append(AiChatMessage(u"三"_s, u"user"_s));
        chat.saveToCache();
        // Blocks until both the running and the waiting save are on disk. settle() would not show
        // this, as it awaits a task and so lets the event loop turn.
        ChatCacheManager::waitForWrites();
        QCOMPARE(stored().at("messages").size(), size_t(3));
        QCOMPARE(stored().at("messages")[2].at("content"), Json("三"));
    }

    void theStoredCopyKeepsTheNewestMessages() {
        Json messages = Json::array();
        // The contents number the messages by age, so with the five oldest dropped the first one
        // kept reads 5. Raw JSON is cut on its way to the file just like a saved conversation.
        for (int i = 0; i < ChatCacheManager::kMaxStoredMessages + 5; ++i)
            messages.push_back(Json{{"role", "user"}, {"content", std::to_string(i)}, {"time", 0}});
        awaitTask(chat_cache_wire::saveJson(kChatCachePhone, Json{{"messages", messages}, {"summary", ""}}));
        settle();
        const Json kept = stored().at("messages");
        QCOMPARE(qsizetype(kept.size()), ChatCacheManager::kMaxStoredMessages);
        QCOMPARE(kept[0].at("content"), Json("5"));
        QCOMPARE(log_->linesContaining(u"AI 对话缓存过大，已丢弃最早的 5 条"_s).size(), 1);
    }

    // Recordings live with the conversation: kept while a message refers to them, deleted at load
    // when none does, and never on a load that could not read the file.
    void recordingsFollowTheirMessages() {
        const QString voice = ChatCacheManager::voiceDir(kChatCachePhone);
        const QString temp = AppPaths::instance().tempDir() + u"/rec.wav"_s;
        QDir().mkpath(AppPaths::instance().tempDir());
        QFile tmp(temp);
        QVERIFY(tmp.open(QIODevice::WriteOnly));
        tmp.write("RIFF");
        tmp.close();
        // The recording is moved, not copied: the temporary file is gone afterwards, so a message
        // has to refer to the path returned here.
        const QString kept = awaitTask(ChatCacheManager::keepRecording(kChatCachePhone, temp));
        QCOMPARE(kept, voice + u"/rec.wav"_s);
        QVERIFY(!QFile::exists(temp) && QFile::exists(kept));
        QCOMPARE(QFile::permissions(voice) & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
        // A temporary picture is copied in; a picked one keeps its path.
        const QString shot = AppPaths::instance().tempDir() + u"/shot.png"_s;
        QFile pic(shot);
        QVERIFY(pic.open(QIODevice::WriteOnly));
        pic.close();
        const QString copy = awaitTask(ChatCacheManager::keepPicture(kChatCachePhone, shot));
        QCOMPARE(copy, ChatCacheManager::chatDir(kChatCachePhone) + u"/pictures/shot.png"_s);
        QVERIFY(QFile::exists(copy) && QFile::exists(shot));
        QCOMPARE(awaitTask(ChatCacheManager::keepPicture(kChatCachePhone, u"/home/u/Pictures/a.png"_s)),
                 u"/home/u/Pictures/a.png"_s);

        // A recording that no message refers to. It is there before the save, so the load inside
        // settle() finds it and deletes it, while `kept` stays because the message names it.
        QFile stray(voice + u"/stray.wav"_s);
        QVERIFY(stray.open(QIODevice::WriteOnly));
        stray.close();

        AiConversation chat(login());
        chat.append(AiChatMessage(QString(), u"user"_s, {.audioPath = kept, .audioDuration = 2}));
        chat.saveToCache();
        settle();
        QVERIFY(QFile::exists(kept));
        QVERIFY(!QFile::exists(voice + u"/stray.wav"_s));

        // A damaged file deletes nothing.
        QVERIFY(stray.open(QIODevice::WriteOnly));
        stray.close();
        QFile file(ChatCacheManager::cacheFilePath(kChatCachePhone));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Both keys are there, but the content cannot be unsealed. The load then does not know
        // which recordings are in use and has to leave them all, even the stray one.
        file.write(R"({"data_b64":"AAAA","cmac":"00"})");
        file.close();
        settle();
        QVERIFY(QFile::exists(voice + u"/stray.wav"_s) && QFile::exists(kept));
    }

    void aPhoneChangeTakesTheConversationAlong() {
        const QString voice = ChatCacheManager::voiceDir(kChatCachePhone);
        // Made by hand, as no keepRecording() has run in this test to create the folder.
        QDir().mkpath(voice);
        QFile rec(voice + u"/a.wav"_s);
        QVERIFY(rec.open(QIODevice::WriteOnly));
        rec.close();
        AiConversation chat(login());
        chat.append(AiChatMessage(u"语音"_s, u"user"_s, {.audioPath = rec.fileName(), .audioDuration = 1}));
        chat.saveToCache();
        // Called right after saveToCache() without a settle(), so the save may still be under way.
        // The change of phone has to take it into account, or the newest messages would be lost or
        // turn up again under the old phone.
        awaitTask(rekeyPhoneFiles(kChatCachePhone, kOther));
        QVERIFY(!QFile::exists(ChatCacheManager::cacheFilePath(kChatCachePhone)));
        QVERIFY(!QFileInfo::exists(ChatCacheManager::chatDir(kChatCachePhone)));
        signIn(login(), kOther);
        AiConversation moved(login());
        awaitTask(moved.loadCachedMessages());
        QCOMPARE(moved.messages().size(), 1);
        const QString path = moved.messages().at(0).audioPath.value_or(QString());
        // The message holds an absolute path, so moving the file is not enough: the path has to
        // name the new phone's folder. With the old one, the load would take the recording for one
        // that no message refers to and delete it.
        QCOMPARE(path, ChatCacheManager::voiceDir(kOther) + u"/a.wav"_s);
        // Still there: the load read it as the conversation's own recording.
        QVERIFY(QFile::exists(path));
    }
};

MOSS_TEST(TestChatCache, unit)
#include "test_chat_cache.moc"
