/*
 * Checks how message JSON becomes typed items and how those items are then filtered by day and
 * title, labelled and routed to a target page. Most cases are QtTest tables: the slot ending in
 * _data runs first and fills the rows, then the slot of the same name runs once for each row.
 * Messages are built as JSON and passed through messageItemFrom, so the filter tests also cover
 * the reading step. The class has no fields, so no test depends on what another one left behind.
 */
#include "core/message/message_biz_target_wire.h"
#include "core/message/message_filter.h"
#include "core/message/message_item_wire.h"
#include "support/metatypes.h"
#include "support/test_registry.h"

#include <QTest>

namespace {

// A message of the list reply with this "created_at" (and "title" unless null), as the list reads it.
MessageItem withCreated(const QString& createdAt, const QString& title = QString()) {
    // A null title leaves the key out, while "" writes an empty title. The titles test needs both
    // forms to show that they end up in the same group.
    Json m = Json::object();
    if (!title.isNull()) m["title"] = json::str(title);
    m["created_at"] = json::str(createdAt);
    return messageItemFrom(m);
}

// Reads a day the long way round, through a whole item and the span of a one-message list. With a
// single message the span's start is that message's own day, and no span means the day could not
// be read. A null value leaves the key out altogether.
std::optional<QDate> messageFilterDayRead(const Json& createdAt) {
    Json m = Json::object();
    if (!createdAt.is_null()) m["created_at"] = createdAt;
    const std::optional<MessageDateRange> span = messageDateSpan({messageItemFrom(m)});
    if (!span) return std::nullopt;
    return span->start;
}

}  // namespace

// QTest::addColumn and QFETCH need the type known to Qt's meta-type system. The macro has to stand
// at global scope, outside the unnamed namespace and ahead of the first use in the class.
Q_DECLARE_METATYPE(std::optional<QDate>)

// The message filters as tables: the day of a "created_at", the range test at both ends, titles,
// and the two texts of the filter chips.
class TestMessageFilter : public QObject {
    Q_OBJECT

private slots:
    void dateOf_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<QDate>>("date");
        QTest::newRow("with time") << "2026-03-05 09:30:00" << std::optional(QDate(2026, 3, 5));
        QTest::newRow("unpadded") << "2026-3-5" << std::optional(QDate(2026, 3, 5));
        // The clock time and zone are ignored: 23:30 UTC stays on 5 March even where local time is
        // already 6 March.
        QTest::newRow("padded, T and zone") << "2026-03-05T23:30:00Z" << std::optional(QDate(2026, 3, 5));
        QTest::newRow("blanks around") << "  2026-12-31  " << std::optional(QDate(2026, 12, 31));
        QTest::newRow("blank") << "   " << std::optional<QDate>();
        // Month and day are checked against fixed bounds first, months 1 to 12 and days 1 to 31.
        // Values outside them give no date and do not roll over.
        QTest::newRow("month 13") << "2026-13-01" << std::optional<QDate>();
        QTest::newRow("month 0") << "2026-00-10" << std::optional<QDate>();
        QTest::newRow("day 0") << "2026-03-00" << std::optional<QDate>();
        QTest::newRow("day 32") << "2026-03-32" << std::optional<QDate>();
        // A day within 1 to 31 that the month lacks is carried forward: February 2026 has 28 days,
        // so the 30th becomes 2 March. In the same way 31 April becomes 1 May.
        QTest::newRow("30 February rolls over") << "2026-02-30" << std::optional(QDate(2026, 3, 2));
        QTest::newRow("31 April rolls over") << "2026-04-31 08:00" << std::optional(QDate(2026, 5, 1));
        // The date has to come first, after blanks at most; it is not searched for further along
        // in the text.
        QTest::newRow("text before the date") << "at 2026-03-05" << std::optional<QDate>();
        QTest::newRow("two-digit year") << "26-03-05" << std::optional<QDate>();
        QTest::newRow("slashes") << "2026/03/05" << std::optional<QDate>();
        // At most two digits are taken for the day, so "123" reads as 12 and the trailing 3 is
        // ignored like any other text after the date.
        QTest::newRow("three-digit day") << "2026-03-123" << std::optional(QDate(2026, 3, 12));
    }
    void dateOf() {
        QFETCH(QString, text);
        QFETCH(std::optional<QDate>, date);
        // The same expectation is held against the text parser and against the path through a JSON
        // item, so the two cannot drift apart unnoticed.
        QCOMPARE(messageDateOf(text), date);
        QCOMPARE(messageFilterDayRead(json::str(text)), date);
    }

    void dateOfOtherValues() {
        QCOMPARE(messageFilterDayRead(Json()), std::optional<QDate>());
        // A number is not taken as a date even when its digits spell one; only text is read.
        QCOMPARE(messageFilterDayRead(Json(20260305)), std::optional<QDate>());
    }

    void rangeBothEndsIncluded() {
        const MessageDateRange range{QDate(2026, 3, 1), QDate(2026, 3, 5)};
        QVERIFY(matchesDateRangeFilter(QDate(2026, 3, 1), range));
        QVERIFY(matchesDateRangeFilter(QDate(2026, 3, 5), range));
        QVERIFY(!matchesDateRangeFilter(QDate(2026, 2, 28), range));
        QVERIFY(!matchesDateRangeFilter(QDate(2026, 3, 6), range));
        // A message without a readable day fails as soon as a range is set, but passes when there
        // is none. Undated messages therefore vanish from a ranged list and come back when the
        // range is cleared.
        QVERIFY(!matchesDateRangeFilter(std::nullopt, range));
        QVERIFY(matchesDateRangeFilter(std::nullopt, std::nullopt));
        // 23:59 on the end day passes; the next day does not.
        const QList<MessageItem> messages = {withCreated("2026-03-05 23:59:59"),
                                             withCreated("2026-03-06 00:00:00"), withCreated("not a date"),
                                             withCreated("2026-03-01")};
        // The result holds positions in the list passed in, in its order, not copies of the
        // messages. Position 1 falls a day late and position 2 has no date, which leaves 0 and 3.
        QCOMPARE(filterMessageIndices(messages, range, {}), (QList<int>{0, 3}));
        QCOMPARE(filterMessageIndices(messages, std::nullopt, {}), (QList<int>{0, 1, 2, 3}));
    }

    void titles() {
        const QList<MessageItem> messages = {
            withCreated("2026-03-01", "账单"), withCreated("2026-03-02", "账单 "), withCreated("2026-03-03"),
            withCreated("2026-03-04", "账单"), withCreated("2026-03-05", "")};
        // Titles come in order of first appearance and are compared exactly, so the trailing blank
        // makes a second entry. Five messages give three titles: the repeat at position 3 and the
        // empty title at position 4 add nothing new.
        QCOMPARE(collectMessageTitles(messages), (QStringList{"账单", "账单 ", ""}));
        QCOMPARE(filterMessageIndices(messages, std::nullopt, {QStringLiteral("账单")}), (QList<int>{0, 3}));
        // A missing title is the empty title.
        QCOMPARE(filterMessageIndices(messages, std::nullopt, {QString()}), (QList<int>{2, 4}));
        // Both filters must pass. The range keeps positions 1, 2 and 3; the titles keep 0, 2, 3
        // and 4; the overlap is 2 and 3. Position 1 drops out because of its trailing blank.
        QCOMPARE(filterMessageIndices(messages, MessageDateRange{QDate(2026, 3, 2), QDate(2026, 3, 4)},
                                      {QStringLiteral("账单"), QString()}),
                 (QList<int>{2, 3}));
        // An empty selection means no title filter, not that nothing matches.
        QVERIFY(matchesTitleFilter(QStringLiteral("x"), {}));
        QVERIFY(!matchesTitleFilter(QStringLiteral("X"), {QStringLiteral("x")}));
        QCOMPARE(collectMessageTitles({}), QStringList());
    }

    void formatters() {
        QCOMPARE(formatFilterDate(QDate(2026, 3, 5)), QStringLiteral("2026/3/5"));
        QCOMPARE(formatFilterDate(QDate(2026, 12, 25)), QStringLiteral("2026/12/25"));
        // A range of a single day is written as one date, without the separator.
        QCOMPARE(formatFilterDateRange({QDate(2026, 3, 5), QDate(2026, 3, 5)}), QStringLiteral("2026/3/5"));
        QCOMPARE(formatFilterDateRange({QDate(2026, 3, 1), QDate(2026, 3, 5)}), QStringLiteral("2026/3/1 ~ 2026/3/5"));
    }

    void span() {
        const QList<MessageItem> messages = {withCreated("2026-03-05"), withCreated("x"),
                                             withCreated("2025-12-31 10:00"), withCreated("2026-04-01")};
        // The earliest and latest days are found whatever the list order, and the undated "x" is
        // skipped. Here the start comes from position 2 and the end from position 3.
        const std::optional<MessageDateRange> s = messageDateSpan(messages);
        QVERIFY(s);
        QCOMPARE(s->start, QDate(2025, 12, 31));
        QCOMPARE(s->end, QDate(2026, 4, 1));
        // With no readable day at all there is no span, so callers have to test the result before
        // using its ends.
        QVERIFY(!messageDateSpan({withCreated("x")}));
    }

    void segmentDuration_data() {
        QTest::addColumn<Json>("value");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("5") << Json(5) << 5 << "00:05";
        QTest::newRow("65") << Json(65) << 65 << "01:05";
        // Minutes are not carried into hours: 3600 seconds is 60:00, and 6000 widens the minutes
        // to three digits.
        QTest::newRow("3600") << Json(3600) << 3600 << "60:00";
        QTest::newRow("6000") << Json(6000) << 6000 << "100:00";
        // A JSON number loses its fraction, 59.9 giving 59, whereas text has to be a whole number:
        // " 90 " is read but "1.5" gives 0.
        QTest::newRow("59.9") << Json(59.9) << 59 << "00:59";
        QTest::newRow("text 90 with blanks") << Json(" 90 ") << 90 << "01:30";
        // Zero stands for no known duration and formats as empty text, not 00:00. Negative, absent
        // and unusable values all end up here.
        QTest::newRow("0") << Json(0) << 0 << "";
        QTest::newRow("-5") << Json(-5) << 0 << "";
        QTest::newRow("-0.5") << Json(-0.5) << 0 << "";
        QTest::newRow("text not a number") << Json("abc") << 0 << "";
        QTest::newRow("text 1.5") << Json("1.5") << 0 << "";
        QTest::newRow("absent") << Json() << 0 << "";
        // A boolean is not counted as the number 1.
        QTest::newRow("true") << Json(true) << 0 << "";
    }
    void segmentDuration() {
        QFETCH(Json, value);
        QFETCH(int, seconds);
        QFETCH(QString, text);
        QCOMPARE(segmentDurationSeconds(value), seconds);
        // The formatter is given the expected seconds, not the value just read, so a reading error
        // does not also show up as a formatting error.
        QCOMPARE(formatSegmentDuration(seconds), text);
    }

    void displayHost_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("host");
        // A port is shown only when it is not the default of the URL's own scheme: 443 is dropped
        // for https, yet 80 is kept there, as the "https on 80" row shows.
        QTest::newRow("https 443") << "https://h.example:443/a" << "h.example";
        QTest::newRow("https 8443") << "https://h.example:8443/a" << "h.example:8443";
        QTest::newRow("http 80") << "http://h.example:80/" << "h.example";
        QTest::newRow("http 8080") << " http://h.example:8080 " << "h.example:8080";
        QTest::newRow("https on 80") << "https://h.example:80/" << "h.example:80";
        QTest::newRow("no port") << "https://h.example/a?b" << "h.example";
        // A mailto address has no host part, and the text after its @ is not mistaken for one.
        QTest::newRow("no host") << "mailto:a@b.c" << "";
        QTest::newRow("path only") << "/local/file" << "";
        QTest::newRow("empty") << "" << "";
    }
    void displayHost() {
        QFETCH(QString, url);
        QFETCH(QString, host);
        QCOMPARE(segmentDisplayHost(url), host);
    }

    void segmentsReadOnce() {
        // The blanks inside url and title are deliberate: both are trimmed on reading, while a
        // text segment's content keeps its blanks, as checked below.
        const Json segment = *json::parse(
            QByteArray("{\"type\":\"video\",\"url\":\" https://h/v.webm "
                       "\",\"poster_url\":\"https://h/p.png\",\"title\":\" 演示 \",\"duration\":12}"));
        const MessageSegment video = messageSegmentFrom(segment);
        QCOMPARE(int(video.kind), int(MessageSegment::Kind::video));
        QCOMPARE(video.url, QStringLiteral("https://h/v.webm"));
        QCOMPARE(video.title, QStringLiteral("演示"));
        QCOMPARE(video.durationSeconds, 12);
        // A segment without a type falls back to the text kind.
        const MessageSegment text = messageSegmentFrom(*json::parse(QByteArray("{\"content\":\"  a  \"}")));
        QCOMPARE(int(text.kind), int(MessageSegment::Kind::text));
        QCOMPARE(text.content, QStringLiteral("  a  "));
        // Drawn as text, but only a segment typed "text" is read aloud and shared.
        QVERIFY(!text.namedText);
        QVERIFY(messageSegmentFrom(*json::parse(QByteArray("{\"type\":\"text\"}"))).namedText);
        // A type of "LINK" also falls back to the text kind without counting as named text.
        const MessageSegment link = messageSegmentFrom(*json::parse(QByteArray("{\"type\":\"LINK\"}")));
        QCOMPARE(int(link.kind), int(MessageSegment::Kind::text));
        QVERIFY(!link.namedText);
    }

    // The list reply's rows as the service writes them: every key present, pictures and segments
    // as lists, is_read 0 or 1, a reminder's target as an object; and older or partial rows.
    void itemsReadOnce_data() {
        QTest::addColumn<Json>("message");
        QTest::addColumn<qint64>("id");  // -1: none
        // "系统通知" in this column means the item has no title, since the test puts it in for a
        // missing one. An empty title that was really sent stays "".
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("readState");
        QTest::addColumn<QStringList>("images");
        QTest::addColumn<int>("segments");
        // The duration of the last segment, or 0 when there are none.
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("target");
        QTest::addColumn<qint64>("ledger");
        constexpr int unread = int(MessageItem::ReadState::unread);
        constexpr int read = int(MessageItem::ReadState::read);
        constexpr int neither = int(MessageItem::ReadState::neither);
        // The duration is given as text on purpose; it must still read as 95 seconds.
        const Json video = {{"type", "video"}, {"url", "https://h/v.webm"}, {"duration", "95"}};
        QTest::newRow("service row, pictures") << Json{{"id", 3},
                                                       {"title", "账单提醒"},
                                                       {"content", "本月"},
                                                       {"created_at", "2026-12-01 09:00:00"},
                                                       {"is_read", 0},
                                                       {"images", {"https://h/1.png"}},
                                                       {"segments", Json::array()},
                                                       {"biz_type", ""},
                                                       {"biz_target", nullptr}}
                                               << qint64(3) << "账单提醒" << unread
                                               << QStringList{"https://h/1.png"} << 0 << 0 << "" << qint64(0);
        // The pictures are read too: the share picture loads them (the list and the card draw the
        // segments alone).
        QTest::newRow("service row, segments and pictures")
            << Json{{"id", 4},
                    {"title", ""},
                    {"content", "x"},
                    {"created_at", "2026-12-01 09:00:00"},
                    {"is_read", 1},
                    {"images", {"https://h/1.png"}},
                    {"segments", {{{"type", "text"}, {"content", "a"}}, video}},
                    {"biz_type", ""},
                    {"biz_target", nullptr}}
            << qint64(4) << "" << read << QStringList{"https://h/1.png"} << 2 << 95 << "" << qint64(0);
        QTest::newRow("service row, a reminder")
            << Json{{"id", 9},
                    {"title", "增值税申报提醒"},
                    {"content", ""},
                    {"created_at", "2026-12-01 09:00:00"},
                    {"is_read", 0},
                    {"images", Json::array()},
                    {"segments", Json::array()},
                    {"biz_type", "compliance_reminder"},
                    {"biz_target", {{"page", "acct_reminders"}, {"ledger_id", 12}, {"code", "vat_q4"}}}}
            << qint64(9) << "增值税申报提醒" << unread << QStringList() << 0 << 0 << "acct_reminders"
            << qint64(12);
        QTest::newRow("segments as JSON text")
            << Json{{"title", nullptr}, {"is_read", 1}, {"segments", R"([{"type":"video","duration":7.9}])"}}
            << qint64(-1) << "系统通知" << read << QStringList() << 1 << 7 << "" << qint64(0);
        // A missing is_read counts as unread, and so does null further down. Values that are
        // present but neither 0 nor 1 give the third state instead.
        QTest::newRow("is_read missing") << Json{{"content", "c"}} << qint64(-1) << "系统通知" << unread
                                         << QStringList() << 0 << 0 << "" << qint64(0);
        QTest::newRow("id and is_read as texts, target as JSON text")
            << Json{{"id", " 7 "}, {"is_read", "1"}, {"biz_target", R"({"page":"acct_archive"})"}}
            << qint64(7) << "系统通知" << read << QStringList() << 0 << 0 << "acct_archive" << qint64(0);
        // A boolean true is not accepted as 1, although the text "1" is. An id that is no integer
        // leaves the item without an id.
        QTest::newRow("is_read true, id no integer")
            << Json{{"id", "abc"}, {"is_read", true}} << qint64(-1) << "系统通知" << neither << QStringList()
            << 0 << 0 << "" << qint64(0);
        QTest::newRow("is_read 2") << Json{{"id", 5}, {"is_read", 2}} << qint64(5) << "系统通知" << neither
                                   << QStringList() << 0 << 0 << "" << qint64(0);
        // The fraction is not cut off here, unlike in durations: 1.5 must not turn into 1 and mark
        // the message as read.
        QTest::newRow("is_read 1.5") << Json{{"is_read", 1.5}} << qint64(-1) << "系统通知" << neither
                                     << QStringList() << 0 << 0 << "" << qint64(0);
        QTest::newRow("is_read null") << Json{{"is_read", nullptr}} << qint64(-1) << "系统通知" << unread
                                      << QStringList() << 0 << 0 << "" << qint64(0);
    }
    void itemsReadOnce() {
        QFETCH(Json, message);
        QFETCH(qint64, id);
        QFETCH(QString, title);
        QFETCH(int, readState);
        QFETCH(QStringList, images);
        QFETCH(int, segments);
        QFETCH(int, seconds);
        QFETCH(QString, target);
        QFETCH(qint64, ledger);
        const MessageItem item = messageItemFrom(message);
        QCOMPARE(item.id.value_or(-1), id);
        QCOMPARE(item.title.value_or(QStringLiteral("系统通知")), title);
        QCOMPARE(int(item.readState), readState);
        // Content and creation time have no columns; they are compared with the raw text of the
        // same message, so they must come through unchanged.
        QCOMPARE(item.content, json::text(message, "content"));
        QCOMPARE(item.createdAt, json::text(message, "created_at"));
        QCOMPARE(item.images, images);
        QCOMPARE(int(item.segments.size()), segments);
        QCOMPARE(item.segments.isEmpty() ? 0 : item.segments.last().durationSeconds, seconds);
        // An empty target column means that no target is expected. The ledger column is then not
        // looked at, and its 0 is only a filler.
        QCOMPARE(item.target.has_value(), !target.isEmpty());
        if (item.target) {
            QCOMPARE(item.target->page, target);
            QCOMPARE(item.target->ledgerId, ledger);
        }
    }

    void bizTarget_data() {
        QTest::addColumn<Json>("target");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("page");
        QTest::addColumn<qint64>("ledger");
        // The texts passed in must be valid JSON, because the result is dereferenced at once.
        const auto parsed = [](const char* text) { return *json::parse(QByteArray(text)); };
        QTest::newRow("object") << parsed("{\"page\":\"acct_reminders\",\"ledger_id\":5,\"code\":\"x\"}") << ""
                                << "acct_reminders" << qint64(5);
        // The target may arrive as JSON text. Its page is trimmed and lowercased before it is
        // matched, and a ledger id given as text is converted.
        QTest::newRow("JSON text, capitals, id as text")
            << Json(" {\"page\":\" ACCT_ARCHIVE \",\"ledger_id\":\"12\"} ") << "" << "acct_archive" << qint64(12);
        // Without a target the type decides the page, and this type leads to a page with a
        // different name.
        QTest::newRow("type compliance_reminder, no target") << Json() << "compliance_reminder" << "acct_reminders"
                                                             << qint64(0);
        QTest::newRow("type in mixed case with blanks") << Json("") << "  Acct_Archive " << "acct_archive" << qint64(0);
        // An object without a page still lets the type decide. Once a page is present the type is
        // ignored, even if that page is foreign or not text, as in the "home" row and the last
        // one.
        QTest::newRow("type acct_reminders") << Json::object() << "acct_reminders" << "acct_reminders" << qint64(0);
        QTest::newRow("foreign page wins over type") << parsed("{\"page\":\"home\"}") << "acct_archive" << "" << qint64(0);
        QTest::newRow("unknown type") << Json() << "promotion" << "" << qint64(0);
        // Text that does not parse is treated like no target, so the type still applies.
        QTest::newRow("text not JSON, type fallback") << Json("oops") << "acct_archive" << "acct_archive" << qint64(0);
        QTest::newRow("array text") << Json("[1]") << "" << "" << qint64(0);
        QTest::newRow("id 7.9") << parsed("{\"page\":\"acct_archive\",\"ledger_id\":7.9}") << "" << "acct_archive"
                                << qint64(7);
        // An unreadable ledger id does not discard the target; it becomes 0, the same value as a
        // missing id.
        QTest::newRow("id abc") << parsed("{\"page\":\"acct_archive\",\"ledger_id\":\"abc\"}") << "" << "acct_archive"
                                << qint64(0);
        QTest::newRow("id 0") << parsed("{\"page\":\"acct_archive\",\"ledger_id\":0}") << "" << "acct_archive"
                              << qint64(0);
        // Negative ids are passed through unchanged, so code using ledgerId cannot take every
        // value other than 0 to be positive.
        QTest::newRow("id -1") << parsed("{\"page\":\"acct_archive\",\"ledger_id\":-1}") << "" << "acct_archive"
                               << qint64(-1);
        QTest::newRow("page as number") << parsed("{\"page\":3}") << "acct_archive" << "" << qint64(0);
    }
    void bizTarget() {
        QFETCH(Json, target);
        QFETCH(QString, type);
        QFETCH(QString, page);
        QFETCH(qint64, ledger);
        const std::optional<MessageBizTarget> parsed = parseMessageBizTarget(target, type);
        QCOMPARE(parsed.has_value(), !page.isEmpty());
        if (parsed) {
            QCOMPARE(parsed->page, page);
            QCOMPARE(parsed->ledgerId, ledger);
        }
    }
};

// The class carries Q_OBJECT inside a .cpp file, so the moc output has to be included after it;
// without that include the meta-object code is missing and linking fails.
MOSS_TEST(TestMessageFilter, unit)
#include "test_message_filter.moc"
