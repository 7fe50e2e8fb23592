#include "bill_lines.h"
#include "core/bill/bill_file.h"
#include "core/bill/bill_import.h"
#include "core/foundation/net/api_config.h"
#include "core/foundation/net/http_service.h"
#include "core/foundation/net/service_result.h"
#include "support/await_task.h"
#include "support/service_process.h"
#include "support/service_test_bed.h"
#include "support/test_registry.h"

#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;
using namespace bill_lines;

namespace {

const QString kBillLinesPhone = u"13600000047"_s;

QString billLinesFormName(Form form) {
    switch (form) {
        case Form::csv:
            return u"csv"_s;
        case Form::tab:
            return u"tab"_s;
        case Form::workbook:
            return u"xlsx"_s;
    }
    return {};
}

// A stored record as "HH:mm cents 支出|收入 description".
QString billLinesStoredText(const QString& time, qint64 cents, bool isExpense, const QString& description) {
    return u"%1 %2 %3 %4"_s.arg(time, QString::number(cents), isExpense ? u"支出"_s : u"收入"_s, description);
}

QStringList billLinesRowsOf(const QList<BillImportFailure>& rows) {
    QStringList out;
    for (const BillImportFailure& row : rows) out << row.row + u' ' + row.reason;
    return out;
}

}  // namespace

// Every line of a bill after its header is, in the import's reply, exactly one of stored, failed
// with a reason or skipped with its reason, and "total" counts them; every stored amount and
// direction is the line's. Bills made of known parts (bill_lines.h) in every combination of their
// form (CSV text, TAB text, workbook), column layout (income and expense apart in either order, one
// of them empty, 0.00 or both filled, under 收入/支出 or 借方发生额/贷方发生额; signed amounts in every
// negative form; a running balance beside unsigned amounts, negative in every form, that tells their
// direction; a card's amount in other currencies beside the yuan posted; a direction word under 类别
// or a column of no known name; kind words known and unknown beside signed amounts; DR/CR marks; a
// brokerage's 资金流水 whose amount holds its fee; an order export's 实付金额 beside quantity, price,
// freight and discount; a fee or a service charge beside the amount, the balance showing whether the
// amount holds it; 订单金额 and 优惠 beside 实付; a share beside the group's total; a payroll slip's
// net pay; 到账金额 beside the amount; a status column; a column of "+" and "-"; 收款/付款 and
// 进账/出账 under names of no known role; figures in another currency by their header's unit; plain
// bills whose columns are known by their cells: a collection code's, a utility bill, a reimbursement
// sheet, an instalment plan, a member app's; a figure column or a direction column whose role is not
// known, when the bill is refused naming it), encoding (UTF-8 with or without its mark, UTF-16 after
// its mark) and line ends, each holding every kind of description cell with every way of writing an
// amount, a duplicate row, an unreadable row, a row a column contradicts (its balance, its sign), a
// subtotal, a dated subtotal and totals, a note, the header again, and a second table with its own
// header whose last rows follow a quote left open; read by the client's own file readers and sent by
// its own request to the real service, then imported a second time, when every stored line is a
// skipped duplicate. A line's truth is what the bill's parts put in it: a line a column of its bill
// contradicts (its balance moved otherwise, its sign or status says otherwise) is never stored.
class TestBillImportLines : public QObject {
    Q_OBJECT

    ServiceTestBed service_;
    std::unique_ptr<ServiceProcessSettings> settings_;
    QString token_;
    QTemporaryDir folder_;

    // The ledger's records of the day as billLinesStoredText lines, sorted.
    QStringList storedOn(QDate day) {
        const ServiceResult reply =
            awaitTask(callService(ServiceMethod::get, ApiConfig::recordListPath(kBillLinesPhone), nullptr,
                                  {.query = QList<QPair<QString, QString>>{
                                       {u"date"_s, day.toString(Qt::ISODate)}, {u"ledger"_s, u"私人"_s}}}));
        QStringList rows;
        for (const Json& row : reply.data)
            rows << billLinesStoredText(
                json::text(row, "record_time"),
                qRound64(json::number(json::member(row, "amount")).value_or(-1) * 100),
                json::isTrue(row, "is_expense"), json::text(row, "description"));
        rows.sort();
        return rows;
    }

private slots:
    void initTestCase() {
        QVERIFY(folder_.isValid());
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        const ServiceReply login = service_.signInReply(kBillLinesPhone);
        QCOMPARE(login.code(), 1000);
        token_ = json::text(login.body, "access_token");
        settings_ = std::make_unique<ServiceProcessSettings>(service_);
        HttpService::accessTokenProvider = [this] { return std::optional<QString>(token_); };
    }
    void cleanupTestCase() {
        HttpService::accessTokenProvider = nullptr;
        settings_.reset();
        awaitTask(service_.stop());
    }

    void everyLineIsAccountedFor_data() {
        QTest::addColumn<int>("form");
        QTest::addColumn<int>("layout");
        QTest::addColumn<int>("encoding");
        QTest::addColumn<bool>("crlf");
        // Text bills in UTF-8 with each line end, with and without a byte-order mark, and in UTF-16
        // after its mark (a spreadsheet's "Unicode text" is little-endian with CRLF).
        const QList<QPair<Encoding, bool>> texts{{Encoding::utf8, false},    {Encoding::utf8, true},
                                                 {Encoding::utf8Bom, false}, {Encoding::utf8Bom, true},
                                                 {Encoding::utf16le, true},  {Encoding::utf16be, false}};
        static const char* const encodingNames[] = {"utf8", "utf8 bom", "utf16le", "utf16be"};
        int n = 0;
        for (const Form form : {Form::csv, Form::tab, Form::workbook})
            for (const Layout layout : kLayouts)
                for (const auto& [encoding, crlf] : texts) {
                    // A workbook has neither.
                    if (form == Form::workbook && (encoding != Encoding::utf8 || crlf)) continue;
                    QTest::addRow("%s layout%d %s%s #%d", qPrintable(billLinesFormName(form)), int(layout),
                                  encodingNames[int(encoding)], crlf ? " crlf" : "", n++)
                        << int(form) << int(layout) << int(encoding) << crlf;
                }
    }
    void everyLineIsAccountedFor() {
        QFETCH(int, form);
        QFETCH(int, layout);
        QFETCH(int, encoding);
        QFETCH(bool, crlf);
        const Form f = Form(form);
        // Each bill on a day of its own.
        static int bills = 0;
        const QDate day = QDate(2024, 1, 1).addDays(bills++);
        const QList<Row> rows = billRows(f, Layout(layout), day);
        const Written written = f == Form::workbook
                                    ? writeWorkbook(folder_.filePath(u"bill%1.xlsx"_s.arg(bills)), rows)
                                    : writeText(f, rows, Encoding(encoding), crlf);
        QVERIFY(!written.bytes.isEmpty());
        const QString content = f == Form::workbook ? extractXlsx(written.bytes) : decodeText(written.bytes);

        QStringList stored;
        QStringList failed;
        QStringList skipped;
        for (const NumberedTruth& line : written.lines) {
            const Truth& t = line.truth;
            if (t.outcome == Truth::Outcome::stored)
                stored << billLinesStoredText(t.time, t.cents, t.isExpense, t.description);
            else if (t.outcome == Truth::Outcome::failed)
                failed << QString::number(line.line);
            else
                skipped << u"%1 %2"_s.arg(line.line).arg(t.reason);
        }
        stored.sort();

        const auto import = [&] {
            return awaitTask(
                postBillImport({.phone = kBillLinesPhone,
                                .ledger = u"私人"_s,
                                .fileName = u"bill.%1"_s.arg(f == Form::workbook ? u"xlsx"_s : u"txt"_s),
                                .fileFormat = f == Form::workbook ? u"xlsx"_s : u"txt"_s,
                                .content = content.toStdString(),
                                .contentEncoding = u"text"_s}));
        };
        const auto failedRows = [](const BillImportSummary& summary) {
            QStringList rows;
            for (const BillImportFailure& failure : summary.failures) {
                if (failure.reason.isEmpty() || failure.reason == u"null"_s) rows << u"no reason"_s;
                rows << failure.row;
            }
            return rows;
        };

        const BillImportReply first = import();
        if (const std::optional<QString> refusal = refusalOf(Layout(layout))) {
            // A column whose role is not known: nothing of the bill is stored, and the reason names it.
            QVERIFY(first.status.isRefused());
            QCOMPARE(first.status.message, *refusal);
            QCOMPARE(storedOn(day), QStringList());
            return;
        }
        QVERIFY2(first.status.isOk(), qPrintable(first.status.message + first.status.error));
        const BillImportSummary& one = first.summary;
        QCOMPARE(billLinesRowsOf(one.skipped), skipped);
        QCOMPARE(failedRows(one), failed);
        QCOMPARE(one.successCount, qint64(stored.size()));
        QCOMPARE(one.failCount, qint64(failed.size()));
        QCOMPARE(one.skipCount, qint64(skipped.size()));
        QCOMPARE(one.total, qint64(written.lines.size()));
        QCOMPARE(storedOn(day), stored);

        // Again: every stored line is now a duplicate, skipped; nothing more is stored.
        QStringList skippedAgain = skipped;
        for (const NumberedTruth& line : written.lines)
            if (line.truth.outcome == Truth::Outcome::stored)
                skippedAgain << u"%1 重复记录，已跳过"_s.arg(line.line);
        std::stable_sort(skippedAgain.begin(), skippedAgain.end(), [](const QString& a, const QString& b) {
            return a.section(u' ', 0, 0).toInt() < b.section(u' ', 0, 0).toInt();
        });
        const BillImportReply second = import();
        QVERIFY(second.status.isOk());
        QCOMPARE(billLinesRowsOf(second.summary.skipped), skippedAgain);
        QCOMPARE(failedRows(second.summary), failed);
        QCOMPARE(second.summary.successCount, 0);
        QCOMPARE(second.summary.total, qint64(written.lines.size()));
        QCOMPARE(storedOn(day), stored);
    }
};

MOSS_TEST(TestBillImportLines, e2e)
#include "test_bill_import_lines.moc"
