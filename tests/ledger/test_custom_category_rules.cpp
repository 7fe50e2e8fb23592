/*
 * Checks the rules behind custom ledger categories: how a typed name is cut to size, which JSON an
 * add request carries, and which icons a group and a query select. Slots ending in _data fill a
 * table of rows, and QtTest runs the slot of the same name once per row. Two small helpers reduce
 * icon lists to names or groups, so that order and repeats can be compared directly. The slots
 * share no state, so none depends on another having run.
 */
#include "core/ledger/custom_categories_wire.h"
#include "core/ledger/ledger_record_query_wire.h"
#include "support/test_registry.h"
#include "ui/kit/material_icons.h"
#include "ui/ledger/icon_picker.h"

#include <QSet>
#include <QTest>

namespace {

// Keeps order and repeats, so a result holding water_drop twice still shows both.
QStringList iconsOf(const QList<IconEntry>& entries) {
    QStringList out;
    for (const IconEntry& e : entries) out.append(e.icon);
    return out;
}

// Collapses only neighbouring repeats. A group whose icons were split into two runs would be
// listed twice, so comparing with the expected groups also proves that each group is one unbroken
// run.
QStringList groupsOf(const QList<IconEntry>& entries) {
    QStringList out;
    for (const IconEntry& e : entries)
        if (out.isEmpty() || out.last() != e.category) out.append(e.category);
    return out;
}

using Optional = std::optional<QString>;

}  // namespace

// Columns of this type pass through Qt's meta-type system. The macro specialises a Qt template, so
// it has to stand at global scope, after the unnamed namespace closes.
Q_DECLARE_METATYPE(Optional)

// The name size rule of custom categories, the add request's body, and the icon picker's table
// and search.
class TestCustomCategoryRules : public QObject {
    Q_OBJECT

private slots:
    void namesAreCutToTheirSize_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<int>("size");
        QTest::newRow("seven Chinese characters leave six") << "一二三四五六七"
                                                            << "一二三四五六" << 12;
        QTest::newRow("thirteen letters leave twelve") << "abcdefghijklm"
                                                       << "abcdefghijkl" << 12;
        // Five Chinese characters use 10 of the 12, so a and b fit while c would make 13.
        QTest::newRow("five Chinese and three letters keep two letters") << "一二三四五abc"
                                                                         << "一二三四五ab" << 12;
        // 4 for the Chinese characters, 1 for the blank and 6 for the Latin letters make 11.
        QTest::newRow("a name that fits is left alone") << "早餐 coffee"
                                                        << "早餐 coffee" << 11;
        QTest::newRow("Latin-1 letters count one") << "cafécafécafé!"
                                                   << "cafécafécafé" << 12;
        QTest::newRow("a full-width letter counts two") << "ａｂｃｄｅｆｇ"
                                                        << "ａｂｃｄｅｆ" << 12;
        // An emoji is two code units of two each: it goes whole rather than leave half of it.
        QTest::newRow("half an emoji never stays")
            << QString::fromUtf8("一二三四五\U0001F600") << "一二三四五" << 10;
        QTest::newRow("empty") << ""
                               << "" << 0;
    }
    void namesAreCutToTheirSize() {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QFETCH(int, size);
        QCOMPARE(cutCategoryName(typed), kept);
        QCOMPARE(categoryNameSize(kept), size);
        // A kept name already fits, so a second cut must return it unchanged.
        QCOMPARE(cutCategoryName(kept), kept);
    }

    // The keys in order, the ledger fields last; the icon never goes to the service.
    void theAddBodyCarriesNoIcon() {
        // The exact text is compared, so key order counts. Passing false gives the type income.
        const Json body = categoryAddBody(QStringLiteral("13800138000"), QStringLiteral("宠物"), false,
                                          ledgerScopeBodyFields(7, QStringLiteral("家庭")));
        QCOMPARE(
            json::dump(body),
            QStringLiteral(
                R"({"phone":"13800138000","name":"宠物","type":"income","ledger":"家庭","ledger_id":7})"));
        // Without a ledger id the name 全部 is not sent either, and the body ends after the type.
        QCOMPARE(json::dump(categoryAddBody(QStringLiteral("1"), QStringLiteral("x"), true,
                                            ledgerScopeBodyFields(std::nullopt, QStringLiteral("全部")))),
                 QStringLiteral(R"({"phone":"1","name":"x","type":"expense"})"));
    }

    void theIconTableHasItsGroups() {
        const QList<IconEntry>& icons = allPickerIcons();
        QCOMPARE(icons.size(), 151);
        // The names ascend by code point, from 交 (U+4EA4) to 餐 (U+9910). Searches across groups
        // return their icons in this same group order.
        QCOMPARE(iconPickerCategories(), (QStringList{"交通", "其他", "医疗", "娱乐", "居家", "工作", "教育",
                                                      "日用", "社交", "财务", "购物", "通讯", "餐饮"}));
        // A set, because one icon can sit in two groups: water_drop is in both 其他 and 餐饮.
        QSet<QString> names;
        for (const IconEntry& entry : icons) {
            QCOMPARE(entry.englishName, entry.icon);
            names.insert(entry.icon);
        }
        // Every icon is drawn from the font, the new category's default included.
        QStringList all = QStringList(names.begin(), names.end());
        all.append(QStringLiteral("label_important_outline"));
        QCOMPARE(material_icons::missing(all), QStringList());
    }

    void searchIcons_data() {
        QTest::addColumn<Optional>("category");
        QTest::addColumn<Optional>("query");
        QTest::addColumn<QStringList>("icons");
        QTest::newRow("home") << Optional() << Optional("home") << QStringList{"home"};
        QTest::newRow("the query is lower-cased") << Optional() << Optional("HoMe") << QStringList{"home"};
        QTest::newRow("a Chinese name") << Optional() << Optional("星星") << QStringList{"star"};
        // The query matches anywhere in a name, so child_care and shopping_cart are found as well.
        QTest::newRow("car: four icons by group")
            << Optional() << Optional("car")
            << QStringList{"directions_car", "child_care", "credit_card", "shopping_cart"};
        QTest::newRow("a leading blank is not trimmed") << Optional() << Optional(" home") << QStringList{};
        // The chip limits the search to 餐饮, which drops the water_drop of 其他 that the next row
        // finds.
        QTest::newRow("a chip and a query")
            << Optional("餐饮") << Optional("水") << QStringList{"water_drop", "liquor"};
        QTest::newRow("all groups and a query: 其他 first")
            << Optional() << Optional("水") << QStringList{"water_drop", "water_drop", "liquor"};
        QTest::newRow("a chip without a query: the group in table order")
            << Optional("通讯") << Optional() << QStringList{"phone", "email", "message", "chat", "videocam"};
        QTest::newRow("an empty query is no query")
            << Optional("社交") << Optional("")
            << QStringList{"people", "favorite", "celebration", "emoji_events", "forum", "diamond"};
    }
    void searchIcons() {
        QFETCH(Optional, category);
        QFETCH(Optional, query);
        QFETCH(QStringList, icons);
        // The leading :: is needed: inside the class the plain name means this slot, which hides
        // the free function.
        QCOMPARE(iconsOf(::searchIcons(category, query)), icons);
    }

    void searchingAGroupNameFindsTheGroup() {
        const QList<IconEntry> found = ::searchIcons(std::nullopt, QStringLiteral("交通"));
        // The query is compared with group names too, so icons need not carry 交通 in their own
        // names.
        QCOMPARE(found.size(), 16);
        QCOMPARE(groupsOf(found), QStringList{"交通"});
        // "水" of 其他 before the two of 餐饮.
        QCOMPARE(groupsOf(::searchIcons(std::nullopt, QStringLiteral("水"))), (QStringList{"其他", "餐饮"}));
    }

    void everythingByGroupWithoutAQuery() {
        const QList<IconEntry> all = ::searchIcons(std::nullopt, std::nullopt);
        QCOMPARE(all.size(), 151);
        QCOMPARE(groupsOf(all), iconPickerCategories());
        // Table order within a group.
        QCOMPARE(all.first().icon, QStringLiteral("directions_bus"));
        QCOMPARE(all.last().icon, QStringLiteral("fastfood"));
    }
};

MOSS_GUI_TEST(TestCustomCategoryRules, unit)
#include "test_custom_category_rules.moc"
