/*
 * Checks how bill files turn into text: decoding raw bytes, writing a workbook out as lines,
 * scanning XML in pieces, reading a file from disk, and reading the reply to an import. Workbooks
 * come from libxlsxwriter where it can write the case, and otherwise from hand-made XML parts
 * packed into an archive. Data-driven tests follow Qt Test's pairing: a slot ending in _data fills
 * a table, and the slot of the same name runs once per row. Malformed input is expected to throw
 * FormatError from the decoder, the extractor and the scanner, while the file reader reports an
 * outcome instead.
 */
#include "base/app_error.h"
#include "bill_fixtures.h"
#include "core/bill/bill_file.h"
#include "core/bill/bill_import_wire.h"
#include "core/bill/xml_scanner.h"
#include "support/await_task.h"
#include "support/test_registry.h"

#include <QCoro/QCoroFuture>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Writes down what the scanner reports, one line per event; the pieces of one text run are
// joined (as bytes: a piece may end inside a character), so the log does not depend on where
// pieces end.
class ScanLog : public XmlScanHandler {
public:
    // Scanned events in document order: a start tag with its attributes, an end tag, or a quoted
    // run of text.
    QStringList events;

    // Flushes first, so that text standing before the tag is logged ahead of it. Attribute values
    // are logged without quotes or escaping, so attr="&quot;q&quot; &apos;" shows as attr="q" '.
    void start(std::string_view name, std::span<const XmlAttribute> attributes) override {
        flush();
        QString line = u"<"_s + QString::fromUtf8(name.data(), qsizetype(name.size()));
        for (const XmlAttribute& a : attributes)
            line += u" "_s + QString::fromUtf8(a.name.data(), qsizetype(a.name.size())) + u"="_s +
                    QString::fromUtf8(a.value.data(), qsizetype(a.value.size()));
        events << line + u">"_s;
    }
    void end(std::string_view name) override {
        flush();
        events << u"</"_s + QString::fromUtf8(name.data(), qsizetype(name.size())) + u">"_s;
    }
    // Collects raw bytes and decodes nothing yet. With pieces of one byte, a three-byte character
    // such as 中 may arrive in three calls, and decoding each alone would give replacement
    // characters.
    void text(std::string_view utf8) override { text_.append(utf8); }
    // The answer is the same in whatever element is open, so the log covers text throughout the
    // document.
    bool wantsText() const override { return true; }

private:
    // Turns the joined bytes into one event. An empty run gives none, so two tags side by side
    // have no "" between them. It runs at tags only, so text still pending when the scan ends is
    // not logged.
    void flush() {
        if (text_.empty()) return;
        events << u"\""_s + QString::fromUtf8(text_.data(), qsizetype(text_.size())) + u"\""_s;
        text_.clear();
    }
    std::string text_;
};

// Feeds the document in slices of the given size, which must be above zero or the loop would not
// advance. The last slice is cut to what is left: 10 bytes in pieces of 3 go in as 3, 3, 3 and 1.
QStringList scan(const QByteArray& xml, qsizetype piece) {
    ScanLog log;
    XmlScanner scanner(log);
    for (qsizetype at = 0; at < xml.size(); at += piece)
        scanner.feed(std::string_view(xml.constData() + at, size_t(std::min(piece, xml.size() - at))));
    // Needed even after the last byte: that an element is still open, or that no root came at all,
    // can be known only once the input is declared over. An empty document skips the loop and
    // still gets here.
    scanner.finish();
    return log.events;
}

}  // namespace

// The two readers of bill files: text decoding and the text form of a workbook.
class TestBillFile : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    // The temporary directory is removed together with the test object, so no test cleans up its
    // own files.
    QString path(const QString& name) const { return dir_.filePath(name); }

    // Extracts a one-sheet package made of the given rows and, where a test needs them, styles,
    // shared strings and workbook properties. Each call reuses the name parts.xlsx, which is
    // harmless because extraction works on the returned bytes and not on the file.
    QString extractParts(const QByteArray& sheetData, const QByteArray& styles = {},
                         const QByteArray& strings = {}, const QByteArray& workbookPr = {}) {
        const QByteArray bytes = bill_fixtures::writePackage(
            path(u"parts.xlsx"_s), bill_fixtures::minimalParts(sheetData, styles, strings, workbookPr));
        // Ends the process, because the QVERIFY macros are made for functions returning void and
        // this one returns a QString.
        if (bytes.isEmpty()) qFatal("the package could not be written");
        return extractXlsx(bytes);
    }

private slots:
    // The rows together fix an order of attempts: a byte-order mark decides first, then valid
    // UTF-8, then whole GBK, and Latin-1 takes what remains. Moving GBK ahead of UTF-8 would
    // garble ordinary UTF-8 bills, since many of their byte pairs are also valid GBK.
    void decodeText_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("utf-8") << u"日期\t金额\n"_s.toUtf8() << u"日期\t金额\n"_s;
        QTest::newRow("utf-8 with a byte-order mark")
            << QByteArray("\xEF\xBB\xBF") + u"交易时间"_s.toUtf8() << u"交易时间"_s;
        // Invalid as UTF-8 (a GBK lead byte followed by a trail byte UTF-8 does not allow).
        QTest::newRow("gbk") << bill_fixtures::gbk(u"交易时间,收/支,金额\n2024-03-05,支出,12.50\n"_s)
                             << u"交易时间,收/支,金额\n2024-03-05,支出,12.50\n"_s;
        // Cut inside its last character, the text is no whole GBK (nor UTF-8), whatever came before.
        const QByteArray cut = bill_fixtures::gbk(u"交易时间,金额\n2024-03-05,12.50,餐"_s).chopped(1);
        // Latin-1 gives one character for each byte, so the expected text is as long as the input
        // and nothing is lost, though the Chinese is unreadable.
        QTest::newRow("gbk cut inside its last character") << cut << QString::fromLatin1(cut);
        // The six bytes of 日期 are cut to E6 97 A5 E6 9C. As GBK they would pair up as E6 97 and A5
        // E6, leaving 9C as a lead byte without its trail, so this text also ends up as Latin-1.
        QTest::newRow("utf-8 cut inside its last character")
            << u"日期"_s.toUtf8().chopped(1) << QString::fromLatin1(u"日期"_s.toUtf8().chopped(1));
        // 0xFF never starts a GBK character either.
        QTest::newRow("latin-1") << QByteArray("caf\xE9 \xFF\xFE") << u"café ÿþ"_s;
        // No bytes is valid input and gives an empty string, not an error.
        QTest::newRow("empty") << QByteArray() << QString();
        QTest::newRow("ascii") << QByteArray("a,b\r\n") << u"a,b\r\n"_s;
        // A spreadsheet's "Unicode text": UTF-16 after its byte-order mark, in either order.
        QTest::newRow("utf-16 little-endian")
            << QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char*>(u"日期\t金额\r\n"), 14)
            << u"日期\t金额\r\n"_s;
        // The explicit length is needed because the literal holds a zero byte, at which QByteArray
        // would otherwise stop after six bytes. Behind the mark the high byte comes first: 65 E5
        // is 日, 67 1F is 期 and 00 0A is the newline.
        QTest::newRow("utf-16 big-endian") << QByteArray("\xFE\xFF\x65\xE5\x67\x1F\x00\x0A", 8) << u"日期\n"_s;
    }
    void decodeText() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        // The leading :: reaches the free function; without it the name would find this test slot.
        QCOMPARE(::decodeText(bytes), text);
    }

    // Bytes no decoder here reads are refused, never read as some other text: UTF-16 that does not
    // decode after its mark, and NULs without a mark (UTF-16 written without one).
    void undecodableText_data() {
        QTest::addColumn<QByteArray>("bytes");
        // Three bytes follow the mark: one whole code unit and half of another.
        QTest::newRow("utf-16 of an odd length") << QByteArray("\xFF\xFE\xE5\x65\x1F");
        // Read low byte first, this is D800 and then 0041: a high surrogate followed by a plain A
        // instead of its low half.
        QTest::newRow("utf-16 with a lone surrogate") << QByteArray("\xFF\xFE\x00\xD8\x41\x00", 6);
        // Read high byte first, this is 0041 and then DC00: a low surrogate with no high half
        // before it.
        QTest::newRow("utf-16 with a lone surrogate at its end") << QByteArray("\xFE\xFF\x00\x41\xDC\x00", 6);
        // E5 65 fits the lead and trail ranges of GBK and the bytes after it are ASCII, so the NUL
        // at the end is what marks this input as something other than GBK text.
        QTest::newRow("utf-16 without its mark") << QByteArray("\xE5\x65\x1F\x67\x0A\x00", 6);
    }
    void undecodableText() {
        QFETCH(QByteArray, bytes);
        QVERIFY_THROWS_EXCEPTION(FormatError, ::decodeText(bytes));
    }

    // An empty expected format stands for "no format". Letter case does not matter, and the last
    // suffix decides, so bill.xlsx.zip is not taken for a workbook.
    void formatsByName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("format");
        QTest::newRow("xlsx") << "账单.xlsx"
                              << "xlsx";
        QTest::newRow("upper-case XLSX") << "BILL.XLSX"
                                         << "xlsx";
        QTest::newRow("xls") << "alipay.Xls"
                             << "xls";
        QTest::newRow("txt") << "wechat.txt"
                             << "txt";
        QTest::newRow("csv") << "bill.csv" << QString();
        QTest::newRow("xlsx in the middle") << "bill.xlsx.zip" << QString();
    }
    void formatsByName() {
        QFETCH(QString, name);
        QFETCH(QString, format);
        // value_or folds a missing format into an empty string, which lets one comparison serve
        // both the known and the unknown names.
        QCOMPARE(billFileFormatOf(name).value_or(QString()), format);
    }

    // Two sheets in order; empty cells dropped so later cells move left; an empty row before a
    // row with content is an empty line, so each row stands on the line of its number; the cell
    // kinds.
    void workbookOfTwoSheets() {
        // Row and column numbers here count from zero, while formulas and the extracted lines
        // follow the sheet's own numbering from one.
        const QByteArray bytes = bill_fixtures::writeWorkbook(path(u"two.xlsx"_s), [](lxw_workbook* book) {
            lxw_worksheet* first = workbook_add_worksheet(book, "收支");
            lxw_format* dateTime = bill_fixtures::numberFormat(book, "yyyy-mm-dd hh:mm");
            lxw_format* dateOnly = workbook_add_format(book);
            // Format 14 is the built-in short date. The file refers to it by number without a
            // format string, so the reader has to recognise the number itself.
            format_set_num_format_index(dateOnly, 14);
            lxw_format* time = bill_fixtures::numberFormat(book, "hh:mm:ss");
            // The quoted 年, 月 and 日 are literal text inside the format; the y, m and d outside the
            // quotes make it a date.
            lxw_format* chineseDate = bill_fixtures::numberFormat(book, "yyyy\"年\"m\"月\"d\"日\"");
            lxw_format* bold = workbook_add_format(book);
            format_set_bold(bold);

            bill_fixtures::writeText(first, 0, 0, u"日期"_s);
            // The bold format is what puts this cell into the file: libxlsxwriter ignores a blank
            // cell that has no format. It gives an empty field between 日期 and 金额.
            worksheet_write_blank(first, 0, 1, bold);
            // The spaces around the text are expected to be trimmed from the output.
            bill_fixtures::writeText(first, 0, 2, u"  金额 "_s);

            // The fraction of a second must survive as milliseconds: 5.25 becomes 05.250.
            lxw_datetime at{2024, 3, 5, 12, 30, 5.25};
            worksheet_write_datetime(first, 1, 0, &at, dateTime);
            worksheet_write_number(first, 1, 1, 100, nullptr);
            worksheet_write_number(first, 1, 2, 12.5, nullptr);
            worksheet_write_boolean(first, 1, 3, 1, nullptr);
            // A rich string is stored as separately formatted runs, which must join without a gap:
            // 红 and 烧肉 give 红烧肉.
            lxw_rich_string_tuple red{bold, const_cast<char*>("红")};
            lxw_rich_string_tuple rest{nullptr, const_cast<char*>("烧肉")};
            // The null pointer ends the list; libxlsxwriter takes no count and would read past the
            // array without it.
            lxw_rich_string_tuple* runs[] = {&red, &rest, nullptr};
            worksheet_write_rich_string(first, 1, 4, runs, nullptr);
            // 112.5 is the stored result of B2+C2, that is 100 + 12.5. libxlsxwriter does not
            // calculate it, and the extracted text shows this stored value rather than the
            // formula.
            worksheet_write_formula_num(first, 1, 5, "=B2+C2", nullptr, 112.5);

            bill_fixtures::writeText(first, 2, 0, u"   "_s);
            worksheet_write_blank(first, 2, 1, bold);

            lxw_datetime day{2024, 3, 6, 0, 0, 0};
            worksheet_write_datetime(first, 3, 0, &day, dateOnly);
            // A time of day is a fraction of a day: 12 × 3600 + 30 × 60 + 45 = 45045 seconds out
            // of 86400, shown as 12:30:45. Columns B and D are not written in this row and still
            // yield empty fields.
            worksheet_write_number(first, 3, 2, 45045.0 / 86400.0, time);
            worksheet_write_boolean(first, 3, 4, 0, nullptr);

            lxw_datetime newYear{2024, 1, 31, 0, 0, 0};
            worksheet_write_datetime(first, 4, 3, &newYear, chineseDate);
            worksheet_write_number(first, 4, 4, -3, nullptr);
            worksheet_write_number(first, 4, 5, 12.345, nullptr);

            lxw_worksheet* second = workbook_add_worksheet(book, "第二页");
            bill_fixtures::writeText(second, 0, 0, u"商品"_s);
            // Row index 3 and column index 2 put this on the sheet's fourth line, after two empty
            // lines and behind two TABs.
            bill_fixtures::writeText(second, 3, 2, u"咖啡"_s);
        });
        QVERIFY(!bytes.isEmpty());
        // Every cell stays in its column: an empty one between two is an empty field, and a row's
        // first text has a TAB for each column before it.
        QCOMPARE(extractXlsx(bytes),
                 u"[表：收支]\n"
                 "日期\t\t金额\n"
                 "2024-03-05T12:30:05.250Z\t100\t12.5\ttrue\t红烧肉\t112.5\n"
                 "\n"
                 "2024-03-06T00:00:00.000Z\t\t12:30:45\t\tfalse\n"
                 "\t\t\t2024-01-31T00:00:00.000Z\t-3\t12.345\n"
                 "\n"
                 "[表：第二页]\n"
                 "商品\n"
                 "\n"
                 "\n"
                 "\t\t咖啡\n"_s);
    }

    // A sheet and shared strings far longer than one piece of the archive read whole.
    void largeSheetAcrossPieces() {
        // Being constexpr, it can be read inside the lambda below without a capture.
        constexpr int kRows = 6000;
        const QByteArray bytes = bill_fixtures::writeWorkbook(path(u"large.xlsx"_s), [](lxw_workbook* book) {
            lxw_worksheet* sheet = workbook_add_worksheet(book, "大表");
            lxw_format* dateOnly = workbook_add_format(book);
            format_set_num_format_index(dateOnly, 14);
            for (int r = 0; r < kRows; ++r) {
                // A quarter is exact in binary, so the expected text can be built as the row
                // number followed by .25 with no rounding to allow for.
                worksheet_write_number(sheet, lxw_row_t(r), 0, r + 0.25, nullptr);
                // The row number makes each string different, so the shared string table grows
                // with the sheet. The characters &<> are escaped in the XML and may be split by
                // the end of a piece.
                bill_fixtures::writeText(sheet, r, 1, u"第%1行的备注&<>"_s.arg(r));
                // 45292 is the serial number of 2024-01-01, a leap year of 366 days. Row 60 holds
                // 45352, which is 2024-03-01, and row 366 starts again at January 1.
                worksheet_write_number(sheet, lxw_row_t(r), 2, 45292 + r % 366, dateOnly);
            }
        });
        // The first arg call replaces both places marked %1, so the number and the remark share
        // the row number; the second call then fills in the date.
        QString expected = u"[表：大表]\n"_s;
        for (int r = 0; r < kRows; ++r)
            expected += u"%1.25\t第%1行的备注&<>\t%2T00:00:00.000Z\n"_s.arg(r).arg(
                QDate(2024, 1, 1).addDays(r % 366).toString(Qt::ISODate));
        QCOMPARE(extractXlsx(bytes), expected);
    }

    // Sheets without a single value still give their headers, so the content is never empty.
    void allEmptyWorkbook() {
        // The first sheet has one blank cell and one cell of whitespace, the second has no cells.
        // Neither yields a line below its header, and the empty line between them is the separator
        // of sheets. Null names let libxlsxwriter choose Sheet1 and Sheet2.
        const QByteArray bytes = bill_fixtures::writeWorkbook(path(u"empty.xlsx"_s), [](lxw_workbook* book) {
            lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
            lxw_format* bold = workbook_add_format(book);
            format_set_bold(bold);
            worksheet_write_blank(sheet, 0, 0, bold);
            bill_fixtures::writeText(sheet, 1, 1, u" \t "_s);
            workbook_add_worksheet(book, nullptr);
        });
        QCOMPARE(extractXlsx(bytes), u"[表：Sheet1]\n\n[表：Sheet2]\n"_s);
    }

    // Cell forms that libxlsxwriter never writes, in a hand-made package.
    void cellForms_data() {
        QTest::addColumn<QByteArray>("cells");
        QTest::addColumn<QString>("line");
        // The way the number is written decides, not its value: 100.0 keeps its decimal part,
        // while the 100 of the two-sheet workbook stays whole. The sign of negative zero is kept
        // too.
        QTest::newRow("whole number stored as a double")
            << QByteArray(R"(<c r="A1"><v>100.0</v></c><c r="B1"><v>-0.0</v></c>)") << u"100.0\t-0.0"_s;
        // Numbers are printed anew and not copied: 2.5E3 style input becomes 2500.0, with .0
        // because it was not written as a whole number, while very small and very large values
        // keep an exponent in lower case.
        QTest::newRow("exponent forms")
            << QByteArray(R"(<c><v>1.5E-7</v></c><c><v>1E+21</v></c><c><v>2.5e3</v></c>)")
            << u"1.5e-7\t1e+21\t2500.0"_s;
        // 0.000001 is still written out in full, where 1.5E-7 in the row above takes an exponent.
        // The whole number +42 loses its plus sign.
        QTest::newRow("decimals") << QByteArray(
                                         R"(<c><v>0.1</v></c><c><v>-12.5</v></c><c><v>0.000001</v></c>)"
                                         R"(<c><v>1234.5678</v></c><c><v>+42</v></c>)")
                                  << u"0.1\t-12.5\t0.000001\t1234.5678\t42"_s;
        // The 21 digits do not fit a 64-bit integer, so the value goes through a double, keeps
        // about 17 significant digits and gets the .0 of a decimal number.
        QTest::newRow("whole literal past 64 bits")
            << QByteArray(R"(<c><v>123456789012345678901</v></c>)") << u"123456789012345680000.0"_s;
        QTest::newRow("inline rich text")
            << QByteArray(
                   R"(<c t="inlineStr"><is><r><t xml:space="preserve"> 甲</t></r><r><t>乙 </t></r></is></c>)")
            << u"甲乙"_s;
        // The value is an index into the shared strings. The katakana reading stored beside entry
        // 0 is a pronunciation aid and must not be joined to the text.
        QTest::newRow("shared string with a phonetic guide")
            << QByteArray(R"(<c t="s"><v>0</v></c>)") << u"東京"_s;
        QTest::newRow("formula text and error")
            << QByteArray(
                   R"(<c t="str"><f>A1&amp;"x"</f><v>a&amp;b</v></c><c t="e"><f>1/0</f><v>#DIV/0!</v></c>)")
            << u"a&b\t#DIV/0!"_s;
        // With nothing stored there is no text to show, and the formula itself does not stand in
        // for it. The cell still takes up column A, so 7 comes after a TAB.
        QTest::newRow("formula without a cached value")
            << QByteArray(R"(<c><f>SUM(A2:A3)</f></c><c><v>7</v></c>)") << u"\t7"_s;
        // The date is already text here, not a serial number. It is brought to the same form as
        // the other dates, with milliseconds and Z, and the hour does not shift.
        QTest::newRow("iso date cell")
            << QByteArray(R"(<c t="d"><v>2024-03-05T12:30:00</v></c>)") << u"2024-03-05T12:30:00.000Z"_s;
        QTest::newRow("booleans") << QByteArray(R"(<c t="b"><v>0</v></c><c t="b"><v>1</v></c>)")
                                  << u"false\ttrue"_s;
        // Excel's calendar counts a February 29, 1900 that did not exist, as serial 60. Serial 59
        // is therefore February 28 and 61 is March 1, so days on the two sides of 60 need
        // different offsets.
        QTest::newRow("the first days of 1900")
            << QByteArray(R"(<c s="1"><v>1</v></c><c s="1"><v>59</v></c><c s="1"><v>61</v></c>)")
            << u"1900-01-01T00:00:00.000Z\t1900-02-28T00:00:00.000Z\t1900-03-01T00:00:00.000Z"_s;
        // Each s is an index into the cell formats built in the test below. Under [h]:mm:ss, 1.25
        // days shows as 06:00:00, the part of the day alone. Index 9 lies past the five formats
        // and leaves the number as it is.
        QTest::newRow("custom date, elapsed time, number and general formats")
            << QByteArray(R"(<c s="1"><v>45356.5</v></c><c s="2"><v>1.25</v></c><c s="3"><v>45356.5</v></c>)"
                          R"(<c s="4"><v>45356</v></c><c s="9"><v>45356</v></c>)")
            << u"2024-03-05T12:00:00.000Z\t06:00:00\t45356.5\t45356\t45356"_s;
    }
    void cellForms() {
        QFETCH(QByteArray, cells);
        QFETCH(QString, line);
        // The date format in cellStyleXfs is there to mislead: counting it would shift the indexes
        // of cellXfs by one and s="1" would no longer be a date. The format with [Red] holds a
        // letter d inside brackets, which must not make it a date either.
        const QByteArray styles =
            R"(<numFmts count="4"><numFmt numFmtId="164" formatCode="[$-804]yyyy/m/d\ h:mm"/>)"
            "<numFmt numFmtId=\"165\" formatCode=\"[h]:mm:ss\"/>"
            // Not a raw string: moc loses its way in one that holds ")\"".
            "<numFmt numFmtId=\"166\" formatCode=\"0.00_);[Red]\\(0.00\\)\"/>"
            R"(<numFmt numFmtId="167" formatCode="General"/></numFmts>)"
            R"(<cellStyleXfs count="1"><xf numFmtId="14"/></cellStyleXfs>)"
            R"(<cellXfs count="5"><xf numFmtId="0"/><xf numFmtId="164"/><xf numFmtId="165"/><xf numFmtId="166"/>)"
            R"(<xf numFmtId="167"/></cellXfs>)";
        const QByteArray strings = R"(<si><t>東京</t><rPh sb="0" eb="2"><t>トウキョウ</t></rPh></si>)";
        QCOMPARE(extractParts("<row r=\"1\">" + cells + "</row>", styles, strings),
                 u"[表：账单]\n"_s + line + u'\n');
    }

    // Every cell stands in its column, by its reference ("C1"): an empty or missing cell between two
    // with text is an empty field, the row's first text has a TAB before it for each column before
    // its own, and empty cells after the last text give nothing. A cell without a reference, or one
    // not after the cell before it (or past the sheet's last column), is the column after that cell.
    void cellsKeepTheirColumns_data() {
        QTest::addColumn<QByteArray>("cells");
        QTest::addColumn<QString>("line");
        QTest::newRow("an empty cell between two")
            << QByteArray(R"(<c r="A1"><v>1</v></c><c r="B1" t="inlineStr"><is><t> </t></is></c><c r="C1"><v>3</v></c>)")
            << u"1\t\t3"_s;
        QTest::newRow("a missing cell between two")
            << QByteArray(R"(<c r="A1"><v>1</v></c><c r="D1"><v>4</v></c>)") << u"1\t\t\t4"_s;
        // A1 is present but has no value, so it counts as a column and not as the row's first
        // text.
        QTest::newRow("the first text in a later column")
            << QByteArray(R"(<c r="A1"/><c r="C1"><v>3</v></c><c r="D1"><v>4</v></c>)") << u"\t\t3\t4"_s;
        QTest::newRow("empty cells after the last text")
            << QByteArray(R"(<c r="A1"><v>1</v></c><c r="B1"/><c r="E1" t="inlineStr"><is><t> </t></is></c>)")
            << u"1"_s;
        // Counting on from B1, the cell without content is column C and the last one is column D,
        // hence two TABs between 2 and 4.
        QTest::newRow("cells without a reference follow the one before")
            << QByteArray(R"(<c r="B1"><v>2</v></c><c/><c><v>4</v></c>)") << u"\t2\t\t4"_s;
        // After C1, the reference A1 points backwards, so that cell becomes column D. The
        // lower-case b1 also lies before D and its cell becomes column E. No text is overwritten
        // or lost.
        QTest::newRow("a reference not after the cell before")
            << QByteArray(R"(<c r="C1"><v>3</v></c><c r="A1"><v>4</v></c><c r="b1"><v>5</v></c>)")
            << u"\t\t3\t4\t5"_s;
        // XFD, column 16384, is the last one a sheet has, so XFE1 is placed after A1, in column B.
        // AB is column 28, which is 26 TABs further on than column 2.
        QTest::newRow("past the last column")
            << QByteArray(R"(<c r="A1"><v>1</v></c><c r="XFE1"><v>2</v></c><c r="AB1"><v>28</v></c>)")
            << u"1\t2"_s + QString(26, u'\t') + u"28"_s;
        // The step from one letter to two: Z is 26, with 25 TABs before it, and AA is 1 × 26 + 1 =
        // 27, its direct neighbour.
        QTest::newRow("wide columns") << QByteArray(R"(<c r="Z1"><v>26</v></c><c r="AA1"><v>27</v></c>)")
                                      << QString(25, u'\t') + u"26\t27"_s;
    }
    void cellsKeepTheirColumns() {
        QFETCH(QByteArray, cells);
        QFETCH(QString, line);
        QCOMPARE(extractParts("<row r=\"1\">" + cells + "</row>"), u"[表：账单]\n"_s + line + u'\n');
    }

    // Each row with content stands on the line of its sheet row after the sheet's line, whether
    // the rows before it are missing from the sheet or present and empty; a row number that cannot
    // be one counts as the row after the one before; empty rows at the end give nothing.
    void rowsStandOnTheLineOfTheirNumber_data() {
        QTest::addColumn<QByteArray>("rows");
        QTest::addColumn<QString>("text");
        QTest::newRow("first rows missing")
            << QByteArray(R"(<row r="3"><c><v>1</v></c></row>)") << u"\n\n1\n"_s;
        QTest::newRow("empty rows present")
            << QByteArray(
                   R"(<row r="1"><c><v>1</v></c></row><row r="2"><c t="inlineStr"><is><t> </t></is></c>)"
                   R"(</row><row r="3"/><row r="4"><c><v>4</v></c></row>)")
            << u"1\n\n\n4\n"_s;
        // Numbering goes on from 2, so the empty row is 3 and the last one is 4.
        QTest::newRow("rows without numbers follow the one before")
            << QByteArray(R"(<row r="2"><c><v>2</v></c></row><row/><row><c><v>4</v></c></row>)")
            << u"\n2\n\n4\n"_s;
        // The 2 after row 5 counts as 6, the number beyond the limit of 1048576 as 7, and x as 8.
        // Taking 99999999 at its word would put nearly a hundred million empty lines into the
        // text.
        QTest::newRow("a number not after the row before, and one past the sheet's last row")
            << QByteArray(R"(<row r="5"><c><v>5</v></c></row><row r="2"><c><v>6</v></c></row>)"
                          R"(<row r="99999999"><c><v>7</v></c></row><row r="x"><c><v>8</v></c></row>)")
            << u"\n\n\n\n5\n6\n7\n8\n"_s;
        QTest::newRow("empty rows at the end")
            << QByteArray(R"(<row r="1"><c><v>1</v></c></row><row r="9"/><row r="10"><c/></row>)")
            << u"1\n"_s;
    }
    void rowsStandOnTheLineOfTheirNumber() {
        QFETCH(QByteArray, rows);
        QFETCH(QString, text);
        QCOMPARE(extractParts(rows), u"[表：账单]\n"_s + text);
    }

    // With the date1904 flag, serial 0 is 1904-01-01 and 1.5 is noon on the next day. The same
    // numbers mean other dates in workbooks without the flag, so it has to be read before dates
    // are converted.
    void dateSystem1904() {
        const QByteArray styles = R"(<cellXfs count="2"><xf numFmtId="0"/><xf numFmtId="14"/></cellXfs>)";
        QCOMPARE(extractParts(R"(<row><c s="1"><v>0</v></c><c s="1"><v>1.5</v></c></row>)", styles, {},
                              R"(<workbookPr date1904="1"/>)"),
                 u"[表：账单]\n1904-01-01T00:00:00.000Z\t1904-01-02T12:00:00.000Z\n"_s);
    }

    void unreadableWorkbooks_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("not an archive") << QByteArray("日期,金额\n2024-03-05,12\n");
        QTest::newRow("no workbook") << bill_fixtures::writePackage(dir_.filePath(u"none.xlsx"_s),
                                                                    {{u"a.txt"_s, "x"}});
        // The c element is still open when its row closes, so the sheet is not well-formed XML.
        QList<QPair<QString, QByteArray>> broken = bill_fixtures::minimalParts(R"(<row><c><v>1</v></row>)");
        QTest::newRow("malformed sheet")
            << bill_fixtures::writePackage(dir_.filePath(u"broken.xlsx"_s), broken);
        // The table holds one string, at index 0, and the cell asks for index 3. This is refused
        // instead of being shown as an empty cell.
        QTest::newRow("shared string out of range") << bill_fixtures::writePackage(
            dir_.filePath(u"range.xlsx"_s),
            bill_fixtures::minimalParts(R"(<row><c t="s"><v>3</v></c></row>)", {}, "<si><t>a</t></si>"));
    }
    void unreadableWorkbooks() {
        QFETCH(QByteArray, bytes);
        // A package that could not be built must fail here and not pass as a workbook that was
        // refused.
        QVERIFY(!bytes.isEmpty());
        QVERIFY_THROWS_EXCEPTION(FormatError, extractXlsx(bytes));
    }

    // Workbooks that would take far more memory than their size: an archive that unpacks to much
    // more than it packs is refused from its directory, before a byte is unpacked; shared strings
    // past their count are refused while they are read.
    void oversizedWorkbooksAreRefused_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        // The single shared string is 40 MiB of one letter, which compresses extremely well: at a
        // thousand to one it takes up about 42 KB of the archive.
        QTest::newRow("packs a thousand times")
            << bill_fixtures::writePackage(
                   dir_.filePath(u"bomb.xlsx"_s),
                   bill_fixtures::minimalParts(R"(<row><c t="s"><v>0</v></c></row>)", {},
                                               "<si><t>" + QByteArray(40 * 1024 * 1024, 'a') + "</t></si>"))
            << u"xlsx 文件解压后过大，无法读取"_s;
        QByteArray items;
        // Because of the <=, this makes 2097153 items, one more than 2 × 1024 × 1024. The sheet
        // uses none of them, so the bound is on the table and not on what cells refer to.
        for (int i = 0; i <= 2 * 1024 * 1024; ++i) items += "<si/>";
        QTest::newRow("too many shared strings")
            << bill_fixtures::writePackage(
                   dir_.filePath(u"strings.xlsx"_s),
                   bill_fixtures::minimalParts(R"(<row><c><v>1</v></c></row>)", {}, items))
            << u"xlsx 文件的共享字符串过多，无法读取"_s;
    }
    void oversizedWorkbooksAreRefused() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        QVERIFY(!bytes.isEmpty());
        // Stays empty if nothing is thrown, and the comparison with the message then fails. The
        // exception is caught by hand because its message matters here, not just its type.
        QString thrown;
        try {
            extractXlsx(bytes);
        } catch (const FormatError& e) {
            thrown = e.message();
        }
        QCOMPARE(thrown, message);
    }

    // The scanner of the large parts reports the same whichever way the document is cut.
    void scannerIgnoresWherePiecesEnd() {
        // Packs many forms into one document: a byte-order mark, a comment, prefixed names, both
        // kinds of quotes, spaces before >, an element closed in its own tag, CDATA, a processing
        // instruction and references. The hexadecimal 4E2D is 中 and the decimal 25991 is 文.
        const QByteArray xml =
            u"\xFEFF<?xml version=\"1.0\"?>\n<!-- note -->\n"
            "<x:sheet xmlns:x=\"urn:m\"><x:row r=\"1\"><c t=\"s\" s=\'2\' >"
            "<v>a &amp; b &lt;&#x4E2D;&#25991;&gt;</v></c><c/><c><![CDATA[<raw> & ]]></c>"
            "<?pi inside?><t attr=\"&quot;q&quot; &apos;\">中文 text</t></x:row ></x:sheet>\n"_s.toUtf8();
        // Element names lose their prefix, while the attribute name xmlns:x keeps it. <c/> gives a
        // start and an end, and what lies outside the root element leaves no event.
        const QStringList expected{u"<sheet xmlns:x=urn:m>"_s,
                                   u"<row r=1>"_s,
                                   u"<c t=s s=2>"_s,
                                   u"<v>"_s,
                                   u"\"a & b <中文>\""_s,
                                   u"</v>"_s,
                                   u"</c>"_s,
                                   u"<c>"_s,
                                   u"</c>"_s,
                                   u"<c>"_s,
                                   u"\"<raw> & \""_s,
                                   u"</c>"_s,
                                   u"<t attr=\"q\" '>"_s,
                                   u"\"中文 text\""_s,
                                   u"</t>"_s,
                                   u"</row>"_s,
                                   u"</sheet>"_s};
        QCOMPARE(scan(xml, xml.size()), expected);
        // A piece of one byte cuts inside each tag, reference and Chinese character; the larger
        // sizes move the cuts to other places.
        for (const qsizetype piece : {1, 2, 3, 7, 64}) QCOMPARE(scan(xml, piece), expected);
    }

    void scannerRefusesWhatIsNotWellFormed_data() {
        QTest::addColumn<QByteArray>("xml");
        QTest::newRow("crossed tags") << QByteArray("<a><b></a></b>");
        QTest::newRow("not closed") << QByteArray("<a><b></b>");
        QTest::newRow("cut in a tag") << QByteArray("<a><b x=\"1");
        // nbsp belongs to HTML; XML itself defines just amp, lt, gt, quot and apos.
        QTest::newRow("unknown entity") << QByteArray("<a>&nbsp;</a>");
        // D800 is half of a surrogate pair and not a character, so no reference may name it.
        QTest::newRow("bad character reference") << QByteArray("<a>&#xD800;</a>");
        QTest::newRow("attribute without quotes") << QByteArray("<a x=1></a>");
        QTest::newRow("text after the root") << QByteArray("<a></a>text");
        QTest::newRow("two roots") << QByteArray("<a></a><b></b>");
        QTest::newRow("nothing") << QByteArray("  ");
    }
    void scannerRefusesWhatIsNotWellFormed() {
        QFETCH(QByteArray, xml);
        // Pieces of two bytes make the errors appear across cuts as well. The unfinished documents
        // and the one of blanks can fail only at the finish call inside scan.
        QVERIFY_THROWS_EXCEPTION(FormatError, scan(xml, 2));
    }

    // A sheet that declares a document type goes through the general reader, with the same text.
    void sheetWithADocumentType() {
        const QByteArray cells =
            R"(<row><c t="inlineStr"><is><t>甲&amp;乙</t></is></c><c><v>1.50</v></c></row>)";
        const QString plain = extractParts(cells);
        QList<QPair<QString, QByteArray>> parts = bill_fixtures::minimalParts(cells);
        // Puts the declaration directly before the root element, where XML requires it, and leaves
        // the package's other parts as they are.
        for (auto& [name, content] : parts)
            if (name == u"xl/worksheets/sheet1.xml"_s)
                content.insert(content.indexOf("<worksheet"), "<!DOCTYPE worksheet>");
        QCOMPARE(extractXlsx(bill_fixtures::writePackage(path(u"doctype.xlsx"_s), parts)), plain);
        // Fixes the text itself; the comparison above would also hold if both readers were wrong
        // in the same way.
        QCOMPARE(plain, u"[表：账单]\n甲&乙\t1.5\n"_s);
    }

    void cancelledExtractionGivesNothing() {
        const QByteArray bytes = bill_fixtures::writePackage(
            path(u"c.xlsx"_s), bill_fixtures::minimalParts(R"(<row><c><v>1</v></c></row>)"));
        // The callback asks for a stop from its first call. The result is an empty string and not
        // an exception, and it cannot be mistaken for a workbook's text, which has at least a
        // sheet header.
        QCOMPARE(extractXlsx(bytes, [] { return true; }), QString());
    }

    // The reader off the event loop: each outcome, and the Base64 of an old Excel file.
    void readingFiles() {
        // The inner coroutine takes its strings by value, so they live in its frame until the read
        // has finished. It captures nothing, because the temporary lambda is gone before a
        // suspended coroutine resumes.
        const auto read = [](const QString& file, const QString& format) {
            return awaitTask([](QString f, QString fmt) -> QCoro::Task<BillFileRead> {
                co_return co_await readBillFile(f, fmt);
            }(file, format));
        };
        // Opening and closing without a write leaves a file of zero bytes, which has an outcome of
        // its own, apart from a failure.
        QFile empty(path(u"empty.txt"_s));
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
        QCOMPARE(read(empty.fileName(), u"txt"_s).outcome, BillFileRead::Outcome::empty);

        QFile old(path(u"old.xls"_s));
        QVERIFY(old.open(QIODevice::WriteOnly));
        // Four bytes are no complete Excel file, yet the read succeeds: an xls is passed on as it
        // is, without being parsed. Base64 turns the first three bytes into 0M8R and the single
        // last one into 4A==.
        old.write("\xD0\xCF\x11\xE0");
        old.close();
        const BillFileRead xls = read(old.fileName(), u"xls"_s);
        QCOMPARE(xls.outcome, BillFileRead::Outcome::read);
        QCOMPARE(xls.content, std::string("0M8R4A=="));
        QCOMPARE(xls.encoding, u"base64"_s);

        // The same bytes read as xlsx are no archive. The error comes back as an outcome with a
        // message, so the caller has no exception to catch.
        const BillFileRead broken = read(old.fileName(), u"xlsx"_s);
        QCOMPARE(broken.outcome, BillFileRead::Outcome::failed);
        QVERIFY(!broken.error.isEmpty());

        QCOMPARE(read(path(u"missing.txt"_s), u"txt"_s).outcome, BillFileRead::Outcome::failed);
    }

    // The import reply as the service sends it, and the shapes a reader must survive.
    void importSummaryReadsTheReply() {
        // Row numbers arrive as JSON numbers and are kept as text, so 3 becomes "3". The stray "x"
        // among the failures is not an object and is passed over without spoiling the two around
        // it.
        const BillImportSummary read = billImportSummaryFrom(*json::parse(QByteArray(
            R"({"total":7,"success_count":5,"fail_count":2,"failures":[{"row":3,"reason":"金额无效"},
                {"row":6,"reason":"重复记录"},"x"],"records":[{"action":"create","id":11}],"is_ai":false})")));
        QCOMPARE(read.total, 7);
        QCOMPARE(read.successCount, 5);
        QCOMPARE(read.failCount, 2);
        QCOMPARE(read.failures, (QList<BillImportFailure>{{u"3"_s, u"金额无效"_s}, {u"6"_s, u"重复记录"_s}}));
        QVERIFY(!read.isAi);

        // A fractional total is cut, not rounded: 2.9 gives 2. Missing counts are zero, and a
        // failure without a row gets the text "null".
        const BillImportSummary sparse = billImportSummaryFrom(
            *json::parse(QByteArray(R"({"total":2.9,"failures":[{"reason":"x"}],"is_ai":true})")));
        QCOMPARE(sparse.total, 2);
        QCOMPARE(sparse.successCount, 0);
        QCOMPARE(sparse.failures, (QList<BillImportFailure>{{u"null"_s, u"x"_s}}));
        QVERIFY(sparse.isAi);
        // A reply that is not an object gives the default summary.
        QCOMPARE(billImportSummaryFrom(Json::array()), BillImportSummary());
    }
};

// The moc file is included below because the Q_OBJECT class is defined in this source file and not
// in a header.
MOSS_TEST(TestBillFile, unit)
#include "test_bill_file.moc"
