/*
 * Runs chat messages through the message reader and checks what three functions make of the
 * result: a correction, a deletion, or the words that merely hint at a change. Each check is a
 * pair of slots. Qt Test calls the one ending in `_data` first to fill a table, then runs its
 * partner once per row. The optional structs are flattened into one string with `|` between
 * fields, so a row states the whole expected reading and a failure shows every field at once. Some
 * messages that the first two tables expect to be refused return in the third, which pins what is
 * still noticed in them.
 */
#include "service/ai/ai_correction.h"
#include "service/ai/ai_reading.h"
#include "support/test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Messages that correct or delete a record or a waiting item as a whole, and messages that only look
// like one.
class TestAiCorrection : public QObject {
    Q_OBJECT

    inline static const QDate kToday{2026, 12, 14};

private slots:
    // Every row must stream one value per column, in the order the columns are added, and the
    // names given here must match those in the partner's QFETCH calls.
    void corrections_data() {
        QTest::addColumn<QString>("text");
        // "to|from|named|category|hedged", "-" for none; "" when the text is no correction.
        QTest::addColumn<QString>("read");
        QTest::newRow("不对，是54") << u"不对，是54"_s << u"54.00|-|-|-|no"_s;
        // The same 应该是 that is hedged when it stands alone is firm here, because a word admitting
        // a mistake comes before it.
        QTest::newRow("记错了，应该是62") << u"记错了，应该是62"_s << u"62.00|-|-|-|no"_s;
        QTest::newRow("说错了 62") << u"说错了 62"_s << u"62.00|-|-|-|no"_s;
        // The sum after 不是 is the old one wherever it stands: this row and the next swap the order
        // and both expect 54.00 as the new sum and 45.00 as the old.
        QTest::newRow("是54不是45") << u"是54不是45"_s << u"54.00|45.00|-|-|no"_s;
        QTest::newRow("不是45，是54") << u"不是45，是54"_s << u"54.00|45.00|-|-|no"_s;
        QTest::newRow("不是45而是54") << u"不是45而是54"_s << u"54.00|45.00|-|-|no"_s;
        QTest::newRow("应该是54不是45") << u"应该是54不是45"_s << u"54.00|45.00|-|-|no"_s;
        QTest::newRow("改成40") << u"刚才那笔改成40"_s << u"40.00|-|-|-|no"_s;
        QTest::newRow("改成交通") << u"改成交通"_s << u"-|-|-|交通|no"_s;
        QTest::newRow("a record named by its words") << u"午饭那笔改成50"_s << u"50.00|-|午饭|-|no"_s;
        // What stands before 那笔 picks the record: words such as 午饭 go to `named`, while a number
        // such as 45 goes to `from`.
        QTest::newRow("a record named by its sum") << u"45那笔改成54"_s << u"54.00|45.00|-|-|no"_s;
        QTest::newRow("a named record, a mistake") << u"打车那笔记错了，是36"_s << u"36.00|-|打车|-|no"_s;
        // Pointing at a record does not make 应该是 firm, so this stays hedged; compare 刚才那笔是18,
        // where plain 是 is not.
        QTest::newRow("应该是 after a pointing word") << u"打车那笔应该是35"_s << u"35.00|-|打车|-|yes"_s;
        QTest::newRow("应该是 alone") << u"应该是35"_s << u"35.00|-|-|-|yes"_s;
        QTest::newRow("a category after a mistake") << u"不对，应该是汽车"_s << u"-|-|-|汽车|no"_s;
        // A correction that gives no new value still counts as one: it reads as all dashes, not as
        // the empty string of a refused text.
        QTest::newRow("不对 alone") << u"不对"_s << u"-|-|-|-|no"_s;
        QTest::newRow("a minus sign") << u"改成-5"_s << u"-5.00|-|-|-|no"_s;
        // Words that point at a record, or at what is changed, before the change word.
        QTest::newRow("把金额改成68") << u"把金额改成68"_s << u"68.00|-|-|-|no"_s;
        QTest::newRow("刚才那笔金额改成四十五") << u"刚才那笔金额改成四十五"_s << u"45.00|-|-|-|no"_s;
        QTest::newRow("金额打错了 改成66吧") << u"金额打错了 改成66吧"_s << u"66.00|-|-|-|no"_s;
        QTest::newRow("刚那笔写错了 是302") << u"刚那笔写错了 是302"_s << u"302.00|-|-|-|no"_s;
        QTest::newRow("金额改一下 68") << u"金额改一下 68"_s << u"68.00|-|-|-|no"_s;
        QTest::newRow("午饭那笔的金额改为 50") << u"午饭那笔的金额改为 50"_s << u"50.00|-|午饭|-|no"_s;
        QTest::newRow("刚才那笔是18") << u"刚才那笔是18"_s << u"18.00|-|-|-|no"_s;
        QTest::newRow("把35改成53") << u"把35改成53"_s << u"53.00|35.00|-|-|no"_s;
        QTest::newRow("改一下，刚才那个应该是45") << u"改一下，刚才那个应该是45"_s << u"45.00|-|-|-|no"_s;
        QTest::newRow("不对不对 是38") << u"不对不对 是38"_s << u"38.00|-|-|-|no"_s;
        QTest::newRow("courtesy after the sum") << u"改成3k就行，谢谢"_s << u"3000.00|-|-|-|no"_s;
        QTest::newRow("分类改成交通") << u"分类改成交通"_s << u"-|-|-|交通|no"_s;
        // The sum here is a difference, not a new total, hence the "by" prefix. Two rows down the
        // same 多记了 is followed by 应该是30, and that sum replaces the old one outright.
        QTest::newRow("多记了10块 lowers by it") << u"刚才那笔多记了10块"_s << u"by -10.00|-|-|-|no"_s;
        QTest::newRow("早餐少记了3块 raises by it") << u"早餐少记了3块"_s << u"by +3.00|-|早餐|-|no"_s;
        QTest::newRow("多记了，应该是30 sets it") << u"多记了，应该是30"_s << u"30.00|-|-|-|no"_s;
        // No corrections.
        QTest::newRow("words left after the sum") << u"午饭改成外卖了，又花了20"_s << QString();
        QTest::newRow("a sum not right after the change") << u"打车改成地铁了花了6块"_s << QString();
        QTest::newRow("a new spend after the change") << u"把衣服改成修身款又花了50"_s << QString();
        // Words that name what was booked: a correction where a record or an item has those words, else
        // a booking of them.
        QTest::newRow("a hedge after an item's words") << u"打车应该是35"_s << u"35.00|-|打车|-|yes"_s;
        QTest::newRow("其实 before the item's words") << u"其实奶茶是16"_s << u"16.00|-|奶茶|-|yes"_s;
        QTest::newRow("其实是 after them") << u"奶茶其实是16"_s << u"16.00|-|奶茶|-|yes"_s;
        QTest::newRow("a pointing word and 是") << u"奶茶那个是16"_s << u"16.00|-|奶茶|-|no"_s;
        QTest::newRow("a pointing word and 实际") << u"奶茶那个实际16"_s << u"16.00|-|奶茶|-|no"_s;
        QTest::newRow("换成") << u"奶茶那笔换成16"_s << u"16.00|-|奶茶|-|no"_s;
        QTest::newRow("应该记 after a mistake") << u"早餐那笔弄错了，应该记11"_s << u"11.00|-|早餐|-|no"_s;
        // The item already has its own sum, 30, so the hedge after it is not read as a correction
        // of 午饭.
        QTest::newRow("a hedge after another item's sum") << u"午饭30，其实是35"_s << QString();
        QTest::newRow("a word of a mistake after a booking") << u"午饭30，味道不对"_s << QString();
        QTest::newRow("买错了 is a booking") << u"买错了一件衣服 200"_s << QString();
        QTest::newRow("a booking") << u"午饭 35"_s << QString();
    }
    void corrections() {
        QFETCH(QString, text);
        QFETCH(QString, read);
        // The fixed day keeps the reading independent of the date on which the tests run.
        const std::optional<AiCorrection> c = aiReadCorrection(aiReadMessage(text, kToday));
        QString found;
        // The direction of a relative change is in the sign of `relative`, while the amount itself
        // stays positive: 多记了10块 gives "by -" and then 10.00.
        const QString by = c && c->relative ? (c->relative < 0 ? u"by -"_s : u"by +"_s) : QString();
        // A missing correction leaves `found` empty, which is what rows with QString() expect. The
        // minus comes from the `negative` flag, so 改成-5 holds the amount 5 and prints as -5.00.
        if (c)
            found = (c->to ? by + (c->negative ? u"-"_s : QString()) + c->to->amount.toFixed(2) : u"-"_s) +
                    u'|' + (c->from ? c->from->toFixed(2) : u"-"_s) + u'|' +
                    (c->named.isEmpty() ? u"-"_s : c->named) + u'|' +
                    (c->category.isEmpty() ? u"-"_s : c->category) + u'|' + (c->hedged ? u"yes"_s : u"no"_s);
        QCOMPARE(found, read);
    }

    // Deletes as a whole: the delete word with the record as its object, or none.
    void deletions_data() {
        QTest::addColumn<QString>("text");
        // "from|named|marked"; "" when the text is no delete.
        QTest::addColumn<QString>("read");
        // A bare 撤销 is a full delete with nothing named, so whoever uses the result has to cope
        // with neither a sum nor words to find the record by.
        QTest::newRow("撤销") << u"撤销"_s << u"-|-|no"_s;
        QTest::newRow("删掉刚才那笔") << u"删掉刚才那笔"_s << u"-|-|yes"_s;
        QTest::newRow("刚才那笔删掉") << u"刚才那笔删掉"_s << u"-|-|yes"_s;
        QTest::newRow("删除上一条") << u"删除上一条"_s << u"-|-|yes"_s;
        QTest::newRow("把午饭那笔删了吧") << u"把午饭那笔删了吧"_s << u"-|午饭|yes"_s;
        QTest::newRow("45那笔删了") << u"45那笔删了"_s << u"45.00|-|yes"_s;
        // `marked` tells whether a pointing word was used: 午饭 is named both here and in 把午饭那笔删了吧,
        // but just the latter has 那笔 and expects yes.
        QTest::newRow("删掉午饭") << u"删掉午饭"_s << u"-|午饭|no"_s;
        QTest::newRow("刚才那笔不要了") << u"刚才那笔不要了"_s << u"-|-|yes"_s;
        // Unlike 撤销, 不要了 needs something pointed at before it counts as a delete.
        QTest::newRow("不要了 alone points at nothing") << u"不要了"_s << QString();
        QTest::newRow("a delete of something else, money coming in")
            << u"刚才删了视频会员的自动续费，退回来20"_s << QString();
        // 那笔 and 删了 both occur, yet the thing deleted is an address and a new fee follows, so the
        // two words together are not enough.
        QTest::newRow("a delete of something else, a fee")
            << u"那笔快递删了地址重新下单，运费12"_s << QString();
    }
    void deletions() {
        QFETCH(QString, text);
        QFETCH(QString, read);
        const std::optional<AiDeletion> d = aiReadDeletion(aiReadMessage(text, kToday));
        QString found;
        // As with corrections, an empty `found` means no delete, whereas a delete without details
        // still prints "-|-|no".
        if (d)
            found = (d->from ? d->from->toFixed(2) : u"-"_s) + u'|' +
                    (d->named.isEmpty() ? u"-"_s : d->named) + u'|' + (d->marked ? u"yes"_s : u"no"_s);
        QCOMPARE(found, read);
    }

    // What a message that is no correction or delete as a whole says of one: it is asked about.
    void speaksOfChange_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("words");
        // The expected value is the piece of the message that speaks of a change, here 改成, and it
        // is empty when there is none.
        QTest::newRow("改成 with words left") << u"午饭改成外卖了，又花了20"_s << u"改成"_s;
        QTest::newRow("a stray 删") << u"刚才删了视频会员的自动续费，退回来20"_s << u"删了"_s;
        // Position decides: 不对 at the head is reported, while in the next row it follows a booking
        // with its own sum and describes the taste, so nothing is.
        QTest::newRow("a mistake at the head") << u"不对，又花了20"_s << u"不对"_s;
        QTest::newRow("a mistake after a booking") << u"午饭30，味道不对"_s << QString();
        QTest::newRow("买错了") << u"买错了一件衣服 200"_s << QString();
        QTest::newRow("a booking") << u"午饭 35"_s << QString();
    }
    void speaksOfChange() {
        QFETCH(QString, text);
        QFETCH(QString, words);
        QCOMPARE(aiSpeaksOfChange(aiReadMessage(text, kToday)), words);
    }
};

// The class has Q_OBJECT and is defined in a .cpp, so the generated .moc has to be included after
// it; without that include its meta-object code would be missing at link time.
MOSS_TEST(TestAiCorrection, unit)
#include "test_ai_correction.moc"
