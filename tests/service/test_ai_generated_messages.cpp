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

    // A day word gives its day (past), lies ahead, does not exist, or names a stretch of days whose
    // day must be asked (stretch; a month, week or year alone says instead what a periodic item is
    // for, and the day is then today).
    enum class DayKind { past, ahead, missing, stretch };
    struct DayPart {
        QString words;
        DayKind kind = DayKind::past;
        QDate date;  // past days
        // A month, week or year alone: before a periodic item it says what the item is for.
        bool periodWord = false;
        // Always a blank after it: 月中 before 午饭 would be the 中午 of 月中午饭.
        bool apart = false;
    };
    struct ItemPart {
        QString noun;
        QString category;
        bool income = false;
        // Money that belongs to a period (物业费, 话费, 工资): a month before it is what it is for.
        bool periodic = false;
    };
    struct AmountPart {
        QString words;
        qint64 cents = 0;  // 0: vague, to be asked about
        bool operator==(const AmountPart&) const = default;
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
        const auto stretch = [](const char16_t* w, bool periodWord = false, bool apart = false) {
            return DayPart{QString::fromUtf16(w), DayKind::stretch, {}, periodWord, apart};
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
            // Relative days by grammar.
            past(u"大大前天", 2026, 12, 10),
            past(u"大大大前天", 2026, 12, 9),
            past(u"大大前儿", 2026, 12, 10),
            past(u"上上周五", 2026, 12, 4),
            past(u"上上个星期一", 2026, 11, 30),
            past(u"上上上周日", 2026, 11, 29),
            past(u"三天前", 2026, 12, 11),
            past(u"5天前", 2026, 12, 9),
            past(u"两周前", 2026, 11, 30),
            past(u"一个月前", 2026, 11, 14),
            past(u"两个月之前", 2026, 10, 14),
            past(u"一年前", 2025, 12, 14),
            past(u"月初", 2026, 12, 1),
            past(u"这个月初", 2026, 12, 1),
            past(u"上个月底", 2026, 11, 30),
            past(u"上个月初", 2026, 11, 1),
            past(u"上月末", 2026, 11, 30),
            past(u"上上个月底", 2026, 10, 31),
            past(u"10月底", 2026, 10, 31),
            past(u"去年12月初", 2025, 12, 1),
            stretch(u"月中", false, true),
            stretch(u"上个月中旬"),
            stretch(u"上旬"),
            stretch(u"年底"),
            stretch(u"去年年底"),
            stretch(u"年初"),
            stretch(u"前几天"),
            stretch(u"半个月前"),
            stretch(u"几天前"),
            stretch(u"前阵子"),
            stretch(u"国庆"),
            stretch(u"上周", true),
            stretch(u"上上周", true),
            stretch(u"上个月", true),
            stretch(u"这个月", true),
            stretch(u"10月份", true),
            stretch(u"去年", true),
            ahead(u"明天"),
            ahead(u"后天"),
            ahead(u"下周三"),
            ahead(u"12月20号"),
            ahead(u"这个月28号"),
            ahead(u"明年3月5号"),
            ahead(u"大大后天"),
            ahead(u"下下周一"),
            ahead(u"三天后"),
            ahead(u"下个月初"),
            ahead(u"月底"),
            ahead(u"下个月"),
            missing(u"2月30号"),
            missing(u"4月31号"),
            missing(u"上月31号"),
            missing(u"11月31号"),
            missing(u"去年2月29号"),
        };
    }

    // An item of every personal category, spending and income, as people name it.
    static QList<ItemPart> items() {
        const auto out = [](const char16_t* noun, const char16_t* category, bool periodic = false) {
            return ItemPart{QString::fromUtf16(noun), QString::fromUtf16(category), false, periodic};
        };
        const auto in = [](const char16_t* noun, const char16_t* category, bool periodic = false) {
            return ItemPart{QString::fromUtf16(noun), QString::fromUtf16(category), true, periodic};
        };
        return {
            out(u"午饭", u"餐饮"),
            out(u"打车", u"交通"),
            out(u"淘宝", u"购物"),
            out(u"寄快递", u"快递/物流"),
            out(u"物业费", u"居住", true),
            out(u"生活费", u"家庭", true),
            out(u"电费", u"水电燃气", true),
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
            out(u"话费", u"通讯", true),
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
            in(u"工资到账", u"工资", true),
            in(u"兼职收入", u"兼职"),
            in(u"劳务费到账", u"劳务报酬"),
            in(u"基金收益到账", u"投资收益"),
            in(u"分红到账", u"股权分红", true),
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
            in(u"公积金提取到账", u"公积金提取", true),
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
            a(u"35", 3500),
            a(u"35.5", 3550),
            a(u"３５", 3500),
            a(u"２８．５", 2850),
            a(u"35元", 3500),
            a(u"35块", 3500),
            a(u"35块钱", 3500),
            a(u"¥35", 3500),
            a(u"三十五", 3500),
            a(u"三十五块", 3500),
            a(u"一百二十块五", 12050),
            a(u"八百", 80000),
            a(u"两千", 200000),
            a(u"3k", 300000),
            a(u"2w", 2000000),
            a(u"1.5万", 1500000),
            a(u"3千", 300000),
            a(u"3千5", 350000),
            a(u"十几块", 0),
            a(u"七八块", 0),
            a(u"一百多", 0),
            a(u"20多块", 0),
            a(u"三四十", 0),
            // N块零M毛 and N块零M.
            a(u"十块零五毛", 1050),
            a(u"一块零五", 105),
            a(u"3块零5分", 305),
            a(u"两元零八角", 280),
            // Sums given roughly: always asked.
            a(u"五十左右", 0),
            a(u"五十上下", 0),
            a(u"大概两百", 0),
            a(u"约35", 0),
            a(u"差不多80", 0),
            a(u"40左右", 0),
            a(u"大约60", 0),
            a(u"估计40块", 0),
            a(u"两百块左右", 0),
            a(u"几十块", 0),
            a(u"两百出头", 0),
            a(u"一千出头", 0),
            a(u"小一百", 0),
            a(u"将近100", 0),
            a(u"不到50", 0),
            a(u"好几百", 0),
            a(u"100以上", 0),
            a(u"至少300", 0),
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

    // One message through the route, both properties checked; its reply data. `truth` says what the
    // message asks to be written (by default: the sums it names, booked); `history` holds the
    // conversation's lines before it, each reply added as the client keeps it.
    Json send(const QString& message, const QList<AiNamedAmount>& named,
              const std::optional<AiWriteTruth>& truth = std::nullopt, Json* history = nullptr) {
        const QList<AiWaitingItem> before = aiWaitingItems(service_->db());
        Json b = Json::object();
        b["phone"] = json::str(user_.phone);
        // A line of the assistant's ahead of the message makes each request one of its own.
        Json messages = history ? *history : Json::array();
        const auto line = [](const char* role, const QString& content) {
            Json m = Json::object();
            m["role"] = role;
            m["content"] = json::str(content);
            return m;
        };
        messages.push_back(line("assistant", u"#%1"_s.arg(++sent_)));
        messages.push_back(line("user", message));
        if (history) *history = messages;
        b["messages"] = std::move(messages);
        b["source"] = "ai";
        b["ledger"] = "私人";
        b["ledger_type"] = "personal";
        const ServiceReply r = service_->post(u"/mosstally/ai/chat"_s, b, user_.token);
        if (r.code() != 1000) {
            wrong_.append(u"「%1」: code %2"_s.arg(message).arg(r.code()));
            return Json::object();
        }
        QString fault = aiAmountPropertyFault(named, r.data(), before, aiWaitingItems(service_->db()));
        // Without a truth of its own, a message asks for the sums it names to be booked and nothing else.
        AiWriteTruth asked = truth.value_or(AiWriteTruth{});
        if (!truth)
            for (const AiNamedAmount& n : named)
                if (n.sum) asked.book.append(*n.sum);
        const QString writes = aiWriteFault(asked, r.data());
        fault = fault.isEmpty() ? writes : writes.isEmpty() ? fault : fault + u"; "_s + writes;
        if (!fault.isEmpty())
            wrong_.append(u"「%1」→「%2」: %3"_s.arg(message, json::text(r.data(), "reply"), fault));
        if (history) history->push_back(line("assistant", json::text(r.data(), "reply")));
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
        QString message =
            day.words.isEmpty() ? QString() : day.words + (blank || day.apart ? u" "_s : QString());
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
                expected.append((day.date.isValid() ? day.date : QDate(2026, 12, 14)).toString(Qt::ISODate) +
                                u'|' + item.category + u'|' + Money::fromCents(amount.cents).toFixed(2) +
                                u'|' + (item.income ? u"收入"_s : u"支出"_s));
        }
        // A stretch of days asks its day, unless its word says what a periodic first item is for.
        const bool forPeriod = day.kind == DayKind::stretch && day.periodWord && parts.first().first.periodic;
        const bool asksDay = day.kind == DayKind::stretch && !forPeriod;
        if (forPeriod) {
            for (QString& record : expected)
                record = QDate(2026, 12, 14).toString(Qt::ISODate) + record.mid(record.indexOf(u'|'));
        }
        if (day.kind != DayKind::past && !forPeriod) expected.clear();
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
        if ((day.kind == DayKind::past || forPeriod) && !asked.isEmpty() &&
            !reply.contains(u"「%1」具体是多少钱？"_s.arg(asked.first())))
            faults.append(u"a vague amount is not asked about"_s);
        // The first item is asked about first: its vague sum, else the day.
        if (asksDay && parts.first().second.cents == 0 &&
            !reply.contains(u"「%1」具体是多少钱？"_s.arg(parts.first().second.words)))
            faults.append(u"a vague amount is not asked about"_s);
        if (asksDay && parts.first().second.cents != 0 &&
            !reply.contains(u"是「%1」哪一天？"_s.arg(day.words)))
            faults.append(u"the day of a stretch is not asked"_s);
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

    // The sure amount forms and the expense items, for the parts below.
    static QList<AmountPart> sureAmounts() {
        QList<AmountPart> sure;
        for (const AmountPart& a : amounts())
            if (a.cents) sure.append(a);
        return sure;
    }
    static QList<ItemPart> expenseItems() {
        QList<ItemPart> out;
        for (const ItemPart& i : items())
            if (!i.income) out.append(i);
        return out;
    }
    static QList<DayPart> pastDays() {
        QList<DayPart> out;
        for (const DayPart& d : days())
            if (d.kind == DayKind::past) out.append(d);
        return out;
    }
    static QString recordOf(QDate date, const QString& category, qint64 cents, bool income) {
        return date.toString(Qt::ISODate) + u'|' + category + u'|' + Money::fromCents(cents).toFixed(2) +
               u'|' + (income ? u"收入"_s : u"支出"_s);
    }
    static AiNamedAmount namedOf(const AmountPart& a) {
        return {a.cents ? std::optional(Money::fromCents(a.cents)) : std::nullopt, a.words};
    }
    int waitingCount() { return int(aiWaitingItems(service_->db()).size()); }

    // One case of a conversation: right when `faults` is empty.
    void judge(const QString& what, const QStringList& faults) {
        ++cases_;
        if (faults.isEmpty())
            ++right_;
        else
            wrong_.append(u"「%1」: %2"_s.arg(what, faults.join(u"; "_s)));
    }
    void expectRecords(qint64 since, const QStringList& expected, QStringList& faults) {
        const QStringList booked = recordsAfter(since);
        if (booked != expected)
            faults.append(u"records [%1], expected [%2]"_s.arg(booked.join(u", "_s), expected.join(u", "_s)));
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

    // k and w before a verb at the start of what is said: every such amount with every verb and
    // every expense item; the day drawn with a fixed seed.
    void kAndWBeforeAVerb() {
        QRandomGenerator random(160);
        const QList<AmountPart> forms{{u"3k"_s, 300000},    {u"2w"_s, 2000000}, {u"5K"_s, 500000},
                                      {u"1.5w"_s, 1500000}, {u"8k"_s, 800000},  {u"3W"_s, 3000000}};
        const QList<DayPart> past = pastDays();
        for (const AmountPart& amount : forms)
            for (const QString& verb : {u"买了"_s, u"交了"_s, u"付了"_s, u"花在"_s})
                for (const ItemPart& item : expenseItems()) {
                    service_->db().run(u"DELETE FROM ai_open_questions"_s);
                    const DayPart day = past.at(random.bounded(int(past.size())));
                    // A date in figures is kept apart from the figures after it (2026-12-01 3k).
                    const bool apart =
                        random.bounded(2) || (!day.words.isEmpty() && day.words.back().isDigit());
                    const QString message =
                        day.words + (apart ? u" "_s : QString()) + amount.words + verb + item.noun;
                    const qint64 last = lastRecordId();
                    const Json data = send(message, {namedOf(amount)});
                    QStringList faults;
                    expectRecords(last, {recordOf(day.date, item.category, amount.cents, false)}, faults);
                    judge(message + u"」→「"_s + json::text(data, "reply"), faults);
                }
        report("k and w before a verb x verbs x items");
    }

    // Pieces before a price: 块 counts pieces of a thing counted in 块 when a price follows, whatever
    // stands before; the count is never named as money. Every count, noun, price and opening.
    void piecesBeforeAPrice() {
        const QList<std::pair<QString, QString>> nouns{{u"豆腐"_s, {}},        {u"蛋糕"_s, u"餐饮"_s},
                                                       {u"面包"_s, u"餐饮"_s}, {u"肥皂"_s, {}},
                                                       {u"西瓜"_s, {}},        {u"巧克力"_s, {}}};
        const QList<std::pair<QString, qint64>> counts{
            {u"两块"_s, 200}, {u"一块"_s, 100}, {u"三块"_s, 300}, {u"4块"_s, 400}};
        const QList<AmountPart> prices{
            {u"3块"_s, 300}, {u"12块"_s, 1200}, {u"十五块"_s, 1500}, {u"8元"_s, 800}, {u" 6.5"_s, 650}};
        for (const QString& opening : {QString(), u"买了"_s, u"菜市场买了"_s, u"楼下买了"_s})
            for (const auto& [count, countCents] : counts)
                for (const auto& [noun, category] : nouns)
                    for (const AmountPart& price : prices) {
                        service_->db().run(u"DELETE FROM ai_open_questions"_s);
                        const QString message = opening + count + noun + price.words;
                        const qint64 last = lastRecordId();
                        const Json data =
                            send(message, {{Money::fromCents(price.cents), price.words.trimmed()}});
                        const QString reply = json::text(data, "reply");
                        QStringList faults;
                        if (category.isEmpty()) {
                            expectRecords(last, {}, faults);
                            if (!reply.contains(u"这笔 %1 记到哪个分类？"_s.arg(
                                    formatYuan(Money::fromCents(price.cents)))))
                                faults.append(u"the price's category is not asked"_s);
                        } else {
                            expectRecords(last, {recordOf(QDate(2026, 12, 14), category, price.cents, false)},
                                          faults);
                        }
                        if (reply.contains(formatYuan(Money::fromCents(countCents))) &&
                            countCents != price.cents)
                            faults.append(u"the count is named as money"_s);
                        judge(message + u"」→「"_s + reply, faults);
                    }
        report("openings x counts x nouns x prices");
    }

    // Money coming in: every income word with every sure amount form; the noun drawn with a fixed seed.
    void moneyComingIn() {
        QRandomGenerator random(161);
        const QStringList nouns{u"外卖"_s, u"话费"_s, u"淘宝"_s, u"打车"_s, u"快递"_s, u"衣服"_s};
        for (const QString& words : {u"退了我"_s, u"退给我"_s, u"退我"_s, u"返了"_s, u"返给我"_s})
            for (const AmountPart& amount : sureAmounts()) {
                service_->db().run(u"DELETE FROM ai_open_questions"_s);
                const QString message = nouns.at(random.bounded(int(nouns.size()))) + words +
                                        (random.bounded(2) ? u" "_s : QString()) + amount.words;
                const qint64 last = lastRecordId();
                const Json data = send(message, {namedOf(amount)});
                QStringList faults;
                expectRecords(last, {recordOf(QDate(2026, 12, 14), u"返现/报销"_s, amount.cents, true)},
                              faults);
                judge(message + u"」→「"_s + json::text(data, "reply"), faults);
            }
        report("income words x amounts");
    }

    // Corrections: a record booked, then every form of correction with every new amount form; the
    // record changes, no other is written. With two records, the one named (by its sum or its
    // words) changes. Items and first amounts drawn with a fixed seed.
    void corrections() {
        QRandomGenerator random(162);
        const QList<AmountPart> sure = sureAmounts();
        const QList<ItemPart> expense = expenseItems();
        // Corrections in other words too: a pointing word or 金额 before the change word, courtesy
        // after the new sum.
        const QStringList forms{u"不对，是%2"_s,
                                u"记错了，应该是%2"_s,
                                u"说错了，%2"_s,
                                u"是%2不是%1"_s,
                                u"不是%1，是%2"_s,
                                u"改成%2"_s,
                                u"刚才那笔改成%2"_s,
                                u"%3那笔改成%2"_s,
                                u"%3那笔记错了，是%2"_s,
                                u"把金额改成%2"_s,
                                u"刚才那笔金额改成%2"_s,
                                u"金额打错了 改成%2吧"_s,
                                u"刚那笔写错了 是%2"_s,
                                u"金额改一下 %2"_s,
                                u"改成%2就行"_s,
                                u"改成%2，谢谢"_s,
                                u"刚才那笔改为%2吧"_s,
                                u"那笔的金额更正为%2"_s,
                                u"不好意思，刚才那笔改成%2"_s,
                                u"%3那笔的金额改成%2"_s,
                                u"%3那笔写错了，应该是%2哈"_s};
        const auto shares = [](const QString& a, const QString& b) {
            for (qsizetype i = 0; i + 2 <= a.size(); ++i)
                if (b.contains(a.mid(i, 2))) return true;
            return false;
        };
        for (const QString& form : forms)
            for (const AmountPart& to : sure)
                for (const bool two : {false, true}) {
                    service_->db().run(u"DELETE FROM ai_open_questions"_s);
                    const ItemPart item = expense.at(random.bounded(int(expense.size())));
                    AmountPart from = sure.at(random.bounded(int(sure.size())));
                    while (from.cents == to.cents) from = sure.at(random.bounded(int(sure.size())));
                    ItemPart other = expense.at(random.bounded(int(expense.size())));
                    while (shares(other.noun, item.noun) || shares(item.noun, other.noun))
                        other = expense.at(random.bounded(int(expense.size())));
                    AmountPart otherAmount = sure.at(random.bounded(int(sure.size())));
                    while (otherAmount.cents == from.cents || otherAmount.cents == to.cents)
                        otherAmount = sure.at(random.bounded(int(sure.size())));
                    // The last one is the other record, so only a form that names one may have two.
                    if (two && !form.contains(u"%1"_s) && !form.contains(u"%3"_s)) continue;
                    const qint64 last = lastRecordId();
                    QString first = item.noun + u' ' + from.words;
                    QList<AiNamedAmount> firstNamed{namedOf(from)};
                    if (two) {
                        first += u"，"_s + other.noun + u' ' + otherAmount.words;
                        firstNamed.append(namedOf(otherAmount));
                    }
                    send(first, firstNamed);
                    const QString message = QString(form)
                                                .replace(u"%1"_s, from.words)
                                                .replace(u"%2"_s, to.words)
                                                .replace(u"%3"_s, item.noun);
                    QList<AiNamedAmount> named{namedOf(to)};
                    if (form.contains(u"%1"_s)) named.append(namedOf(from));
                    const Json data = send(message, named, AiWriteTruth{{}, true, false, {}});
                    QStringList expected{recordOf(QDate(2026, 12, 14), item.category, to.cents, false)};
                    if (two)
                        expected.append(
                            recordOf(QDate(2026, 12, 14), other.category, otherAmount.cents, false));
                    QStringList faults;
                    expectRecords(last, expected, faults);
                    if (!json::text(data, "reply").startsWith(u"已把"_s))
                        faults.append(u"the change is not told"_s);
                    judge(first + u" / "_s + message + u"」→「"_s + json::text(data, "reply"), faults);
                }
        report("correction forms x amounts x one or two records");
    }

    // A waiting item answered by its amount, with every form of pointing at it and every sure
    // amount form: booked once, with the category its words name; the item beside it still waits.
    void answersByAmount() {
        QRandomGenerator random(163);
        const QList<ItemPart> expense = expenseItems();
        const QStringList forms{u"那%1是%2"_s, u"这%1是%2"_s, u"%1那笔记%2"_s, u"%1是%2"_s, u"那笔%1是%2"_s};
        for (const QString& form : forms)
            for (const AmountPart& amount : sureAmounts())
                for (const bool beside : {false, true}) {
                    service_->db().run(u"DELETE FROM ai_open_questions"_s);
                    const ItemPart item = expense.at(random.bounded(int(expense.size())));
                    const AmountPart other{u"4321"_s, 432100};
                    const QString first = beside ? amount.words + u"，"_s + other.words : amount.words;
                    QList<AiNamedAmount> firstNamed{namedOf(amount)};
                    if (beside) firstNamed.append(namedOf(other));
                    send(first, firstNamed);
                    const qint64 last = lastRecordId();
                    const QString message =
                        QString(form).replace(u"%1"_s, amount.words).replace(u"%2"_s, item.noun);
                    const Json data = send(message, {namedOf(amount)});
                    QStringList faults;
                    expectRecords(last, {recordOf(QDate(2026, 12, 14), item.category, amount.cents, false)},
                                  faults);
                    if (waitingCount() != (beside ? 1 : 0))
                        faults.append(u"%1 items wait"_s.arg(waitingCount()));
                    judge(first + u" / "_s + message + u"」→「"_s + json::text(data, "reply"), faults);
                }
        report("pointing forms x amounts x an item beside");
    }

    // Words no reader places (a numeral of a weight it does not know, a rough word away from the
    // sum, a time it makes no day of): the part is asked about, never booked as read. Every form with
    // every amount form; the item drawn with a fixed seed.
    void wordsNoReaderPlaces() {
        QRandomGenerator random(165);
        const QList<ItemPart> expense = expenseItems();
        // %1 the item, %2 the amount; asks for the sum, or for the day.
        const QList<std::pair<QString, bool>> forms{
            {u"%1 二两 %2"_s, false},     {u"%1买了三两 %2"_s, false}, {u"大概%1花了%2"_s, false},
            {u"估计是%1 %2"_s, false},    {u"%1差不多吧 %2"_s, false}, {u"三十多天前 %1 %2"_s, true},
            {u"二十几天前%1 %2"_s, true}, {u"过年前 %1 %2"_s, true}};
        for (const auto& [form, asksDay] : forms)
            for (const AmountPart& amount : amounts()) {
                service_->db().run(u"DELETE FROM ai_open_questions"_s);
                const ItemPart item = expense.at(random.bounded(int(expense.size())));
                const QString message =
                    QString(form).replace(u"%1"_s, item.noun).replace(u"%2"_s, amount.words);
                const qint64 last = lastRecordId();
                const Json data = send(message, {namedOf(amount)});
                const QString reply = json::text(data, "reply");
                QStringList faults;
                expectRecords(last, {}, faults);
                const bool sumAsked = reply.contains(u"具体是多少钱？"_s);
                if (!(asksDay && amount.cents ? reply.contains(u"哪一天？"_s) : sumAsked))
                    faults.append(u"nothing is asked about the words left"_s);
                judge(message + u"」→「"_s + reply, faults);
            }
        report("forms no reader places x amounts");
    }

    // A stretch of days asks its day; every past day word answers it and the record takes that day;
    // a day ahead is refused and the item still waits. Items and amounts drawn with a fixed seed.
    void daysAnswered() {
        QRandomGenerator random(164);
        const QList<ItemPart> expense = expenseItems();
        const QList<AmountPart> sure = sureAmounts();
        QList<DayPart> stretches;
        QList<DayPart> answers;
        for (const DayPart& d : days()) {
            if (d.kind == DayKind::stretch && !d.periodWord) stretches.append(d);
            if ((d.kind == DayKind::past && !d.words.isEmpty()) || d.kind == DayKind::ahead)
                answers.append(d);
        }
        for (const DayPart& stretch : stretches)
            for (const DayPart& answer : answers) {
                service_->db().run(u"DELETE FROM ai_open_questions"_s);
                const ItemPart item = expense.at(random.bounded(int(expense.size())));
                const AmountPart amount = sure.at(random.bounded(int(sure.size())));
                const QString first = stretch.words + u' ' + item.noun + u' ' + amount.words;
                const qint64 last = lastRecordId();
                const Json asked = send(first, {namedOf(amount)});
                QStringList faults;
                if (!json::text(asked, "reply").contains(u"是「%1」哪一天？"_s.arg(stretch.words)))
                    faults.append(u"the day is not asked"_s);
                const Json data =
                    send(answer.words, {}, AiWriteTruth{{Money::fromCents(amount.cents)}, false, false, {}});
                if (answer.kind == DayKind::ahead) {
                    expectRecords(last, {}, faults);
                    if (waitingCount() != 1) faults.append(u"the item no longer waits"_s);
                } else {
                    expectRecords(last, {recordOf(answer.date, item.category, amount.cents, false)}, faults);
                }
                judge(first + u" / "_s + answer.words + u"」→「"_s + json::text(data, "reply"), faults);
            }
        report("stretches x answering days");
    }

    // A report of another change with a new spend (午饭改成外卖了，又花了20): nothing changes, the new
    // sum is asked about; 是 books it as a record of its own, with the category of the words after
    // the change, and 不用 drops it. Every form with every amount and both answers; the items drawn
    // with a fixed seed.
    void reportsOfAChangeWithANewSpend() {
        QRandomGenerator random(1691);
        const QList<ItemPart> expense = expenseItems();
        const QStringList forms{u"%1改成%3了，又花了%2"_s, u"%1改成%3了花了%2"_s, u"把%1改成%3又花了%2"_s,
                                u"%1改为%3了，另外花了%2"_s};
        for (const QString& form : forms)
            for (const AmountPart& amount : amounts())
                for (const bool yes : {true, false}) {
                    service_->db().run(u"DELETE FROM ai_open_questions"_s);
                    const ItemPart item = expense.at(random.bounded(int(expense.size())));
                    ItemPart other = expense.at(random.bounded(int(expense.size())));
                    while (other.noun == item.noun) other = expense.at(random.bounded(int(expense.size())));
                    const AmountPart first{u"66"_s, 6600};
                    const qint64 last = lastRecordId();
                    send(item.noun + u" 66"_s, {namedOf(first)});
                    const QString message = QString(form)
                                                .replace(u"%1"_s, item.noun)
                                                .replace(u"%2"_s, amount.words)
                                                .replace(u"%3"_s, other.noun);
                    const Json data = send(message, {namedOf(amount)});
                    const QString reply = json::text(data, "reply");
                    QStringList faults;
                    const QString kept = recordOf(QDate(2026, 12, 14), item.category, 6600, false);
                    expectRecords(last, {kept}, faults);
                    if (!reply.contains(u"这次什么都没有改。"_s) || !reply.contains(u"要另记一笔吗？"_s))
                        faults.append(u"no question which is meant"_s);
                    const Json answer =
                        send(yes ? u"是"_s : u"不用"_s, {},
                             AiWriteTruth{yes && amount.cents ? QList<Money>{Money::fromCents(amount.cents)}
                                                              : QList<Money>{},
                                          false,
                                          false,
                                          {}});
                    QStringList expected{kept};
                    if (yes && amount.cents)
                        expected.append(recordOf(QDate(2026, 12, 14), other.category, amount.cents, false));
                    expectRecords(last, expected, faults);
                    if (yes && !amount.cents &&
                        !json::text(answer, "reply").contains(u"「%1」具体是多少钱？"_s.arg(amount.words)))
                        faults.append(u"a vague sum is not asked about"_s);
                    if (waitingCount() != (yes && !amount.cents ? 1 : 0))
                        faults.append(u"%1 items wait"_s.arg(waitingCount()));
                    judge(message + u" / "_s + (yes ? u"是"_s : u"不用"_s) + u"」→「"_s + reply + u" / "_s +
                              json::text(answer, "reply"),
                          faults);
                }
        report("reports of a change x amounts x answers");
    }

    // A delete of something else (刚才删了视频会员的自动续费，退回来20) deletes nothing and asks about
    // its sum, which 是 books with its direction; a delete of a record (删掉刚才那笔, 午饭那笔删了)
    // deletes it. Every form with every sure amount; the items drawn with a fixed seed.
    void deletesOfSomethingElse() {
        QRandomGenerator random(1692);
        const QList<ItemPart> expense = expenseItems();
        const QList<AmountPart> sure = sureAmounts();
        struct Form {
            QString words;
            bool income;
            QString category;  // the category its words give, else the one an answer gives
        };
        const QList<Form> forms{{u"刚才删了视频会员的自动续费，退回来%2"_s, true, u"返现/报销"_s},
                                {u"那笔快递删了地址重新下单，运费%2"_s, false, u"快递/物流"_s},
                                {u"我把购物车里的东西删了，退款%2到账了"_s, true, u"返现/报销"_s},
                                {u"删了音乐会员，退了我%2"_s, true, u"返现/报销"_s}};
        for (const Form& form : forms)
            for (const AmountPart& amount : sure) {
                service_->db().run(u"DELETE FROM ai_open_questions"_s);
                const ItemPart item = expense.at(random.bounded(int(expense.size())));
                const qint64 last = lastRecordId();
                send(item.noun + u" 66"_s, {{Money::fromYuan(66), u"66"_s}});
                const QString kept = recordOf(QDate(2026, 12, 14), item.category, 6600, false);
                const QString message =
                    QString(form.words).replace(u"%1"_s, item.noun).replace(u"%2"_s, amount.words);
                const Json data = send(message, {namedOf(amount)});
                QStringList faults;
                expectRecords(last, {kept}, faults);
                if (!json::text(data, "reply").contains(u"这次什么都没有删。"_s))
                    faults.append(u"no question"_s);
                const AiWriteTruth itsOwn{{Money::fromCents(amount.cents)}, false, false, {}};
                Json answer = send(u"记吧"_s, {}, itsOwn);
                if (json::text(answer, "reply").contains(u"记到哪个分类？"_s))
                    answer = send(form.category, {}, itsOwn);
                expectRecords(last,
                              {kept, recordOf(QDate(2026, 12, 14), form.category, amount.cents, form.income)},
                              faults);
                judge(
                    message + u"」→「"_s + json::text(data, "reply") + u" / "_s + json::text(answer, "reply"),
                    faults);
            }
        const QStringList deletes{u"删掉刚才那笔"_s,   u"刚才那笔删了"_s, u"撤销"_s,        u"%1那笔删掉"_s,
                                  u"把%1那笔删了吧"_s, u"%2那笔删了"_s,   u"上一笔不要了"_s};
        for (const QString& form : deletes)
            for (const AmountPart& amount : sure) {
                service_->db().run(u"DELETE FROM ai_open_questions"_s);
                const ItemPart item = expense.at(random.bounded(int(expense.size())));
                const qint64 last = lastRecordId();
                send(item.noun + u' ' + amount.words, {namedOf(amount)});
                const QString message =
                    QString(form).replace(u"%1"_s, item.noun).replace(u"%2"_s, amount.words);
                QList<AiNamedAmount> named;
                if (form.contains(u"%2"_s)) named.append(namedOf(amount));
                const Json data = send(message, named, AiWriteTruth{{}, false, true, {}});
                QStringList faults;
                expectRecords(last, {}, faults);
                if (!json::text(data, "reply").startsWith(u"已删除"_s))
                    faults.append(u"the delete is not told"_s);
                judge(message + u"」→「"_s + json::text(data, "reply"), faults);
            }
        report("deletes of something else and of a record x amounts");
    }

    // Figures inside names (84消毒液, 8848手机, iPhone 15) are never money: the price beside them is
    // booked, and a question never names the name's figure as a sum. Every name, opening and sure
    // price; the category asked is answered.
    void figuresInsideNames() {
        struct Name {
            QString words;
            qint64 figure;  // the figure inside, in yuan
        };
        const QList<Name> names{{u"84消毒液"_s, 84}, {u"8848手机"_s, 8848}, {u"999感冒灵"_s, 999},
                                {u"502胶水"_s, 502}, {u"iPhone 15"_s, 15},  {u"Mate 60"_s, 60},
                                {u"iPad 10"_s, 10}};
        for (const Name& name : names)
            for (const QString& opening : {QString(), u"买了瓶"_s, u"买了个"_s, u"新买的"_s})
                for (const AmountPart& price : sureAmounts()) {
                    if (price.cents == name.figure * 100) continue;
                    service_->db().run(u"DELETE FROM ai_open_questions"_s);
                    const qint64 last = lastRecordId();
                    const QString message = opening + name.words + u' ' + price.words;
                    const AiWriteTruth truth{
                        {Money::fromCents(price.cents)}, false, false, {Money::fromYuan(name.figure)}};
                    const Json data = send(message, {namedOf(price)}, truth);
                    QStringList faults;
                    QString reply = json::text(data, "reply");
                    if (reply.contains(formatYuan(Money::fromYuan(name.figure))))
                        faults.append(u"the name's figure is named as money"_s);
                    Json answer = data;
                    if (reply.contains(u"记到哪个分类？"_s)) answer = send(u"日用"_s, {}, truth);
                    expectRecords(last, {recordOf(QDate(2026, 12, 14), u"日用"_s, price.cents, false)},
                                  faults);
                    judge(message + u"」→「"_s + reply + u" / "_s + json::text(answer, "reply"), faults);
                }
        report("names x openings x prices");
    }

    // Two figures of one item with nothing to tell them apart (12306买了张火车票 553) are asked about
    // by name; a category answer books neither; the figure named books it. A money word on the price
    // books it at once. Every figure form of the price; the other figure drawn with a fixed seed.
    void twoFiguresOfOneItem() {
        QRandomGenerator random(1693);
        const QList<std::pair<QString, QString>> nouns{
            {u"火车票"_s, u"交通"_s}, {u"电影票"_s, u"娱乐"_s}, {u"机票"_s, u"交通"_s}};
        const QList<AmountPart> bare{{u"35"_s, 3500},     {u"35.5"_s, 3550},  {u"553"_s, 55300},
                                     {u"三十五"_s, 3500}, {u"八百"_s, 80000}, {u"两千"_s, 200000}};
        const QList<AmountPart> marked{{u"35元"_s, 3500},
                                       {u"¥35"_s, 3500},
                                       {u"553块"_s, 55300},
                                       {u"三十五块"_s, 3500},
                                       {u"两千元"_s, 200000}};
        for (const auto& [noun, category] : nouns)
            for (const QString& joint : {u" "_s, u"，"_s})
                for (const AmountPart& price : bare + marked) {
                    service_->db().run(u"DELETE FROM ai_open_questions"_s);
                    const qint64 figure = 10000 + random.bounded(90000);
                    const qint64 last = lastRecordId();
                    const QString message =
                        QString::number(figure) + u"买了张"_s + noun + joint + price.words;
                    const AiWriteTruth truth{
                        {Money::fromCents(price.cents)}, false, false, {Money::fromYuan(figure)}};
                    const Json data = send(message, {namedOf(price)}, truth);
                    const QString reply = json::text(data, "reply");
                    QStringList faults;
                    const QString record = recordOf(QDate(2026, 12, 14), category, price.cents, false);
                    if (marked.contains(price)) {
                        expectRecords(last, {record}, faults);
                    } else {
                        if (!reply.contains(u"%1 和 %2，哪个是金额？"_s.arg(price.words).arg(figure)))
                            faults.append(u"the figures are not asked about"_s);
                        send(category, {}, AiWriteTruth{{}, false, false, {Money::fromYuan(figure)}});
                        expectRecords(last, {}, faults);
                        send(price.words, {namedOf(price)}, truth);
                        expectRecords(last, {record}, faults);
                    }
                    judge(message + u"」→「"_s + reply, faults);
                }
        report("nouns x joints x prices, two figures");
    }

    // Figures of a date form are never money: a lunar day with its month is the day it fell on, one
    // without it (初五) or a month and day that may be either calendar's (三月二十三) asks its day, 本月初三,
    // 3月5 and 3/5 are days. Every day form with every sure amount; the item drawn with a fixed seed.
    void figuresInsideDates() {
        QRandomGenerator random(1694);
        const QList<ItemPart> expense = expenseItems();
        // The lunar days as the year's calendars print them.
        const QList<std::pair<QString, QDate>> days{{u"腊月二十三"_s, QDate(2026, 2, 10)},
                                                    {u"正月初五"_s, QDate(2026, 2, 21)},
                                                    {u"农历八月十五"_s, QDate(2026, 9, 25)},
                                                    {u"大年初一"_s, QDate(2026, 2, 17)},
                                                    {u"大年三十"_s, QDate(2026, 2, 16)},
                                                    {u"初五"_s, {}},
                                                    {u"三月二十三"_s, {}},
                                                    {u"八月十五"_s, {}},
                                                    {u"3/5"_s, QDate(2026, 3, 5)},
                                                    {u"12/1"_s, QDate(2026, 12, 1)},
                                                    {u"本月初三"_s, QDate(2026, 12, 3)},
                                                    {u"这个月初八"_s, QDate(2026, 12, 8)},
                                                    {u"上个月初十"_s, QDate(2026, 11, 10)},
                                                    {u"3月5"_s, QDate(2026, 3, 5)},
                                                    {u"11月20"_s, QDate(2026, 11, 20)},
                                                    {u"12月1"_s, QDate(2026, 12, 1)}};
        for (const auto& [words, date] : days)
            for (const AmountPart& amount : sureAmounts()) {
                service_->db().run(u"DELETE FROM ai_open_questions"_s);
                const ItemPart item = expense.at(random.bounded(int(expense.size())));
                const qint64 last = lastRecordId();
                const QString message = words + u' ' + item.noun + u' ' + amount.words;
                const Json data = send(message, {namedOf(amount)});
                const QString reply = json::text(data, "reply");
                QStringList faults;
                if (date.isValid()) {
                    expectRecords(last, {recordOf(date, item.category, amount.cents, false)}, faults);
                } else {
                    if (!reply.contains(u"是「%1」哪一天？"_s.arg(words)))
                        faults.append(u"the day is not asked"_s);
                    send(u"上周五"_s, {}, AiWriteTruth{{Money::fromCents(amount.cents)}, false, false, {}});
                    expectRecords(last, {recordOf(QDate(2026, 12, 11), item.category, amount.cents, false)},
                                  faults);
                }
                judge(message + u"」→「"_s + reply, faults);
            }
        report("date forms x amounts");
    }

    // Money sent to the caller (转账给我, 给我转了, 打过来 …) is income; sent to someone of the
    // caller's (转给我妈) it is spent. Every verb with every sure amount; the person drawn with a
    // fixed seed; a category asked is answered.
    void incomeVerbs() {
        QRandomGenerator random(1695);
        const QStringList people{u"小李"_s, u"老板"_s, u"同事"_s, u"朋友"_s, u"客户"_s};
        // The verb and the category its words give (else the answer's).
        const QList<std::pair<QString, QString>> verbs{
            {u"转账给我"_s, u"红包"_s}, {u"转给我"_s, {}}, {u"打给我"_s, {}},           {u"给我转了"_s, {}},
            {u"给我打了"_s, {}},        {u"发给我"_s, {}}, {u"还给我"_s, {}},           {u"还了我"_s, {}},
            {u"打过来了"_s, {}},        {u"转过来"_s, {}}, {u"给我发红包"_s, u"红包"_s}};
        for (const auto& [verb, category] : verbs)
            for (const AmountPart& amount : sureAmounts()) {
                service_->db().run(u"DELETE FROM ai_open_questions"_s);
                const qint64 last = lastRecordId();
                const QString message =
                    people.at(random.bounded(int(people.size()))) + verb + u' ' + amount.words;
                const Json data = send(message, {namedOf(amount)});
                Json answer = data;
                if (json::text(data, "reply").contains(u"记到哪个分类？"_s))
                    answer =
                        send(u"兼职"_s, {}, AiWriteTruth{{Money::fromCents(amount.cents)}, false, false, {}});
                QStringList faults;
                expectRecords(last,
                              {recordOf(QDate(2026, 12, 14), category.isEmpty() ? u"兼职"_s : category,
                                        amount.cents, true)},
                              faults);
                judge(
                    message + u"」→「"_s + json::text(data, "reply") + u" / "_s + json::text(answer, "reply"),
                    faults);
            }
        for (const QString& verb : {u"转给我妈"_s, u"打给我爸"_s, u"给我妈转了"_s})
            for (const AmountPart& amount : sureAmounts()) {
                service_->db().run(u"DELETE FROM ai_open_questions"_s);
                const qint64 last = lastRecordId();
                const Json data = send(verb + u' ' + amount.words, {namedOf(amount)});
                if (json::text(data, "reply").contains(u"记到哪个分类？"_s))
                    send(u"家庭"_s, {}, AiWriteTruth{{Money::fromCents(amount.cents)}, false, false, {}});
                QStringList faults;
                expectRecords(last, {recordOf(QDate(2026, 12, 14), u"家庭"_s, amount.cents, false)}, faults);
                judge(verb + u' ' + amount.words + u"」→「"_s + json::text(data, "reply"), faults);
            }
        report("income verbs x amounts");
    }

    // The records of the user, newest last: "category|amount|description".
    QStringList recordsNow() {
        QSqlQuery q =
            service_->db().run(u"SELECT category, amount_micros, description FROM records ORDER BY id"_s);
        QStringList out;
        while (q.next())
            out.append(q.value(0).toString() + u'|' + Money::fromMicros(q.value(1).toLongLong()).toFixed(2) +
                       u'|' + q.value(2).toString());
        return out;
    }
    void clearBooks() {
        service_->db().run(u"DELETE FROM ai_open_questions"_s);
        service_->db().run(u"DELETE FROM records"_s);
        service_->db().run(u"DELETE FROM ai_pending_messages"_s);
    }

    // An answer that says a figure is no money (不是12306, 12306是网站, 84是牌子, 3.12是日期) never has it
    // booked, now or by a later answer: of two figures the other is the amount; of one, the sum is
    // asked and only a sum said after books. Every denial with every noun or name and every sure price;
    // the figure drawn with a fixed seed.
    void denialsOfAFigure() {
        QRandomGenerator random(1771);
        const QList<std::pair<QString, QString>> nouns{
            {u"火车票"_s, u"交通"_s}, {u"电影票"_s, u"娱乐"_s}, {u"机票"_s, u"交通"_s}};
        const QStringList twoDenials{u"%1是网站"_s, u"不是%1"_s, u"%1是订票的"_s, u"%1不是金额"_s,
                                     u"%1是单号"_s};
        const QList<AmountPart> bare{{u"35"_s, 3500},     {u"35.5"_s, 3550},  {u"553"_s, 55300},
                                     {u"三十五"_s, 3500}, {u"八百"_s, 80000}, {u"两千"_s, 200000}};
        for (const auto& [noun, category] : nouns)
            for (const QString& denial : twoDenials)
                for (const AmountPart& price : bare) {
                    clearBooks();
                    const qint64 figure = 10000 + random.bounded(90000);
                    const Money no = Money::fromYuan(figure);
                    const QString first = QString::number(figure) + u"买了张"_s + noun + u' ' + price.words;
                    send(first, {namedOf(price)}, AiWriteTruth{{}, false, false, {}});
                    const QString answer = QString(denial).arg(figure);
                    const Json data =
                        send(answer, {}, AiWriteTruth{{Money::fromCents(price.cents)}, false, false, {no}});
                    QStringList faults;
                    const QStringList kept = recordsNow();
                    if (kept != QStringList{category + u'|' + Money::fromCents(price.cents).toFixed(2) +
                                            u'|' + QString::number(figure) + u"买了张"_s + noun})
                        faults.append(u"records [%1]"_s.arg(kept.join(u", "_s)));
                    judge(first + u" / "_s + answer + u"」→「"_s + json::text(data, "reply"), faults);
                }
        struct Name {
            QString words;
            qint64 figure;
        };
        const QList<Name> names{
            {u"84消毒液"_s, 84}, {u"502胶水"_s, 502}, {u"999感冒灵"_s, 999}, {u"iPhone 15"_s, 15}};
        const QStringList oneDenials{u"%1是牌子"_s, u"%1是型号"_s, u"不是%1"_s, u"%1不是金额"_s, u"不是"_s};
        for (const Name& name : names)
            for (const QString& denial : oneDenials)
                for (const AmountPart& price : sureAmounts()) {
                    if (price.cents == name.figure * 100) continue;
                    clearBooks();
                    const Money no = Money::fromYuan(name.figure);
                    const QString first = u"买了个"_s + name.words;
                    send(first, {}, AiWriteTruth{{}, false, false, {}});
                    const QString answer = denial.contains(u"%1"_s) ? denial.arg(name.figure) : denial;
                    const Json asked = send(answer, {}, AiWriteTruth{{}, false, false, {no}});
                    QStringList faults;
                    if (!json::text(asked, "reply").contains(u"花了多少钱？"_s))
                        faults.append(u"the sum is not asked"_s);
                    // A category now books nothing: the figure said to be no money is no sum.
                    send(u"日用"_s, {}, AiWriteTruth{{}, false, false, {no}});
                    const Json priced =
                        send(price.words, {namedOf(price)},
                             AiWriteTruth{{Money::fromCents(price.cents)}, false, false, {no}});
                    if (json::text(priced, "reply").contains(u"记到哪个分类？"_s))
                        send(u"日用"_s, {},
                             AiWriteTruth{{Money::fromCents(price.cents)}, false, false, {no}});
                    const QStringList kept = recordsNow();
                    if (kept.size() != 1 ||
                        !kept.first().startsWith(u"日用|"_s + Money::fromCents(price.cents).toFixed(2)))
                        faults.append(u"records [%1]"_s.arg(kept.join(u", "_s)));
                    judge(first + u" / "_s + answer + u" / 日用 / "_s + price.words + u"」→「"_s +
                              json::text(priced, "reply"),
                          faults);
                }
        // A figure said to be a day gives the item its day, and the other is the amount.
        const QList<std::pair<QString, QDate>> days{{u"3.12"_s, QDate(2026, 3, 12)},
                                                    {u"11.5"_s, QDate(2026, 11, 5)},
                                                    {u"12.1"_s, QDate(2026, 12, 1)}};
        for (const auto& [day, date] : days)
            for (const AmountPart& price : bare) {
                clearBooks();
                const QString first = day + u" 买了件衣服 "_s + price.words;
                send(first, {namedOf(price)}, AiWriteTruth{});
                const Json data = send(day + u"是日期"_s, {}, AiWriteTruth{});
                send(u"服饰"_s, {},
                     AiWriteTruth{{Money::fromCents(price.cents)}, false, false, {*Money::parse(day)}});
                QStringList faults;
                expectRecords(0, {recordOf(date, u"服饰"_s, price.cents, false)}, faults);
                judge(first + u" / "_s + day + u"是日期」→「"_s + json::text(data, "reply"), faults);
            }
        report("denials x nouns and names x prices");
    }

    // A new sum said of a record just booked never books a record beside it unasked: words of what it
    // really was (其实是, 实际, 那个是, 换成, 弄错了，应该记) change it; its words alone with the new sum
    // ask, and 改 changes it, 另记一笔 books a second, 不用 books nothing; a word of another spend (又)
    // books; the same words in another conversation book. Every form with every sure amount; items and first
    // amounts drawn with a fixed seed.
    void restatementsByItemWords() {
        QRandomGenerator random(1772);
        const QList<ItemPart> expense = expenseItems();
        const QList<AmountPart> sure = sureAmounts();
        enum class Then { change, ask, book };
        const QList<std::pair<QString, Then>> forms{{u"%1那个是%2"_s, Then::change},
                                                    {u"%1其实是%2"_s, Then::change},
                                                    {u"%1那笔换成%2"_s, Then::change},
                                                    {u"%1那个实际%2"_s, Then::change},
                                                    {u"其实%1是%2"_s, Then::change},
                                                    {u"%1那个换成%2"_s, Then::change},
                                                    {u"%1那笔弄错了，应该记%2"_s, Then::change},
                                                    {u"%1 %2"_s, Then::ask},
                                                    {u"%1那个%2"_s, Then::ask},
                                                    {u"又%1 %2"_s, Then::book}};
        for (const auto& [form, then] : forms)
            for (const AmountPart& to : sure)
                for (const QString& answer : {u"改"_s, u"另记一笔"_s, u"不用"_s}) {
                    if (then != Then::ask && answer != u"改") continue;
                    clearBooks();
                    const ItemPart item = expense.at(random.bounded(int(expense.size())));
                    AmountPart from = sure.at(random.bounded(int(sure.size())));
                    while (from.cents == to.cents) from = sure.at(random.bounded(int(sure.size())));
                    Json history = Json::array();
                    send(item.noun + u' ' + from.words, {namedOf(from)},
                         AiWriteTruth{{Money::fromCents(from.cents)}, false, false, {}}, &history);
                    const QString message =
                        QString(form).replace(u"%1"_s, item.noun).replace(u"%2"_s, to.words);
                    const Money sum = Money::fromCents(to.cents);
                    const Json data =
                        send(message, {namedOf(to)},
                             AiWriteTruth{then == Then::book ? QList<Money>{sum} : QList<Money>{},
                                          then == Then::change,
                                          false,
                                          {}},
                             &history);
                    QStringList faults;
                    QStringList expected{recordOf(QDate(2026, 12, 14), item.category,
                                                  then == Then::change ? to.cents : from.cents, false)};
                    if (then == Then::book)
                        expected.append(recordOf(QDate(2026, 12, 14), item.category, to.cents, false));
                    if (then == Then::ask) {
                        if (!json::text(data, "reply").contains(u"还是另记一笔？"_s))
                            faults.append(u"nothing asked"_s);
                        send(answer, {},
                             AiWriteTruth{answer == u"另记一笔" ? QList<Money>{sum} : QList<Money>{},
                                          answer == u"改",
                                          false,
                                          {}},
                             &history);
                        if (answer == u"改")
                            expected = {recordOf(QDate(2026, 12, 14), item.category, to.cents, false)};
                        if (answer == u"另记一笔")
                            expected.append(recordOf(QDate(2026, 12, 14), item.category, to.cents, false));
                    }
                    expectRecords(0, expected, faults);
                    judge(message + u" / "_s + answer + u"」→「"_s + json::text(data, "reply"), faults);
                }
        // In a conversation that does not hold the first record, the same words are a record of their own.
        for (const AmountPart& to : sure) {
            clearBooks();
            const ItemPart item = expense.at(random.bounded(int(expense.size())));
            const AmountPart from{u"66"_s, 6600};
            if (to.cents == from.cents) continue;
            send(item.noun + u" 66"_s, {namedOf(from)},
                 AiWriteTruth{{Money::fromCents(6600)}, false, false, {}});
            send(item.noun + u' ' + to.words, {namedOf(to)},
                 AiWriteTruth{{Money::fromCents(to.cents)}, false, false, {}});
            QStringList faults;
            expectRecords(0,
                          {recordOf(QDate(2026, 12, 14), item.category, 6600, false),
                           recordOf(QDate(2026, 12, 14), item.category, to.cents, false)},
                          faults);
            judge(item.noun + u' ' + to.words + u" in another conversation"_s, faults);
        }
        report("restatements x amounts x answers");
    }

    // An answer that points at what waits by its words (打车那个是23, 打车是23, 打车23) fills its sum and
    // books it once; the same sum said again after is no second record of it. Every form with every
    // sure amount; the item and the rough sum drawn with a fixed seed.
    void answersWithPointers() {
        QRandomGenerator random(1773);
        const QList<ItemPart> expense = expenseItems();
        QList<AmountPart> rough;
        for (const AmountPart& a : amounts())
            if (!a.cents) rough.append(a);
        for (const QString& form : {u"%1那个是%2"_s, u"%1那笔是%2"_s, u"%1是%2"_s, u"%1 %2"_s})
            for (const AmountPart& amount : sureAmounts()) {
                clearBooks();
                const ItemPart item = expense.at(random.bounded(int(expense.size())));
                const AmountPart vague = rough.at(random.bounded(int(rough.size())));
                Json history = Json::array();
                send(item.noun + u' ' + vague.words, {namedOf(vague)}, AiWriteTruth{}, &history);
                const QString message =
                    QString(form).replace(u"%1"_s, item.noun).replace(u"%2"_s, amount.words);
                const Json data =
                    send(message, {namedOf(amount)},
                         AiWriteTruth{{Money::fromCents(amount.cents)}, false, false, {}}, &history);
                QStringList faults;
                const QString record = recordOf(QDate(2026, 12, 14), item.category, amount.cents, false);
                expectRecords(0, {record}, faults);
                // Said again, it asks what it is: nothing is written.
                send(amount.words, {namedOf(amount)}, AiWriteTruth{}, &history);
                expectRecords(0, {record}, faults);
                judge(item.noun + u' ' + vague.words + u" / "_s + message + u"」→「"_s +
                          json::text(data, "reply"),
                      faults);
            }
        report("pointing answers x amounts");
    }

    // A sum said wrong in the same message (打车35，不对，是45) is never booked: the one said after it
    // is; with none after it, the sum is asked. Every form with every pair of sure amounts drawn with a
    // fixed seed and every expense item.
    void selfCorrections() {
        QRandomGenerator random(1774);
        const QList<AmountPart> sure = sureAmounts();
        const QStringList forms{u"%1%2，不对，是%3"_s, u"%1%2，说错了，%3"_s, u"%1 %2 不对不对 是%3"_s,
                                u"%1%2，其实是%3"_s, u"%1%2，不对"_s};
        for (const QString& form : forms)
            for (const ItemPart& item : expenseItems()) {
                clearBooks();
                const AmountPart wrong = sure.at(random.bounded(int(sure.size())));
                AmountPart right = sure.at(random.bounded(int(sure.size())));
                while (right.cents == wrong.cents) right = sure.at(random.bounded(int(sure.size())));
                const bool said = form.contains(u"%3"_s);
                const QString message = QString(form)
                                            .replace(u"%1"_s, item.noun)
                                            .replace(u"%2"_s, wrong.words)
                                            .replace(u"%3"_s, right.words);
                const Money no = Money::fromCents(wrong.cents);
                const Json data =
                    send(message, said ? QList<AiNamedAmount>{namedOf(right)} : QList<AiNamedAmount>{},
                         AiWriteTruth{said ? QList<Money>{Money::fromCents(right.cents)} : QList<Money>{},
                                      false,
                                      false,
                                      {no}});
                QStringList faults;
                expectRecords(
                    0,
                    said ? QStringList{recordOf(QDate(2026, 12, 14), item.category, right.cents, false)}
                         : QStringList{},
                    faults);
                if (!said && !json::text(data, "reply").contains(u"花了多少钱？"_s))
                    faults.append(u"the sum is not asked"_s);
                judge(message + u"」→「"_s + json::text(data, "reply"), faults);
            }
        report("self-corrections x items");
    }

    // A cancel that names an item of one character (烟不要了) drops that item and no other; one that
    // names no item that waits drops nothing. Every pair of one-character items with every cancel word.
    void oneCharacterCancels() {
        const QStringList things{u"烟"_s, u"药"_s, u"书"_s, u"伞"_s, u"茶"_s, u"酒"_s, u"鞋"_s, u"锅"_s};
        const QStringList cancels{u"%1不要了"_s, u"%1不记了"_s, u"%1算了"_s, u"%1那笔不要了"_s};
        for (qsizetype i = 0; i + 1 < things.size(); i += 2)
            for (const QString& cancel : cancels)
                for (const QString& named :
                     {things.at(i), things.at(i + 1), things.at((i + 2) % things.size())}) {
                    clearBooks();
                    send(things.at(i) + u" 200，"_s + things.at(i + 1) + u" 300"_s,
                         {{Money::fromYuan(200), u"200"_s}, {Money::fromYuan(300), u"300"_s}},
                         AiWriteTruth{});
                    const QString message = QString(cancel).arg(named);
                    const Json data = send(message, {}, AiWriteTruth{});
                    QStringList faults;
                    QStringList left;
                    for (const AiWaitingItem& item : aiWaitingItems(service_->db()))
                        left.append(item.description);
                    QStringList expected{things.at(i), things.at(i + 1)};
                    expected.removeAll(named);
                    if (left != expected) faults.append(u"waits [%1]"_s.arg(left.join(u", "_s)));
                    judge(message + u"」→「"_s + json::text(data, "reply"), faults);
                }
        report("one-character cancels");
    }

    // Figures glued to units and addresses (A座1502, 中山路22号, 128G, 三晚) are never sums nor days: the
    // price is booked or asked, never the address's figure. Every shape with every sure price.
    void figuresGluedToUnitsAndAddresses() {
        struct Shape {
            QString words;  // %1 the price
            qint64 figure;  // the glued figure, in yuan; 0 for a numeral
            QString category;
        };
        const QList<Shape> shapes{
            {u"住了A座1502 房费 %1"_s, 1502, {}},        {u"住了B座803 房费 %1"_s, 803, {}},
            {u"3号楼502 物业费 %1"_s, 502, u"居住"_s},   {u"2单元301 物业费 %1"_s, 301, u"居住"_s},
            {u"中山路22号那家面馆 %1"_s, 22, u"餐饮"_s}, {u"人民路8号 吃火锅 %1"_s, 8, u"餐饮"_s},
            {u"买了个128G的U盘 %1"_s, 128, u"数码"_s},   {u"买了块1T的硬盘 %1"_s, 1, u"数码"_s},
            {u"住了三晚民宿 共%1"_s, 0, u"旅游/出行"_s}, {u"炖肉买了八角香叶 %1"_s, 0, {}}};
        for (const Shape& shape : shapes)
            for (const AmountPart& price : sureAmounts()) {
                if (price.cents == shape.figure * 100) continue;
                clearBooks();
                const QString message = QString(shape.words).arg(price.words);
                const Money sum = Money::fromCents(price.cents);
                const QList<Money> no =
                    shape.figure ? QList<Money>{Money::fromYuan(shape.figure)} : QList<Money>{};
                const Json data = send(message, {namedOf(price)}, AiWriteTruth{{sum}, false, false, no});
                QStringList faults;
                const QString reply = json::text(data, "reply");
                if (shape.figure && price.cents != shape.figure * 100 &&
                    reply.contains(formatYuan(Money::fromYuan(shape.figure))))
                    faults.append(u"the glued figure is named as money"_s);
                if (reply.contains(u"哪一天？"_s)) faults.append(u"a day is asked"_s);
                if (reply.contains(u"记到哪个分类？"_s))
                    send(u"居住"_s, {}, AiWriteTruth{{sum}, false, false, no});
                const QString category = shape.category.isEmpty() ? u"居住"_s : shape.category;
                expectRecords(0, {recordOf(QDate(2026, 12, 14), category, price.cents, false)}, faults);
                judge(message + u"」→「"_s + reply, faults);
            }
        report("glued figures x prices");
    }
};

MOSS_TEST(TestAiGeneratedMessages, unit)
#include "test_ai_generated_messages.moc"
