/*
 * Checks the functions that turn a chosen ledger, or the service's ledger list, into what the
 * client sends and shows. They are called directly with plain values or parsed JSON, so no
 * service, settings or test environment is set up and the tests do not depend on each other. Most
 * cases are table rows that pair an input with its exact result. The same few questions come up
 * throughout: how padded or empty names are treated, what the name 全部 does, and when an id counts.
 */
#include "core/ledger/ledger_menu.h"
#include "core/ledger/ledger_record_query.h"
#include "core/ledger/ledger_record_query_wire.h"
#include "support/test_registry.h"

#include <QTest>

namespace {

// The text has to be valid JSON, since the parsed value is taken without looking at whether there
// is one.
Json ledgerRecordQueryParsed(const char* text) {
    return json::parse(QByteArray(text)).value();
}

using Params = QueryParams;

}  // namespace

// The pure ledger scope functions: query parameters, write fields, read-only names, export
// choices and the quick-switch menu.
class TestLedgerRecordQuery : public QObject {
    Q_OBJECT

private slots:
    // Two independent rules are pinned. The name is trimmed and sent unless it is empty or 全部, and
    // the id is sent only for a shared ledger and only when it is above 0.
    void queryParams_data() {
        QTest::addColumn<bool>("shared");
        QTest::addColumn<std::optional<qint64>>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<Params>("expected");
        using P = QPair<QString, QString>;
        QTest::newRow("own ledger") << false << std::optional<qint64>() << "私人"
                                    << Params{P("ledger", "私人")};
        // Id 12 is dropped because the ledger is not shared; the name goes out without its blanks.
        QTest::newRow("padded own name, id not shared")
            << false << std::optional<qint64>(12) << "  个体户 " << Params{P("ledger", "个体户")};
        QTest::newRow("shared with id") << true << std::optional<qint64>(12) << "家庭"
                                        << Params{P("ledger", "家庭"), P("ledger_id", "12")};
        // 全部 takes away the name but not the id, so ledger_id 12 is sent alone.
        QTest::newRow("all with a shared id")
            << true << std::optional<qint64>(12) << "全部" << Params{P("ledger_id", "12")};
        QTest::newRow("all") << false << std::optional<qint64>() << "全部" << Params{};
        QTest::newRow("empty name") << false << std::optional<qint64>() << "" << Params{};
        QTest::newRow("shared without id")
            << true << std::optional<qint64>() << "家庭" << Params{P("ledger", "家庭")};
        // Id 0 counts as no id, and so does -3 in the next row. The name still goes out in both.
        QTest::newRow("shared with id 0")
            << true << std::optional<qint64>(0) << "家庭" << Params{P("ledger", "家庭")};
        QTest::newRow("shared with a negative id")
            << true << std::optional<qint64>(-3) << "家庭" << Params{P("ledger", "家庭")};
    }
    void queryParams() {
        QFETCH(bool, shared);
        QFETCH(std::optional<qint64>, id);
        QFETCH(QString, name);
        QFETCH(Params, expected);
        QCOMPARE(ledgerRecordQueryParams(shared, id, name), expected);
    }

    // There is no shared flag here: an id above 0 is enough, but it goes only together with a
    // name. Id 5 with 全部 therefore gives an empty object, whereas the query parameters keep a
    // shared id in that case.
    void bodyFields_data() {
        QTest::addColumn<std::optional<qint64>>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("id 0 and 私人")
            << std::optional<qint64>(0) << "私人" << QByteArray(R"({"ledger":"私人"})");
        QTest::newRow("id 5 and no name") << std::optional<qint64>(5) << "" << QByteArray("{}");
        QTest::newRow("id 5 and blanks") << std::optional<qint64>(5) << "   " << QByteArray("{}");
        QTest::newRow("id 5 and all") << std::optional<qint64>(5) << "全部" << QByteArray("{}");
        QTest::newRow("shared") << std::optional<qint64>(5) << " 家庭 "
                                << QByteArray(R"({"ledger":"家庭","ledger_id":5})");
        QTest::newRow("no id") << std::optional<qint64>() << "旅行" << QByteArray(R"({"ledger":"旅行"})");
    }
    void bodyFields() {
        QFETCH(std::optional<qint64>, id);
        QFETCH(QString, name);
        QFETCH(QByteArray, expected);
        const Json fields = ledgerScopeBodyFields(id, name);
        // Compared as bytes, which also fixes the order of the keys: ledger before ledger_id.
        QCOMPARE(json::dumpBytes(fields), expected);
        // The id is a JSON number in a body, while the query parameters carry it as text such as
        // "12".
        if (fields.contains("ledger_id")) QVERIFY(fields["ledger_id"].is_number_integer());
    }

    // A name is read-only when all rows that bear it are shares without write permission. One
    // ledger of the user's own, or one share that may be written, is enough to take the name out,
    // wherever it stands in the list.
    void readOnlySharedNames_data() {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("shared read") << QByteArray(
                                            R"([{"name":"家庭","is_shared":true,"share_permission":"read"}])")
                                     << QStringList{"家庭"};
        QTest::newRow("own name beats a read-only share")
            << QByteArray(R"([{"name":"店铺","is_shared":true,"share_permission":"read"},
                             {"name":"店铺","ledger_type":"business"}])")
            << QStringList{};
        // The permission is compared without regard to case, and the next row shows that blanks
        // around it do not matter either.
        QTest::newRow("any owner with WRITE in capitals")
            << QByteArray(R"([{"name":"合伙","is_shared":true,"share_permission":"read"},
                             {"name":"合伙","is_shared":true,"share_permission":"WRITE"}])")
            << QStringList{};
        QTest::newRow("write first, read later")
            << QByteArray(R"([{"name":"合伙","is_shared":true,"share_permission":" write "},
                             {"name":"合伙","is_shared":true,"share_permission":"read"}])")
            << QStringList{};
        // An empty permission counts as read-only.
        QTest::newRow("names trimmed")
            << QByteArray(R"([{"name":" 家庭 ","is_shared":true,"share_permission":""}])")
            << QStringList{"家庭"};
        // With "true" or 1 the row is taken as the user's own ledger, so its name is not
        // read-only.
        QTest::newRow("only JSON true is shared")
            << QByteArray(R"([{"name":"家庭","is_shared":"true","share_permission":"read"},
                             {"name":"旅行","is_shared":1,"share_permission":"read"}])")
            << QStringList{};
        QTest::newRow("all and empty names skipped")
            << QByteArray(
                   R"([{"name":"全部","is_shared":true},{"name":"  ","is_shared":true},{"is_shared":true},
                             "junk", 7, null])")
            << QStringList{};
        QTest::newRow("not a list") << QByteArray(R"({"name":"家庭","is_shared":true})") << QStringList{};
    }
    void readOnlySharedNames() {
        QFETCH(QByteArray, list);
        QFETCH(QStringList, expected);
        const QSet<QString> names = readOnlySharedLedgerNamesFromList(json::parse(list).value());
        // Compared as sets, so the order of the names plays no part.
        QCOMPARE(names, QSet<QString>(expected.begin(), expected.end()));
    }

    // Eight entries go in; the blank name and the string are skipped, and the choice for all
    // ledgers is put in front, which makes seven options. Unlike the quick-switch menu, this list
    // keeps the second 私人 and the ledger named 全部.
    void scopeOptions() {
        const Json list = ledgerRecordQueryParsed(R"([
            {"id": 1, "name": "私人", "ledger_type": "personal"},
            {"id": "7", "name": " 家庭 ", "is_shared": true, "share_permission": " WRITE ",
             "owner_phone_masked": " 138****0000 "},
            {"id": 0, "name": "旧账", "is_shared": true, "share_permission": "read"},
            {"id": "x", "name": "旅行"},
            {"id": 3, "name": "全部"},
            {"id": 1, "name": "私人"},
            {"name": "  "},
            "junk"
        ])");
        const QList<LedgerScopeOption> options = ledgerScopeOptionsFromList(list);
        QStringList keys;
        QStringList labels;
        for (const LedgerScopeOption& option : options) {
            keys.append(option.key);
            labels.append(option.label());
        }
        // The id "7" is accepted as text and gives shared:7. Id 0 and id "x" are no usable ids, so
        // those keys are built from the name: shared:name:旧账 and local:name:旅行.
        QCOMPARE(keys, QStringList({"all", "local:1", "shared:7", "shared:name:旧账", "local:name:旅行",
                                    "local:3", "local:1"}));
        // 旧账 is shared but came without an owner's phone, so its label is the bare name.
        QCOMPARE(labels,
                 QStringList({"全部", "私人", "家庭 · 共享自 138****0000", "旧账", "旅行", "全部", "私人"}));
        QCOMPARE(options[0],
                 (LedgerScopeOption{"all", "全部", std::nullopt, false, SharePermission::none, ""}));
        QCOMPARE(options[2],
                 (LedgerScopeOption{"shared:7", "家庭", 7, true, SharePermission::write, "138****0000"}));
        QCOMPARE(options[3].sharePermission, SharePermission::read);
        QVERIFY(!options[3].id);
        // A null list still offers the choice for all ledgers.
        QCOMPARE(ledgerScopeOptionsFromList(Json()).size(), 1);
    }

    // The owner is added to the label only when the ledger is shared and the phone is known. The
    // three checks go through shared without a phone, shared with one, and a phone without
    // sharing.
    void optionLabel() {
        LedgerScopeOption option{"shared:7", "家庭", 7, true, SharePermission::read, ""};
        QCOMPARE(option.label(), QStringLiteral("家庭"));
        option.ownerPhoneMasked = QStringLiteral("139****1111");
        QCOMPARE(option.label(), QStringLiteral("家庭 · 共享自 139****1111"));
        option.isShared = false;
        QCOMPARE(option.label(), QStringLiteral("家庭"));
    }

    // 全部 stands first and once, even when the input has it last or is empty. The other names are
    // trimmed before they are compared, so "旅行 " is a repeat of " 旅行", and the first appearance
    // sets the place.
    void quickSwitchMenu_data() {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("home screen's names") << QStringList{"私人", "个体户", "  私人 ", "", "旅行", "全部"}
                                             << QStringList{"全部", "私人", "个体户", "旅行"};
        QTest::newRow("none") << QStringList{} << QStringList{"全部"};
        QTest::newRow("order kept, blanks dropped")
            << QStringList{" 旅行", "   ", "私人", "旅行 "} << QStringList{"全部", "旅行", "私人"};
    }
    void quickSwitchMenu() {
        QFETCH(QStringList, names);
        QFETCH(QStringList, expected);
        QCOMPARE(ledgerQuickSwitchMenuNames(names), expected);
    }
};

MOSS_TEST(TestLedgerRecordQuery, unit)
#include "test_ledger_record_query.moc"
