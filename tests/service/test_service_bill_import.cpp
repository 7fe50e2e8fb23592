/*
 * Posts bills to the import route of a running service and checks the reply, the day's records as
 * the list route shows them, and in places the database itself. Most tests build a request with
 * one helper, send it with the token from the start-up slot and reduce the answer to short text
 * lines that can be compared in order. All slots write to the same database, so tests that expect
 * new records use days of their own; a repeated row would be skipped as a duplicate. The
 * ledger-sharing test first walks through the sharing routes as the other owner.
 */
#include "support/await_task.h"
#include "support/service_process.h"
#include "support/service_test_bed.h"
#include "support/test_registry.h"
#include "support/xls_writer.h"

#include <QTest>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

const QString kServiceBillImportPath = u"/mosstally/bill/import"_s;

// Keys come out in the object's own order, so comparing with a list fixes the order of the reply's
// fields as well as their names.
QStringList serviceBillImportKeysOf(const Json& object) {
    QStringList keys;
    for (auto it = object.begin(); it != object.end(); ++it) keys << QString::fromStdString(it.key());
    return keys;
}

}  // namespace

// "/mosstally/bill/import" on the real service: records written once, duplicates skipped, old
// Excel workbooks, and the refusals.
class TestServiceBillImport : public QObject {
    Q_OBJECT

    ServiceTestBed service_;
    const QString phone_ = u"13600000021"_s;
    QString token_;

    // An empty `token` is replaced by the signed-in one, so this helper cannot send a request
    // without a token; needsASignedInCaller() calls the test bed directly for that.
    ServiceReply post(Json body, QString token = QString()) {
        return awaitTask(service_.post(kServiceBillImportPath, body, token.isEmpty() ? token_ : token));
    }

    // Builds a complete request; the defaults describe a plain text bill for the personal ledger.
    // The members are added in the order they are to be sent, which matters to the service for the
    // ledger id.
    Json importBody(const QString& content, const QString& ledger = u"私人"_s,
                    const QString& format = u"txt"_s, const QString& encoding = u"text"_s,
                    std::optional<qint64> ledgerId = std::nullopt) {
        Json body = Json::object();
        body["phone"] = json::str(phone_);
        body["ledger"] = json::str(ledger);
        // Has to stand before the content: the service answers 2003 when the id follows it, as
        // sharedLedgersByTheirId() checks. Without an id the member is left out altogether.
        if (ledgerId) body["ledger_id"] = *ledgerId;
        // Derived from the ledger's name: "个体户" is the business ledger, and every other name is
        // sent as personal.
        body["ledger_type"] = ledger == u"个体户"_s ? "business" : "personal";
        body["file_name"] = "bill." + format.toStdString();
        body["file_format"] = json::str(format);
        body["content"] = json::str(content);
        body["content_encoding"] = json::str(encoding);
        return body;
    }

    // The day's records of the ledger, as "category amount description HH:MM" lines.
    QStringList dayList(const QString& day, const QString& ledger = u"私人"_s) {
        // The ledger name is percent-encoded because it is Chinese text in a query. The three
        // arguments are filled in by one call, so the percent signs of the encoded name are not
        // taken for place markers.
        const ServiceReply reply =
            awaitTask(service_.get(u"/mosstally/record/list/%1?date=%2&ledger=%3"_s.arg(
                                       phone_, day, QString::fromUtf8(QUrl::toPercentEncoding(ledger))),
                                   token_));
        // Rows keep the order of the service's answer, and callers compare that order too. A reply
        // without rows gives an empty list.
        QStringList rows;
        for (const Json& row : reply.data())
            rows << u"%1 %2 %3 %4"_s.arg(json::text(row, "category"), json::text(row, "amount"),
                                         json::text(row, "description"), json::text(row, "record_time"));
        return rows;
    }

    // Turns each entry into "row reason", for example "6 不计收支，已跳过", so that one comparison covers
    // the row number, the wording and the order.
    static QStringList rowsOf(const Json& data, const char* key) {
        QStringList out;
        for (const Json& f : json::member(data, key)) out << u"%1 %2"_s.arg(json::text(f, "row"), json::text(f, "reason"));
        return out;
    }
    static QStringList failuresOf(const Json& data) { return rowsOf(data, "failures"); }
    static QStringList skippedOf(const Json& data) { return rowsOf(data, "skipped"); }

    // Shares `ownerPhone`'s ledger "私人" with the test's phone, with that permission; its id.
    qint64 shareWithMe(const QString& ownerPhone, const QString& permission) {
        // Acts as the owner from here on: the code, the share and the permission change are all
        // sent with the owner's token. A return of 0 means that a step was refused, so callers
        // check for an id above 0.
        const QString ownerToken = service_.signIn(ownerPhone);
        const qint64 ledger = service_.ledgerIdOf(ownerPhone, u"私人"_s);
        Json target = Json::object();
        target["phone"] = json::str(ownerPhone);
        target["ledger_id"] = ledger;
        target["target_phone"] = json::str(phone_);
        // The code must be requested before lastCode() can read it below, and it is requested for
        // the same ledger and target phone that the share then names.
        if (awaitTask(service_.post(u"/mosstally/api/send_code/ledger_share"_s, target, ownerToken)).code() != 1000)
            return 0;
        Json share = target;
        share["code"] = json::str(service_.lastCode(ownerPhone, u"ledger_share"_s));
        const qint64 shareId = json::integerOr(
            awaitTask(service_.post(u"/mosstally/api/ledger/share"_s, share, ownerToken)).data(), "share_id", 0);
        // The permission is set by a second request, which needs the share id from the first one.
        Json change = Json::object();
        change["phone"] = json::str(ownerPhone);
        change["ledger_id"] = ledger;
        change["share_id"] = shareId;
        change["permission"] = json::str(permission);
        if (awaitTask(service_.post(u"/mosstally/api/ledger/share/permission"_s, change, ownerToken)).code() != 1000)
            return 0;
        return ledger;
    }

private slots:
    void initTestCase() {
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        const ServiceReply login = service_.signInReply(phone_);
        QCOMPARE(login.code(), 1000);
        token_ = json::text(login.body, "access_token");
    }
    void cleanupTestCase() { awaitTask(service_.stop()); }

    void importWritesOnceAndSkipsWhatIsThereAlready() {
        // In a text bill every line counts, the sheet mark included: mark 1, header 2, then the
        // records on 3 to 6. That is why the neutral row is reported as row 6.
        const QString bill =
            u"[表：账单]\n"
            "交易时间\t收/支\t金额\t交易对方\t商品\n"
            "2025-01-05T08:10:00.000Z\t支出\t23.5\t滴滴出行\t快车\n"
            "2025-01-05T12:00:00.000Z\t支出\t32\t星巴克\t拿铁咖啡\n"
            "2025-01-05T20:00:00.000Z\t收入\t8000\t公司\t薪资\n"
            "2025-01-05T21:00:00.000Z\t不计收支\t100\t余额宝\t转入\n"_s;
        const ServiceReply first = post(importBody(bill));
        QCOMPARE(first.code(), 1000);
        QCOMPARE(serviceBillImportKeysOf(first.data()),
                 QStringList({u"total"_s, u"success_count"_s, u"fail_count"_s, u"skip_count"_s, u"failures"_s,
                              u"skipped"_s, u"records"_s, u"is_ai"_s}));
        // The total covers skipped rows too: 3 written + 0 failed + 1 skipped = 4.
        QCOMPARE(json::integerOr(first.data(), "total", -1), 4);
        QCOMPARE(json::integerOr(first.data(), "success_count", -1), 3);
        QCOMPARE(json::integerOr(first.data(), "fail_count", -1), 0);
        QCOMPARE(json::integerOr(first.data(), "skip_count", -1), 1);
        QCOMPARE(failuresOf(first.data()), QStringList());
        QCOMPARE(skippedOf(first.data()), QStringList({u"6 不计收支，已跳过"_s}));
        QCOMPARE(json::member(first.data(), "is_ai"), Json(false));
        const Json& records = json::member(first.data(), "records");
        // Only written rows are listed here; the skipped one is found under "skipped" alone.
        QCOMPARE(records.size(), size_t(3));
        QCOMPARE(serviceBillImportKeysOf(records[0]),
                 QStringList({u"id"_s, u"action"_s, u"ledger"_s, u"amount"_s, u"category"_s, u"is_expense"_s,
                              u"description"_s, u"record_date"_s}));
        QVERIFY(json::integerOr(records[0], "id", 0) > 0);
        QCOMPARE(json::text(records[0], "action"), u"create"_s);
        QCOMPARE(json::text(records[0], "ledger"), u"私人"_s);
        // The third record is the income row, whose goods column says 薪资; it is filed under 工资 and
        // not as an expense.
        QCOMPARE(json::text(records[2], "category"), u"工资"_s);
        QCOMPARE(json::member(records[2], "is_expense"), Json(false));

        // The description joins counterpart and goods with a blank, and the times come back as
        // written in the bill, with no shift for the trailing Z.
        QCOMPARE(dayList(u"2025-01-05"_s),
                 QStringList({u"交通 23.5 滴滴出行 快车 08:10"_s, u"餐饮 32 星巴克 拿铁咖啡 12:00"_s,
                              u"工资 8000 公司 薪资 20:00"_s}));

        // The same text again: the three stored rows are now duplicates, and the neutral row is
        // skipped as before, so 3 + 1 = 4 skips and no new record.
        const ServiceReply again = post(importBody(bill));
        QCOMPARE(again.code(), 1000);
        QCOMPARE(json::integerOr(again.data(), "total", -1), 4);
        QCOMPARE(json::integerOr(again.data(), "success_count", -1), 0);
        QCOMPARE(json::integerOr(again.data(), "fail_count", -1), 0);
        QCOMPARE(json::integerOr(again.data(), "skip_count", -1), 4);
        QCOMPARE(skippedOf(again.data()), QStringList({u"3 重复记录，已跳过"_s, u"4 重复记录，已跳过"_s,
                                                       u"5 重复记录，已跳过"_s, u"6 不计收支，已跳过"_s}));
        QVERIFY(json::member(again.data(), "records").empty());
        QCOMPARE(dayList(u"2025-01-05"_s).size(), 3);
    }

    // Failures name a row as the user finds it in the file: the row of its sheet for a workbook's
    // text (the client keeps a blank line for an empty row) and for an old Excel workbook, the line
    // of a text bill. Every reply's total is its successes and failures (duplicates among them).
    void rowsAsTheFileNumbersThem_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QStringList>("failures");
        QTest::addColumn<int>("written");
        // The sheet mark is not counted for a workbook's text, so the header is row 1. 豆浆 is row
        // 2, 昨天 row 3, the blank line row 4 and 十五 row 5.
        QTest::newRow("workbook text, header on the first row")
            << u"xlsx"_s
            << u"[表：账单]\n交易时间\t金额\t备注\n2025-05-11T08:00:00.000Z\t3\t豆浆\n"
               "昨天\t4\t油条\n\n2025-05-11T12:00:00.000Z\t十五\t面\n"_s
            << QStringList({u"3 无法识别交易时间"_s, u"5 无法识别金额"_s}) << 1;
        // Counting starts anew at each sheet mark. In the second sheet the blank line is row 1,
        // the header row 2 and the failing row 3; the lines of the first sheet add nothing.
        QTest::newRow("workbook text, second sheet")
            << u"xlsx"_s
            << u"[表：说明]\n本账单仅供参考\n\n[表：账单]\n\n交易时间\t金额\t备注\n"
               "昨天\t4\t油条\n2025-05-12T08:00:00.000Z\t3\t豆浆\n"_s
            << QStringList({u"3 无法识别交易时间"_s}) << 1;
        // Here the title line counts: title 1, header 2, the good row 3, the failing row 4.
        QTest::newRow("text bill") << u"txt"_s
                                   << u"账单\n交易时间,金额,备注\n2025-05-13 08:00,3,豆浆\n昨天,4,油条\n"_s
                                   << QStringList({u"4 无法识别交易时间"_s}) << 1;
        // The empty third row still takes a number, so the unreadable date is reported on row 4,
        // not 3.
        XlsWriter xls;
        xls.addSheet(u"账单"_s, {{u"交易日期"_s, u"金额"_s, u"摘要"_s},
                                 {QDate(2025, 5, 14), 3.0, u"豆浆"_s},
                                 {},
                                 {u"昨天"_s, 4.0, u"油条"_s}});
        QTest::newRow("old Excel workbook") << u"xls"_s << QString::fromLatin1(xls.bytes().toBase64())
                                            << QStringList({u"4 无法识别交易时间"_s}) << 1;
    }
    void rowsAsTheFileNumbersThem() {
        QFETCH(QString, format);
        QFETCH(QString, content);
        QFETCH(QStringList, failures);
        QFETCH(int, written);
        // Old workbooks are binary and go as Base64; the other formats are sent as plain text.
        const ServiceReply reply =
            post(importBody(content, u"私人"_s, format, format == u"xls"_s ? u"base64"_s : u"text"_s));
        QCOMPARE(reply.code(), 1000);
        QCOMPARE(failuresOf(reply.data()), failures);
        QCOMPARE(json::integerOr(reply.data(), "success_count", -1), written);
        QCOMPARE(json::integerOr(reply.data(), "fail_count", -1), failures.size());
        // None of these bills holds a row that is skipped, so successes and failures alone make up
        // the total.
        QCOMPARE(json::integerOr(reply.data(), "total", -1), written + failures.size());
    }

    // A row that says nothing beyond its time and amount (no remark column, an empty remark, or
    // only placeholders and blanks where the counterpart, goods and remark would be) is imported
    // with an empty description, stored as "" and never NULL.
    void rowsThatSayNothingAreImported_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("day");
        // Each data row has a day of its own. Several share the amount 3 and an empty description,
        // and on one day they would be taken for duplicates of each other.
        QTest::newRow("time and amount only, tab-separated")
            << u"txt"_s << u"交易时间\t金额\n2026-01-01 10:00:00\t12.5\n"_s << u"2026-01-01"_s;
        QTest::newRow("empty remark")
            << u"txt"_s << u"交易时间,金额,备注\n2026-01-02 10:00,3,\n"_s << u"2026-01-02"_s;
        QTest::newRow("remark -") << u"txt"_s << u"交易时间,金额,备注\n2026-01-03 10:00,3,-\n"_s
                                  << u"2026-01-03"_s;
        QTest::newRow("remark /") << u"txt"_s << u"交易时间,金额,备注\n2026-01-04 10:00,3,/\n"_s
                                  << u"2026-01-04"_s;
        // The remark mixes ordinary blanks with the ideographic space U+3000, so trimming ASCII
        // blanks alone would leave text behind.
        QTest::newRow("remark of blanks")
            << u"txt"_s << u"交易时间,金额,备注\n2026-01-05 10:00,3,  \u3000 \n"_s << u"2026-01-05"_s;
        // Counterpart, goods and remark are all "/". The transaction type 商户消费 does hold text, yet
        // the expected description is empty, so that column does not feed it.
        QTest::newRow("payment app row of placeholders")
            << u"txt"_s
            << u"交易时间,交易类型,交易对方,商品,收/支,金额(元),支付方式,当前状态,交易单号,商户单号,备注\n"
               "2026-01-06 10:00:00,商户消费,/,/,支出,¥8.00,零钱,支付成功,4200001,/,/\n"_s
            << u"2026-01-06"_s;
        // The data line has two cells under a header of three; the missing last cell is read as an
        // empty remark, not as a failure.
        QTest::newRow("workbook row without its remark cell")
            << u"xlsx"_s << u"[表：账单]\n交易时间\t金额\t备注\n2026-01-07T10:00:00.000Z\t5\n"_s
            << u"2026-01-07"_s;
    }
    void rowsThatSayNothingAreImported() {
        QFETCH(QString, format);
        QFETCH(QString, content);
        QFETCH(QString, day);
        const ServiceReply reply = post(importBody(content, u"私人"_s, format));
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.code(), 1000);
        QCOMPARE(json::integerOr(reply.data(), "success_count", -1), 1);
        QCOMPARE(json::integerOr(reply.data(), "fail_count", -1), 0);
        const Json& records = json::member(reply.data(), "records");
        QCOMPARE(records.size(), size_t(1));
        QCOMPARE(json::member(records[0], "description"), Json(""));
        const qint64 id = json::integerOr(records[0], "id", 0);
        // The type is put before the value to tell an empty string from NULL: '' gives "text:",
        // while joining NULL yields NULL, which reads back as an empty string and fails the
        // comparison.
        QCOMPARE(
            service_
                .queryValue(u"SELECT typeof(description) || ':' || description FROM records WHERE id = ?"_s,
                            {id})
                .toString(),
            u"text:"_s);
        QCOMPARE(service_.queryValue(u"SELECT record_date FROM records WHERE id = ?"_s, {id}).toString(),
                 day);
    }

    // Two equal purchases in one bill are two records; the ledger keeps as many as the largest
    // bill held.
    void equalRowsCountAsMany() {
        const QString row = u"2025-02-01 09:00,支出,5,豆浆\n"_s;
        const QString head = u"时间,收/支,金额,备注\n"_s;
        // The ledger is filled up to the count in the bill: two equal rows write 2, the same two
        // write 0, and three write only the 1 that is lacking.
        QCOMPARE(json::integerOr(post(importBody(head + row + row)).data(), "success_count", -1), 2);
        QCOMPARE(json::integerOr(post(importBody(head + row + row)).data(), "success_count", -1), 0);
        QCOMPARE(json::integerOr(post(importBody(head + row + row + row)).data(), "success_count", -1), 1);
        QCOMPARE(dayList(u"2025-02-01"_s).size(), 3);
    }

    // The header decides how a text bill splits: a TAB inside a CSV field is a blank, a quote in the
    // middle of a field is text, and a workbook's text splits at TABs only. Totals, notes and a
    // repeated header are counted and skipped with their reasons.
    void everyLineOfATextBill_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("day");
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QStringList>("skipped");
        // The header has commas, so the TAB inside the quoted remark does not split the field and
        // comes out as a blank. The amount 12.50 is listed as 12.5.
        QTest::newRow("TAB in a CSV field")
            << u"txt"_s << u"交易时间,金额,备注\n2026-03-01 12:00:00,12.50,\"午饭\t同事\"\n2026-03-01 13:00:00,3,水\n"_s
            << u"2026-03-01"_s << QStringList({u"12.5 午饭 同事 12:00"_s, u"3 水 13:00"_s}) << QStringList();
        // Header and rows end in a TAB, which must not be mistaken for the separator; the columns
        // still split at the commas.
        QTest::newRow("TAB after each order number")
            << u"txt"_s
            << u"交易时间,交易对方,收/支,金额(元),交易单号\t\n"
               "2026-03-02 08:00:00,早餐店,支出,¥6.00,42000001\t\n2026-03-02 09:00:00,地铁,支出,¥3.00,42000002\t\n"_s
            << u"2026-03-02"_s << QStringList({u"6 早餐店 08:00"_s, u"3 地铁 09:00"_s}) << QStringList();
        // If the inch mark opened a quoted field, the text after it, the following lines included,
        // could be swallowed into one remark. Three stored records show that it does not.
        QTest::newRow("quote in the middle of a field")
            << u"txt"_s
            << u"交易时间,金额,备注\n2026-04-01 10:00:00,25.00,6.1\" 钢化膜\n2026-04-01 11:00:00,5,可乐\n"
               "2026-04-01 12:00:00,18,盒饭\n"_s
            << u"2026-04-01"_s << QStringList({u"25 6.1\" 钢化膜 10:00"_s, u"5 可乐 11:00"_s, u"18 盒饭 12:00"_s})
            << QStringList();
        // The amount holds a comma and the remark starts with a quote that is not closed. Both
        // survive because only TABs split here, and 1,024.00 is read as 1024.
        QTest::newRow("workbook cell with quotes and commas")
            << u"xlsx"_s << u"[表：账单]\n交易时间\t金额\t备注\n2026-04-02T10:00:00.000Z\t1,024.00\t\"苹果,香蕉\n"_s
            << u"2026-04-02"_s << QStringList({u"1024 \"苹果,香蕉 10:00"_s}) << QStringList();
        // Header 1, record 2, repeated header 3, record 4, total 5, note 6: the three skips are
        // numbered by line, and the total is 2 stored + 3 skipped = 5.
        QTest::newRow("totals, notes and the header again")
            << u"txt"_s
            << u"交易时间,金额,备注\n2026-04-03 10:00,5,可乐\n交易时间,金额,备注\n2026-04-03 11:00,8,面包\n"
               "合计,13,\n说明：以上数据仅供参考\n"_s
            << u"2026-04-03"_s << QStringList({u"5 可乐 10:00"_s, u"8 面包 11:00"_s})
            << QStringList({u"3 重复表头，已跳过"_s, u"5 合计行，已跳过"_s, u"6 非交易行，已跳过"_s});
    }
    void everyLineOfATextBill() {
        QFETCH(QString, format);
        QFETCH(QString, content);
        QFETCH(QString, day);
        QFETCH(QStringList, stored);
        QFETCH(QStringList, skipped);
        const ServiceReply reply = post(importBody(content, u"私人"_s, format));
        QCOMPARE(reply.code(), 1000);
        QCOMPARE(skippedOf(reply.data()), skipped);
        QCOMPARE(failuresOf(reply.data()), QStringList());
        QCOMPARE(json::integerOr(reply.data(), "total", -1), stored.size() + skipped.size());
        QCOMPARE(json::integerOr(reply.data(), "success_count", -1), stored.size());
        // The category is guessed; the rest is the row's.
        QStringList got = dayList(day);
        // Drops everything up to the first blank, which is the category: "餐饮 3 水 13:00" would
        // become "3 水 13:00".
        for (QString& row : got) row = row.section(u' ', 1);
        QCOMPARE(got, stored);
    }

    // A bill goes into a ledger shared with the caller by its id, kept under the ledger's owner,
    // even where the caller owns a ledger of the same name; a ledger shared read-only refuses with
    // the share's words, and a ledger out of reach is unknown.
    void sharedLedgersByTheirId() {
        const QString bill = u"交易时间,金额,备注\n2026-05-01 10:00,9,共享账本的午饭\n"_s;
        const qint64 readOnly = shareWithMe(u"13600000121"_s, u"read"_s);
        QVERIFY(readOnly > 0);
        // The request names "私人", which the caller owns as well. A refusal in the share's words
        // shows that the id decides, not the name.
        const ServiceReply refused = post(importBody(bill, u"私人"_s, u"txt"_s, u"text"_s, readOnly));
        QCOMPARE(refused.status, 403);
        QCOMPARE(refused.code(), 2310);
        QCOMPARE(json::text(refused.body, "message"),
                 u"该账本是别人共享给你的，当前是只读（只能查看）。需要记账或修改时，请让账本所有者为你开通可写。"_s);

        const qint64 writable = shareWithMe(u"13600000122"_s, u"write"_s);
        QVERIFY(writable > 0);
        const ServiceReply stored = post(importBody(bill, u"私人"_s, u"txt"_s, u"text"_s, writable));
        QCOMPARE(stored.code(), 1000);
        QCOMPARE(json::integerOr(stored.data(), "success_count", -1), 1);
        // Joining through the record's user id checks whose record it is: it must belong to the
        // owner's phone, although the caller sent the bill.
        QCOMPARE(service_
                     .queryValue(u"SELECT COUNT(*) FROM records r JOIN users u ON u.id = r.user_id "
                                 "WHERE r.ledger_id = ? AND u.phone = ? AND r.record_date = '2026-05-01'"_s,
                                 {writable, u"13600000122"_s})
                     .toInt(),
                 1);
        // The caller's own ledger of the same name has stayed empty, so the bill was not written
        // there by name.
        QVERIFY(dayList(u"2026-05-01"_s).isEmpty());
        // Exactly one entry in the share log: the accepted import leaves one, the refused
        // read-only import none.
        QCOMPARE(service_.queryValue(u"SELECT COUNT(*) FROM ledger_share_logs WHERE content LIKE '%导入账单%'"_s)
                     .toInt(),
                 1);

        // Another user's ledger that is not shared.
        const qint64 notShared = service_.ledgerIdOf(u"13600000121"_s, u"个体户"_s);
        QCOMPARE(post(importBody(bill, u"私人"_s, u"txt"_s, u"text"_s, notShared)).code(), 3507);
        // An id sent after the content would name another ledger than the one the content was read for.
        Json late = importBody(bill);
        // Added after importBody() has already placed the content, so it is sent last. The id
        // itself was accepted above; only its position differs.
        late["ledger_id"] = writable;
        QCOMPARE(post(late).code(), 2003);
    }

    // An old Excel workbook travels as Base64; a business ledger guesses from its own tables.
    void oldExcelIntoTheBusinessLedger() {
        // One row carries a date with a time, the other a date alone. The second is listed at
        // 00:00.
        XlsWriter xls;
        xls.addSheet(u"流水"_s,
                     {{u"交易日期"_s, u"收/支"_s, u"金额"_s, u"摘要"_s},
                      {QDateTime(QDate(2025, 3, 1), QTime(10, 15)), u"支出"_s, 1200.0, u"店面房租费"_s},
                      {QDate(2025, 3, 2), u"收入"_s, 560.5, u"货款"_s}});
        const ServiceReply reply =
            post(importBody(QString::fromLatin1(xls.bytes().toBase64()), u"个体户"_s, u"xls"_s, u"base64"_s));
        QCOMPARE(reply.code(), 1000);
        QCOMPARE(json::integerOr(reply.data(), "success_count", -1), 2);
        QCOMPARE(dayList(u"2025-03-01"_s, u"个体户"_s), QStringList({u"房租 1200 店面房租费 10:15"_s}));
        QCOMPARE(dayList(u"2025-03-02"_s, u"个体户"_s), QStringList({u"销售货物 560.5 货款 00:00"_s}));
        // The personal ledger shows nothing for that day, so the business rows did not land in the
        // default one.
        QVERIFY(dayList(u"2025-03-01"_s).isEmpty());
    }

    // A bill larger than the usual body limit is taken on this route.
    void largeBill() {
        // For i = 29 the line has day 1 + 29 % 28 = 02 and amount 30.29. Days stay within 1 to 28,
        // and the whole part of the amount differs on each line, so no row is an invalid date or a
        // duplicate.
        QString bill = u"日期\t金额\t备注\n"_s;
        for (int i = 0; i < 12000; ++i)
            bill += u"2025-04-%1\t%2.%3\t第%4笔采购记录：门店日常经营所需的零星物品与包装材料\n"_s
                        .arg(1 + i % 28, 2, 10, QChar(u'0'))
                        .arg(1 + i)
                        .arg(i % 100, 2, 10, QChar(u'0'))
                        .arg(i);
        // Guards the test itself: if the text were shortened to 1 MiB or less, the import could
        // pass without trying a larger body.
        QVERIFY(bill.toUtf8().size() > 1024 * 1024);
        const ServiceReply reply = post(importBody(bill));
        QCOMPARE(reply.code(), 1000);
        QCOMPARE(json::integerOr(reply.data(), "success_count", -1), 12000);
    }

    void refusals_data() {
        QTest::addColumn<QString>("member");
        QTest::addColumn<Json>("value");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("code");
        // An empty message means that the wording is not compared for that row.
        QTest::addColumn<QString>("message");
        // A null value stands for "leave this member out"; refusals() erases it instead of sending
        // null.
        QTest::newRow("content missing") << "content" << Json() << 400 << 2003 << QString();
        QTest::newRow("content not text") << "content" << Json(12) << 400 << 2003 << QString();
        // Rows with a missing or wrongly typed member expect HTTP 400, whereas a well-typed but
        // unknown value comes back with HTTP 200 and the error only in the code.
        QTest::newRow("unknown encoding") << "content_encoding" << Json("gzip") << 200 << 2003 << QString();
        QTest::newRow("unknown format") << "file_format" << Json("csv") << 200 << 2003 << QString();
        QTest::newRow("ledger type") << "ledger_type" << Json("shared") << 200 << 2003 << QString();
        QTest::newRow("unknown ledger") << "ledger" << Json("没有这个账本") << 200 << 3507 << QString();
        QTest::newRow("another phone") << "phone" << Json("13600000099") << 403 << 2003 << QString();
        QTest::newRow("no header") << "content" << Json("一行文字\n2025-05-01 3\n") << 200 << 2003
                                   << u"未找到账单表头：请确认文件中有交易时间（或日期）和金额两列"_s;
    }
    void refusals() {
        QFETCH(QString, member);
        QFETCH(Json, value);
        QFETCH(int, status);
        QFETCH(int, code);
        QFETCH(QString, message);
        // Counted over the whole table, so a record written to any ledger by a refused request
        // would be noticed.
        const int before = service_.queryValue(u"SELECT COUNT(*) FROM records"_s).toInt();
        // Each row changes or removes a single member of this otherwise ordinary request, so the
        // refusal can be put down to that member.
        Json body = importBody(u"日期,金额\n2025-05-01,3\n"_s);
        if (value.is_null())
            body.erase(member.toStdString());
        else
            body[member.toStdString()] = value;
        const ServiceReply reply = post(body);
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.code(), code);
        if (!message.isEmpty()) QCOMPARE(json::text(reply.body, "message"), message);
        QCOMPARE(service_.queryValue(u"SELECT COUNT(*) FROM records"_s).toInt(), before);
    }

    void unreadableOldExcel_data() {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("message");
        // The two rows fail at different stages: the first is not Base64 at all, the second
        // decodes properly but yields plain text instead of a workbook. The messages tell them
        // apart.
        QTest::newRow("not base64") << "@@@" << u"xls 文件内容不是有效的 Base64 编码"_s;
        QTest::newRow("not a workbook") << QString::fromLatin1(QByteArray("日期,金额").toBase64())
                                        << u"无法读取 xls 文件，请确认文件未损坏"_s;
    }
    void unreadableOldExcel() {
        QFETCH(QString, content);
        QFETCH(QString, message);
        const ServiceReply reply = post(importBody(content, u"私人"_s, u"xls"_s, u"base64"_s));
        QCOMPARE(reply.code(), 2003);
        QCOMPARE(json::text(reply.body, "message"), message);
    }

    void needsASignedInCaller() {
        // Sent through the test bed without a token, since post() would fill in the signed-in one.
        const ServiceReply reply =
            awaitTask(service_.post(kServiceBillImportPath, importBody(u"日期,金额\n"_s)));
        QCOMPARE(reply.status, 401);
    }
};

MOSS_TEST(TestServiceBillImport, e2e)
#include "test_service_bill_import.moc"
