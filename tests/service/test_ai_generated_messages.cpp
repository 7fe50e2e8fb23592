#include "ai_amount_property.h"
#include "base/clock.h"
#include "service_harness.h"
#include "support/test_registry.h"

#include <QRandomGenerator>
#include <QTest>

using namespace Qt::StringLiterals;

// Bookkeeping messages composed from parts whose truth is known by construction (a day word, an
// item of every category, an amount in every form, a joining word, the state the conversation is
// in), sent through the chat route: every record must be the one the parts make, every vague
// amount asked about, every day ahead or day that does not exist refused, and the amount property
// must hold on every message. Products of the parts that would run too long are sampled with a
// fixed seed; each test prints its counts. The service's clock stands on Monday 2026-12-14.
class TestAiGeneratedMessages : public QObject {
    Q_OBJECT

    enum class DayKind { past, ahead, missing };
    struct DayPart {
        QString words;
        DayKind kind = DayKind::past;
        QDate date;  // past days
    };
    struct ItemPart {
        QString noun;
        QString category;
        bool income = false;
    };
    struct AmountPart {
        QString words;
        qint64 cents = 0;  // 0: vague, to be asked about
    };
    enum class State { nothing, oneWaiting, twoWaiting, amountAsked };

    static QList<DayPart> days() {
        const auto past = [](const char16_t* w, int y, int m, int d) {
            return DayPart{QString::fromUtf16(w), DayKind::past, QDate(y, m, d)};
        };
        const auto ahead = [](const char16_t* w) {
            return DayPart{QString::fromUtf16(w), DayKind::ahead, {}};
        };
        const auto missing = [](const char16_t* w) {
            return DayPart{QString::fromUtf16(w), DayKind::missing, {}};
        };
        return {
            past(u"", 2026, 12, 14),
            past(u"今天", 2026, 12, 14),
            past(u"昨天", 2026, 12, 13),
            past(u"前天", 2026, 12, 12),
            past(u"大前天", 2026, 12, 11),
            past(u"昨儿", 2026, 12, 13),
            past(u"昨儿个", 2026, 12, 13),
            past(u"前儿", 2026, 12, 12),
            past(u"昨晚", 2026, 12, 13),
            past(u"今天中午", 2026, 12, 14),
            past(u"上周五", 2026, 12, 11),
            past(u"周六", 2026, 12, 12),
            past(u"上周末", 2026, 12, 12),
            past(u"12月3号", 2026, 12, 3),
            past(u"3月5号", 2026, 3, 5),
            past(u"11月30日", 2026, 11, 30),
            past(u"2025年3月5号", 2025, 3, 5),
            past(u"去年3月5号", 2025, 3, 5),
            past(u"今年5月1号", 2026, 5, 1),
            past(u"前年12月3号", 2024, 12, 3),
            past(u"上个月15号", 2026, 11, 15),
            past(u"这个月1号", 2026, 12, 1),
            past(u"8号", 2026, 12, 8),
            past(u"2026-12-01", 2026, 12, 1),
            ahead(u"明天"),
            ahead(u"后天"),
            ahead(u"下周三"),
            ahead(u"12月20号"),
            ahead(u"这个月28号"),
            ahead(u"明年3月5号"),
            missing(u"2月30号"),
            missing(u"4月31号"),
            missing(u"上月31号"),
            missing(u"11月31号"),
            missing(u"去年2月29号"),
        };
    }

    // An item of every personal category, spending and income, as people name it.
    static QList<ItemPart> items() {
        const auto out = [](const char16_t* noun, const char16_t* category) {
            return ItemPart{QString::fromUtf16(noun), QString::fromUtf16(category), false};
        };
        const auto in = [](const char16_t* noun, const char16_t* category) {
            return ItemPart{QString::fromUtf16(noun), QString::fromUtf16(category), true};
        };
        return {
            out(u"午饭", u"餐饮"),
            out(u"打车", u"交通"),
            out(u"淘宝", u"购物"),
            out(u"寄快递", u"快递/物流"),
            out(u"物业费", u"居住"),
            out(u"生活费", u"家庭"),
            out(u"电费", u"水电燃气"),
            out(u"纸巾", u"日用"),
            out(u"随礼", u"社交"),
            out(u"约会", u"恋爱"),
            out(u"香烟", u"烟酒"),
            out(u"看电影", u"娱乐"),
            out(u"游戏/充值", u"游戏/充值"),
            out(u"演唱会", u"影视/音乐"),
            out(u"旅游", u"旅游/出行"),
            out(u"洗车", u"汽车"),
            out(u"服饰", u"服饰"),
            out(u"口红", u"美妆/护理"),
            out(u"健身房", u"健身"),
            out(u"话费", u"通讯"),
            out(u"耳机", u"数码"),
            out(u"医院挂号", u"医疗"),
            out(u"文具", u"办公/文具"),
            out(u"修手机", u"维修"),
            out(u"副业成本", u"副业"),
            out(u"创业", u"创业"),
            out(u"车险", u"保险"),
            out(u"交学费", u"教育"),
            out(u"交房租", u"房租"),
            out(u"捐款", u"公益/捐款"),
            out(u"猫粮", u"宠物"),
            out(u"尿不湿", u"母婴"),
            out(u"鲜花", u"鲜花/绿植"),
            out(u"水果", u"水果"),
            out(u"AI工具", u"AI工具"),
            in(u"工资到账", u"工资"),
            in(u"兼职收入", u"兼职"),
            in(u"劳务费到账", u"劳务报酬"),
            in(u"基金收益到账", u"投资收益"),
            in(u"分红到账", u"股权分红"),
            in(u"佣金到账", u"佣金"),
            in(u"咨询费到账", u"咨询费"),
            in(u"年终奖到账", u"奖金"),
            in(u"收到红包", u"红包"),
            in(u"副业收入", u"副业"),
            in(u"稿费到账", u"稿费"),
            in(u"理财收益到账", u"理财"),
            in(u"闲鱼卖了旧手机", u"二手出售"),
            in(u"报销到账", u"返现/报销"),
            in(u"退税到账", u"退税"),
            in(u"租客转来房租", u"租金"),
            in(u"公积金提取到账", u"公积金提取"),
            in(u"政府补贴到账", u"政府补贴"),
            in(u"押金退回", u"押金退回"),
            in(u"彩票中奖", u"中奖"),
            in(u"平台奖励到账", u"平台奖励"),
            in(u"收到赠与", u"继承/赠与"),
            in(u"保险理赔到账", u"保险理赔"),
            in(u"积分兑换到账", u"积分兑换"),
        };
    }

    static QList<AmountPart> amounts() {
        const auto a = [](const char16_t* words, qint64 cents) {
            return AmountPart{QString::fromUtf16(words), cents};
        };
        return {
            a(u"35", 3500),     a(u"35.5", 3550),     a(u"３５", 3500),          a(u"２８．５", 2850),
            a(u"35元", 3500),   a(u"35块", 3500),     a(u"35块钱", 3500),        a(u"¥35", 3500),
            a(u"三十五", 3500), a(u"三十五块", 3500), a(u"一百二十块五", 12050), a(u"八百", 80000),
            a(u"两千", 200000), a(u"3k", 300000),     a(u"2w", 2000000),         a(u"1.5万", 1500000),
            a(u"3千", 300000),  a(u"3千5", 350000),   a(u"十几块", 0),           a(u"七八块", 0),
            a(u"一百多", 0),    a(u"20多块", 0),      a(u"三四十", 0),
        };
    }

    static QStringList joiners() { return {u""_s, u" "_s, u"，"_s, u"和"_s, u"还有"_s, u"另外"_s}; }
    static QList<State> states() {
        return {State::nothing, State::oneWaiting, State::twoWaiting, State::amountAsked};
    }
    static QString stateName(State s) {
        switch (s) {
            case State::nothing:
                return u"nothing waiting"_s;
            case State::oneWaiting:
                return u"one waiting"_s;
            case State::twoWaiting:
                return u"two waiting"_s;
            case State::amountAsked:
                return u"an amount asked"_s;
        }
        return {};
    }

    std::optional<ServiceHarness> service_;
    ServiceHarness::User user_;
    int sent_ = 0;
    int cases_ = 0;
    int right_ = 0;
    QStringList wrong_;

    // One message through the route, the property checked; its reply data.
    Json send(const QString& message, const QList<AiNamedAmount>& named) {
        const QList<AiWaitingItem> before = aiWaitingItems(service_->db());
        Json b = Json::object();
        b["phone"] = json::str(user_.phone);
        // A line of the assistant's ahead of the message makes each request one of its own.
        Json messages = Json::array();
        for (const auto& [role, content] :
             {std::pair{"assistant", u"#%1"_s.arg(++sent_)}, std::pair{"user", message}}) {
            Json m = Json::object();
            m["role"] = role;
            m["content"] = json::str(content);
            messages.push_back(std::move(m));
        }
        b["messages"] = std::move(messages);
        b["source"] = "ai";
        b["ledger"] = "私人";
        b["ledger_type"] = "personal";
        const ServiceReply r = service_->post(u"/mosstally/ai/chat"_s, b, user_.token);
        if (r.code() != 1000) {
            wrong_.append(u"「%1」: code %2"_s.arg(message).arg(r.code()));
            return Json::object();
        }
        const QString fault = aiAmountPropertyFault(named, r.data(), before, aiWaitingItems(service_->db()));
        if (!fault.isEmpty())
            wrong_.append(u"「%1」→「%2」: %3"_s.arg(message, json::text(r.data(), "reply"), fault));
        return r.data();
    }

    // Puts the conversation in the state, through the route.
    QList<AiWaitingItem> enter(State state) {
        service_->db().run(u"DELETE FROM ai_open_questions"_s);
        if (state == State::oneWaiting) send(u"300"_s, {{Money::fromYuan(300), u"300"_s}});
        if (state == State::twoWaiting)
            send(u"300，450"_s, {{Money::fromYuan(300), u"300"_s}, {Money::fromYuan(450), u"450"_s}});
        if (state == State::amountAsked) send(u"加油"_s, {});
        return aiWaitingItems(service_->db());
    }

    qint64 lastRecordId() {
        return service_->db().value(u"SELECT COALESCE(MAX(id), 0) FROM records"_s).toLongLong();
    }

    QStringList recordsAfter(qint64 id) {
        QSqlQuery q = service_->db().run(
            u"SELECT record_date, category, amount_micros, is_expense FROM records WHERE id > ? ORDER BY id"_s,
            {id});
        QStringList out;
        while (q.next())
            out.append(q.value(0).toString() + u'|' + q.value(1).toString() + u'|' +
                       Money::fromMicros(q.value(2).toLongLong()).toFixed(2) + u'|' +
                       (q.value(3).toBool() ? u"支出"_s : u"收入"_s));
        return out;
    }

    // One message of one or two items after the day word, in the state; checks what it books,
    // asks and refuses, and the property.
    void check(State state, const DayPart& day, const QList<std::pair<ItemPart, AmountPart>>& parts,
               const QString& joiner, bool blank) {
        ++cases_;
        const QList<AiWaitingItem> waiting = enter(state);
        QString message = day.words.isEmpty() ? QString() : day.words + (blank ? u" "_s : QString());
        QList<AiNamedAmount> named;
        QStringList expected;
        QStringList asked;
        for (qsizetype i = 0; i < parts.size(); ++i) {
            const auto& [item, amount] = parts.at(i);
            if (i > 0) message += joiner;
            message += item.noun + (blank ? u" "_s : QString()) + amount.words;
            named.append(
                {amount.cents ? std::optional(Money::fromCents(amount.cents)) : std::nullopt, amount.words});
            if (amount.cents == 0)
                asked.append(amount.words);
            else
                expected.append(day.date.toString(Qt::ISODate) + u'|' + item.category + u'|' +
                                Money::fromCents(amount.cents).toFixed(2) + u'|' +
                                (item.income ? u"收入"_s : u"支出"_s));
        }
        if (day.kind != DayKind::past) expected.clear();
        const qint64 last = lastRecordId();
        const Json data = send(message, named);
        const QString reply = json::text(data, "reply");
        QStringList faults;
        const QStringList booked = recordsAfter(last);
        if (booked != expected)
            faults.append(u"booked [%1], expected [%2]"_s.arg(booked.join(u", "_s), expected.join(u", "_s)));
        if (day.kind == DayKind::ahead && !reply.startsWith(u"暂不支持记录未来日期的账单"_s))
            faults.append(u"a day ahead is not refused"_s);
        if (day.kind == DayKind::missing && !reply.startsWith(u"「%1」这个日期不存在"_s.arg(day.words)))
            faults.append(u"a day that does not exist is not refused"_s);
        if (day.kind == DayKind::past && !asked.isEmpty() &&
            !reply.contains(u"「%1」具体是多少钱？"_s.arg(asked.first())))
            faults.append(u"a vague amount is not asked about"_s);
        // What waited before still waits: no generated message answers it.
        const QList<AiWaitingItem> after = aiWaitingItems(service_->db());
        for (const AiWaitingItem& item : waiting)
            if (std::none_of(after.begin(), after.end(),
                             [&](const AiWaitingItem& a) { return a.key() == item.key(); }))
                faults.append(u"the waiting item 「%1」 is gone"_s.arg(item.key()));
        if (faults.isEmpty())
            ++right_;
        else
            wrong_.append(
                u"[%1] 「%2」→「%3」: %4"_s.arg(stateName(state), message, reply, faults.join(u"; "_s)));
    }

    void report(const char* what) {
        qInfo().noquote() << u"%1: %2 of %3 messages right (%4 sent with the states' own)"_s
                                 .arg(QLatin1String(what))
                                 .arg(right_)
                                 .arg(cases_)
                                 .arg(sent_);
        QVERIFY2(wrong_.isEmpty(),
                 qPrintable(u"%1 wrong:\n"_s.arg(wrong_.size()) + wrong_.mid(0, 40).join(u'\n')));
    }

private slots:
    void init() {
        service_.emplace(ServiceHarnessOptions{.standingClock = true});
        QVERIFY2(service_->isOpen(), qPrintable(service_->error()));
        user_ = service_->addUser(u"13800000001"_s);
        sent_ = cases_ = right_ = 0;
        wrong_.clear();
    }
    void cleanup() { service_.reset(); }

    // Every day word with every amount form; item, state and blanks drawn with a fixed seed.
    void everyDayWithEveryAmount() {
        QRandomGenerator random(148);
        const QList<ItemPart> allItems = items();
        const QList<State> allStates = states();
        for (const DayPart& day : days())
            for (const AmountPart& amount : amounts())
                check(allStates.at(random.bounded(int(allStates.size()))), day,
                      {{allItems.at(random.bounded(int(allItems.size()))), amount}}, {},
                      random.bounded(2) == 1);
        report("days x amounts");
    }

    // Every item in every state, with and without blanks; day and amount drawn with a fixed seed.
    void everyItemInEveryState() {
        QRandomGenerator random(149);
        const QList<DayPart> allDays = days();
        const QList<AmountPart> allAmounts = amounts();
        for (const ItemPart& item : items())
            for (State state : states())
                for (bool blank : {false, true})
                    check(state, allDays.at(random.bounded(int(allDays.size()))),
                          {{item, allAmounts.at(random.bounded(int(allAmounts.size())))}}, {}, blank);
        report("items x states x blanks");
    }

    // Two items: every joiner with every amount form first, in every state; the second amount,
    // the items, the day and blanks drawn with a fixed seed.
    void twoItemsEveryJoinerAmountAndState() {
        QRandomGenerator random(150);
        const QList<ItemPart> allItems = items();
        const QList<DayPart> allDays = days();
        const QList<AmountPart> allAmounts = amounts();
        for (const QString& joiner : joiners())
            for (const AmountPart& first : allAmounts)
                for (State state : states()) {
                    const ItemPart a = allItems.at(random.bounded(int(allItems.size())));
                    ItemPart b = allItems.at(random.bounded(int(allItems.size())));
                    while (b.noun == a.noun) b = allItems.at(random.bounded(int(allItems.size())));
                    const AmountPart second = allAmounts.at(random.bounded(int(allAmounts.size())));
                    check(state, allDays.at(random.bounded(int(allDays.size()))), {{a, first}, {b, second}},
                          joiner, random.bounded(2) == 1);
                }
        report("joiners x amounts x states, two items");
    }
};

MOSS_TEST(TestAiGeneratedMessages, unit)
#include "test_ai_generated_messages.moc"
