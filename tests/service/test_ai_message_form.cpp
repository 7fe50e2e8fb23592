#include "service/ai/ai_form.h"
#include "support/test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

// The one reading of a whole message: which form it is, and what the form holds. Today is Monday
// 2026-12-14.
class TestAiMessageForm : public QObject {
    Q_OBJECT

    // "booking: 553 or 12306 交通 out; …" — each item as its sum (or its candidates joined by " or "),
    // its category ("-" for none) and its direction; "correction", "deletion" and "question" as
    // such; "unsure 改成: …" with the items its other words name.
    static QString shown(const AiMessageForm& form) {
        QStringList items;
        for (const AiBookingDraft& d : form.drafts) {
            QString sum = d.amount                    ? d.amount->toFixed(2)
                          : d.unclearAmount.isEmpty() ? u"-"_s
                                                      : u"「%1」"_s.arg(d.unclearAmount);
            if (!d.candidates.isEmpty()) {
                QStringList figures;
                for (const AiAmountCandidate& c : d.candidates) figures.append(c.amount.toFixed(2));
                sum = figures.join(u" or "_s);
            }
            items.append(sum + u' ' + d.category.value_or(u"-"_s) + u' ' +
                         (d.direction == AiDirection::income    ? u"in"_s
                          : d.direction == AiDirection::expense ? u"out"_s
                                                                : u"?"_s) +
                         u" 「"_s + d.description + u"」"_s);
        }
        switch (form.kind) {
            case AiFormKind::empty:
                return u"empty"_s;
            case AiFormKind::tooLong:
                return u"too long"_s;
            case AiFormKind::booking:
                return u"booking: "_s + items.join(u"; "_s);
            case AiFormKind::correction:
                return u"correction"_s;
            case AiFormKind::deletion:
                return u"deletion"_s;
            case AiFormKind::question:
                return u"question"_s;
            case AiFormKind::unsure:
                return u"unsure "_s + form.changeWords + u": "_s + items.join(u"; "_s);
        }
        return {};
    }

private slots:
    void forms_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("form");
        // Corrections and deletes as a whole.
        QTest::newRow("把金额改成68") << u"把金额改成68"_s << u"correction"_s;
        QTest::newRow("金额改一下 68") << u"金额改一下 68"_s << u"correction"_s;
        QTest::newRow("刚那笔写错了 是302") << u"刚那笔写错了 是302"_s << u"correction"_s;
        QTest::newRow("删掉刚才那笔") << u"删掉刚才那笔"_s << u"deletion"_s;
        QTest::newRow("撤销") << u"撤销"_s << u"deletion"_s;
        // Words of a change or a delete beside other words: asked about.
        QTest::newRow("午饭改成外卖了，又花了20")
            << u"午饭改成外卖了，又花了20"_s << u"unsure 改成: 20.00 餐饮 out 「外卖」"_s;
        QTest::newRow("打车改成地铁了花了6块")
            << u"打车改成地铁了花了6块"_s << u"unsure 改成: 6.00 交通 out 「地铁」"_s;
        QTest::newRow("刚才删了视频会员的自动续费，退回来20")
            << u"刚才删了视频会员的自动续费，退回来20"_s
            << u"unsure 删了: 20.00 - in 「视频会员的自动续费，退回来」"_s;
        QTest::newRow("那笔快递删了地址重新下单，运费12")
            << u"那笔快递删了地址重新下单，运费12"_s
            << u"unsure 删了: 12.00 快递/物流 out 「地址重新下单，运费」"_s;
        // Figures inside names and dates.
        QTest::newRow("12306买了张火车票 553")
            << u"12306买了张火车票 553"_s << u"booking: 553.00 or 12306.00 交通 out 「买了张火车票」"_s;
        QTest::newRow("买了瓶84消毒液 12")
            << u"买了瓶84消毒液 12"_s << u"booking: 12.00 - out 「买了瓶84消毒液」"_s;
        QTest::newRow("买了瓶84消毒液")
            << u"买了瓶84消毒液"_s << u"booking: 84.00 - out 「买了瓶84消毒液」"_s;
        QTest::newRow("买了个iPhone 15 5999")
            << u"买了个iPhone 15 5999"_s << u"booking: 5999.00 - out 「买了个iPhone 15」"_s;
        QTest::newRow("8848手机 3999") << u"8848手机 3999"_s << u"booking: 3999.00 - out 「8848手机」"_s;
        QTest::newRow("腊月二十三 买了糖瓜 30")
            << u"腊月二十三 买了糖瓜 30"_s << u"booking: 30.00 - out 「买了糖瓜」"_s;
        QTest::newRow("买了点八角 5块") << u"买了点八角 5块"_s << u"booking: 5.00 or 0.80 - out 「买了点」"_s;
        // Money sent to the speaker.
        QTest::newRow("小李转账给我 150")
            << u"小李转账给我 150"_s << u"booking: 150.00 红包 in 「小李转账给我」"_s;
        QTest::newRow("给我妈转了 150") << u"给我妈转了 150"_s << u"booking: 150.00 - out 「给我妈转了」"_s;
        // Words read as something else leave the description.
        QTest::newRow("修鞋 百来块") << u"修鞋 百来块"_s << u"booking: 「百来块」 - out 「修鞋」"_s;
        QTest::newRow("刚打车 30") << u"刚打车 30"_s << u"booking: 30.00 交通 out 「打车」"_s;
        QTest::newRow("那46是买手机壳") << u"那46是买手机壳"_s << u"booking: 46.00 - out 「买手机壳」"_s;
        // A question, and nothing.
        QTest::newRow("这个月花了多少") << u"这个月花了多少"_s << u"question"_s;
        QTest::newRow("marks alone") << u" ？！ "_s << u"empty"_s;
    }
    void forms() {
        QFETCH(QString, text);
        QFETCH(QString, form);
        const AiBookingContext context{QDate(2026, 12, 14), false, {}, {}};
        QCOMPARE(shown(aiReadMessageForm(text, context)), form);
    }
};

MOSS_TEST(TestAiMessageForm, unit)
#include "test_ai_message_form.moc"
