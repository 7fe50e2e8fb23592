#include "base/record_category_choice.h"
#include "service/ai/ai_booking.h"
#include "support/test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

// The records a bookkeeping message asks for, and the category a text names or suggests.
class TestAiBooking : public QObject {
    Q_OBJECT

    static AiBookingContext context() {
        AiBookingContext c;
        c.today = QDate(2026, 3, 9);
        c.ownExpenseNames = {u"猫"_s, u"猫咪用品"_s};
        return c;
    }
    // "amount|direction|category|date time|description" per record.
    static QStringList read(const QString& text) {
        QStringList out;
        for (const AiBookingDraft& d : aiReadBookings(text, context())) {
            const QString direction = d.direction == AiDirection::income    ? u"收入"_s
                                      : d.direction == AiDirection::expense ? u"支出"_s
                                                                            : u"?"_s;
            out.append((d.amount ? d.amount->toFixed(2) : u"-"_s) + u'|' + direction + u'|' +
                       d.category.value_or(u"-"_s) + u'|' + d.date.toString(Qt::ISODate) + u' ' +
                       d.time.toString(u"HH:mm") + u'|' + d.description);
        }
        return out;
    }

private slots:
    void categories_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isExpense");
        QTest::addColumn<QString>("category");
        QTest::newRow("own name, longest first") << u"买猫咪用品"_s << true << u"猫咪用品"_s;
        QTest::newRow("preset name") << u"交通卡充值"_s << true << u"交通"_s;
        QTest::newRow("merchant") << u"瑞幸拿铁"_s << true << u"餐饮"_s;
        QTest::newRow("merchant of the other direction is no match") << u"瑞幸拿铁"_s << false << QString();
        QTest::newRow("nothing") << u"随便"_s << true << QString();
    }
    void categories() {
        QFETCH(QString, text);
        QFETCH(bool, isExpense);
        QFETCH(QString, category);
        QCOMPARE(chooseRecordCategory(text, {u"猫"_s, u"猫咪用品"_s}, false, isExpense).value_or(QString()),
                 category);
    }

    void bookings_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("records");
        QTest::newRow("yesterday's lunch")
            << u"昨天午饭 35"_s << QStringList{u"35.00|支出|餐饮|2026-03-08 00:00|午饭"_s};
        QTest::newRow("last Friday's taxi")
            << u"上周五晚上8点打车 28.5 元"_s << QStringList{u"28.50|支出|交通|2026-03-06 20:00|打车"_s};
        QTest::newRow("two records share the day") << u"昨天早餐12，午饭28"_s
                                                   << QStringList{u"12.00|支出|餐饮|2026-03-08 00:00|早餐"_s,
                                                                  u"28.00|支出|餐饮|2026-03-08 00:00|午饭"_s};
        QTest::newRow("income by its words")
            << u"收到工资8000"_s << QStringList{u"8000.00|收入|工资|2026-03-09 00:00|收到工资"_s};
        QTest::newRow("a red packet without a direction")
            << u"红包200"_s << QStringList{u"200.00|?|-|2026-03-09 00:00|红包"_s};
        QTest::newRow("a red packet given")
            << u"发红包200"_s << QStringList{u"200.00|支出|社交|2026-03-09 00:00|发红包"_s};
        QTest::newRow("an amount without a category")
            << u"35"_s << QStringList{u"35.00|支出|-|2026-03-09 00:00|"_s};
        QTest::newRow("a category without an amount")
            << u"打车"_s << QStringList{u"-|支出|交通|2026-03-09 00:00|打车"_s};
        QTest::newRow("neither") << u"你好"_s << QStringList{};
    }
    void bookings() {
        QFETCH(QString, text);
        QFETCH(QStringList, records);
        QCOMPARE(read(text), records);
    }
};

MOSS_TEST(TestAiBooking, unit)
#include "test_ai_booking.moc"
