/*
 * Checks the occupation list and its search, the height rule of the occupation picker, and the
 * region tree with its lookups. Tests on the tree write JSON into a temporary directory, load it
 * through RegionData and wait for the asynchronous load before asking for names. The cascade tests
 * then drive a RegionCascade over the loaded tree from the province down, because the choice at
 * one level decides what the next one offers. Load tests also count reads, since a result, good or
 * bad, is kept.
 */
#include "base/app_error.h"
#include "core/account/occupations.h"
#include "core/account/region_data.h"
#include "support/await_task.h"
#include "support/test_registry.h"
#include "ui/account/occupation_picker.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Two provinces: one whose city has a district without streets and one with streets, and one
// province without children; a number as a name.
const QByteArray kFixture = R"([
  {"code": "11", "name": "甲省", "children": [
    {"name": "甲市", "children": [
      {"name": "甲区", "children": [{"name": "一街道"}, {"name": "二街道"}]},
      {"name": "乙区"},
      {"name": 2024, "children": null}
    ]},
    {"name": "乙市", "children": []}
  ]},
  {"name": "空省"},
  {"name": null, "code": {"any": 1}}
])";

}  // namespace

// Qt Test runs these slots on one object, so dir_ and its files outlive a single test. A slot
// ending in _data fills the rows for the slot named without that ending, which then runs once per
// row.
class TestRegionData : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    // Returns the path under dir_, or an empty string when the file can't be opened. WriteOnly
    // truncates, so failures() can use one name again for each row. The QFile closes on return,
    // which flushes the content before a caller loads it.
    QString write(const QString& name, const QByteArray& content) {
        const QString path = dir_.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) return QString();
        file.write(content);
        return path;
    }

    // A holder of the fixture, loaded.
    std::unique_ptr<RegionData> loadedFixture() {
        auto data = std::make_unique<RegionData>(write(QStringLiteral("fixture.json"), kFixture));
        awaitTask(data->load());
        return data;
    }

private slots:
    // firstFound is compared with the start of the result only, and a count of -1 leaves the total
    // unchecked.
    void searchOccupations_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("firstFound");
        QTest::addColumn<int>("count");
        QTest::newRow("师") << QStringLiteral("师")
                            << QStringList{QStringLiteral("软件工程师"),     QStringLiteral("前端开发工程师"),
                                           QStringLiteral("后端开发工程师"), QStringLiteral("测试工程师"),
                                           QStringLiteral("运维工程师"),     QStringLiteral("架构师")}
                            << -1;
        // Case and blanks around the query don't matter: "ui" and " ui " both find only "UI设计师".
        QTest::newRow("ui") << QStringLiteral("ui") << QStringList{QStringLiteral("UI设计师")} << 1;
        QTest::newRow(" ui ") << QStringLiteral(" ui ") << QStringList{QStringLiteral("UI设计师")} << 1;
        QTest::newRow("UX upper") << QStringLiteral("UX") << QStringList{QStringLiteral("UX设计师")} << 1;
        QTest::newRow("bracket") << QStringLiteral("（畜牧）") << QStringList{QStringLiteral("兽医（畜牧）")}
                                 << 1;
        QTest::newRow("miss") << QStringLiteral("宇航员") << QStringList{} << 0;
        // A query of blanks alone filters nothing and gives the whole list.
        QTest::newRow("spaces only") << QStringLiteral("   ") << QStringList{QStringLiteral("软件工程师")}
                                     << 183;
    }
    void searchOccupations() {
        QFETCH(QString, query);
        QFETCH(QStringList, firstFound);
        QFETCH(int, count);
        // The leading :: is needed: inside the class the plain name means this slot, which takes
        // no arguments.
        const QStringList found = ::searchOccupations(query);
        // An empty firstFound compares nothing, so the "miss" row rests on its count of 0.
        QCOMPARE(found.mid(0, firstFound.size()), firstFound);
        if (count >= 0) QCOMPARE(found.size(), count);
    }

    // Every name containing "师", in category order: the search walks the categories in turn.
    void searchKeepsCategoryOrder() {
        QStringList expected;
        for (const QString& name : getAllOccupations())
            if (name.contains(QStringLiteral("师"))) expected << name;
        QCOMPARE(::searchOccupations(QStringLiteral("师")), expected);
    }

    void occupationList() {
        const QList<OccupationCategory>& categories = occupationCategories();
        QCOMPARE(categories.size(), 14);
        QCOMPARE(categories.first().name, QStringLiteral("计算机/互联网"));
        QCOMPARE(categories.last().name, QStringLiteral("其他"));
        // These sizes add up to the 183 names checked below, so a change to the list means
        // changing both, and the count in the "spaces only" search row.
        const QList<int> sizes = {20, 14, 14, 13, 15, 12, 14, 15, 17, 8, 8, 8, 10, 15};
        for (int i = 0; i < categories.size(); ++i) QCOMPARE(categories[i].occupations.size(), sizes[i]);
        const QStringList all = getAllOccupations();
        QCOMPARE(all.size(), 183);
        // A set drops duplicates, so an equal size means that no name occurs twice, within a
        // category or across them.
        QCOMPARE(QSet<QString>(all.begin(), all.end()).size(), 183);
        int longest = 0;
        for (const QString& name : all) longest = std::max(longest, int(name.size()));
        // size() counts UTF-16 units, slash included: "家庭主妇/主夫" is 4 + 1 + 2 = 7.
        QCOMPARE(longest, 7);
        QVERIFY(all.contains(QStringLiteral("家庭主妇/主夫")));
    }

    // The rows fit the window height less 160, held between 200 and 420: 500 gives 340, 300 would
    // give 140 and is raised to 200, 1200 would give 1040 and is cut to 420. At 360 and 580 the
    // difference is exactly the limit.
    void pickerHeight_data() {
        QTest::addColumn<int>("window");
        QTest::addColumn<int>("height");
        QTest::newRow("short") << 300 << 200;
        QTest::newRow("at the floor") << 360 << 200;
        QTest::newRow("between") << 500 << 340;
        QTest::newRow("at the ceiling") << 580 << 420;
        QTest::newRow("tall") << 1200 << 420;
    }
    void pickerHeight() {
        QFETCH(int, window);
        QFETCH(int, height);
        QCOMPARE(OccupationPickerDialog::contentHeight(window), height);
    }

    void lookups() {
        const auto data = loadedFixture();
        // The third province has a null name and is listed as an empty string rather than dropped.
        QCOMPARE(data->provinceNames(),
                 (QStringList{QStringLiteral("甲省"), QStringLiteral("空省"), QString()}));
        QCOMPARE(data->cityNames(QStringLiteral("甲省")),
                 (QStringList{QStringLiteral("甲市"), QStringLiteral("乙市")}));
        QCOMPARE(data->cityNames(QStringLiteral("空省")), QStringList());
        // An unknown province gives an empty list, just like a known one without children.
        QCOMPARE(data->cityNames(QStringLiteral("无省")), QStringList());
        QCOMPARE(data->districtNames(QStringLiteral("甲省"), QStringLiteral("甲市")),
                 (QStringList{QStringLiteral("甲区"), QStringLiteral("乙区"), QStringLiteral("2024")}));
        QCOMPARE(data->districtNames(QStringLiteral("甲省"), QStringLiteral("丙市")), QStringList());
        QCOMPARE(data->streetNames(QStringLiteral("甲省"), QStringLiteral("甲市"), QStringLiteral("甲区")),
                 (QStringList{QStringLiteral("一街道"), QStringLiteral("二街道")}));
        // A district without streets, or not in the tree, offers its own name.
        QCOMPARE(data->streetNames(QStringLiteral("甲省"), QStringLiteral("甲市"), QStringLiteral("乙区")),
                 QStringList{QStringLiteral("乙区")});
        QCOMPARE(data->streetNames(QStringLiteral("甲省"), QStringLiteral("甲市"), QStringLiteral("丁区")),
                 QStringList{QStringLiteral("丁区")});
        // Names match exactly.
        QCOMPARE(data->cityNames(QStringLiteral(" 甲省")), QStringList());
    }

    void cascade() {
        const auto data = loadedFixture();
        RegionCascade region;
        region.refreshFromSaved(*data);
        QCOMPARE(region.provinces.size(), 3);

        // A province without children offers no city.
        region.provinceChanged(*data, QStringLiteral("空省"));
        QCOMPARE(region.cities, QStringList());

        region.provinceChanged(*data, QStringLiteral("甲省"));
        region.cityChanged(*data, QStringLiteral("甲市"));
        // Choosing a district with streets also selects the first of them, so street is set
        // without streetChanged().
        region.districtChanged(*data, QStringLiteral("甲区"));
        QCOMPARE(region.street, QStringLiteral("一街道"));
        region.streetChanged(QStringLiteral("二街道"));
        // A district without streets is its own street.
        region.districtChanged(*data, QStringLiteral("乙区"));
        QCOMPARE(region.streets, QStringList{QStringLiteral("乙区")});
        QCOMPARE(region.street, QStringLiteral("乙区"));
        // A new city resets the levels below it; a new province resets all.
        region.cityChanged(*data, QStringLiteral("乙市"));
        QVERIFY(region.district.isEmpty() && region.street.isEmpty() && region.streets.isEmpty());
        QCOMPARE(region.districts, QStringList());
        // The same province again, with "乙市" chosen: the city is cleared although the province
        // name does not change.
        region.provinceChanged(*data, QStringLiteral("甲省"));
        QVERIFY(region.city.isEmpty() && region.districts.isEmpty());
    }

    // Each saved list holds province, city, district and street in that order. The last column is
    // the number of districts offered after the restore: 3 under "甲市", 0 where the city is empty
    // or not in the tree.
    void savedPlace_data() {
        QTest::addColumn<QStringList>("saved");
        QTest::addColumn<QString>("street");
        QTest::addColumn<int>("districts");
        QTest::newRow("street kept") << QStringList{"甲省", "甲市", "甲区", "二街道"}
                                     << QStringLiteral("二街道") << 3;
        // A street that is gone gives way to the first one offered.
        QTest::newRow("street no longer offered")
            << QStringList{"甲省", "甲市", "甲区", "旧街道"} << QStringLiteral("一街道") << 3;
        QTest::newRow("district not in the tree")
            << QStringList{"甲省", "甲市", "旧区", "旧街道"} << QStringLiteral("旧区") << 3;
        QTest::newRow("number as name")
            << QStringList{"甲省", "甲市", "2024", ""} << QStringLiteral("2024") << 3;
        QTest::newRow("province only") << QStringList{"甲省", "", "", ""} << QString() << 0;
        QTest::newRow("province not in the tree") << QStringList{"旧省", "旧市", "", ""} << QString() << 0;
    }
    void savedPlace() {
        QFETCH(QStringList, saved);
        QFETCH(QString, street);
        QFETCH(int, districts);
        const auto data = loadedFixture();
        RegionCascade region;
        // The fields are set directly, because the change methods clear the levels below the one
        // they set.
        region.province = saved[0];
        region.city = saved[1];
        region.district = saved[2];
        region.street = saved[3];
        region.refreshFromSaved(*data);
        // The saved names stay, even where the tree no longer offers them.
        QCOMPARE(region.province, saved[0]);
        QCOMPARE(region.city, saved[1]);
        QCOMPARE(region.district, saved[2]);
        QCOMPARE(region.street, street);
        QCOMPARE(region.districts.size(), districts);
    }

    // Two callers at once share one read; a later caller finds the tree without reading again.
    void oneSharedLoad() {
        RegionData data(write(QStringLiteral("shared.json"), kFixture));
        // Both tasks are created before either is awaited, so the second call comes while nobody
        // has waited for the first.
        QCoro::Task<> first = data.load();
        QCoro::Task<> second = data.load();
        awaitTask(std::move(first));
        awaitTask(std::move(second));
        awaitTask(data.load());
        QVERIFY(data.isLoaded());
        QCOMPARE(data.readCount(), 1);
        QCOMPARE(data.provinceNames().size(), 3);
    }

    // One bad element refuses the whole tree: failures() finds no province afterwards, not even
    // the well-formed "甲省" of the second row.
    void failures_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("top-level object") << QByteArray(R"({"name": "甲省"})");
        QTest::newRow("element not an object") << QByteArray(R"([{"name": "甲省"}, "乙省"])");
        QTest::newRow("children not an array") << QByteArray(R"([{"name": "甲省", "children": {"x": 1}}])");
        QTest::newRow("not json") << QByteArray("[{");
    }
    // A failed load stays failed: every later caller gets the failure without a second read.
    void failures() {
        QFETCH(QByteArray, content);
        RegionData data(write(QStringLiteral("bad.json"), content));
        for (int attempt = 0; attempt < 2; ++attempt) {
            bool failed = false;
            try {
                awaitTask(data.load());
            } catch (const FormatError&) {
                failed = true;
            }
            QVERIFY(failed);
        }
        QCOMPARE(data.readCount(), 1);
        QVERIFY(!data.isLoaded());
        // After a failure the lookups don't throw but answer as for an empty tree, and
        // streetNames() still falls back to the district's own name.
        QCOMPARE(data.provinceNames(), QStringList());
        QCOMPARE(data.streetNames(QStringLiteral("甲省"), QStringLiteral("甲市"), QStringLiteral("甲区")),
                 QStringList{QStringLiteral("甲区")});
    }

    void missingFile() {
        RegionData data(dir_.filePath(QStringLiteral("none.json")));
        // A missing file raises the same FormatError as bad content, and the failed attempt counts
        // as the one read.
        QVERIFY_THROWS_EXCEPTION(FormatError, awaitTask(data.load()));
        QVERIFY_THROWS_EXCEPTION(FormatError, awaitTask(data.load()));
        QCOMPARE(data.readCount(), 1);
    }

    // The shipped tree: provinces → cities → districts → streets in the counts of its source.
    void shippedAsset() {
        RegionData data(RegionData::kAssetPath);
        awaitTask(data.load());
        const QStringList provinces = data.provinceNames();
        QCOMPARE(provinces.size(), 31);
        QCOMPARE(provinces.first(), QStringLiteral("北京市"));
        int cities = 0, districts = 0, streets = 0;
        for (const QString& p : provinces) {
            const QStringList cityList = data.cityNames(p);
            cities += int(cityList.size());
            for (const QString& c : cityList) {
                const QStringList districtList = data.districtNames(p, c);
                districts += int(districtList.size());
                // A district without streets adds its own name here, so the sum can exceed the
                // number of real streets. Hence the lower bound below, and the exact count on the
                // raw JSON at the end.
                for (const QString& d : districtList) streets += int(data.streetNames(p, c, d).size());
            }
        }
        QCOMPARE(cities, 342);
        QCOMPARE(districts, 2978);
        // Districts without streets count their own name once.
        QVERIFY(streets >= 41352);
        QCOMPARE(
            data.streetNames(QStringLiteral("北京市"), QStringLiteral("市辖区"), QStringLiteral("东城区"))
                .first(),
            QStringLiteral("东华门街道"));

        // The file's exact shape: an array of {"name", "children"}, streets {"name"} alone.
        QFile file(RegionData::kAssetPath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Parsed without RegionData, so that no fallback names are counted.
        const std::optional<Json> tree = json::parse(file.readAll());
        QVERIFY(tree && tree->is_array());
        qint64 leafCount = 0;
        for (const Json& p : *tree)
            for (const Json& c : p["children"])
                for (const Json& d : c["children"])
                    for (const Json& s : d["children"]) {
                        QVERIFY(s.is_object() && s.size() == 1 && s["name"].is_string());
                        ++leafCount;
                    }
        QCOMPARE(leafCount, 41352);
    }
};

// The class has Q_OBJECT and lives in a .cpp file, so its moc output is included after the
// definition.
MOSS_TEST(TestRegionData, unit)
#include "test_region_data.moc"
