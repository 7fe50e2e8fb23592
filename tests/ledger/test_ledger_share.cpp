/*
 * Checks the sharing helpers as plain functions, with text or JSON in and a value out, and needs
 * no page or service. Most tests come in pairs: the _data slot fills a table, and the slot of the
 * same name runs once per row, fetching the columns by name. The text helpers forgive surrounding
 * spaces and fall back to a harmless answer. The JSON readers separate data that is absent, which
 * gives an empty result, from data of the wrong shape, which gives no result at all.
 */
#include "core/ledger/ledger_share.h"
#include "core/ledger/ledger_share_wire.h"
#include "support/metatypes.h"
#include "support/test_registry.h"

#include <QTest>

namespace {

// The text must be valid JSON, since the parse result is unwrapped unchecked. Tests of malformed
// bodies pass raw bytes to the reply reader instead.
Json ledgerShareParsed(const char* text) {
    return json::parse(QByteArray(text)).value();
}

}  // namespace

// The share texts and the readers of the sharing screens' replies.
class TestLedgerShare : public QObject {
    Q_OBJECT

private slots:
    // Trimming and lower-casing come first, then an exact match: " WRITE " becomes "write", while
    // "writer" does not count as a prefix match. Empty and unknown values, even "admin", fall back
    // to "read", so an unexpected value never grants writing.
    void permissions_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("normalized");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("action");
        QTest::newRow("write") << "write"
                               << "write"
                               << "可写"
                               << "写";
        QTest::newRow("upper case, spaces") << " WRITE "
                                            << "write"
                                            << "可写"
                                            << "写";
        QTest::newRow("read") << "read"
                              << "read"
                              << "只读"
                              << "读";
        QTest::newRow("empty") << ""
                               << "read"
                               << "只读"
                               << "读";
        QTest::newRow("anything else") << "writer"
                                       << "read"
                                       << "只读"
                                       << "读";
        QTest::newRow("admin") << "admin"
                               << "read"
                               << "只读"
                               << "读";
    }
    void permissions() {
        QFETCH(QString, value);
        QFETCH(QString, normalized);
        QFETCH(QString, text);
        QFETCH(QString, action);
        QCOMPARE(ledgerShareNormalizePermission(value), normalized);
        // Whether writing is allowed is derived from the normalized column, so the table cannot
        // state a permission and a right that disagree.
        QCOMPARE(ledgerShareCanWrite(value), normalized == u"write");
        QCOMPARE(ledgerSharePermissionText(value), text);
        QCOMPARE(ledgerShareActionText(value), action);
        // A JSON text reads the same.
        const Json json = json::str(value);
        QCOMPARE(ledgerShareNormalizePermission(json), normalized);
        QCOMPARE(ledgerShareCanWrite(json), normalized == u"write");
        QCOMPARE(ledgerSharePermissionText(json), text);
        QCOMPARE(ledgerShareActionText(json), action);
    }

    // Holding the word somewhere inside is not enough: the object {"a":"write"} and the array
    // ["write"] both read as "read", like a missing value.
    void jsonValuesOfOtherKinds() {
        // Absent, numbers and booleans read by their text form: never "write".
        for (const Json& value : {Json(), Json(1), Json(true), ledgerShareParsed(R"({"a":"write"})"),
                                  ledgerShareParsed(R"(["write"])")}) {
            QCOMPARE(ledgerShareNormalizePermission(value), QStringLiteral("read"));
            QVERIFY(!ledgerShareCanWrite(value));
            QCOMPARE(ledgerSharePermissionText(value), QStringLiteral("只读"));
            QCOMPARE(ledgerShareActionText(value), QStringLiteral("读"));
        }
    }

    // After trimming, texts of 7 or more characters keep the first three and last four with four
    // stars between, whatever the length. Shorter ones come back trimmed but otherwise unmasked.
    void maskPhone_data() {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("masked");
        QTest::newRow("11 digits") << "13812345678"
                                   << "138****5678";
        QTest::newRow("trimmed first") << "  13812345678 "
                                       << "138****5678";
        // The shortest text that gets masked: the first three and last four characters together
        // are the whole input, so the stars are inserted and hide nothing.
        QTest::newRow("7 characters") << "1234567"
                                      << "123****4567";
        QTest::newRow("6 characters unchanged") << " 123456 "
                                                << "123456";
        QTest::newRow("empty") << ""
                               << "";
        // Masking twice changes nothing: the masked form is itself 11 characters, and its first
        // three and last four are the ones already shown.
        QTest::newRow("already masked") << "138****5678"
                                        << "138****5678";
    }
    void maskPhone() {
        QFETCH(QString, phone);
        QFETCH(QString, masked);
        QCOMPARE(ledgerShareMaskPhone(phone), masked);
    }

    // A valid number is 11 digits once trimmed, starting with 1 and with a second digit other than
    // 0, 1 or 2. Spaces are forgiven at the ends only, not between digits.
    void phoneValid_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("mobile") << "13812345678" << true;
        QTest::newRow("19x") << "19912345678" << true;
        QTest::newRow("surrounding spaces") << " 15012345678 " << true;
        QTest::newRow("second digit 0") << "10012345678" << false;
        QTest::newRow("second digit 1") << "11012345678" << false;
        QTest::newRow("second digit 2") << "12012345678" << false;
        QTest::newRow("10 digits") << "1381234567" << false;
        QTest::newRow("12 digits") << "138123456789" << false;
        QTest::newRow("a letter") << "1381234567a" << false;
        // Unicode counts these characters as digits, so a check built on a general digit test
        // would let them through; only ASCII digits may pass.
        QTest::newRow("full-width digits") << "１３８１２３４５６７８" << false;
        QTest::newRow("inner space") << "138 12345678" << false;
    }
    void phoneValid() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(ledgerSharePhoneValid(text), valid);
    }

    void codeValid_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("six digits") << "123456" << true;
        // The leading zero counts as one of the six digits, so a code has to be handled as text;
        // as a number, 012345 would shrink to five digits.
        QTest::newRow("spaces around") << " 012345 " << true;
        QTest::newRow("five digits") << "12345" << false;
        QTest::newRow("seven digits") << "1234567" << false;
        QTest::newRow("a letter") << "12345a" << false;
        QTest::newRow("full-width") << "１２３４５６" << false;
        QTest::newRow("empty") << "" << false;
    }
    void codeValid() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(ledgerShareCodeValid(text), valid);
    }

    // Both parts are trimmed before they are tested for being empty, so "  " and " " give the same
    // fallback as two empty texts. With both present, the remark leads and the phone follows in
    // full-width brackets.
    void sharedFrom_data() {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("remark");
        QTest::addColumn<QString>("text");
        QTest::newRow("neither") << ""
                                 << ""
                                 << "其他用户";
        QTest::newRow("spaces only") << "  "
                                     << " "
                                     << "其他用户";
        QTest::newRow("remark only") << ""
                                     << " 王老板 "
                                     << "王老板";
        QTest::newRow("phone only") << "139****1234"
                                    << ""
                                    << "139****1234";
        QTest::newRow("both") << " 139****1234 "
                              << "王老板"
                              << "王老板（139****1234）";
    }
    void sharedFrom() {
        QFETCH(QString, phone);
        QFETCH(QString, remark);
        QFETCH(QString, text);
        QCOMPARE(ledgerSharedFromText(phone, remark), text);
    }

    // A number and its text are equal here: 12, "12" and 12.0 all give 12. A fraction, a boolean,
    // other text or a missing key gives no id.
    void idsByTheirTextForm() {
        QCOMPARE(ledgerShareIdOf(ledgerShareParsed(R"({"share_id":12})"), "share_id"),
                 std::optional<qint64>(12));
        QCOMPARE(ledgerShareIdOf(ledgerShareParsed(R"({"share_id":"12"})"), "share_id"),
                 std::optional<qint64>(12));
        QCOMPARE(ledgerShareIdOf(ledgerShareParsed(R"({"share_id":12.0})"), "share_id"),
                 std::optional<qint64>(12));
        // Zero is a real id, distinct from having none, so callers must test the optional itself
        // and not its value.
        QCOMPARE(ledgerShareIdOf(ledgerShareParsed(R"({"id":0})"), "id"), std::optional<qint64>(0));
        QCOMPARE(ledgerShareIdOf(ledgerShareParsed(R"({"share_id":"abc"})"), "share_id"), std::nullopt);
        QCOMPARE(ledgerShareIdOf(ledgerShareParsed(R"({"share_id":12.5})"), "share_id"), std::nullopt);
        QCOMPARE(ledgerShareIdOf(ledgerShareParsed(R"({"share_id":true})"), "share_id"), std::nullopt);
        QCOMPARE(ledgerShareIdOf(ledgerShareParsed(R"({})"), "share_id"), std::nullopt);
    }

    // The code in the body decides the kind, not the HTTP status: 1000 is ok, and 2310 is refused
    // even though it arrives with 403. A missing or null code is refused and reported as -1. A
    // body that is not a JSON object, or a code of the wrong type, is failed.
    void replies_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("kind");
        QTest::addColumn<qint64>("code");
        const int ok = int(LedgerShareReply::Kind::ok);
        const int refused = int(LedgerShareReply::Kind::refused);
        const int failed = int(LedgerShareReply::Kind::failed);
        QTest::newRow("1000") << 200 << QByteArray(R"({"code":1000,"data":{"a":1}})") << ok << qint64(1000);
        QTest::newRow("success alone is no success")
            << 200 << QByteArray(R"({"success":true})") << refused << qint64(-1);
        QTest::newRow("another code") << 200 << QByteArray(R"({"code":3003})") << refused << qint64(3003);
        QTest::newRow("a refusal at 403") << 403 << QByteArray(R"({"code":2310})") << refused << qint64(2310);
        QTest::newRow("no code") << 200 << QByteArray("{}") << refused << qint64(-1);
        QTest::newRow("a float code") << 200 << QByteArray(R"({"code":1000.0})") << ok << qint64(1000);
        // Stricter than the ids above: a code sent as text is not converted, so "1000" is a failed
        // reply and not a success.
        QTest::newRow("code as text") << 200 << QByteArray(R"({"code":"1000"})") << failed << qint64(-1);
        QTest::newRow("code null") << 200 << QByteArray(R"({"code":null})") << refused << qint64(-1);
        QTest::newRow("not an object") << 200 << QByteArray("[1000]") << failed << qint64(-1);
        QTest::newRow("not JSON") << 502 << QByteArray("<html>") << failed << qint64(-1);
    }
    void replies() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, kind);
        QFETCH(qint64, code);
        // The body passes through two stages, first the general service reader with the sharing
        // options, then the sharing reader that settles kind and code.
        const LedgerShareReply reply =
            readLedgerShareReply(readServiceReply(status, body, kLedgerShareReading));
        QCOMPARE(int(reply.kind), kind);
        // The code is compared for ok and refused replies only; the -1 in the failed rows of the
        // table is just a filler.
        if (reply.kind != LedgerShareReply::Kind::failed) QCOMPARE(reply.code, code);
    }

    void shareRows() {
        // Absent data and an object without a list both count as no shares, which is a result with
        // zero rows and not an error.
        QCOMPARE(ledgerShareRowsFromData(Json())->size(), 0);
        QCOMPARE(ledgerShareRowsFromData(ledgerShareParsed("{}"))->size(), 0);
        const QList<Json> rows =
            ledgerShareRowsFromData(
                ledgerShareParsed(R"({"list":[{"share_id":1},2,"x",null,{"share_id":3}]})"))
                .value();
        // Of the five entries, the number, the text and the null are skipped. The two objects stay
        // in their order, so share 3 moves from index 4 to index 1.
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(1).at("share_id"), Json(3));
        // Data that is not an object, or a list that is not an array, gives no result, so a
        // malformed reply cannot pass for an empty list.
        QVERIFY(!ledgerShareRowsFromData(ledgerShareParsed(R"([])")));
        QVERIFY(!ledgerShareRowsFromData(ledgerShareParsed(R"("x")")));
        QVERIFY(!ledgerShareRowsFromData(ledgerShareParsed(R"({"list":{}})")));
        QVERIFY(!ledgerShareRowsFromData(ledgerShareParsed(R"({"list":"a"})")));
    }

    // A row of the share list as the service sends it.
    void shareRowReadsTheServiceRow_data() {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<std::optional<qint64>>("shareId");
        QTest::addColumn<QString>("masked");
        QTest::addColumn<QString>("remark");
        QTest::addColumn<bool>("canWrite");
        // The masked phone and the remark come in with spaces around them and must come out
        // trimmed.
        QTest::newRow("service row")
            << QByteArray(R"({"share_id":7,"target_phone_masked":" 139****0002 ","remark":" 小王 ",
                             "permission":"write","created_at":"2026-03-01 10:00:00"})")
            << std::optional<qint64>(7) << QStringLiteral("139****0002") << QStringLiteral("小王") << true;
        QTest::newRow("read, id as text") << QByteArray(R"({"share_id":"8","permission":"read"})")
                                          << std::optional<qint64>(8) << QString() << QString() << false;
        // An unreadable id leaves the row in place without an id, so code that acts on a share has
        // to check for one. The permission is normalized as elsewhere, so " WRITE " still allows
        // writing, and missing texts read as empty.
        QTest::newRow("no id") << QByteArray(R"({"share_id":"abc","permission":" WRITE "})")
                               << std::optional<qint64>() << QString() << QString() << true;
    }
    void shareRowReadsTheServiceRow() {
        QFETCH(QByteArray, row);
        QFETCH(std::optional<qint64>, shareId);
        QFETCH(QString, masked);
        QFETCH(QString, remark);
        QFETCH(bool, canWrite);
        const LedgerShareRow read = ledgerShareRowFrom(json::parse(row).value());
        QCOMPARE(read.shareId, shareId);
        QCOMPARE(read.targetPhoneMasked, masked);
        QCOMPARE(read.remark, remark);
        QCOMPARE(read.canWrite(), canWrite);
    }

    // Rows are filtered as in the share list, so 7 is dropped and two remain. The total is the
    // service's own figure and stays 45, independent of how many rows this page holds.
    void logPages() {
        const LedgerShareLogData page =
            ledgerShareLogDataFrom(
                ledgerShareParsed(
                    R"({"list":[{"id":1},7,{"id":2}],"total":45,"modules":["记账",3," ","记账",null," 分类 "]})"))
                .value();
        QCOMPARE(page.rows.size(), 2);
        QCOMPARE(page.total, std::optional<qint64>(45));
        // Numbers as texts, blanks and nulls left out; repeats are merged later.
        QCOMPARE(page.modules, (QStringList{"记账", "3", "记账", "分类"}));

        // Missing data reads as an empty page whose total is unknown, which is kept apart from a
        // total of zero.
        const LedgerShareLogData bare = ledgerShareLogDataFrom(Json()).value();
        QVERIFY(bare.rows.isEmpty());
        QCOMPARE(bare.total, std::nullopt);
        QVERIFY(bare.modules.isEmpty());
        // A whole number written as a float is accepted as a total, but the same figure as text is
        // refused below, unlike for ids.
        QCOMPARE(ledgerShareLogDataFrom(ledgerShareParsed(R"({"total":12.0})"))->total,
                 std::optional<qint64>(12));

        // One field of the wrong kind rejects the whole page, and the offending JSON is passed as
        // the message so a failure names its case.
        for (const char* wrong : {R"([])", R"({"list":{}})", R"({"modules":"记账"})", R"({"total":"45"})",
                                  R"({"total":true})", R"({"total":{}})"})
            QVERIFY2(!ledgerShareLogDataFrom(ledgerShareParsed(wrong)), wrong);
    }

    // The merged list takes the reply's modules first, then known ones the reply lacks, then the
    // active filter if neither has it. An empty filter adds nothing.
    void knownModules_data() {
        QTest::addColumn<QStringList>("reply");
        QTest::addColumn<QStringList>("known");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("merged");
        QTest::newRow("first load") << QStringList{"记账", "附件"} << QStringList{} << ""
                                    << QStringList{"记账", "附件"};
        // The reply names only 附件, so it moves to the front; 记账 and 分类 follow in their earlier
        // order, and 附件 is not added again from the known list.
        QTest::newRow("earlier ones stay after") << QStringList{"附件"} << QStringList{"记账", "附件", "分类"}
                                                 << "附件" << QStringList{"附件", "记账", "分类"};
        // The filter in use stays among the choices even when both lists are empty, so the current
        // selection does not vanish.
        QTest::newRow("a filter no reply names")
            << QStringList{} << QStringList{} << "分类" << QStringList{"分类"};
        // Repeats are removed both within the reply and between the lists: 记账 twice and 3 twice
        // leave one of each, placed where it first appeared.
        QTest::newRow("repeats kept once")
            << QStringList{"记账", "记账", "3"} << QStringList{"3"} << "" << QStringList{"记账", "3"};
    }
    void knownModules() {
        QFETCH(QStringList, reply);
        QFETCH(QStringList, known);
        QFETCH(QString, filter);
        QFETCH(QStringList, merged);
        QCOMPARE(mergeLedgerShareModules(reply, known, filter), merged);
    }
};

// The class is declared in a source file, so the moc output included below has to come after it to
// supply its meta-object code.
MOSS_TEST(TestLedgerShare, unit)
#include "test_ledger_share.moc"
