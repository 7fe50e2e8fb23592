/*
 * Plays short conversations through aiReadMessageForm and aiPlanTurn and compares the last turn's
 * plan and reply with a table row. A turn is read into a form, planned against a snapshot of the
 * conversation, and the plan is then applied to that conversation, so the following turn sees its
 * effects. Because the state lives in a local Conversation, rows do not influence one another. Two
 * further tests call the planner directly, for repeatability and for the order of suggested
 * categories.
 */
#include "ai_reply_pattern.h"
#include "service/ai/ai_plan.h"
#include "service/ai/ai_waiting.h"
#include "support/test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

// The assistant's turn as a decision: conversations played through the pure plan alone, with no
// service and no database. The table keeps the books itself: what a plan books becomes a record of the
// conversation, what it changes or deletes is changed or deleted, what it leaves waiting waits for the
// next turn. The last turn's plan is compared with the row's: what it books, changes, deletes and
// leaves waiting ("nothing" for none of these), and its reply ("…" for any text). Today is Monday
// 2026-12-14.
class TestAiPlan : public QObject {
    Q_OBJECT

    inline static const QDate kToday{2026, 12, 14};

    // The state carried from turn to turn. Written records stand newest first, as play prepends
    // them. Ids start at 1 and are not given out again after a delete, so #1 in a row is the first
    // record booked in that conversation, counting those of earlier "~" turns.
    struct Conversation {
        QList<AiOpenDraft> waiting;
        QList<AiWrittenRecord> written;
        qint64 nextId = 1;
    };

    // Copies the state into a planner input with a fixed clock and a single ledger, number 1, that
    // has no words of its own. Suggestions are left unset, so the categories proposed in the
    // table's replies are the planner's defaults.
    static AiTurnInput inputOf(const Conversation& c) {
        AiTurnInput in;
        in.today = kToday;
        in.now = u"2026-12-14 14:00:00"_s;
        in.ledgerId = 1;
        in.ledgers.insert(1, AiLedgerWords{});
        in.waiting = c.waiting;
        in.written = c.written;
        return in;
    }

    // One turn: its plan, carried out on the conversation. A turn "~…" was said in an earlier
    // conversation: the records it books are not this conversation's. A turn "^…" comes in a batch.
    static AiPlan play(Conversation& c, const QString& turn) {
        // The mark is cut off before reading, so the reader does not see it. It takes effect
        // later: "^" sets the batch flag of the input, while "~" changes how the booked records
        // are stored. A turn carries one mark at most, since just the first character is looked
        // at.
        const bool earlier = turn.startsWith(u'~');
        const bool batch = turn.startsWith(u'^');
        const QString message = earlier || batch ? turn.mid(1) : turn;
        const AiMessageForm form = aiReadMessageForm(message, AiBookingContext{kToday, false, {}, {}});
        AiTurnInput in = inputOf(c);
        in.batch = batch;
        const AiPlan plan = aiPlanTurn(form, in);
        // A booking must come with both category and amount, as the two optionals are dereferenced
        // unchecked; an item lacking either belongs in waiting. With 午饭 35，打车 20 the lunch becomes
        // #1 and the ride #2, and #2 ends up in front. A direction other than income is stored as
        // an expense, and the last flag is false for a "~" turn.
        for (const AiPlan::Booking& b : plan.book)
            c.written.prepend({{c.nextId++, 1, *b.draft.category, *b.draft.amount, b.draft.description,
                                b.draft.direction != AiDirection::income, true, b.draft.date, b.draft.time},
                               true,
                               !earlier});
        // The changed record replaces the old one whole, matched by id, so the plan has to carry
        // over the fields it leaves alone. A change whose id matches no record alters nothing
        // here.
        for (AiWrittenRecord& r : c.written)
            if (plan.change && r.id == plan.change->id) r = *plan.change;
        if (plan.remove)
            c.written.removeIf([&](const AiWrittenRecord& r) { return r.id == plan.remove->id; });
        // The list is replaced, not merged: an item the plan does not return is gone. That is why
        // a plan that books 打车 20 must still list the unanswered ¥16.00（奶茶）.
        c.waiting = plan.waiting;
        return plan;
    }

    // Leaves out the date when it is today and marks income with a leading "in", so a row mentions
    // a day or a direction just where it departs from an expense of today.
    static QString recordShown(const QString& category, Money amount, const QString& description,
                               const QString& date, bool income) {
        return u"%1%2 %3 %4%5"_s.arg(income ? u"in "_s : QString(), category, amount.toFixed(2), description,
                                     date == kToday.toString(Qt::ISODate) ? QString() : u" "_s + date);
    }

    // The parts come in a fixed order, bookings, change, delete, question, waiting, and a row must
    // write them in that order. The waiting part is the full list after the turn, so items left
    // over from earlier turns show up too.
    static QString shown(const AiPlan& plan) {
        QStringList parts;
        for (const AiPlan::Booking& b : plan.book)
            parts.append(u"book "_s + recordShown(*b.draft.category, *b.draft.amount, b.draft.description,
                                                  b.draft.date, b.draft.direction == AiDirection::income));
        if (plan.change)
            parts.append(u"change #%1: "_s.arg(plan.change->id) +
                         recordShown(plan.change->category, plan.change->amount, plan.change->description,
                                     plan.change->date, !plan.change->isExpense));
        if (plan.remove) parts.append(u"delete #%1"_s.arg(plan.remove->id));
        if (plan.question) parts.append(u"answer a question"_s);
        if (!plan.waiting.isEmpty()) parts.append(u"wait "_s + aiWaitingList(plan.waiting).trimmed());
        return parts.isEmpty() ? u"nothing"_s : parts.join(u"; "_s);
    }

    // The three values have to follow the order and types of the columns added in plans_data,
    // since Qt Test checks them against the columns at run time.
    void row(const char* name, const QStringList& turns, const QString& plan, const QString& reply) {
        QTest::newRow(name) << turns << plan << reply;
    }

private slots:
    void plans_data() {
        QTest::addColumn<QStringList>("turns");
        QTest::addColumn<QString>("plan");
        QTest::addColumn<QString>("reply");
        // What a message books, asks or refuses on its own.
        row("a sentence books", {u"午饭 35"_s}, u"book 餐饮 35.00 午饭"_s,
            u"已记一笔支出：餐饮 ¥35.00（午饭，2026-12-14）"_s);
        row("a sum without words waits for its category", {u"35"_s}, u"wait ¥35.00"_s,
            u"这笔 ¥35.00 记到哪个分类？比如：餐饮、交通、购物、快递/物流、居住"_s);
        row("income suggests income categories", {u"收到一笔钱 500"_s}, u"wait ¥500.00（收到一笔钱）"_s,
            u"这笔 ¥500.00 记到哪个分类？比如：工资、兼职、劳务报酬、投资收益、股权分红"_s);
        row("a day ahead books nothing", {u"明天 打车 20"_s}, u"nothing"_s, u"暂不支持记录未来日期的账单…"_s);
        // The null reply switches the reply check off for this row; plans() then compares the plan
        // alone.
        row("a question is answered from the records", {u"这个月花了多少"_s}, u"answer a question"_s,
            QString());
        row("words no reader reads", {u"今天天气不错"_s}, u"nothing"_s, u"没看懂这句话。…"_s);
        // 1. A figure an answer says is no money is never booked; the other of two is the amount.
        row("12306是网站 leaves 553", {u"12306买了张火车票 553"_s, u"12306是网站"_s},
            u"book 交通 553.00 12306买了张火车票"_s,
            u"已记一笔支出：交通 ¥553.00（12306买了张火车票，2026-12-14）"_s);
        row("不是12306 leaves 553", {u"12306买了张火车票 553"_s, u"不是12306"_s},
            u"book 交通 553.00 12306买了张火车票"_s, u"已记一笔…"_s);
        row("12306是订票的 leaves 553", {u"12306买了张火车票 553"_s, u"12306是订票的"_s},
            u"book 交通 553.00 12306买了张火车票"_s, u"已记一笔…"_s);
        row("553是火车票钱 takes 553", {u"12306买了张火车票 553"_s, u"553是火车票钱"_s},
            u"book 交通 553.00 12306买了张火车票"_s, u"已记一笔…"_s);
        row("84是牌子 asks the sum", {u"买了瓶84消毒液"_s, u"84是牌子"_s}, u"wait 「买了瓶84消毒液」"_s,
            u"花了多少钱？"_s);
        // Refusing 84 must last: the category in the third turn meets an item without a sum, so it
        // goes on waiting instead of falling back to the refused figure.
        row("…and a category then books nothing", {u"买了瓶84消毒液"_s, u"84是牌子"_s, u"日用"_s},
            u"wait 「买了瓶84消毒液」"_s, u"花了多少钱？"_s);
        row("…the sum said books it", {u"买了瓶84消毒液"_s, u"84是牌子"_s, u"12"_s},
            u"wait ¥12.00（买了瓶84消毒液）"_s, u"这笔 ¥12.00 记到哪个分类？…"_s);
        row("15是型号 asks the sum", {u"买了个iPhone 15"_s, u"15是型号"_s, u"数码"_s},
            u"wait 「买了个iPhone 15」"_s, u"花了多少钱？"_s);
        // One answer does two things here: 3.12 stops being a possible sum, which leaves 88, and
        // it becomes the day 2026-03-12. The item still needs the third turn for its category.
        row("3.12是日期 gives the day and leaves 88", {u"3.12 买了件衣服 88"_s, u"3.12是日期"_s, u"服饰"_s},
            u"book 服饰 88.00 买了件衣服 2026-03-12"_s,
            u"已记一笔支出：服饰 ¥88.00（买了件衣服，2026-03-12）"_s);
        row("12306是网站 said first books nothing", {u"12306是网站"_s}, u"nothing"_s, u"没看懂这句话。…"_s);
        // 2. A restatement never adds a record beside the one it restates.
        row("奶茶那个是16 changes it", {u"奶茶 18"_s, u"奶茶那个是16"_s}, u"change #1: 餐饮 16.00 奶茶"_s,
            u"已把「奶茶」那笔改成：支出 餐饮 ¥16.00（奶茶，2026-12-14）"_s);
        row("奶茶其实是16 changes it", {u"奶茶 18"_s, u"奶茶其实是16"_s}, u"change #1: 餐饮 16.00 奶茶"_s,
            u"已把「奶茶」那笔改成：…"_s);
        row("奶茶那笔换成16 changes it", {u"奶茶 18"_s, u"奶茶那笔换成16"_s}, u"change #1: 餐饮 16.00 奶茶"_s,
            u"已把「奶茶」那笔改成：…"_s);
        row("奶茶那个实际16 changes it", {u"奶茶 18"_s, u"奶茶那个实际16"_s}, u"change #1: 餐饮 16.00 奶茶"_s,
            u"已把「奶茶」那笔改成：…"_s);
        row("其实奶茶是16 changes it", {u"奶茶 18"_s, u"其实奶茶是16"_s}, u"change #1: 餐饮 16.00 奶茶"_s,
            u"已把「奶茶」那笔改成：…"_s);
        row("午饭那个换成32 changes it", {u"午饭 30"_s, u"午饭那个换成32"_s}, u"change #1: 餐饮 32.00 午饭"_s,
            u"已把「午饭」那笔改成：…"_s);
        row("弄错了，应该记11 changes it", {u"早餐 12"_s, u"早餐那笔弄错了，应该记11"_s},
            u"change #1: 餐饮 11.00 早餐"_s, u"已把「早餐」那笔改成：…"_s);
        // The same words with another sum could be a correction or a second purchase, so the
        // planner neither books nor changes. The rows that follow play the possible answers to
        // this question: change, book separately, drop, a change sent in a batch, a bare yes and
        // an unrelated message.
        row("its words with a new sum ask", {u"奶茶 18"_s, u"奶茶 16"_s}, u"wait ¥16.00（奶茶）"_s,
            u"是把「奶茶」那笔改成 ¥16.00，还是另记一笔？"_s);
        row("…改 changes it", {u"奶茶 18"_s, u"奶茶 16"_s, u"改吧"_s}, u"change #1: 餐饮 16.00 奶茶"_s,
            u"已把「奶茶」那笔改成：支出 餐饮 ¥16.00（奶茶，2026-12-14）"_s);
        row("…另记一笔 books it", {u"奶茶 18"_s, u"奶茶 16"_s, u"另记一笔"_s}, u"book 餐饮 16.00 奶茶"_s,
            u"已记一笔支出：餐饮 ¥16.00（奶茶，2026-12-14）"_s);
        row("…不用 drops it", {u"奶茶 18"_s, u"奶茶 16"_s, u"不用"_s}, u"nothing"_s,
            u"好的，这笔 ¥16.00（奶茶）不记了。"_s);
        row("…改 in a batch changes nothing and it waits", {u"奶茶 18"_s, u"奶茶 16"_s, u"^改吧"_s},
            u"wait ¥16.00（奶茶）"_s, u"批量发送不会修改或删除已记的账，请在对话中直接说要改哪一笔。…"_s);
        row("a correction in a batch changes nothing", {u"奶茶 18"_s, u"^奶茶那个是16"_s}, u"nothing"_s,
            u"批量发送不会修改或删除已记的账，请在对话中直接说要改哪一笔。…"_s);
        // The question offers two choices, so a bare yes picks neither; the item stays and the
        // same question comes again.
        row("…a yes alone asks again", {u"奶茶 18"_s, u"奶茶 16"_s, u"是"_s}, u"wait ¥16.00（奶茶）"_s,
            u"是把「奶茶」那笔改成 ¥16.00，还是另记一笔？"_s);
        row("…another message books beside it", {u"奶茶 18"_s, u"奶茶 16"_s, u"打车 20"_s},
            u"book 交通 20.00 打车; wait ¥16.00（奶茶）"_s,
            u"已记一笔支出：交通 ¥20.00（打车，2026-12-14）\n还有 ¥16.00（奶茶）待确认，是改「奶茶」那笔，还是另记一笔？"_s);
        row("a pointing word with a new sum asks", {u"买了杯奶茶 18"_s, u"奶茶那个16"_s},
            u"wait ¥16.00（奶茶那个）"_s, u"是把「奶茶」那笔改成 ¥16.00，还是另记一笔？"_s);
        row("a word of another spend books", {u"奶茶 18"_s, u"又买了杯奶茶 16"_s},
            u"book 餐饮 16.00 买了杯奶茶"_s, u"已记一笔…"_s);
        // An equal sum is no correction, so a second 奶茶 18 is booked without asking, unlike 奶茶 16
        // above. The expected plan shows the last turn alone, hence one booking.
        row("the same sum again books", {u"奶茶 18"_s, u"奶茶 18"_s}, u"book 餐饮 18.00 奶茶"_s,
            u"已记一笔…"_s);
        row("another item's words book", {u"午饭 30"_s, u"晚饭 40"_s}, u"book 餐饮 40.00 晚饭"_s,
            u"已记一笔…"_s);
        // The counterpart of the asking row above: the wording is the same, but the 18 was stored
        // with its conversation flag false, so 16 is booked at once.
        row("a record of an earlier conversation is no restatement", {u"~奶茶 18"_s, u"奶茶 16"_s},
            u"book 餐饮 16.00 奶茶"_s, u"已记一笔…"_s);
        // 3. An answer by a record's sum tells what it was; one by a waiting item's words answers it.
        row("那46是买手机壳 after the 46 was booked", {u"买了个东西 46"_s, u"数码"_s, u"那46是买手机壳"_s},
            u"change #1: 数码 46.00 买手机壳"_s,
            u"已把 ¥46.00 那笔改成：支出 数码 ¥46.00（买手机壳，2026-12-14）"_s);
        // Three turns are needed because 买了个东西 names no category: the first waits, 数码 books it as
        // #1, and the third finds that record by its sum. Only the date moves, to the day before
        // 2026-12-14.
        row("那46是昨天的 after the 46 was booked gives it its day",
            {u"买了个东西 46"_s, u"数码"_s, u"那46是昨天的"_s},
            u"change #1: 数码 46.00 买了个东西 2026-12-13"_s,
            u"已把 ¥46.00 那笔改成：支出 数码 ¥46.00（买了个东西，2026-12-13）"_s);
        row("那46 alone after the 46 was booked asks what to change",
            {u"买了个东西 46"_s, u"数码"_s, u"那46"_s}, u"nothing"_s, u"要改成多少钱，或者哪个分类？…"_s);
        // The rough 二十多 was never booked, so the answer fills the waiting item and yields a new
        // booking, not a change. The reply has one line for the answer and one for the record.
        row("打车那个是23 answers the rough 打车", {u"打车 二十多"_s, u"打车那个是23"_s},
            u"book 交通 23.00 打车"_s,
            u"好的，待确认的「二十多」（打车）改成 ¥23.00（打车）。\n已记一笔支出：交通 ¥23.00（打车，2026-12-14）"_s);
        // The second turn emptied the waiting list, so a further 23 answers nothing and starts an
        // item of its own that lacks a category.
        row("…and 23 again is a sum of its own", {u"打车 二十多"_s, u"打车那个是23"_s, u"23"_s},
            u"wait ¥23.00"_s, u"这笔 ¥23.00 记到哪个分类？…"_s);
        // 4. A figure said wrong in the message is no item's.
        row("打车35，不对，是45", {u"打车35，不对，是45"_s}, u"book 交通 45.00 打车"_s,
            u"已记一笔支出：交通 ¥45.00（打车，2026-12-14）"_s);
        row("午饭30，其实是35", {u"午饭30，其实是35"_s}, u"book 餐饮 35.00 午饭"_s, u"已记一笔…"_s);
        // The figure is withdrawn with none put in its place, so the item keeps its words and
        // waits for a sum.
        row("打车35，不对 asks the sum", {u"打车35，不对"_s}, u"wait 「打车」"_s, u"花了多少钱？"_s);
        row("打车应该是35 after 打车40 changes it", {u"打车40"_s, u"打车应该是35"_s},
            u"change #1: 交通 35.00 打车"_s, u"已把「打车」那笔改成：支出 交通 ¥35.00（打车，2026-12-14）"_s);
        // The sentence of the row above, this time with no record to correct: what was a change
        // there is a plain booking here.
        row("打车应该是35 alone books its words", {u"打车应该是35"_s}, u"book 交通 35.00 打车"_s,
            u"已记一笔…"_s);
        // 5. A cancel lets go only of what it names; a name of one character is a name.
        row("烟不要了 drops 烟", {u"烟 200，药 300"_s, u"烟不要了"_s}, u"wait ¥300.00（药）"_s,
            u"好的，这笔 ¥200.00（烟）不记了。\n还有 ¥300.00（药）待确认，记到哪个分类？"_s);
        row("药不要了 drops 药", {u"烟 200，药 300"_s, u"药不要了"_s}, u"wait ¥200.00（烟）"_s,
            u"好的，这笔 ¥300.00（药）不记了。…"_s);
        // A name that matches no waiting item cancels nothing, even though two items are waiting;
        // both must still be listed afterwards.
        row("烟不要了 when no item is 烟", {u"200，300"_s, u"烟不要了"_s}, u"wait ¥200.00、¥300.00"_s,
            u"待确认的账里没有「烟」，什么都没有取消。…"_s);
        // The item just asked about is the first waiting one, 烟, and not 药, which the message
        // named last.
        row("刚才那笔不要了 drops the one just asked about", {u"烟 200，药 300"_s, u"刚才那笔不要了"_s},
            u"wait ¥300.00（药）"_s, u"好的，这笔 ¥200.00（烟）不记了。…"_s);
        row("都不要了 drops all", {u"烟 200，药 300"_s, u"都不要了"_s}, u"nothing"_s,
            u"好的，这 2 笔都不记了：¥200.00（烟）、¥300.00（药）。"_s);
        // 6. Figures read in their place.
        row("an address is no sum", {u"住了A座1502 房费 380"_s}, u"wait ¥380.00（住了A座1502 房费）"_s,
            u"这笔 ¥380.00 记到哪个分类？…"_s);
        row("a house number is no day", {u"中山路22号那家面馆 35"_s}, u"book 餐饮 35.00 中山路22号那家面馆"_s,
            u"已记一笔…"_s);
        row("3/12 is a day", {u"3/12 打车 25"_s}, u"book 交通 25.00 打车 2026-03-12"_s, u"已记一笔…"_s);
        row("八角 among spices is no sum", {u"炖肉买了八角香叶 7块"_s}, u"wait ¥7.00（炖肉买了八角香叶）"_s,
            u"这笔 ¥7.00 记到哪个分类？…"_s);
        row("押金拿回来了 comes in", {u"押金拿回来了 500"_s}, u"book in 押金退回 500.00 押金拿回来了"_s,
            u"已记一笔收入…"_s);
        row("租金收了 comes in", {u"租金收了 3000"_s}, u"book in 租金 3000.00 租金收了"_s,
            u"已记一笔收入…"_s);
        row("房客交了房租 comes in", {u"房客交了房租 2500"_s}, u"book in 租金 2500.00 房客交了房租"_s,
            u"已记一笔收入…"_s);
        // 面 inside 铺面 must not lead to a food category. The direction matters as well: rent paid
        // goes to 房租, while the rent received in the rows above goes to 租金.
        row("铺面租金 is no meal", {u"铺面租金 3000"_s}, u"book 房租 3000.00 铺面租金"_s, u"已记一笔…"_s);
        // 7. One item, one sure figure and a plain category word are booked.
        row("显卡", {u"买了块显卡 2399"_s}, u"book 数码 2399.00 买了块显卡"_s, u"已记一笔…"_s);
        row("剪头发", {u"剪头发 35"_s}, u"book 美妆/护理 35.00 剪头发"_s, u"已记一笔…"_s);
        row("利息", {u"利息 860"_s}, u"book in 理财 860.00 利息"_s, u"已记一笔收入…"_s);
        row("束花", {u"订了束花 199"_s}, u"book 鲜花/绿植 199.00 订了束花"_s, u"已记一笔…"_s);
        row("U盘", {u"买了个128G的U盘 59"_s}, u"book 数码 59.00 买了个128G的U盘"_s, u"已记一笔…"_s);
        row("三晚 is a count", {u"住了三晚民宿 共1200"_s}, u"book 旅游/出行 1200.00 住了三晚民宿"_s,
            u"已记一笔…"_s);
        // Deletes and corrections of the records written.
        row("撤销 deletes the last record", {u"午饭 35"_s, u"打车 20"_s, u"撤销"_s}, u"delete #2"_s,
            u"已删除刚才那笔：支出 交通 ¥20.00（打车，2026-12-14）"_s);
        // Both items come from one message, so 午饭 is #1 and 打车 is #2. The words pick the older
        // record, where 撤销 in the row before takes the newest.
        row("a delete by words", {u"午饭 35，打车 20"_s, u"删掉午饭那笔"_s}, u"delete #1"_s,
            u"已删除「午饭」那笔：…"_s);
        row("改成 changes the last record", {u"午饭 35"_s, u"改成40"_s}, u"change #1: 餐饮 40.00 午饭"_s,
            u"已把刚才那笔改成：支出 餐饮 ¥40.00（午饭，2026-12-14）"_s);
        row("a change of something else with a new spend asks", {u"午饭 35"_s, u"午饭改成外卖了，又花了20"_s},
            u"wait ¥20.00（外卖）"_s, u"这次什么都没有改。…要另记一笔吗？"_s);
    }
    // Only the last plan is compared; a mistake in an earlier turn shows up through the state it
    // leaves behind. The reply goes through aiReplyMatches because "…" stands for any text, and
    // the actual reply is printed on a mismatch.
    void plans() {
        QFETCH(QStringList, turns);
        QFETCH(QString, plan);
        QFETCH(QString, reply);
        Conversation conversation;
        AiPlan last;
        for (const QString& turn : turns) last = play(conversation, turn);
        QCOMPARE(shown(last), plan);
        if (!reply.isNull()) QVERIFY2(aiReplyMatches(last.reply, reply), qPrintable(last.reply));
    }

    // The plan is a function of what it is given: the same form and the same state give the same plan.
    void samePlanForTheSameInput() {
        Conversation conversation;
        play(conversation, u"奶茶 18"_s);
        // The snapshot is taken once, after the first booking, and neither plan is carried out.
        // Both calls therefore get the very same state, with the 18 on the books, and should ask
        // the same question about the 16.
        const AiTurnInput in = inputOf(conversation);
        const AiMessageForm form = aiReadMessageForm(u"奶茶 16"_s, AiBookingContext{kToday, false, {}, {}});
        const AiPlan first = aiPlanTurn(form, in);
        const AiPlan second = aiPlanTurn(form, in);
        QCOMPARE(shown(first), shown(second));
        QCOMPARE(first.reply, second.reply);
        QCOMPARE(first.waiting.size(), second.waiting.size());
    }

    // A question that suggests categories says which direction's, and planned again with the ledger's
    // own most used ones names them first.
    void suggestionsAreTheLedgersOwn() {
        Conversation conversation;
        const AiMessageForm form = aiReadMessageForm(u"35"_s, AiBookingContext{kToday, false, {}, {}});
        AiTurnInput in = inputOf(conversation);
        const AiPlan first = aiPlanTurn(form, in);
        QCOMPARE(first.suggests, std::optional(true));
        // The ledger's own names go first and the defaults fill up to five without repeats. The
        // defaults are 餐饮、交通、购物、快递/物流、居住; with 宠物 and 交通 in front, 交通 is not named twice and 居住
        // drops off the end.
        in.suggestions = {u"宠物"_s, u"交通"_s};
        const AiPlan second = aiPlanTurn(form, in);
        QCOMPARE(second.reply, u"这笔 ¥35.00 记到哪个分类？比如：宠物、交通、餐饮、购物、快递/物流"_s);
    }
};

// The class carries Q_OBJECT inside a .cpp, so the generated .moc has to be included after it for
// the test slots to be found.
MOSS_TEST(TestAiPlan, unit)
#include "test_ai_plan.moc"
