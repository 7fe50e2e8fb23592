/*
 * Checks the sentence failureText gives the user for a service result under four wording tables.
 * texts_data lists the cases, and Qt Test runs texts once for each of them, rebuilding a
 * ServiceResult from the row and comparing the sentence. The two share column names, column types
 * and the short table keys, so a change to one of these has to be made in both.
 */
#include "core/ui/failure_text.h"
#include "support/test_registry.h"

#include <QTest>

using Kind = ServiceResult::Kind;

// What the user is told for each kind of result under each area's wording.
class TestFailureText : public QObject {
    Q_OBJECT

private slots:
    void texts_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("kind");
        // 64 bits wide, so that the row with 1 << 40 arrives whole: cut to 32 bits, that code
        // would read as 0.
        QTest::addColumn<qint64>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("text");
        const QString readOnly = kReadOnlySharedLedgerText;
        // The expected text is a QString because some rows take it from a shared constant and
        // others from a literal.
        struct Row {
            const char* name;
            const char* table;
            Kind kind;
            qint64 code;
            const char* message;
            QString text;
        };
        // Pairs of rows pin down what wins. Code 3003 with "服务的话" gives the code's own text under
        // "check" but the service's message, trimmed, under "record", where a blank message falls
        // back to the code's text. Code 2310 under "record" gives the read-only text even though a
        // message came with it.
        const Row rows[] = {
            {"ok", "check", Kind::ok, 1000, "好", QString()},
            {"refusal by code", "check", Kind::refused, 3003, "服务的话", "验证码不匹配"},
            {"unknown code", "check", Kind::refused, 42, "", "操作失败，请稍后重试"},
            {"code beyond int", "check", Kind::refused, qint64(1) << 40, "", "操作失败，请稍后重试"},
            {"network", "check", Kind::network, 0, "", "网络连接失败，请检查网络状态"},
            {"time-out", "later", Kind::timedOut, 0, "", "网络连接失败，请稍后重试"},
            {"unreadable falls back to network", "later", Kind::unreadable, 0, "",
             "网络连接失败，请稍后重试"},
            {"2310 without a read-only text", "later", Kind::refused, 2310, "只读", "操作失败，请稍后重试"},
            {"message first", "record", Kind::refused, 3003, "  服务的话 ", "服务的话"},
            {"blank message", "record", Kind::refused, 3003, "  ", "验证码不匹配"},
            {"2310 read-only", "record", Kind::refused, 2310, "别的话", readOnly},
            {"record unreadable", "record", Kind::unreadable, 5999, "", "操作失败，请稍后重试"},
            {"record network", "record", Kind::network, 0, "", "网络连接失败，请检查网络后重试"},
            {"acct unavailable", "acct", Kind::unavailable, -1, "",
             "服务暂时不可用，请稍后重试；若反复失败请联系客服"},
            {"acct unavailable saying why", "acct", Kind::unavailable, -1,
             " 读取数据用时过长，已中止，请稍后重试 ", "读取数据用时过长，已中止，请稍后重试"},
            {"acct unavailable with a blank message", "acct", Kind::unavailable, -1, " ",
             "服务暂时不可用，请稍后重试；若反复失败请联系客服"},
            {"unavailable saying why, codes first", "check", Kind::unavailable, -1, "忙",
             "网络连接失败，请检查网络状态"},
            {"acct unreadable", "acct", Kind::unreadable, -1, "", "数据加载失败，请稍后重试"},
            {"acct refusal", "acct", Kind::refused, 3801, "期间已结账", "期间已结账"},
            {"a reply cut off", "check", Kind::cutOff, 0, "", kReplyCutOffText},
            {"a reply cut off, acct", "acct", Kind::cutOff, -1, "", kReplyCutOffText},
            {"no room in the service's temporary folder", "acct", Kind::storageFull, 5001,
             " 临时文件夹空间不足 ", "临时文件夹空间不足"},
            {"no room, no words", "check", Kind::storageFull, 0, "", kServiceStorageFullText},
        };
        // Values go in the order of the addColumn calls and with their exact types, hence
        // int(row.kind). The messages hold Chinese and need fromUtf8.
        for (const Row& row : rows)
            QTest::newRow(row.name) << QString::fromLatin1(row.table) << int(row.kind) << row.code
                                    << QString::fromUtf8(row.message) << row.text;
    }
    void texts() {
        QFETCH(QString, table);
        QFETCH(int, kind);
        QFETCH(qint64, code);
        QFETCH(QString, message);
        QFETCH(QString, text);
        // Each row's table must be a key here: value() gives a null pointer for an unknown one,
        // and the comparison dereferences it.
        const QHash<QString, const FailureTexts*> tables{{"check", &kCheckNetworkFailures},
                                                         {"later", &kRetryLaterFailures},
                                                         {"record", &kRecordWriteFailures},
                                                         {"acct", &kAcctFailures}};
        ServiceResult result;
        result.kind = Kind(kind);
        result.code = code;
        result.message = message;
        QCOMPARE(failureText(result, *tables.value(table)), text);
    }
};

MOSS_TEST(TestFailureText, unit)
#include "test_failure_text.moc"
