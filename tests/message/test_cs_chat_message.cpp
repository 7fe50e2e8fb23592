/*
 * Checks the cs_chat functions on plain values, with no service and no event loop. A message is
 * read from a cache object or a service object, merged into a CsConversationState by history or
 * push, and turned into labels, copied text or a send request. The two readers differ in
 * strictness, and the tables pin down which odd values are tolerated, which hide a message and
 * which throw FormatError. The merges change the state they are given, so those tests look at its
 * messages, highest id and welcome flag afterwards. Only the moved-media test touches the disk.
 */
#include "base/app_error.h"
#include "base/json_util.h"
#include "core/message/cs_chat_message.h"
#include "core/message/cs_chat_wire.h"
#include "support/await_task.h"
#include "support/json_metatype.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Passed wherever the functions ask for the current time, so a message that falls back to "now"
// can be recognised by an exact comparison.
const QDateTime kNow(QDate(2026, 12, 14), QTime(9, 30, 0));

// Keeps the order in which the object lists its keys, so comparing with a list checks the order of
// the fields as well as their names.
QStringList keysOf(const Json& object) {
    QStringList keys;
    for (const auto& [key, value] : object.items()) keys << QString::fromStdString(key);
    return keys;
}

// The text must be valid JSON, since the parse result is dereferenced without a check. It need not
// be an object: one merge test passes a bare string.
Json csChatMessageItem(const char* text) {
    return *json::parse(QByteArray(text));
}

// Leaves serverId unset, which is the state of a message the service has not numbered yet.
CsChatMessage userText(const QString& content, const QDateTime& time) {
    return CsChatMessage{
        .role = cs_chat::kUser, .type = QStringLiteral("text"), .content = content, .time = time};
}

// Writes every key even when its value is empty. Tests about missing or mistyped keys therefore
// spell out their JSON instead of using this.
Json serverItem(qint64 id, const QString& role, const QString& content, const QString& createdAt,
                const QString& type = QStringLiteral("text"), const QString& url = QString()) {
    Json object = Json::object();
    object["id"] = id;
    object["role"] = json::str(role);
    object["type"] = json::str(type);
    object["content"] = json::str(content);
    object["url"] = json::str(url);
    object["duration"] = 0;
    object["created_at"] = json::str(createdAt);
    return object;
}

}  // namespace

// The customer-service message record: the cache file's objects, the service's objects, and the
// merges of the history and of pushes.
class TestCsChatMessage : public QObject {
    Q_OBJECT

private slots:
    void cacheRoundTripKeepsEveryField() {
        // The values differ from field to field, 12 and 7 for the two durations for example, so
        // two fields swapped on the way would be noticed.
        const CsChatMessage full{.role = cs_chat::kUser,
                                 .type = QStringLiteral("voice"),
                                 .content = QStringLiteral("说"),
                                 .time = QDateTime::fromMSecsSinceEpoch(1765675800123),
                                 .image = QStringLiteral("/tmp/a.jpg"),
                                 .audio = QStringLiteral("/tmp/voice_1.wav"),
                                 .audioDuration = 12,
                                 .video = QStringLiteral("https://127.0.0.1/v.mp4"),
                                 .videoDuration = 7,
                                 .serverId = 57,
                                 .failed = true,
                                 .pending = true};
        const Json cached = cs_chat::toCache(full);
        QCOMPARE(keysOf(cached),
                 (QStringList{"role", "type", "content", "time", "image", "audio", "audio_duration", "video",
                              "video_duration", "server_id", "failed", "pending"}));
        // Time is stored as milliseconds since the epoch. The odd 123 at the end would be lost if
        // it were cut to seconds.
        QCOMPARE(cached["time"], Json(1765675800123));
        const CsChatMessage back = cs_chat::fromCache(cached, kNow);
        QCOMPARE(back.role, full.role);
        QCOMPARE(back.type, full.type);
        QCOMPARE(back.content, full.content);
        QCOMPARE(back.time, full.time);
        QCOMPARE(back.image, full.image);
        QCOMPARE(back.audio, full.audio);
        QCOMPARE(back.audioDuration, 12);
        QCOMPARE(back.video, full.video);
        QCOMPARE(back.videoDuration, 7);
        QCOMPARE(back.serverId, std::optional<qint64>(57));
        QVERIFY(back.failed && back.pending);

        // Absent texts and ids are null, not missing.
        const Json plain = cs_chat::toCache(userText(QStringLiteral("hi"), kNow));
        // The keys stay in the object with null as their value, so the cached form has the same
        // twelve keys for a full and a bare message.
        QVERIFY(plain["image"].is_null() && plain["audio"].is_null() && plain["server_id"].is_null());
        QCOMPARE(keysOf(plain).size(), 12);
    }

    // A missing type is worked out from the media present: audio comes before image, and image
    // before video. The rows pair two of them to fix that order. A null counts as missing, so a
    // video beside a null audio is still a video.
    void fromCacheDefaults_data() {
        QTest::addColumn<Json>("object");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("timeIsNow");
        QTest::newRow("empty") << csChatMessageItem("{}") << "user"
                               << "text" << QString() << true;
        QTest::newRow("voice inferred")
            << csChatMessageItem(R"({"audio":"/a.wav","image":"/b.jpg"})") << "user"
            << "voice" << QString() << true;
        QTest::newRow("picture inferred")
            << csChatMessageItem(R"({"image":"/b.jpg","video":"/c.mp4"})") << "user"
            << "image" << QString() << true;
        QTest::newRow("video inferred") << csChatMessageItem(R"({"video":"/c.mp4","audio":null})") << "user"
                                        << "video" << QString() << true;
        // A given type wins over inference: the audio path would make this a voice message. Time 5
        // is five milliseconds after the epoch, a real value, so "now" is not used.
        QTest::newRow("type given") << csChatMessageItem(
                                           R"({"type":"mixed","audio":"/a.wav","role":"service","time":5})")
                                    << "service"
                                    << "mixed" << QString() << false;
        QTest::newRow("nulls") << csChatMessageItem(
                                      R"({"role":null,"content":null,"failed":null,"server_id":null})")
                               << "user"
                               << "text" << QString() << true;
    }
    void fromCacheDefaults() {
        QFETCH(Json, object);
        QFETCH(QString, role);
        QFETCH(QString, type);
        QFETCH(QString, content);
        QFETCH(bool, timeIsNow);
        const CsChatMessage m = cs_chat::fromCache(object, kNow);
        QCOMPARE(m.role, role);
        QCOMPARE(m.type, type);
        QCOMPARE(m.content, content);
        // Compares two truth values, because a row says only whether the fallback was taken and
        // not which time to expect otherwise.
        QCOMPARE(m.time == kNow, timeIsNow);
        QVERIFY(!m.failed && !m.pending && !m.serverId);
    }

    // A null would be accepted in some of these fields, but a value of the wrong kind is not
    // converted: the text "5" is no id and 1 is no flag. The cache reader also refuses a
    // fractional duration, where the service reader cuts it off.
    void fromCacheRefusesWrongTypes_data() {
        QTest::addColumn<Json>("object");
        QTest::newRow("textual time") << csChatMessageItem(R"({"time":"1765675800123"})");
        QTest::newRow("numeric content") << csChatMessageItem(R"({"content":5})");
        QTest::newRow("textual id") << csChatMessageItem(R"({"server_id":"5"})");
        QTest::newRow("numeric flag") << csChatMessageItem(R"({"failed":1})");
        QTest::newRow("list picture") << csChatMessageItem(R"({"image":[]})");
        QTest::newRow("fraction duration") << csChatMessageItem(R"({"audio_duration":1.5})");
    }
    void fromCacheRefusesWrongTypes() {
        QFETCH(Json, object);
        QVERIFY_THROWS_EXCEPTION(FormatError, cs_chat::fromCache(object, kNow));
    }

    // When shown is false the remaining columns are only fillers, since the test stops after
    // comparing that flag.
    void fromServer_data() {
        QTest::addColumn<Json>("object");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("image");
        QTest::addColumn<QString>("audio");
        QTest::addColumn<QString>("video");
        QTest::addColumn<int>("audioDuration");
        QTest::addColumn<qint64>("id");  // -1: none
        QTest::newRow("user text") << csChatMessageItem(
                                          R"({"id":3,"role":"user","type":"text","content":"你好"})")
                                   << true << "user"
                                   << "text"
                                   << "你好" << QString() << QString() << QString() << 0 << qint64(3);
        // Without a type the item is a text, and without a role it comes from the service.
        QTest::newRow("text without url or role")
            << csChatMessageItem(R"({"id":4,"content":"在"})") << true << "service"
            << "text"
            << "在" << QString() << QString() << QString() << 0 << qint64(4);
        // The role is compared with its case. Anything but exactly "user" counts as the service, a
        // number included, as the next row shows.
        QTest::newRow("another role")
            << csChatMessageItem(R"({"id":5,"role":"USER","content":"x"})") << true << "service"
            << "text"
            << "x" << QString() << QString() << QString() << 0 << qint64(5);
        QTest::newRow("numeric role")
            << csChatMessageItem(R"({"id":5,"role":1,"content":"x"})") << true << "service"
            << "text"
            << "x" << QString() << QString() << QString() << 0 << qint64(5);
        // A mixed message carries its url as the image beside the text, with the blanks around the
        // address removed.
        QTest::newRow("mixed trims its url")
            << csChatMessageItem(
                   "{\"id\":6,\"type\":\"mixed\",\"content\":\"看\",\"url\":\"  https://h/p.png \"}")
            << true << "service"
            << "mixed"
            << "看"
            << "https://h/p.png" << QString() << QString() << 0 << qint64(6);
        QTest::newRow("picture") << csChatMessageItem(
                                        "{\"id\":7,\"type\":\"image\",\"url\":\"https://h/p.png\"}")
                                 << true << "service"
                                 << "image" << QString() << "https://h/p.png" << QString() << QString() << 0
                                 << qint64(7);
        // 12.9 becomes 12: the fraction is cut, where rounding would give 13.
        QTest::newRow("voice, fraction dropped")
            << csChatMessageItem(
                   "{\"id\":8,\"type\":\"voice\",\"url\":\"https://h/v.wav\",\"duration\":12.9}")
            << true << "service"
            << "voice" << QString() << QString() << "https://h/v.wav" << QString() << 12 << qint64(8);
        // The 30 must not end up in audioDuration, which belongs to voice messages.
        QTest::newRow("video ignores its duration")
            << csChatMessageItem("{\"id\":9,\"type\":\"video\",\"url\":\"https://h/m.mp4\",\"duration\":30}")
            << true << "service"
            << "video" << QString() << QString() << QString() << "https://h/m.mp4" << 0 << qint64(9);
        // An id that is not an integer does not hide the message; it is shown without one. The
        // next row shows that 10.0 counts as a fraction in this respect, although its value is
        // whole.
        QTest::newRow("textual id") << csChatMessageItem(R"({"id":"10","content":"x"})") << true << "service"
                                    << "text"
                                    << "x" << QString() << QString() << QString() << 0 << qint64(-1);
        QTest::newRow("fraction id") << csChatMessageItem(R"({"id":10.0,"content":"x"})") << true << "service"
                                     << "text"
                                     << "x" << QString() << QString() << QString() << 0 << qint64(-1);
        // A picture whose url is only blanks has nothing to show, so no message is made. This is
        // no error: fromServer returns an empty optional and does not throw.
        QTest::newRow("blank picture url")
            << csChatMessageItem(R"({"id":11,"type":"image","url":"  "})") << false << ""
            << ""
            << ""
            << ""
            << ""
            << "" << 0 << qint64(0);
        QTest::newRow("voice without url") << csChatMessageItem(R"({"id":11,"type":"voice"})") << false << ""
                                           << ""
                                           << ""
                                           << ""
                                           << ""
                                           << "" << 0 << qint64(0);
        QTest::newRow("unknown type")
            << csChatMessageItem("{\"id\":12,\"type\":\"sticker\",\"url\":\"https://h/s\"}") << false << ""
            << ""
            << ""
            << ""
            << ""
            << "" << 0 << qint64(0);
    }
    void fromServer() {
        QFETCH(Json, object);
        QFETCH(bool, shown);
        QFETCH(QString, role);
        QFETCH(QString, type);
        QFETCH(QString, content);
        QFETCH(QString, image);
        QFETCH(QString, audio);
        QFETCH(QString, video);
        QFETCH(int, audioDuration);
        QFETCH(qint64, id);
        const std::optional<CsChatMessage> m = cs_chat::fromServer(object, kNow);
        QCOMPARE(m.has_value(), shown);
        // A hidden item has no fields to compare, and reading through the empty optional would be
        // undefined.
        if (!m) return;
        QCOMPARE(m->role, role);
        QCOMPARE(m->type, type);
        QCOMPARE(m->content, content);
        // An absent path is read as an empty text here, so the table can use one QString column
        // for both.
        QCOMPARE(m->image.value_or(QString()), image);
        QCOMPARE(m->audio.value_or(QString()), audio);
        QCOMPARE(m->video.value_or(QString()), video);
        QCOMPARE(m->audioDuration, audioDuration);
        QCOMPARE(m->serverId.value_or(-1), id);
        QVERIFY(!m->failed && !m->pending);
    }

    void fromServerTimes_data() {
        QTest::addColumn<QString>("createdAt");
        QTest::addColumn<QDateTime>("time");
        // A time without a zone is read as local time, like the QDateTime expected beside it, so
        // the row holds in whatever zone the tests run.
        QTest::newRow("service form") << "2025-01-31 09:05:00" << QDateTime(QDate(2025, 1, 31), QTime(9, 5));
        QTest::newRow("ISO form") << "2025-01-31T09:05:00" << QDateTime(QDate(2025, 1, 31), QTime(9, 5));
        QTest::newRow("milliseconds")
            << "2025-01-31 09:05:00.250" << QDateTime(QDate(2025, 1, 31), QTime(9, 5, 0, 250));
        // QDateTime compares instants. 01:05 UTC and the 09:05+08:00 of the next row are the same
        // moment, and both must hold regardless of the local zone.
        QTest::newRow("UTC") << "2025-01-31T01:05:00Z" << QDateTime(QDate(2025, 1, 31), QTime(1, 5), Qt::UTC);
        QTest::newRow("offset") << "2025-01-31 09:05:00+08:00"
                                << QDateTime(QDate(2025, 1, 31), QTime(9, 5), Qt::OffsetFromUTC, 8 * 3600);
        // A time that cannot be read does not cost the message; it takes the current time instead.
        // This goes for text only: a number in created_at throws, as the refusal table below
        // shows.
        QTest::newRow("unreadable") << "昨天" << kNow;
        QTest::newRow("empty") << "" << kNow;
    }
    void fromServerTimes() {
        QFETCH(QString, createdAt);
        QFETCH(QDateTime, time);
        Json object = Json::object();
        object["id"] = 1;
        object["created_at"] = json::str(createdAt);
        const std::optional<CsChatMessage> m = cs_chat::fromServer(object, kNow);
        QVERIFY(m);
        QCOMPARE(m->time, time);
    }

    // Here the service reader is strict. A role or id of the wrong kind was tolerated above, but
    // for content, type, url, duration and created_at it throws.
    void fromServerRefusesWrongTypes_data() {
        QTest::addColumn<Json>("object");
        QTest::newRow("numeric content") << csChatMessageItem(R"({"id":1,"content":5})");
        QTest::newRow("numeric type") << csChatMessageItem(R"({"id":1,"type":1})");
        QTest::newRow("object url") << csChatMessageItem(R"({"id":1,"type":"image","url":{}})");
        QTest::newRow("textual duration")
            << csChatMessageItem("{\"id\":1,\"type\":\"voice\",\"url\":\"https://h\",\"duration\":\"3\"}");
        QTest::newRow("numeric time") << csChatMessageItem(R"({"id":1,"created_at":20250131})");
    }
    void fromServerRefusesWrongTypes() {
        QFETCH(Json, object);
        QVERIFY_THROWS_EXCEPTION(FormatError, cs_chat::fromServer(object, kNow));
    }

    void mergeSkipsKnownClearedAndTextualIds() {
        CsConversationState state;
        // The items below are chosen against these two marks. 9 and 10 are not above the clearing
        // mark 10, and 12 is already in the list. "13" is text and so no usable id, the second 14
        // repeats the first, and the last item is no object. Only the first 14 is taken, which
        // gives a count of 1 and a new highest id of 14.
        state.lastClearedServerId = 10;
        state.maxServerId = 12;
        CsChatMessage known = userText(QStringLiteral("旧"), kNow.addSecs(-600));
        known.serverId = 12;
        state.messages = {known};
        Json items = Json::array();
        items.push_back(serverItem(9, u"service"_qs, u"清空前"_qs, u"2026-12-14 09:00:00"_qs));
        items.push_back(serverItem(10, u"service"_qs, u"清空时"_qs, u"2026-12-14 09:01:00"_qs));
        items.push_back(serverItem(12, u"user"_qs, u"旧"_qs, u"2026-12-14 09:20:00"_qs));
        items.push_back(csChatMessageItem(R"({"id":"13","content":"文字编号"})"));
        items.push_back(serverItem(14, u"service"_qs, u"新"_qs, u"2026-12-14 09:25:00"_qs));
        items.push_back(serverItem(14, u"service"_qs, u"同号第二次"_qs, u"2026-12-14 09:26:00"_qs));
        items.push_back(csChatMessageItem(R"("不是对象")"));
        const cs_chat::MergeResult result = cs_chat::mergeHistory(state, items, kNow);
        QCOMPARE(result.count, 1);
        // Skipping is not failing: even the bare string is passed over without setting the flag.
        QVERIFY(!result.failed);
        QCOMPARE(state.messages.size(), 2);
        // Of two items with the same id the first one stays; the later text is dropped, not
        // written over it.
        QCOMPARE(state.messages.last().content, QStringLiteral("新"));
        QCOMPARE(state.maxServerId, 14);
    }

    // A user text without an id is bound to the service's copy written less than four whole
    // minutes apart; at four minutes the copy is a message of its own.
    void mergeBindsPendingUserTexts_data() {
        // The distance is the service's time minus the local time, so a negative value means that
        // the service's copy is the earlier one.
        QTest::addColumn<int>("secondsApart");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("bound");
        // 239 seconds are 3 whole minutes and still bind, while 240 seconds are 4 and do not. The
        // limit is the same in both directions.
        QTest::newRow("3 min 59 s later") << 239 << "text" << true;
        QTest::newRow("3 min 59 s earlier") << -239 << "text" << true;
        QTest::newRow("4 min 0 s later") << 240 << "text" << false;
        QTest::newRow("4 min 0 s earlier") << -240 << "text" << false;
        // The times are equal and so is the content, so nothing but the type can keep this pair
        // apart.
        QTest::newRow("a picture is never bound") << 0 << "image" << false;
    }
    void mergeBindsPendingUserTexts() {
        QFETCH(int, secondsApart);
        QFETCH(QString, type);
        QFETCH(bool, bound);
        const QDateTime local = QDateTime(QDate(2026, 12, 14), QTime(9, 0));
        CsChatMessage mine = userText(QStringLiteral("在吗"), local);
        mine.type = type;
        if (type == u"image") mine.image = QStringLiteral("/tmp/p.jpg");
        // Marked as failed on purpose: a send may look failed here although the service did store
        // the text. Binding must find such a message too and clear the mark.
        mine.failed = true;
        CsConversationState state;
        state.messages = {mine};
        Json items = Json::array();
        items.push_back(serverItem(21, u"user"_qs, u"在吗"_qs,
                                   local.addSecs(secondsApart).toString(u"yyyy-MM-dd HH:mm:ss"_qs), type,
                                   type == u"image" ? u"https://h/p.jpg"_qs : QString()));
        const cs_chat::MergeResult result = cs_chat::mergeHistory(state, items, kNow);
        // Counts 1 in both cases, so binding an existing message is reported just like adding a
        // new one.
        QCOMPARE(result.count, 1);
        QCOMPARE(state.messages.size(), bound ? 1 : 2);
        QCOMPARE(state.maxServerId, 21);
        if (bound) {
            QCOMPARE(state.messages[0].serverId, std::optional<qint64>(21));
            QVERIFY(!state.messages[0].failed && !state.messages[0].pending);
            // Binding takes over the id but keeps the local time.
            QCOMPARE(state.messages[0].time, local);
        } else {
            // The list is sorted by time, so the unbound local message can stand before or after
            // the service's copy. One of the two must still be without an id.
            QVERIFY(!state.messages[0].serverId || !state.messages[1].serverId);
        }
    }

    void mergeRemovesTheWelcomeAndSortsByTime() {
        CsConversationState state;
        state.messages = {cs_chat::welcomeMessage(kNow)};
        state.showingWelcome = true;
        Json items = Json::array();
        // Id 2 comes first and has the later time, so the order of arrival alone would give the
        // wrong sequence.
        items.push_back(serverItem(2, u"service"_qs, u"后"_qs, u"2026-12-14 09:10:00"_qs));
        items.push_back(serverItem(1, u"user"_qs, u"先"_qs, u"2026-12-14 09:00:00"_qs));
        QCOMPARE(cs_chat::mergeHistory(state, items, kNow).count, 2);
        // The message and the flag have to go together; a flag left set would describe a welcome
        // that is no longer in the list.
        QVERIFY(!state.showingWelcome);
        QCOMPARE(state.messages.size(), 2);
        QCOMPARE(state.messages[0].content, QStringLiteral("先"));
        QCOMPARE(state.messages[1].content, QStringLiteral("后"));

        // An empty reply leaves the welcome message.
        CsConversationState empty;
        empty.messages = {cs_chat::welcomeMessage(kNow)};
        empty.showingWelcome = true;
        QCOMPARE(cs_chat::mergeHistory(empty, Json::array(), kNow).count, 0);
        QVERIFY(empty.showingWelcome);
        QCOMPARE(empty.messages.size(), 1);

        // A welcome message read back from the file is an ordinary message and stays.
        CsConversationState reopened;
        // showingWelcome is not set here, and that flag, not the text, decides about the removal.
        // The message is dated a day earlier, so after sorting it is still at index 0, ahead of
        // the two merged items.
        reopened.messages = {cs_chat::welcomeMessage(kNow.addDays(-1))};
        QCOMPARE(cs_chat::mergeHistory(reopened, items, kNow).count, 2);
        QCOMPARE(reopened.messages.size(), 3);
        QVERIFY(cs_chat::isWelcome(reopened.messages[0]));
    }

    void mergeKeepsWhatCameBeforeABadItem() {
        CsConversationState state;
        Json items = Json::array();
        items.push_back(serverItem(1, u"service"_qs, u"好"_qs, u"2026-12-14 09:00:00"_qs));
        // The numeric content makes fromServer throw. The merge turns that into result.failed and
        // stops there: item 1 stays merged, and item 3 is not reached although it is sound.
        items.push_back(csChatMessageItem(R"({"id":2,"content":7})"));
        items.push_back(serverItem(3, u"service"_qs, u"后"_qs, u"2026-12-14 09:02:00"_qs));
        const cs_chat::MergeResult result = cs_chat::mergeHistory(state, items, kNow);
        QVERIFY(result.failed);
        QCOMPARE(result.count, 1);
        QCOMPARE(state.messages.size(), 1);
        // The mark stays at the last item really merged. At 3 it would claim messages that are not
        // in the list.
        QCOMPARE(state.maxServerId, 1);
    }

    // Clearing at id 57 keeps 57 as the mark; the history 50..60 then brings back only 58..60.
    void clearingKeepsOldIdsAway() {
        CsConversationState state;
        state.maxServerId = 57;
        state.lastClearedServerId = state.maxServerId;
        Json items = Json::array();
        // Each id gets its own minute, 08:00 for 50 up to 08:10 for 60, so sorting by time gives
        // the order of the ids.
        for (int id = 50; id <= 60; ++id)
            items.push_back(serverItem(
                id, u"service"_qs, QString::number(id),
                QDateTime(QDate(2026, 12, 14), QTime(8, id - 50)).toString(u"yyyy-MM-dd HH:mm:ss"_qs)));
        QCOMPARE(cs_chat::mergeHistory(state, items, kNow).count, 3);
        QStringList contents;
        for (const CsChatMessage& m : state.messages) contents << m.content;
        QCOMPARE(contents, (QStringList{"58", "59", "60"}));
        QCOMPARE(state.maxServerId, 60);
    }

    void pushIgnoresKnownIdsAndTakesThePlaceOfTheWelcome() {
        CsConversationState state;
        state.messages = {cs_chat::welcomeMessage(kNow)};
        // With the flag set, the first push removes the welcome, which is why one message is left
        // and not two.
        state.showingWelcome = true;
        CsChatMessage pushed{.role = cs_chat::kService,
                             .type = u"text"_qs,
                             .content = u"您好"_qs,
                             .time = kNow,
                             .serverId = 30};
        QVERIFY(cs_chat::mergePush(state, pushed));
        QCOMPARE(state.messages.size(), 1);
        QCOMPARE(state.messages[0].content, QStringLiteral("您好"));
        QCOMPARE(state.maxServerId, 30);
        // The same push a second time changes nothing and returns false, so a caller can tell a
        // new message from a repeat.
        QVERIFY(!cs_chat::mergePush(state, pushed));
        QCOMPARE(state.messages.size(), 1);
        // An id below the last clearing still comes in by a push.
        state.lastClearedServerId = 100;
        // 31 lies far below the mark of 100. mergeHistory would skip it, but mergePush does not
        // look at that mark. The highest id follows the message, to 31, and not the mark.
        pushed.serverId = 31;
        QVERIFY(cs_chat::mergePush(state, pushed));
        QCOMPARE(state.maxServerId, 31);
    }

    // The days check the weekday names at both ends of the week; Qt numbers Monday as 1 and Sunday
    // as 7. Single digits are padded to two places.
    void formatMsgTime_data() {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("label");
        QTest::newRow("Friday") << QDateTime(QDate(2025, 3, 7), QTime(9, 5, 2)) << "2025-03-07 09:05:02 周五";
        QTest::newRow("Sunday") << QDateTime(QDate(2025, 6, 1), QTime(18, 30, 0))
                                << "2025-06-01 18:30:00 周日";
        QTest::newRow("Monday midnight")
            << QDateTime(QDate(2026, 12, 14), QTime(0, 0, 0)) << "2026-12-14 00:00:00 周一";
    }
    void formatMsgTime() {
        QFETCH(QDateTime, time);
        QFETCH(QString, label);
        QCOMPARE(cs_chat::formatMsgTime(time), label);
    }

    // The unit is two apostrophes, not one double quote, and zero seconds still gets a label.
    void voiceLabel_data() {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("label");
        QTest::newRow("0") << 0 << "0''";
        QTest::newRow("1") << 1 << "1''";
        QTest::newRow("12") << 12 << "12''";
    }
    void voiceLabel() {
        QFETCH(int, seconds);
        QFETCH(QString, label);
        QCOMPARE(cs_chat::voiceLabel(seconds), label);
    }

    // A text is copied as it is, blanks included. Voice, picture and video fall back to a
    // placeholder when the content is empty or only blanks, but a transcript is preferred. A mixed
    // message has no placeholder, so its single blank comes back unchanged.
    void messageContent_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("copied");
        QTest::newRow("text") << "text"
                              << " 你好 "
                              << " 你好 ";
        QTest::newRow("voice") << "voice"
                               << ""
                               << "[语音消息]";
        QTest::newRow("voice with text") << "voice"
                                         << "转写"
                                         << "转写";
        QTest::newRow("picture") << "image"
                                 << "  "
                                 << "[图片消息]";
        QTest::newRow("video") << "video"
                               << ""
                               << "[视频消息]";
        QTest::newRow("mixed without text") << "mixed"
                                            << " "
                                            << " ";
        QTest::newRow("mixed") << "mixed"
                               << "看图"
                               << "看图";
    }
    void messageContent() {
        QFETCH(QString, type);
        QFETCH(QString, content);
        QFETCH(QString, copied);
        QCOMPARE(
            cs_chat::messageContent(CsChatMessage{.role = cs_chat::kUser, .type = type, .content = content}),
            copied);
    }

    // The duration field is sent only when it is above zero, as 0 stands for an unknown length.
    void sendRequestPerType_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("audioDuration");
        QTest::addColumn<int>("videoDuration");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("duration");  // "-" for no field
        QTest::newRow("picture") << "image" << 0 << 0 << "/tmp/p.jpg"
                                 << "-";
        QTest::newRow("voice of 1 s") << "voice" << 1 << 0 << "/tmp/voice_1.wav"
                                      << "1";
        QTest::newRow("voice of 0 s") << "voice" << 0 << 0 << "/tmp/voice_1.wav"
                                      << "-";
        // audioDuration is 9 here to show that a video takes its length from its own field: 30 is
        // sent, and in the next row nothing at all.
        QTest::newRow("video with its length") << "video" << 9 << 30 << "/tmp/m.webm"
                                               << "30";
        QTest::newRow("video of unknown length") << "video" << 9 << 0 << "/tmp/m.webm"
                                                 << "-";
    }
    void sendRequestPerType() {
        QFETCH(QString, type);
        QFETCH(int, audioDuration);
        QFETCH(int, videoDuration);
        QFETCH(QString, file);
        QFETCH(QString, duration);
        CsChatMessage m{.role = cs_chat::kUser,
                        .type = type,
                        .audioDuration = audioDuration,
                        .videoDuration = videoDuration};
        // Sets only the path that goes with the type; sendRequest has to pick its file by type.
        if (type == u"image") m.image = file;
        if (type == u"voice") m.audio = file;
        if (type == u"video") m.video = file;
        const cs_chat::CsSendRequest request = cs_chat::sendRequest(m, u"13800138000"_qs);
        QVERIFY(request.multipart);
        QCOMPARE(request.filePath, file);
        // The list is compared in order: phone, type, then the duration if there is one.
        QList<QPair<QString, QString>> fields{{u"phone"_qs, u"13800138000"_qs}, {u"type"_qs, type}};
        if (duration != u"-") fields.append({u"duration"_qs, duration});
        QCOMPARE(request.fields, fields);
    }

    void sendRequestOfATextAndOfMissingFiles() {
        const cs_chat::CsSendRequest text = cs_chat::sendRequest(
            CsChatMessage{.role = cs_chat::kUser, .type = u"text"_qs, .content = u"你好"_qs},
            u"13800138000"_qs);
        QVERIFY(!text.multipart);
        // Compared as text, which fixes the order of the keys as well. A plain text goes as a JSON
        // body and not as a form.
        QCOMPARE(json::dump(text.body),
                 QStringLiteral(R"({"phone":"13800138000","type":"text","content":"你好"})"));
        CsChatMessage picture{.role = cs_chat::kUser, .type = u"image"_qs};
        // The optional path is not set at all, so the request is refused before there is anything
        // to send.
        QCOMPARE(thrownText([&] { cs_chat::sendRequest(picture, u"1"_qs); }),
                 QStringLiteral("媒体消息缺少本地文件"));
        // Now the optional is set but holds an empty path. It must be refused with the same
        // message, so checking has_value() alone would not do.
        picture.image = QString();
        QCOMPARE(thrownText([&] { cs_chat::sendRequest(picture, u"1"_qs); }),
                 QStringLiteral("媒体消息缺少本地文件"));
    }

    // Only the user's own recording in the recorder's folder (or the kept folder) is deleted with
    // its message; never a path a service message brought, never another name or folder.
    void ownRecordings_data() {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("audio");
        QTest::addColumn<bool>("deletable");
        // The paths are compared as text; the test creates none of these files. A deletable name
        // is "voice_", digits only, then ".wav", directly inside one of the two folders passed
        // below.
        QTest::newRow("own recording") << "user"
                                       << "/home/u/tmp/voice_1765675800123.wav" << true;
        QTest::newRow("kept recording") << "user"
                                        << "/home/u/docs/cs_chat_1/voice_17.wav" << true;
        QTest::newRow("other folder") << "user"
                                      << "/home/u/voice_1765675800123.wav" << false;
        QTest::newRow("sub folder") << "user"
                                    << "/home/u/tmp/x/voice_1.wav" << false;
        // The text starts with the permitted folder, but the path leads to /home/u/voice_1.wav.
        // Comparing only the beginning would let it through.
        QTest::newRow("climbing out") << "user"
                                      << "/home/u/tmp/../voice_1.wav" << false;
        QTest::newRow("other name") << "user"
                                    << "/home/u/tmp/notes.wav" << false;
        QTest::newRow("not digits") << "user"
                                    << "/home/u/tmp/voice_a1.wav" << false;
        QTest::newRow("other extension") << "user"
                                         << "/home/u/tmp/voice_1.m4a" << false;
        QTest::newRow("relative") << "user"
                                  << "voice_1.wav" << false;
        QTest::newRow("service address") << "service"
                                         << "https://127.0.0.1/media/file/3" << false;
        // Name and folder are both right here, and the role alone forbids deletion.
        QTest::newRow("service naming a local file") << "service"
                                                     << "/home/u/tmp/voice_1.wav" << false;
        // The address contains a permitted path further on, so looking for the folder anywhere in
        // the text would be wrong.
        QTest::newRow("user address") << "user"
                                      << "https://127.0.0.1/home/u/tmp/voice_1.wav" << false;
    }
    void ownRecordings() {
        QFETCH(QString, role);
        QFETCH(QString, audio);
        QFETCH(bool, deletable);
        const CsChatMessage m{.role = role, .type = u"voice"_qs, .audio = audio};
        QCOMPARE(cs_chat::isOwnRecording(m, {u"/home/u/tmp"_qs, u"/home/u/docs/cs_chat_1"_qs}), deletable);
    }

    // After a phone change the kept folder has moved: the user's files missing from the old
    // folder are found in the new one; nothing else is pointed anywhere.
    void movedMedia_data() {
        // A leading "D/" stands for the temporary documents folder, whose name is known only when
        // the test runs. Where path and after are equal, the message must stay untouched.
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("after");
        QTest::newRow("moved recording") << "user" << "D/cs_chat_138/voice_1.wav" << "D/cs_chat_139/voice_1.wav";
        QTest::newRow("moved picture") << "user" << "D/cs_chat_138/cs_1.jpg" << "D/cs_chat_139/cs_1.jpg";
        // The new folder has a file of the same name, but the old one still exists, so the message
        // keeps pointing to it.
        QTest::newRow("old file still there") << "user" << "D/cs_chat_137/voice_1.wav" << "D/cs_chat_137/voice_1.wav";
        // voice_2.wav is in neither folder. Pointing to the new one would only trade one missing
        // file for another.
        QTest::newRow("not in the new folder") << "user" << "D/cs_chat_138/voice_2.wav" << "D/cs_chat_138/voice_2.wav";
        QTest::newRow("already there") << "user" << "D/cs_chat_139/voice_1.wav" << "D/cs_chat_139/voice_1.wav";
        // The name exists in the new folder, but "other" is no chat folder, so the path is not
        // followed.
        QTest::newRow("other folder") << "user" << "D/other/voice_1.wav" << "D/other/voice_1.wav";
        // This chat folder lies under D/x and not beside the new one, so it is not taken for its
        // former place.
        QTest::newRow("deeper folder") << "user" << "D/x/cs_chat_138/voice_1.wav" << "D/x/cs_chat_138/voice_1.wav";
        QTest::newRow("service message") << "service" << "D/cs_chat_138/voice_1.wav" << "D/cs_chat_138/voice_1.wav";
        QTest::newRow("address") << "user" << "https://127.0.0.1/cs_chat_138/voice_1.wav"
                                 << "https://127.0.0.1/cs_chat_138/voice_1.wav";
        QTest::newRow("relative") << "user" << "cs_chat_138/voice_1.wav" << "cs_chat_138/voice_1.wav";
    }
    void movedMedia() {
        QFETCH(QString, role);
        QFETCH(QString, path);
        QFETCH(QString, after);
        QTemporaryDir documents;
        const QString d = documents.path();
        for (const QString& file : {u"cs_chat_139/voice_1.wav"_qs, u"cs_chat_139/cs_1.jpg"_qs,
                                    u"cs_chat_137/voice_1.wav"_qs}) {
            // Opening a file for writing creates the file but not its folder, so the folder has to
            // come first. The files stay empty, since only their existence matters.
            QVERIFY(QDir(d).mkpath(QFileInfo(file).path()));
            QFile f(d + u'/' + file);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // mid(1) drops the D and keeps the slash, so "D/cs_chat_138/cs_1.jpg" becomes the
        // temporary path followed by "/cs_chat_138/cs_1.jpg". Addresses and relative paths pass
        // through unchanged.
        const auto resolve = [&d](QString p) { return p.startsWith(u"D/") ? d + p.mid(1) : p; };
        // Each row runs twice, once with the path in audio and once in image, since both fields
        // have to follow the move.
        for (const bool picture : {false, true}) {
            CsChatMessage m{.role = role, .type = picture ? u"image"_qs : u"voice"_qs};
            (picture ? m.image : m.audio) = resolve(path);
            // The return value must say whether the message changed, so it is true exactly in the
            // rows where path and after differ.
            QCOMPARE(cs_chat::followMovedMedia(m, d + u"/cs_chat_139"_qs), path != after);
            QCOMPARE(*(picture ? m.image : m.audio), resolve(after));
        }
    }
};

MOSS_TEST(TestCsChatMessage, unit)

#include "test_cs_chat_message.moc"
