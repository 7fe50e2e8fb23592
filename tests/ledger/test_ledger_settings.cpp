/*
 * Checks the ledger settings logic on plain data, with no window or service. JSON text is parsed
 * into Ledger rows, a reply's rows are merged with the three system ledgers, and what comes out is
 * compared as identity keys, card lines, menu values or dumped request bodies. The table-driven
 * tests keep their inputs and expected results in a _data function and run one check over them.
 * The identity key links the parts: it decides which rows collapse in the merge and names the rows
 * found to be current.
 */
#include "base/app_error.h"
#include "core/ledger/ledger_settings.h"
#include "core/ledger/ledger_settings_wire.h"
#include "core/ledger/ledger_share.h"
#include "support/test_registry.h"

#include <QTest>

namespace {

Json ledgerSettingsParsed(const char* text) {
    return json::parse(QByteArray(text)).value();
}

// One row as the tests read it: key, name, kind, source and the business and share figures.
QString summary(const Ledger& row) {
    // Gives, for example, `local:12 私人 personal 系统预置 [甲|乙|2015] share=2`. The numbers are turned
    // into text first because this form of arg takes strings only; it fills all places in one
    // pass, so a % in a name is not replaced again.
    return QStringLiteral("%1 %2 %3 %4 [%5|%6|%7] share=%8")
        .arg(row.identityKey(), row.name, ledgerKindText(row.type), row.sourceText(), row.entityName,
             row.address, QString::number(row.openYear), QString::number(row.shareCount));
}

QStringList summaries(const QList<Ledger>& rows) {
    QStringList out;
    for (const Ledger& row : rows) out << summary(row);
    return out;
}

// The extra card line expected for 全部 and for no other row in these tests.
const QString kAllLine = QStringLiteral(
    "包含范围：本账号自己创建的账本，不含他人共享给你的账本（请在账本设置页切换到要查看的共享账本）");

}  // namespace

// The data of the ledger settings: rows read from the list, the merge with the system ledgers, the
// current-ledger test, the card lines, the row menu, the open-year rule and the request bodies.
class TestLedgerSettings : public QObject {
    Q_OBJECT

private slots:
    void readsOneEntry_data() {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<std::optional<qint64>>("id");
        // The key is built from the row: `shared:` or `local:` with the id, or `local:name:` with
        // the name when an own row has no positive id.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<qint64>("openYear");
        QTest::addColumn<bool>("shared");
        using Id = std::optional<qint64>;
        QTest::newRow("integer id")
            << QByteArray(R"({"id":12,"name":"店铺","ledger_type":"business","open_year":2015})") << Id(12)
            << "local:12"
            << "business" << qint64(2015) << false;
        // A numeric text is as good as a number for both id and year. With no ledger_type and a
        // name other than 个体户, the kind is personal.
        QTest::newRow("numeric text id, year as text")
            << QByteArray(R"({"id":"12","name":"店铺","open_year":"2015"})") << Id(12) << "local:12"
            << "personal" << qint64(2015) << false;
        QTest::newRow("id abc has none")
            << QByteArray(R"({"id":"abc","name":"家"})") << Id() << "local:name:家"
            << "personal" << qint64(0) << false;
        // The row keeps the 0, but the key does not use it and falls back to the name. The same
        // holds for -4 below.
        QTest::newRow("id 0 stays, keyed by name")
            << QByteArray(R"({"id":0,"name":"家"})") << Id(0) << "local:name:家"
            << "personal" << qint64(0) << false;
        QTest::newRow("negative id stays")
            << QByteArray(R"({"id":-4,"name":"家"})") << Id(-4) << "local:name:家"
            << "personal" << qint64(0) << false;
        // 12.5 must not be cut to 12, which would give this row the identity of ledger 12.
        QTest::newRow("fraction is no id")
            << QByteArray(R"({"id":12.5,"name":"家"})") << Id() << "local:name:家"
            << "personal" << qint64(0) << false;
        // A kind that is not recognised is settled by the name, and 个体户 means business.
        QTest::newRow("unknown kind of 个体户 is business")
            << QByteArray(R"({"id":3,"name":"个体户","ledger_type":"shop"})") << Id(3) << "local:3"
            << "business" << qint64(0) << false;
        QTest::newRow("kind any case, padded")
            << QByteArray(R"({"id":3,"name":"a","ledger_type":" Business "})") << Id(3) << "local:3"
            << "business" << qint64(0) << false;
        // The text "true" leaves the row an own one, keyed `local:40`. This is milder than
        // is_system, where a text makes the whole list fail.
        QTest::newRow("shared only for JSON true")
            << QByteArray(R"({"id":40,"name":"家","is_shared":"true"})") << Id(40) << "local:40"
            << "personal" << qint64(0) << false;
        // Same id as the row above, but the prefix differs, so an own and a shared ledger with id
        // 40 stay two identities.
        QTest::newRow("shared row") << QByteArray(R"({"id":40,"name":"家","is_shared":true})") << Id(40)
                                    << "shared:40"
                                    << "personal" << qint64(0) << true;
        // A year that cannot be read becomes 0, the same value as a missing one, and does not fail
        // the entry.
        QTest::newRow("year not a number")
            << QByteArray(R"({"id":5,"name":"x","open_year":"二零"})") << Id(5) << "local:5"
            << "personal" << qint64(0) << false;
        // The null name reads as an empty one, hence the key `local:name:` with nothing after it.
        // A null is_system is accepted, unlike a text or a number.
        QTest::newRow("nulls read as absent")
            << QByteArray(R"({"id":null,"name":null,"is_system":null,"open_year":null})") << Id()
            << "local:name:"
            << "personal" << qint64(0) << false;
    }
    void readsOneEntry() {
        QFETCH(QByteArray, entry);
        QFETCH(std::optional<qint64>, id);
        QFETCH(QString, key);
        QFETCH(QString, kind);
        QFETCH(qint64, openYear);
        QFETCH(bool, shared);
        const Ledger row = ledgerFromJson(json::parse(entry).value());
        QCOMPARE(row.ledgerId, id);
        QCOMPARE(row.identityKey(), key);
        QCOMPARE(ledgerKindText(row.type), kind);
        QCOMPARE(row.openYear, openYear);
        QCOMPARE(row.isShared, shared);
    }

    void textsAreTrimmedButNotTheName() {
        // The two raw literals join into one JSON object, so the comma closing the first is
        // needed.
        const Ledger row = ledgerFromJson(ledgerSettingsParsed(
            R"({"name":" 店 ","entity_name":"  某某百货  ","address":" 路 1 号 ","share_permission":" WRITE ",)"
            R"("owner_phone_masked":" 138****0000 ","owner_remark":" 王 ","share_count":"3"})"));
        QCOMPARE(row.name, QStringLiteral(" 店 "));
        QCOMPARE(row.entityName, QStringLiteral("某某百货"));
        QCOMPARE(row.address, QStringLiteral("路 1 号"));
        // The permission is matched after trimming and without regard to case, so " WRITE " means
        // writable.
        QCOMPARE(row.sharePermissionText(), QStringLiteral("可写"));
        QCOMPARE(row.sharedFromText(), QStringLiteral("王（138****0000）"));
        QCOMPARE(row.shareCount, qint64(3));
    }

    void unreadableEntriesFailTheWholeList_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("data not a list") << QByteArray(R"({"id":1})");
        // The first entry is valid, yet the call must throw: one bad entry is not skipped, since a
        // list with a ledger quietly absent would look complete.
        QTest::newRow("entry not an object") << QByteArray(R"([{"id":1,"name":"a"},"b"])");
        QTest::newRow("name a number") << QByteArray(R"([{"id":1,"name":5}])");
        // Only a JSON boolean, a null or no value will do here; neither "true" nor 1 is converted.
        QTest::newRow("is_system a text") << QByteArray(R"([{"id":1,"name":"a","is_system":"true"}])");
        QTest::newRow("is_system a number") << QByteArray(R"([{"id":1,"name":"a","is_system":1}])");
    }
    void unreadableEntriesFailTheWholeList() {
        QFETCH(QByteArray, data);
        QVERIFY_THROWS_EXCEPTION(FormatError, ledgersFromListData(json::parse(data).value()));
    }

    void merge_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QStringList>("expected");
        // The system rows as they look when the reply has nothing to lend them: no id, so keyed by
        // name, and always in the order 全部, 私人, 个体户.
        const QString all = QStringLiteral("local:name:全部 全部 personal 系统预置 [||0] share=0");
        const QString personal = QStringLiteral("local:name:私人 私人 personal 系统预置 [||0] share=0");
        const QString business = QStringLiteral("local:name:个体户 个体户 business 系统预置 [||0] share=0");

        QTest::newRow("empty list: the three system rows without ids")
            << QByteArray("[]") << QStringList{all, personal, business};
        // Null counts as an empty list, whereas an object in the same place is an error.
        QTest::newRow("null data") << QByteArray("null") << QStringList{all, personal, business};
        // The match is by name, even with is_system false. The merged row keeps the source 系统预置,
        // takes id 12, the business information and the share count, and the own row is not listed
        // a second time.
        QTest::newRow("an own 私人 lends its id and business information, once")
            << QByteArray(R"([{"id":12,"name":"私人","is_system":false,"entity_name":"甲","address":"乙",)"
                          R"("open_year":2015,"share_count":2}])")
            << QStringList{all, QStringLiteral("local:12 私人 personal 系统预置 [甲|乙|2015] share=2"),
                           business};
        // The kind is merged in one direction only: business from the reply wins over the personal
        // 私人, but in the next case personal from the reply does not undo the business 个体户.
        QTest::newRow("a business 私人 turns the system row business")
            << QByteArray(R"([{"id":12,"name":"私人","is_system":true,"ledger_type":"business"}])")
            << QStringList{all, QStringLiteral("local:12 私人 business 系统预置 [||0] share=0"), business};
        QTest::newRow("a personal 个体户 keeps the system kind")
            << QByteArray(R"([{"id":13,"name":"个体户","is_system":true,"ledger_type":"personal"}])")
            << QStringList{all, personal, QStringLiteral("local:13 个体户 business 系统预置 [||0] share=0")};
        // Ids 12 and 14 both carry the name 私人; the later one overwrites what the earlier lent, so
        // the key ends as `local:14`.
        QTest::newRow("the last own row of a system name lends, none is listed again")
            << QByteArray(R"([{"id":12,"name":"私人"},{"id":14,"name":"私人"}])")
            << QStringList{all, QStringLiteral("local:14 私人 personal 系统预置 [||0] share=0"), business};
        QTest::newRow("an own row named 全部 is dropped, its id lent")
            << QByteArray(R"([{"id":9,"name":"全部"}])")
            << QStringList{QStringLiteral("local:9 全部 personal 系统预置 [||0] share=0"), personal,
                           business};
        // The opposite of the system names: here the first row stays, so the result has id 20 and
        // its business kind, and 21 is dropped.
        QTest::newRow("two own rows of one name: the first")
            << QByteArray(R"([{"id":20,"name":"店铺","ledger_type":"business"},{"id":21,"name":"店铺"}])")
            << QStringList{all, personal, business,
                           QStringLiteral("local:20 店铺 business 自定义 [||0] share=0")};
        // Being shared outranks both the name and is_system: row 40 lends nothing to the system 私人
        // and keeps the source 他人共享. Only the own row 12 lends its id.
        QTest::newRow("a shared 私人 stays apart, after the system rows")
            << QByteArray(R"([{"id":40,"name":"私人","is_shared":true,"is_system":true},)"
                          R"({"id":12,"name":"私人","is_system":true}])")
            << QStringList{all, QStringLiteral("local:12 私人 personal 系统预置 [||0] share=0"), business,
                           QStringLiteral("shared:40 私人 personal 他人共享 [||0] share=0")};
        // The second `shared:40` is dropped although its name differs, and `shared:41` stays
        // although its name is the same. The own 家 also stays, because `local:40` is another key.
        QTest::newRow("shared rows collapse only by identity")
            << QByteArray(
                   R"([{"id":40,"name":"家","is_shared":true},{"id":40,"name":"家2","is_shared":true},)"
                   R"({"id":41,"name":"家","is_shared":true},{"id":40,"name":"家"}])")
            << QStringList{all,
                           personal,
                           business,
                           QStringLiteral("shared:40 家 personal 他人共享 [||0] share=0"),
                           QStringLiteral("shared:41 家 personal 他人共享 [||0] share=0"),
                           QStringLiteral("local:40 家 personal 自定义 [||0] share=0")};
        // 31 stays ahead of 30, as in the reply. 私人 comes last there but still fills its fixed
        // place among the system rows.
        QTest::newRow("reply order, nothing sorted")
            << QByteArray(
                   R"([{"id":31,"name":"乙"},{"id":30,"name":"甲"},{"id":2,"name":"私人","is_system":true}])")
            << QStringList{all, QStringLiteral("local:2 私人 personal 系统预置 [||0] share=0"), business,
                           QStringLiteral("local:31 乙 personal 自定义 [||0] share=0"),
                           QStringLiteral("local:30 甲 personal 自定义 [||0] share=0")};
    }
    void merge() {
        QFETCH(QByteArray, data);
        QFETCH(QStringList, expected);
        // The lists are compared in order, so a row in the wrong place fails just like a wrong
        // value.
        QCOMPARE(summaries(mergeWithSystemLedgers(ledgersFromListData(json::parse(data).value()))), expected);
    }

    // Which rows of a list count as current, for sessions by id and by name.
    void currentLedger_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<std::optional<qint64>>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("shared");
        QTest::addColumn<QStringList>("current");
        using Id = std::optional<qint64>;
        // Two rows share the name 私人, so a name alone cannot tell them apart.
        const QByteArray sharedPersonal =
            R"([{"id":12,"name":"私人","is_system":true},{"id":40,"name":"私人","is_shared":true}])";
        // Both rows match the name; the own one takes precedence and the shared one must not be
        // marked as well.
        QTest::newRow("no id: by name, the own 私人 only")
            << sharedPersonal << Id() << "私人" << false << QStringList{QStringLiteral("local:12")};
        QTest::newRow("id 40 shared: the shared row")
            << sharedPersonal << Id(40) << "私人" << true << QStringList{QStringLiteral("shared:40")};
        // A usable id decides alone: the name given here belongs to no row and does no harm.
        QTest::newRow("id 12 not shared: the own row")
            << sharedPersonal << Id(12) << "别的名字" << false << QStringList{QStringLiteral("local:12")};
        // 0 is treated like no id. The shared flag is then ignored too, so the own 私人 is found
        // although the session says shared.
        QTest::newRow("id 0 falls back to the name")
            << sharedPersonal << Id(0) << "私人" << true << QStringList{QStringLiteral("local:12")};
        // An own and a shared row with the same number: the id has to be compared together with
        // the shared flag, as the next two cases show from either side.
        const QByteArray sameIds = R"([{"id":40,"name":"店"},{"id":40,"name":"家","is_shared":true}])";
        QTest::newRow("id 40 shared, an own row with id 40 is not")
            << sameIds << Id(40) << "x" << true << QStringList{QStringLiteral("shared:40")};
        QTest::newRow("id 40 own, the shared one is not")
            << sameIds << Id(40) << "x" << false << QStringList{QStringLiteral("local:40")};
        // By name a shared row counts only when no own row has that name, which is the case here.
        QTest::newRow("a shared row alone by name is current")
            << QByteArray(R"([{"id":40,"name":"家","is_shared":true}])") << Id() << "家" << false
            << QStringList{QStringLiteral("shared:40")};
        QTest::newRow("the fallback list: 私人 by name")
            << QByteArray("[]") << Id() << "私人" << false << QStringList{QStringLiteral("local:name:私人")};
        QTest::newRow("全部 by name")
            << QByteArray("[]") << Id() << "全部" << false << QStringList{QStringLiteral("local:name:全部")};
        // With no match nothing is current; the test does not fall back to a system row.
        QTest::newRow("a deleted ledger: none")
            << QByteArray("[]") << Id() << "旧账本" << false << QStringList{};
    }
    void currentLedger() {
        QFETCH(QByteArray, data);
        QFETCH(std::optional<qint64>, id);
        QFETCH(QString, name);
        QFETCH(bool, shared);
        QFETCH(QStringList, current);
        const QList<Ledger> list = mergeWithSystemLedgers(ledgersFromListData(json::parse(data).value()));
        QStringList found;
        for (const Ledger& row : list) {
            // The whole list goes along with the row because a match by name depends on the other
            // rows: a shared 家 is current only if no own 家 exists. Collecting all hits, instead of
            // stopping at the first, exposes a second current row.
            if (isCurrentLedger(row, {id, name, shared}, list)) found << row.identityKey();
        }
        QCOMPARE(found, current);
    }

    void cardLines_data() {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QStringList>("lines");
        // The scope line comes after source and kind. 全部 is personal, so no business lines follow.
        QTest::newRow("全部 with its scope line")
            << QByteArray(R"({"name":"全部","is_system":true})")
            << QStringList{QStringLiteral("账本来源：系统预置"), QStringLiteral("账本属性：私人账本"),
                           kAllLine};
        // The business kind comes from the name alone. Its three lines appear even when empty,
        // with ------ for each absent value, a year of 0 included.
        QTest::newRow("business without information")
            << QByteArray(R"({"id":3,"name":"个体户","is_system":true})")
            << QStringList{QStringLiteral("账本来源：系统预置"), QStringLiteral("账本属性：经营账本"),
                           QStringLiteral("个体户名称：------"), QStringLiteral("经营地址：------"),
                           QStringLiteral("开业年份：------")};
        // The line with the share count sits between the kind and the business lines; the cases
        // with a count of 0 have no such line.
        QTest::newRow("own business, shared with two")
            << QByteArray(R"({"id":20,"name":"店铺","ledger_type":"business","entity_name":"某某百货",)"
                          R"("address":"某某路 100 号","open_year":"2015","share_count":2})")
            << QStringList{QStringLiteral("账本来源：自定义"),        QStringLiteral("账本属性：经营账本"),
                           QStringLiteral("已共享给 2 人"),           QStringLiteral("个体户名称：某某百货"),
                           QStringLiteral("经营地址：某某路 100 号"), QStringLiteral("开业年份：2015")};
        // With neither phone nor remark the owner is called 其他用户. The line joins the owner and the
        // permission, and "read" becomes 只读.
        QTest::newRow("shared read-only, owner unnamed")
            << QByteArray(R"({"id":40,"name":"家","is_shared":true,"share_permission":"read"})")
            << QStringList{QStringLiteral("账本来源：他人共享"), QStringLiteral("账本属性：私人账本"),
                           QStringLiteral("共享自 其他用户 · 只读")};
        QTest::newRow("shared writable, phone only")
            << QByteArray(R"({"id":40,"name":"家","is_shared":true,"share_permission":"Write",)"
                          R"("owner_phone_masked":"139****1234"})")
            << QStringList{QStringLiteral("账本来源：他人共享"), QStringLiteral("账本属性：私人账本"),
                           QStringLiteral("共享自 139****1234 · 可写")};
    }
    void cardLines() {
        QFETCH(QByteArray, entry);
        QFETCH(QStringList, lines);
        QCOMPARE(ledgerCardLines(ledgerFromJson(json::parse(entry).value())), lines);
    }

    void menuEntries_data() {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QStringList>("values");
        // System ledgers get neither rename nor delete. 全部 is personal and so lacks business_info,
        // which 个体户 has.
        QTest::newRow("全部") << QByteArray(R"({"name":"全部","is_system":true})") << QStringList{"share"};
        QTest::newRow("个体户") << QByteArray(R"({"name":"个体户","is_system":true})")
                                << QStringList{"share", "business_info"};
        QTest::newRow("own personal")
            << QByteArray(R"({"id":5,"name":"家"})") << QStringList{"share", "rename", "delete"};
        QTest::newRow("own business") << QByteArray(R"({"id":5,"name":"店","ledger_type":"business"})")
                                      << QStringList{"share", "business_info", "rename", "delete"};
        // For a shared ledger owner_remark appears, and rename and delete are absent;
        // business_info still depends on the kind.
        QTest::newRow("shared business")
            << QByteArray(R"({"id":5,"name":"店","ledger_type":"business","is_shared":true})")
            << QStringList{"share", "owner_remark", "business_info"};
    }
    void menuEntries() {
        QFETCH(QByteArray, entry);
        QFETCH(QStringList, values);
        const QList<LedgerMenuEntry> entries = ledgerMenuEntries(ledgerFromJson(json::parse(entry).value()));
        QStringList found;
        for (const LedgerMenuEntry& e : entries) found << e.value;
        QCOMPARE(found, values);
        // Checks both directions: delete must be marked destructive, and nothing else may be.
        for (const LedgerMenuEntry& e : entries) QCOMPARE(e.destructive, e.value == u"delete");
    }

    void menuLabels() {
        // The positions below rely on the order share, business_info, rename, delete for an own
        // business ledger.
        const QList<LedgerMenuEntry> entries = ledgerMenuEntries(
            ledgerFromJson(ledgerSettingsParsed(R"({"id":5,"name":"店","ledger_type":"business"})")));
        QCOMPARE(entries.at(0).label, QStringLiteral("共享账本"));
        QCOMPARE(entries.at(1).label, QStringLiteral("设置个体户名称、经营地址与开业年份"));
        QCOMPARE(entries.at(2).label, QStringLiteral("重命名"));
        QCOMPARE(entries.at(3).label, QStringLiteral("删除"));
        const QList<LedgerMenuEntry> shared = ledgerMenuEntries(
            ledgerFromJson(ledgerSettingsParsed(R"({"id":5,"name":"家","is_shared":true})")));
        // Position 1 is owner_remark here, since a shared ledger has it right after share.
        QCOMPARE(shared.at(1).label, QStringLiteral("设置作者备注名"));
    }

    void openYear_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        // Both ends are included: 1900 and the current year pass, 1899 and the year after fail.
        QTest::newRow("1900") << "1900" << true;
        QTest::newRow("this year") << "2026" << true;
        QTest::newRow("1899") << "1899" << false;
        QTest::newRow("next year") << "2027" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("non-digits") << "20a4" << false;
        QTest::newRow("a fraction") << "2020.5" << false;
    }
    void openYear() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        // The current year is passed in, so the rows named after this year and next year hold
        // whatever the clock says.
        QCOMPARE(isValidOpenYear(text, 2026), valid);
    }

    void sharedFromText_data() {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("remark");
        QTest::addColumn<QString>("text");
        // A phone of blanks only counts as absent, so the text is the general 其他用户 and not an
        // empty name.
        QTest::newRow("neither") << " "
                                 << ""
                                 << "其他用户";
        QTest::newRow("phone only") << " 138****0000 "
                                    << ""
                                    << "138****0000";
        QTest::newRow("remark only") << ""
                                     << " 王老板 "
                                     << "王老板";
        // The remark leads and the masked phone follows in full-width brackets; with only one of
        // them there are no brackets.
        QTest::newRow("both") << "138****0000"
                              << "王老板"
                              << "王老板（138****0000）";
    }
    void sharedFromText() {
        QFETCH(QString, phone);
        QFETCH(QString, remark);
        QFETCH(QString, text);
        QCOMPARE(ledgerSharedFromText(phone, remark), text);
    }

    void addBodies() {
        // The business fields are filled in although the kind is personal, to show that the kind
        // and not their content decides what is sent.
        LedgerAddInput input{QStringLiteral("店铺"), LedgerKind::personal, QStringLiteral("某某百货"),
                             QStringLiteral("某某路"), QStringLiteral("2020")};
        // Comparing the dumped text also fixes the order of the fields, not only their values.
        QCOMPARE(json::dump(ledgerAddBody(QStringLiteral("13800138000"), input)),
                 QStringLiteral(R"({"phone":"13800138000","name":"店铺","ledger_type":"personal"})"));
        // The same input with only the kind changed: now the three business fields are in the
        // body, with the year still as text, "2020".
        input.kind = LedgerKind::business;
        QCOMPARE(json::dump(ledgerAddBody(QStringLiteral("13800138000"), input)),
                 QStringLiteral(R"({"phone":"13800138000","name":"店铺","ledger_type":"business",)"
                                R"("entity_name":"某某百货","address":"某某路","open_year":"2020"})"));
        // An empty remark is sent as "" and not left out, so the request can say that the remark
        // is to be cleared. The ledger id goes as a number.
        QCOMPARE(json::dump(ledgerOwnerRemarkBody(QStringLiteral("13800138000"), 40, QString())),
                 QStringLiteral(R"({"phone":"13800138000","ledger_id":40,"remark":""})"));
    }
};

MOSS_TEST(TestLedgerSettings, unit)
#include "test_ledger_settings.moc"
