/*
 * Converts the service's report rows into what the report screen shows, copies and exports. List
 * reports are read row by row, while the balance sheet is first split into two columns whose last
 * rows become totals; the screen rows, the plain-text copy and its row count all build on that one
 * split. Elements that are not objects are dropped on each of these paths, so the copy and its
 * count stay in step. The functions keep no state, and the type strings choose between the balance
 * sheet and the list form.
 */
#include "core/acct/reports/acct_report.h"
#include "core/acct/reports/acct_report_blank_note.h"
#include "core/acct/reports/acct_report_wire.h"

#include "core/acct/acct_clip_table.h"
#include "core/ledger/ledger_business_info.h"

#include <QRegularExpression>
#include <cmath>

bool acctSingleReport(const QString& bookType) { return bookType == u"SIMPLE" || bookType == u"BASIC"; }

QStringList acctReportTypes(bool singleReport) {
    if (singleReport) return {kAcctTaxableIncomeReport};
    // This is the tab order; the export body lists the same types in an order of its own.
    return {kAcctTaxableIncomeReport, kAcctBalanceSheetReport, kAcctRetainedReport};
}

QString acctReportTypeName(const QString& type) {
    if (type == kAcctBalanceSheetReport) return QStringLiteral("资产负债表");
    if (type == kAcctRetainedReport) return QStringLiteral("留存利润表");
    return QStringLiteral("应税所得表");
}

QString acctReportTabLabel(const QString& type) { return acctReportTypeName(type); }

QString acctAmountText(const Json& value) {
    double number = 0;
    // Numbers and numeric texts both end up with two decimals, so 1234.5 and "1234.5" look the
    // same. A text that is no number is shown trimmed as it came, which keeps a remark from the
    // service readable instead of turning it into 0.
    if (value.is_number()) {
        number = value.get<double>();
    } else {
        const QString text = json::text(value).trimmed();
        bool ok = false;
        number = text.toDouble(&ok);
        if (!ok || !std::isfinite(number)) return text;
    }
    // Only a JSON number can arrive here without being finite; texts such as "inf" have already
    // been returned above.
    if (!std::isfinite(number)) return json::text(value);
    return formatFixed(number, 2);
}

bool acctIsBlankRow(const Json& row) {
    if (!row.is_object()) return false;
    const Json& blank = json::member(row, "blank");
    // Only the JSON value true counts. A text "true" or a number 1 leaves the row an ordinary one
    // with its amount.
    return blank.is_boolean() && blank.get<bool>();
}

QString acctCellAmountText(const Json& row) {
    return acctIsBlankRow(row) ? QStringLiteral("—") : acctAmountText(json::member(row, "amount"));
}

QString acctReportRowItem(const Json& row) { return json::text(json::member(row, "item")).trimmed(); }

QString acctBalanceSheetCellTitle(const Json& row) { return json::text(json::member(row, "title")); }

QString acctReportRowTitle(const Json& row) {
    if (!row.is_object()) return QString();
    // Only a missing or null title falls back to the item. An empty title is kept and shown as
    // empty.
    if (row.contains("title") && !row["title"].is_null()) return json::text(row["title"]);
    if (row.contains("item") && !row["item"].is_null()) return json::text(row["item"]);
    return QString();
}

QString acctReportSectionDivider(const Json& previous) {
    // Despite the parameter's name, acctReportRowOf passes the row being read, so the answer
    // describes the line below that same row.
    const QString item = json::text(json::member(previous, "item")).trimmed();
    return item == u"OPERATING_INCOME" || item == u"TAXABLE_INCOME" ? item : QString();
}

namespace {

QString cumulativeSpan(int month) {
    // Month 3 gives "1—3 月". January has no span to show and gives "1 月".
    return month > 1 ? QStringLiteral("1—%1 月").arg(month) : QStringLiteral("%1 月").arg(month);
}

}  // namespace

QString acctPeriodScopeText(const QString& type, int year, int month) {
    if (type == kAcctBalanceSheetReport)
        return QStringLiteral("本表为 %1 年 %2 月末的余额（时点数）。").arg(year).arg(month);
    return QStringLiteral("本表为 %1 年 ").arg(year) + cumulativeSpan(month) +
           QStringLiteral("累计数，不是当月发生数。");
}

AcctBalanceSheetSplit acctSplitBalanceSheet(const Json& rows) {
    AcctBalanceSheetSplit out;
    if (!rows.is_array()) return out;
    for (const Json& row : rows) {
        if (!row.is_object()) continue;
        // Only "RIGHT", in upper or lower case, goes to the right column. A row with another side
        // or none lands on the left, so no object row is lost.
        const bool right = json::text(json::member(row, "side")).toUpper() == u"RIGHT";
        (right ? out.rightBody : out.leftBody).append(row);
    }
    // The totals are found by position alone, so the service's row order matters. Left rows A, B,
    // C give the body A, B and the total C; a column with a single row has a total and an empty
    // body, and a column without rows has neither.
    if (!out.leftBody.isEmpty()) out.leftTotal = out.leftBody.takeLast();
    if (!out.rightBody.isEmpty()) out.rightTotal = out.rightBody.takeLast();
    return out;
}

AcctReportRow acctReportRowOf(const Json& row) {
    // The order has to follow the fields of AcctReportRow: this is positional initialisation and
    // all six are strings, so a swap would still compile.
    return {acctReportRowItem(row),  acctReportRowTitle(row),  acctBalanceSheetCellTitle(row),
            acctCellAmountText(row), acctReportBlankNote(row), acctReportSectionDivider(row)};
}

QList<AcctReportRow> acctReportRowsOf(const Json& rows) {
    QList<AcctReportRow> out;
    if (rows.is_array())
        for (const Json& row : rows)
            if (row.is_object()) out.append(acctReportRowOf(row));
    return out;
}

AcctBalanceSheetRows acctBalanceSheetRowsOf(const Json& rows) {
    const AcctBalanceSheetSplit split = acctSplitBalanceSheet(rows);
    const auto read = [](const QList<Json>& list) {
        QList<AcctReportRow> out;
        for (const Json& row : list) out.append(acctReportRowOf(row));
        return out;
    };
    const auto readOne = [](const std::optional<Json>& row) {
        return row ? std::optional(acctReportRowOf(*row)) : std::nullopt;
    };
    return {read(split.leftBody), readOne(split.leftTotal), read(split.rightBody), readOne(split.rightTotal)};
}

QString acctPeriodStatusOf(const Json& list, int month) {
    if (list.is_array()) {
        const QString wanted = QString::number(month);
        for (const Json& entry : list) {
            // The month is compared as text: "3" matches month 3, but "03" does not. The first
            // matching entry decides.
            if (!entry.is_object() || json::text(json::member(entry, "month")).trimmed() != wanted) continue;
            const QString status = json::text(json::member(entry, "status")).trimmed().toUpper();
            return status.isEmpty() ? QStringLiteral("OPEN") : status;
        }
    }
    // A month the list does not mention counts as open. The controller uses an empty status for a
    // failed request, so the two cases stay apart.
    return QStringLiteral("OPEN");
}

QString acctPeriodStatusText(const QString& status) {
    if (status == u"CLOSED") return QStringLiteral("已结账");
    if (status == u"OPEN") return QStringLiteral("未结账");
    return QString();
}

QString acctInputAmountText(const Json& value) {
    double number = 0;
    if (value.is_number()) {
        number = value.get<double>();
    } else {
        bool ok = false;
        number = json::text(value).trimmed().toDouble(&ok);
        if (!ok) return QString();
    }
    // Zero becomes an empty input field, and acctParseInputAmount reads an empty field back as
    // zero, so an untouched figure survives a save.
    if (!std::isfinite(number) || number == 0) return QString();
    return json::formatNumber(number);
}

std::optional<Money> acctParseInputAmount(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return Money();
    // "12", "12." and ".5" pass; "-3", "1e3", "1,000" and a lone "." are refused. The caller has
    // to tell the refusal (no value) from the zero that an empty text gives.
    static const QRegularExpression plain(QStringLiteral("^(\\d+(\\.\\d*)?|\\.\\d+)$"));
    if (!plain.match(trimmed).hasMatch()) return std::nullopt;
    return Money::parse(trimmed);
}

QString acctClipboardPeriodLine(const QString& type, int year, int month) {
    if (type == kAcctBalanceSheetReport) return QStringLiteral("报表期间：%1 年 %2 月").arg(year).arg(month);
    return QStringLiteral("报表期间：%1 年 ").arg(year) + cumulativeSpan(month) + QStringLiteral("累计");
}

namespace {

// Heading, texts of every line: the column's width.
int clipColumnWidth(const QString& heading, const QList<QStringList>& lines, int column) {
    qsizetype width = heading.size();
    // value() yields an empty string for a line shorter than the column, so uneven lines do not
    // break the measuring. The extra 2 is room around the text: a longest cell of 10 gives a width
    // of 12.
    for (const QStringList& line : lines) width = std::max(width, line.value(column).size());
    return int(width + 2);
}

// Unlike the screen, which shows "—", a blank row leaves its amount cell empty in the copied text.
QString clipAmount(const Json& row) { return acctIsBlankRow(row) ? QString() : acctAmountText(json::member(row, "amount")); }

QString clipTitle(const Json& row) { return json::text(json::member(row, "title")).trimmed(); }

QStringList reportClipboardRows(const Json& rows) {
    QList<QStringList> lines;
    if (rows.is_array()) {
        for (const Json& row : rows) {
            if (!row.is_object()) continue;
            lines.append({acctReportRowTitle(row).trimmed(), clipAmount(row)});
        }
    }
    // Widths are measured only after all lines are collected, because borders, headings and rows
    // must share them to line up.
    const QList<int> widths{clipColumnWidth(QStringLiteral("项目"), lines, 0),
                            clipColumnWidth(QStringLiteral("金额"), lines, 1)};
    const QList<AcctClipAlign> aligns{AcctClipAlign::left, AcctClipAlign::right};
    QStringList out{acctClipBorder(widths), acctClipRow({QStringLiteral("项目"), QStringLiteral("金额")}, widths, aligns),
                    acctClipBorder(widths)};
    for (const QStringList& line : lines) out.append(acctClipRow(line, widths, aligns));
    out.append(acctClipBorder(widths));
    return out;
}

QStringList balanceSheetClipboardRows(const Json& rows) {
    const AcctBalanceSheetSplit split = acctSplitBalanceSheet(rows);
    QList<QStringList> lines;
    const auto side = [](const std::optional<Json>& row) {
        return row ? QStringList{clipTitle(*row), clipAmount(*row)} : QStringList{QString(), QString()};
    };
    for (int i = 0; i < split.bodyRows(); ++i) {
        lines.append(side(i < split.leftBody.size() ? std::optional(split.leftBody[i]) : std::nullopt) +
                     side(i < split.rightBody.size() ? std::optional(split.rightBody[i]) : std::nullopt));
    }
    // The totals share the last line, below both bodies, however uneven these are. The line is
    // written even when neither column has a total.
    lines.append(side(split.leftTotal) + side(split.rightTotal));
    const QStringList headings{QStringLiteral("资产"), QStringLiteral("金额"), QStringLiteral("负债及业主权益"),
                               QStringLiteral("金额")};
    QList<int> widths;
    // Four columns, matching the four cells each line gets from its two sides; headings, widths
    // and alignments have to change together.
    for (int c = 0; c < 4; ++c) widths.append(clipColumnWidth(headings[c], lines, c));
    const QList<AcctClipAlign> aligns{AcctClipAlign::left, AcctClipAlign::right, AcctClipAlign::left,
                                      AcctClipAlign::right};
    QStringList out{acctClipBorder(widths), acctClipRow(headings, widths, aligns), acctClipBorder(widths)};
    for (const QStringList& line : lines) out.append(acctClipRow(line, widths, aligns));
    out.append(acctClipBorder(widths));
    return out;
}

}  // namespace

QString acctReportClipboardText(const QString& type, int year, int month, const Json& rows) {
    QStringList lines{QStringLiteral("当前报表：") + acctReportTypeName(type), acctClipboardPeriodLine(type, year, month),
                      QString()};
    lines += type == kAcctBalanceSheetReport ? balanceSheetClipboardRows(rows) : reportClipboardRows(rows);
    return lines.join(u'\n');
}

int acctReportClipboardCount(const QString& type, const Json& rows) {
    // The extra 1 is the shared totals line, so 5 and 3 body rows count as 6, and a sheet without
    // rows still counts 1.
    if (type == kAcctBalanceSheetReport) return acctSplitBalanceSheet(rows).bodyRows() + 1;
    int count = 0;
    if (rows.is_array())
        for (const Json& row : rows) count += row.is_object() ? 1 : 0;
    return count;
}

bool acctReportHasRows(const Json& rows) {
    // Looks for an object rather than testing for an empty array, since other elements would never
    // become a row.
    if (!rows.is_array()) return false;
    return std::any_of(rows.begin(), rows.end(), [](const Json& row) { return row.is_object(); });
}

QStringList acctReportExportMissingItems(const LedgerBusinessInfo& info) {
    QStringList missing;
    if (info.entityName.trimmed().isEmpty()) missing << QStringLiteral("个体户名称");
    if (info.address.trimmed().isEmpty()) missing << QStringLiteral("经营地址");
    // A year below 1 stands for one not filled in.
    if (info.openYear < 1) missing << QStringLiteral("开业年份");
    return missing;
}

QString acctReportExportMissingText(const QStringList& missing) {
    return QStringLiteral("本账本还没有填写") + joinLedgerBusinessInfoItems(missing) +
           QStringLiteral(
               "。\n报表封面上必须注明个体户名称、地址与开业年份，请先到「个人中心 → 服务 → "
               "账本」完善本账本信息，再回来导出。");
}

Json acctReportExportBody(const QString& phone, qint64 ledgerId, int year, int month, bool singleReport,
                          const LedgerBusinessInfo& info) {
    Json body = Json::object();
    body["phone"] = json::str(phone);
    body["ledger_id"] = ledgerId;
    body["year"] = year;
    body["month"] = month;
    body["entity_name"] = json::str(info.entityName.trimmed());
    body["address"] = json::str(info.address.trimmed());
    body["open_year"] = json::str(QString::number(info.openYear));
    Json types = Json::array();
    // The balance sheet comes first here, unlike in the tabs. A single-report book must ask for
    // its one report only.
    const QStringList order = singleReport ? QStringList{kAcctTaxableIncomeReport}
                                           : QStringList{kAcctBalanceSheetReport, kAcctTaxableIncomeReport,
                                                         kAcctRetainedReport};
    for (const QString& type : order) types.push_back(json::str(type));
    body["report_types"] = std::move(types);
    body["signature_slots"] = Json::array({"业主", "会计主管人员"});
    return body;
}

QString acctReportExportFileName(int year, int month, const QString& format) {
    // The month is padded to two digits, so month 3 is written "03". Any format other than "html"
    // takes the ".pdf" ending.
    return QStringLiteral("会计报表_%1_%2").arg(year).arg(month, 2, 10, QLatin1Char('0')) +
           (format == u"html" ? QStringLiteral(".html") : QStringLiteral(".pdf"));
}

QString acctReportExportToast(const QString& format, const QString& pages, const QString& downloadMessage) {
    return QStringLiteral("已生成报表 ") +
           (format == u"html" ? QStringLiteral("可打印网页版（当前环境缺少 PDF 组件，已自动降级）") : QStringLiteral("PDF")) +
           (pages.isEmpty() ? QString() : QStringLiteral("（") + pages + QStringLiteral(" 页）")) +
           QStringLiteral("，") + downloadMessage;
}
