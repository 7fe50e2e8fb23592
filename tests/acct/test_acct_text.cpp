/*
 * Pins down, as tables, how raw service text becomes wording fit for a user. One function strips
 * technical references such as interface numbers, one swaps voucher status codes inside a sentence
 * for Chinese words, and one names a single status. Each table method feeds the test of the same
 * name without the _data suffix, one run per row, so a new case needs just a new row.
 */
#include "core/acct/acct_text.h"
#include "core/acct/acct_text_json.h"
#include "support/test_registry.h"

#include <QTest>

class TestAcctText : public QObject {
    Q_OBJECT
private slots:
    // The rows show an order of work: the reference goes first with its brackets, then the blanks
    // left over are collapsed and the ends trimmed.
    void userFacingText_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("bracketed API") << "保存失败（API #12）"
                                       << "保存失败";
        QTest::newRow("half-width brackets") << "保存失败 (api 12)"
                                             << "保存失败";
        // The opening and closing bracket need not be of the same width.
        QTest::newRow("mixed brackets") << "保存失败（接口#3)"
                                        << "保存失败";
        // Removing "接口 7" leaves a blank in front, which is trimmed.
        QTest::newRow("bare 接口") << "接口 7 调用失败"
                                   << "调用失败";
        QTest::newRow("bare API with #") << "API#88 返回错误"
                                         << "返回错误";
        // Taking out "#45" leaves a blank on either side of the gap; the two become one.
        QTest::newRow("number reference") << "记录 #45 不存在"
                                          << "记录 不存在";
        // Nothing is put in place of the brackets, so the Chinese words close up without a blank.
        QTest::newRow("empty brackets left behind") << "凭证（#9）已删除"
                                                    << "凭证已删除";
        QTest::newRow("full-width blanks in brackets") << "失败（　API　5　）"
                                                       << "失败";
        // Without "#1" three tabs stand between a and b, and they come out as one plain blank.
        QTest::newRow("tabs collapse") << "a\t\t#1\tb"
                                       << "a b";
        // Text of blanks alone comes back as it is, although blanks at the ends of other texts are
        // trimmed.
        QTest::newRow("blanks only unchanged") << "   "
                                               << "   ";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("nothing technical") << "余额不足"
                                           << "余额不足";
        // Only the Latin API is a reference; "#" needs digits.
        QTest::newRow("hash without digits") << "编号#A"
                                             << "编号#A";
    }
    void userFacingText() {
        QFETCH(QString, value);
        QFETCH(QString, expected);
        QCOMPARE(acctUserFacingText(value), expected);
    }

    void userFacingTextOfJsonValues() {
        // A null value gives empty text, not the word "null". A number is written out, and bare
        // digits without "#" or an interface word stay.
        QCOMPARE(acctUserFacingText(Json()), QString());
        QCOMPARE(acctUserFacingText(Json(12)), QStringLiteral("12"));
        QCOMPARE(acctUserFacingText(json::str(QStringLiteral("保存失败（API #12）"))),
                 QStringLiteral("保存失败"));
    }

    void voucherMessage_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // A Chinese character next to the code does not count as part of its word, while a digit
        // or an underscore does: see POSTED1 and X_DRAFT below, which stay whole.
        QTest::newRow("posted glued to Chinese") << "凭证状态为POSTED，不能删除"
                                                 << "凭证状态为已记账，不能删除";
        QTest::newRow("unknown after 状态为") << "当前状态为CLOSED"
                                              << "当前状态为未知状态";
        // The unknown code is taken whole, underscore included, and the blank before it goes too.
        QTest::newRow("unknown after 状态是 with blank") << "状态是 LOCKED_X"
                                                         << "状态是未知状态";
        QTest::newRow("status assignment") << "status=CLOSED"
                                           << "状态未知";
        QTest::newRow("status assignment blanks") << "status = CLOSED"
                                                  << "状态未知";
        // Known words are replaced before the assignment rule looks for a code. By then "已记账"
        // stands after the equals sign, so the text "status" stays in place.
        QTest::newRow("lower-case word replaced first") << "status = posted"
                                                        << "status = 已记账";
        QTest::newRow("glued to digit") << "POSTED1"
                                        << "POSTED1";
        QTest::newRow("glued to underscore") << "X_DRAFT"
                                             << "X_DRAFT";
        QTest::newRow("every code") << "DRAFT/AUDITED/POSTED/REVERSED"
                                    << "草稿/已审核/已记账/已红冲";
        QTest::newRow("mixed case") << "Reversed 凭证"
                                    << "已红冲 凭证";
        // An unknown word of two letters is left alone even after 状态为, so a plain OK is not turned
        // into an unknown status.
        QTest::newRow("two-letter code stays") << "状态为OK"
                                               << "状态为OK";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("plain") << "保存成功"
                               << "保存成功";
    }
    void voucherMessage() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(acctVoucherUserFacingMessage(text), expected);
    }

    void statusText_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("expected");
        QTest::newRow("draft") << "DRAFT"
                               << "草稿";
        QTest::newRow("audited") << "AUDITED"
                                 << "已审核";
        // The status is trimmed and compared without regard to case.
        QTest::newRow("posted padded lower") << "  posted "
                                             << "已记账";
        QTest::newRow("reversed") << "Reversed"
                                  << "已红冲";
        QTest::newRow("unknown") << "CANCELLED"
                                 << "未知状态";
        // A missing status still gets a word here, whereas acctVoucherUserFacingMessage leaves
        // empty text empty.
        QTest::newRow("empty") << ""
                               << "未知状态";
        QTest::newRow("null") << QString() << "未知状态";
        QTest::newRow("blanks") << "   "
                                << "未知状态";
    }
    void statusText() {
        QFETCH(QString, status);
        QFETCH(QString, expected);
        QCOMPARE(acctVoucherStatusText(status), expected);
    }
};

MOSS_TEST(TestAcctText, unit)
#include "test_acct_text.moc"
