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

    ServiceReply post(Json body, QString token = QString()) {
        return awaitTask(service_.post(kServiceBillImportPath, body, token.isEmpty() ? token_ : token));
    }

    Json importBody(const QString& content, const QString& ledger = u"私人"_s,
                    const QString& format = u"txt"_s, const QString& encoding = u"text"_s) {
        Json body = Json::object();
        body["phone"] = json::str(phone_);
        body["ledger"] = json::str(ledger);
        body["ledger_type"] = ledger == u"个体户"_s ? "business" : "personal";
        body["file_name"] = "bill." + format.toStdString();
        body["file_format"] = json::str(format);
        body["content"] = json::str(content);
        body["content_encoding"] = json::str(encoding);
        return body;
    }

    // The day's records of the ledger, as "category amount description HH:MM" lines.
    QStringList dayList(const QString& day, const QString& ledger = u"私人"_s) {
        const ServiceReply reply =
            awaitTask(service_.get(u"/mosstally/record/list/%1?date=%2&ledger=%3"_s.arg(
                                       phone_, day, QString::fromUtf8(QUrl::toPercentEncoding(ledger))),
                                   token_));
        QStringList rows;
        for (const Json& row : reply.data())
            rows << u"%1 %2 %3 %4"_s.arg(json::text(row, "category"), json::text(row, "amount"),
                                         json::text(row, "description"), json::text(row, "record_time"));
        return rows;
    }

    static QStringList failuresOf(const Json& data) {
        QStringList out;
        for (const Json& f : json::member(data, "failures"))
            out << u"%1 %2"_s.arg(json::text(f, "row"), json::text(f, "reason"));
        return out;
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
                 QStringList({u"total"_s, u"success_count"_s, u"fail_count"_s, u"failures"_s, u"records"_s,
                              u"is_ai"_s}));
        QCOMPARE(json::integerOr(first.data(), "total", -1), 4);
        QCOMPARE(json::integerOr(first.data(), "success_count", -1), 3);
        QCOMPARE(json::integerOr(first.data(), "fail_count", -1), 1);
        QCOMPARE(failuresOf(first.data()), QStringList({u"6 不计收支，已跳过"_s}));
        QCOMPARE(json::member(first.data(), "is_ai"), Json(false));
        const Json& records = json::member(first.data(), "records");
        QCOMPARE(records.size(), size_t(3));
        QCOMPARE(serviceBillImportKeysOf(records[0]),
                 QStringList({u"id"_s, u"action"_s, u"ledger"_s, u"amount"_s, u"category"_s, u"is_expense"_s,
                              u"description"_s, u"record_date"_s}));
        QVERIFY(json::integerOr(records[0], "id", 0) > 0);
        QCOMPARE(json::text(records[0], "action"), u"create"_s);
        QCOMPARE(json::text(records[0], "ledger"), u"私人"_s);
        QCOMPARE(json::text(records[2], "category"), u"工资"_s);
        QCOMPARE(json::member(records[2], "is_expense"), Json(false));

        QCOMPARE(dayList(u"2025-01-05"_s),
                 QStringList({u"交通 23.5 滴滴出行 快车 08:10"_s, u"餐饮 32 星巴克 拿铁咖啡 12:00"_s,
                              u"工资 8000 公司 薪资 20:00"_s}));

        const ServiceReply again = post(importBody(bill));
        QCOMPARE(again.code(), 1000);
        QCOMPARE(json::integerOr(again.data(), "total", -1), 4);
        QCOMPARE(json::integerOr(again.data(), "success_count", -1), 0);
        QCOMPARE(json::integerOr(again.data(), "fail_count", -1), 4);
        QCOMPARE(failuresOf(again.data()), QStringList({u"3 重复记录，已跳过"_s, u"4 重复记录，已跳过"_s,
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
        QTest::newRow("workbook text, header on the first row")
            << u"xlsx"_s
            << u"[表：账单]\n交易时间\t金额\t备注\n2025-05-11T08:00:00.000Z\t3\t豆浆\n"
               "昨天\t4\t油条\n\n2025-05-11T12:00:00.000Z\t十五\t面\n"_s
            << QStringList({u"3 无法识别交易时间"_s, u"5 无法识别金额"_s}) << 1;
        QTest::newRow("workbook text, second sheet")
            << u"xlsx"_s
            << u"[表：说明]\n本账单仅供参考\n\n[表：账单]\n\n交易时间\t金额\t备注\n"
               "昨天\t4\t油条\n2025-05-12T08:00:00.000Z\t3\t豆浆\n"_s
            << QStringList({u"3 无法识别交易时间"_s}) << 1;
        QTest::newRow("text bill") << u"txt"_s
                                   << u"账单\n交易时间,金额,备注\n2025-05-13 08:00,3,豆浆\n昨天,4,油条\n"_s
                                   << QStringList({u"4 无法识别交易时间"_s}) << 1;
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
        const ServiceReply reply =
            post(importBody(content, u"私人"_s, format, format == u"xls"_s ? u"base64"_s : u"text"_s));
        QCOMPARE(reply.code(), 1000);
        QCOMPARE(failuresOf(reply.data()), failures);
        QCOMPARE(json::integerOr(reply.data(), "success_count", -1), written);
        QCOMPARE(json::integerOr(reply.data(), "fail_count", -1), failures.size());
        QCOMPARE(json::integerOr(reply.data(), "total", -1), written + failures.size());
    }

    // A row that says nothing beyond its time and amount (no remark column, an empty remark, or
    // only placeholders and blanks where the counterpart, goods and remark would be) is imported
    // with an empty description, stored as "" and never NULL.
    void rowsThatSayNothingAreImported_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("day");
        QTest::newRow("time and amount only, tab-separated")
            << u"txt"_s << u"交易时间\t金额\n2026-01-01 10:00:00\t12.5\n"_s << u"2026-01-01"_s;
        QTest::newRow("empty remark")
            << u"txt"_s << u"交易时间,金额,备注\n2026-01-02 10:00,3,\n"_s << u"2026-01-02"_s;
        QTest::newRow("remark -") << u"txt"_s << u"交易时间,金额,备注\n2026-01-03 10:00,3,-\n"_s
                                  << u"2026-01-03"_s;
        QTest::newRow("remark /") << u"txt"_s << u"交易时间,金额,备注\n2026-01-04 10:00,3,/\n"_s
                                  << u"2026-01-04"_s;
        QTest::newRow("remark of blanks")
            << u"txt"_s << u"交易时间,金额,备注\n2026-01-05 10:00,3,  \u3000 \n"_s << u"2026-01-05"_s;
        QTest::newRow("payment app row of placeholders")
            << u"txt"_s
            << u"交易时间,交易类型,交易对方,商品,收/支,金额(元),支付方式,当前状态,交易单号,商户单号,备注\n"
               "2026-01-06 10:00:00,商户消费,/,/,支出,¥8.00,零钱,支付成功,4200001,/,/\n"_s
            << u"2026-01-06"_s;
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
        QCOMPARE(json::integerOr(post(importBody(head + row + row)).data(), "success_count", -1), 2);
        QCOMPARE(json::integerOr(post(importBody(head + row + row)).data(), "success_count", -1), 0);
        QCOMPARE(json::integerOr(post(importBody(head + row + row + row)).data(), "success_count", -1), 1);
        QCOMPARE(dayList(u"2025-02-01"_s).size(), 3);
    }

    // An old Excel workbook travels as Base64; a business ledger guesses from its own tables.
    void oldExcelIntoTheBusinessLedger() {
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
        QVERIFY(dayList(u"2025-03-01"_s).isEmpty());
    }

    // A bill larger than the usual body limit is taken on this route.
    void largeBill() {
        QString bill = u"日期\t金额\t备注\n"_s;
        for (int i = 0; i < 12000; ++i)
            bill += u"2025-04-%1\t%2.%3\t第%4笔采购记录：门店日常经营所需的零星物品与包装材料\n"_s
                        .arg(1 + i % 28, 2, 10, QChar(u'0'))
                        .arg(1 + i)
                        .arg(i % 100, 2, 10, QChar(u'0'))
                        .arg(i);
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
        QTest::addColumn<QString>("message");
        QTest::newRow("content missing") << "content" << Json() << 400 << 2003 << QString();
        QTest::newRow("content not text") << "content" << Json(12) << 400 << 2003 << QString();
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
        const int before = service_.queryValue(u"SELECT COUNT(*) FROM records"_s).toInt();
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
        const ServiceReply reply =
            awaitTask(service_.post(kServiceBillImportPath, importBody(u"日期,金额\n"_s)));
        QCOMPARE(reply.status, 401);
    }
};

MOSS_TEST(TestServiceBillImport, e2e)
#include "test_service_bill_import.moc"
