/*
 * Checks how open items are worded in a reply, how they come back from JSON, and which of them a
 * cancelling message hits. The drafts come from item(), except the older row, which is parsed from
 * a literal. For a cancel, the message passes through aiReadMessage, aiReadCancel and aiCancelOf
 * in that order, each working on what the one before gave.
 */
#include "service/ai/ai_reading.h"
#include "service/ai/ai_waiting.h"
#include "support/test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

// The items that wait for an answer: how a reply names them, and how they are kept between
// messages.
class TestAiWaiting : public QObject {
    Q_OBJECT

    static AiOpenDraft item(std::optional<Money> amount, const QString& unclear, const QString& description,
                            const QString& category = {}) {
        AiOpenDraft d;
        d.amount = amount;
        d.unclearAmount = unclear;
        d.description = description;
        // Without a category the field keeps its default, so those rows test a draft whose
        // category was never set.
        if (!category.isEmpty()) d.category = category;
        return d;
    }

private slots:
    void namedInReplies_data() {
        QTest::addColumn<QList<AiOpenDraft>>("items");
        QTest::addColumn<QString>("words");
        QTest::newRow("an amount and its words")
            << QList<AiOpenDraft>{item(Money::parse(u"300"_s), {}, u"衣服"_s)} << u" ¥300.00（衣服）"_s;
        // The expected words carry their own spacing: a bare amount ends with a space, one
        // followed by a bracket does not.
        QTest::newRow("an amount alone")
            << QList<AiOpenDraft>{item(Money::parse(u"35"_s), {}, {})} << u" ¥35.00 "_s;
        // The description wins over the category; the next row shows the category standing in when
        // there is no description.
        QTest::newRow("an item without its amount")
            << QList<AiOpenDraft>{item(std::nullopt, {}, u"午饭"_s, u"餐饮"_s)} << u"「午饭」"_s;
        QTest::newRow("only a category")
            << QList<AiOpenDraft>{item(std::nullopt, {}, {}, u"交通"_s)} << u"「交通」"_s;
        QTest::newRow("a vague amount")
            << QList<AiOpenDraft>{item(std::nullopt, u"十几块"_s, u"打车"_s)} << u"「十几块」（打车）"_s;
        // The figure is not written out: 金额 takes its place, and the description still tells which
        // item is meant.
        QTest::newRow("past any record's bound")
            << QList<AiOpenDraft>{item(Money::fromYuan(1'000'000'000'001), {}, u"买房"_s)}
            << u"金额（买房）"_s;
        // Only the first item has the leading space; the second follows 、 directly.
        QTest::newRow("two") << QList<AiOpenDraft>{item(Money::parse(u"260"_s), {}, u"外套"_s),
                                                   item(Money::parse(u"80"_s), {}, u"书"_s)}
                             << u" ¥260.00（外套）、¥80.00（书）"_s;
    }
    void namedInReplies() {
        QFETCH(QList<AiOpenDraft>, items);
        QFETCH(QString, words);
        QCOMPARE(aiWaitingList(items), words);
    }

    void keptBetweenMessages() {
        AiOpenDraft d = item(Money::parse(u"12.5"_s), {}, u"寄快递"_s, u"快递/物流"_s);
        // A missing direction reads as expense, so unknown shows that fromJson really takes the
        // stored value.
        d.direction = AiDirection::unknown;
        d.date = u"2026-12-14"_s;
        d.time = u"08:00"_s;
        d.since = u"2026-12-14 09:30:00"_s;
        d.later = 3;
        // "x" is the fallback for a missing "since". The draft has its own, so an "x" in the
        // result would fail the comparison.
        const AiOpenDraft back = AiOpenDraft::fromJson(d.toJson(), u"x"_s);
        QCOMPARE(back.toJson(), d.toJson());
        // What an older row lacks: no "since" takes the row's time, no direction is a spending.
        const AiOpenDraft old =
            AiOpenDraft::fromJson(Json::parse(R"({"amount":"35"})"), u"2026-12-01 10:00:00"_s);
        QCOMPARE(old.since, u"2026-12-01 10:00:00"_s);
        QCOMPARE(old.direction, AiDirection::expense);
        QCOMPARE(old.amount, std::optional(Money::fromYuan(35)));
        QCOMPARE(old.later, 0);
    }

    // A cancel of what waits: said as a whole, of the items it names or of all, never of an item
    // that does not wait; "-" in `named` stands for no cancel at all.
    void cancelsReadWhole_data() {
        // `named` holds positions in the waiting list, 0 for 衣服 at 300 and 1 for 午饭. When it is
        // empty, a null `unknown` means all items, and a set one holds the name that matched none.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("named");
        QTest::addColumn<QString>("unknown");
        QTest::newRow("a word of talk cancels all") << u"好吧算了"_s << u""_s << QString();
        QTest::newRow("by its words") << u"衣服那笔不要了"_s << u"0"_s << QString();
        QTest::newRow("by its amount") << u"300那笔算了"_s << u"0"_s << QString();
        QTest::newRow("two by their words") << u"衣服和午饭都不记了"_s << u"0,1"_s << QString();
        // An unmatched amount gives no cancel at all, whereas an unmatched name, as in the next
        // row, gives a cancel with `unknown` set.
        QTest::newRow("an amount no item has") << u"50那笔算了"_s << u"-"_s << QString();
        QTest::newRow("an item that does not wait") << u"鞋子那笔不要了"_s << u""_s << u"鞋子"_s;
        // 餐饮 is the category of the waiting 午饭, yet it does not select that item.
        QTest::newRow("a category alone") << u"餐饮不要了"_s << u""_s << u"餐饮"_s;
        QTest::newRow("the word inside other words") << u"取消了自动续费，又扣了30"_s << u"-"_s << QString();
        QTest::newRow("more than a name") << u"今天早上去超市买的那些东西算了"_s << u"-"_s << QString();
    }
    void cancelsReadWhole() {
        QFETCH(QString, text);
        QFETCH(QString, named);
        QFETCH(QString, unknown);
        const QList<AiOpenDraft> waiting{item(Money::parse(u"300"_s), {}, u"衣服"_s),
                                         item(std::nullopt, {}, u"午饭"_s, u"餐饮"_s)};
        const std::optional<AiCancelWords> said = aiReadCancel(aiReadMessage(text, QDate(2026, 12, 14)));
        // Either stage may turn the message down; both count as no cancel.
        const std::optional<AiCancel> cancel = said ? aiCancelOf(*said, waiting, text) : std::nullopt;
        if (named == u"-") {
            QVERIFY2(!cancel, qPrintable(text));
            return;
        }
        QVERIFY2(cancel, qPrintable(text));
        QStringList indexes;
        for (const qsizetype i : cancel->named) indexes << QString::number(i);
        QCOMPARE(indexes.join(u','), named);
        QCOMPARE(cancel->unknown.value_or(QString()), unknown);
        // value_or above makes an absent name and an empty one look alike, so presence is checked
        // separately.
        QCOMPARE(cancel->unknown.has_value(), !unknown.isEmpty());
    }
};

MOSS_TEST(TestAiWaiting, unit)
#include "test_ai_waiting.moc"
