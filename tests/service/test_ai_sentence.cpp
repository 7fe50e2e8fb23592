#include "service/ai/ai_amounts.h"
#include "service/ai/ai_days.h"
#include "service/ai/ai_reading.h"
#include "support/test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

// What the readers of a sentence share: masking what one reader took before the next reads, and
// the words of money coming in.
class TestAiSentence : public QObject {
    Q_OBJECT

    const QDate monday_{2026, 3, 9};

    static QStringList amountsOf(const QString& text) {
        QStringList out;
        for (const AiAmountMatch& match : aiFindAmounts(text)) out.append(match.amount.toFixed(2));
        return out;
    }

private slots:
    void digitsAndBounds() {
        QCOMPARE(aiFoldDigits(u"３5．５ 午饭"_s), u"35.5 午饭"_s);
        QCOMPARE(aiChineseDigit(u'两'), 2);
        QCOMPARE(aiChineseDigit(u'〇'), 0);
        QCOMPARE(aiChineseDigit(u'十'), -1);
        QCOMPARE(aiBounded(QString(kAiMaxReadChars + 5, u'１')), QString(kAiMaxReadChars, u'1'));
    }

    // The one reading of a message masks its day and time before its numbers are read.
    void maskedSentence() {
        const AiReading reading = aiReadMessage(u"3月5日晚上7点半打车28.5元"_s, monday_);
        QCOMPARE(reading.masked, u"         打车28.5元"_s);
        QStringList amounts;
        for (const AiAmountMatch& a : reading.numbers.amounts) amounts.append(a.amount.toFixed(2));
        QCOMPARE(amounts, QStringList{u"28.50"_s});
        QCOMPARE(reading.firstDay()->date, QDate(2026, 3, 5));
        QCOMPARE(reading.firstTime()->time, QTime(19, 30));
    }

    void direction() {
        QVERIFY(aiIsIncomeText(u"这个月工资8000"_s));
        QVERIFY(aiIsIncomeText(u"闲鱼卖了旧手机 500"_s));
        QVERIFY(!aiIsIncomeText(u"午饭 35"_s));
        // Money that comes in without 收到.
        for (const QString& text : {u"理财收益到账 800"_s, u"租客转来房租 2500"_s, u"保险理赔到账 900"_s,
                                    u"奶茶退款到了 16"_s, u"押金退回 500"_s, u"年终奖 2w"_s})
            QVERIFY2(aiIsIncomeText(text), qPrintable(text));
        QVERIFY(!aiIsIncomeText(u"交房租 2500"_s));
        QVERIFY(!aiIsIncomeText(u"转账给妈妈 500"_s));
    }
};

MOSS_TEST(TestAiSentence, unit)
#include "test_ai_sentence.moc"
