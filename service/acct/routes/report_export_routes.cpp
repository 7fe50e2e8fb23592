// The printable export of a month's reports: a PDF with cover, page numbers and signature places,
// rendered within the request under the caller's share of long work and handed out through a
// one-time link.

#include "base/clock.h"
#include "base/result_codes.h"
#include "service/acct/engine/export_rules.h"
#include "service/acct/export/report_pdf.h"
#include "service/acct/routes/acct_audit.h"
#include "service/acct/routes/acct_report_books.h"
#include "service/acct/routes/acct_routes.h"
#include "service/acct/routes/acct_scope.h"
#include "service/acct/routes/long_work.h"
#include "service/acct/routes/report_document.h"
#include "service/acct/store/period_store.h"
#include "service/acct/store/report_store.h"
#include "service/server/artefacts.h"
#include "service/server/database.h"
#include "service/server/routes.h"
#include "service/server/service_context.h"
#include "service/server/validate.h"

#include <QFile>
#include <QSet>

namespace accounting::routes {

namespace {

// A request's fields are first checked into one form, then the whole document is built in memory
// from a single read-only state of the books. Rendering starts only after that state is released,
// and the download link and audit entry are committed last, once the file exists. reportDocument
// picks snapshot or computed rows for each type and passes them to tableOf, which lays them out as
// two or four columns. The share of long work is taken while the books are still held and kept to
// the end of the request.
constexpr qsizetype kMaxTextLength = 200;

// Length is measured after trimming, in UTF-16 units: 200 pass, 201 are refused, and a text of
// spaces counts as empty.
QString requiredText(const Request& request, const char* key) {
    const QString value = validate::string(request, key).trimmed();
    if (value.isEmpty() || value.size() > kMaxTextLength) refuse(codes::kInvalidInput);
    return value;
}

// "open_year": a text of digits or an integer, from 1900 to this year.
int openYearOf(const Request& request) {
    // Two kinds of refusal are kept apart: a value that is neither integer nor text (1999.5, true)
    // is malformed, while a text that gives no year, such as "abc", leaves year unset and is
    // refused below as invalid input.
    const Json& value = json::member(request.body(), "open_year");
    std::optional<qint64> year;
    if (value.is_number_integer()) {
        year = value.get<qint64>();
    } else if (value.is_string()) {
        const QString text = json::text(value).trimmed();
        bool ok = false;
        const qint64 parsed = text.toLongLong(&ok);
        // toLongLong also accepts a sign, so "+1999" would parse; the digit check turns it away. A
        // text too long for 64 bits already fails through ok.
        if (ok && !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); }))
            year = parsed;
    } else {
        validate::malformed();
    }
    // The unset case is tested first because the comparisons read through the optional. The
    // current year itself is accepted, and the bounds make the narrowing to int lossless.
    if (!year || *year < 1900 || *year > Clock::instance().now().date().year()) refuse(codes::kInvalidInput);
    return int(*year);
}

// One item that is not text refuses the whole list. An empty array, blank items and duplicates
// pass through here; what the items may be is decided later by signatureSlotsValid and
// reportTypesValid.
QStringList textList(const Request& request, const char* key) {
    const Json& value = json::member(request.body(), key);
    if (!value.is_array()) validate::malformed();
    QStringList out;
    for (const Json& item : value) {
        if (!item.is_string()) validate::malformed();
        out.append(json::text(item).trimmed());
    }
    return out;
}

// A row marked blank prints an empty cell, which keeps it distinct from a zero amount printed as
// 0.00. An amount that cannot be read as Money is printed as its own text.
QString reportExportRoutesAmountText(const Json& row) {
    if (json::member(row, "blank") == true) return QString();
    const std::optional<Money> amount = Money::fromJson(json::member(row, "amount"));
    return amount ? amount->toFixed(2) : json::text(json::member(row, "amount"));
}

// Rows are printed in the order given, and rows and totals must grow together, one flag for each
// row. The balance sheet pairs two lists side by side; other types print one line for each row.
report_pdf::Table tableOf(const QString& type, const Json& rows, const QString& entity, int year, int month) {
    report_pdf::Table table;
    table.title = reportName(type);
    table.subtitle = QStringLiteral("编制单位：") + entity + QStringLiteral("　　") +
                     reportPeriodText(type, year, month) + QStringLiteral("　　单位：元");
    if (type == kBalanceSheetReport) {
        table.headings = {QStringLiteral("资产"), QStringLiteral("金额"), QStringLiteral("负债及业主权益"),
                          QStringLiteral("金额")};
        table.rightAligned = {false, true, false, true};
        table.widths = {3, 2, 3, 2};
        std::vector<Json> left;
        std::vector<Json> right;
        // Only a side of RIGHT, in any letter case, goes to the right column; a row with another
        // side lands on the left. The order within each side is kept, which matters because the
        // total is found by position.
        for (const Json& row : rows) {
            if (!row.is_object()) continue;
            (json::text(json::member(row, "side")).toUpper() == u"RIGHT" ? right : left).push_back(row);
        }
        // Each column's last row is its total.
        std::optional<Json> leftTotal;
        std::optional<Json> rightTotal;
        // The totals are taken out of their columns so that both can be printed on the same
        // closing line, even when one side is longer. An empty side is skipped, since back() and
        // pop_back() need an element.
        if (!left.empty()) {
            leftTotal = left.back();
            left.pop_back();
        }
        if (!right.empty()) {
            rightTotal = right.back();
            right.pop_back();
        }
        // An absent row still yields two empty cells, so joining a left and a right half gives the
        // four cells the headings call for.
        const auto cells = [](const std::optional<Json>& row) {
            return row ? QStringList{json::text(json::member(*row, "title")),
                                     reportExportRoutesAmountText(*row)}
                       : QStringList{QString(), QString()};
        };
        const auto at = [](const std::vector<Json>& side, size_t i) {
            return i < side.size() ? std::optional<Json>(side[i]) : std::nullopt;
        };
        // With 5 rows on the left and 3 on the right, 4 and 2 remain once the totals are out: four
        // lines are printed, the right half blank on the last two, and the totals follow on the
        // fifth.
        for (size_t i = 0; i < std::max(left.size(), right.size()); ++i) {
            table.rows.push_back(cells(at(left, i)) + cells(at(right, i)));
            table.totals.push_back(false);
        }
        // This line is added even when there were no rows at all; the table then consists of one
        // total line with blank cells.
        table.rows.push_back(cells(leftTotal) + cells(rightTotal));
        table.totals.push_back(true);
        return table;
    }
    table.headings = {QStringLiteral("项目"), QStringLiteral("金额")};
    table.rightAligned = {false, true};
    table.widths = {3, 1};
    // In the single-column reports a total is recognised by its item code and not by its place, so
    // it may stand anywhere in the list.
    static const QSet<QString> kTotals{QStringLiteral("ANNUAL_PROFIT"), QStringLiteral("TAXABLE_INCOME"),
                                       QStringLiteral("RET_CLOSING")};
    for (const Json& row : rows) {
        if (!row.is_object()) continue;
        table.rows.push_back({json::text(json::member(row, "title")), reportExportRoutesAmountText(row)});
        table.totals.push_back(kTotals.contains(json::text(json::member(row, "item"))));
    }
    return table;
}

// What an export asks for, checked.
struct ReportExportForm {
    int year = 0;
    int month = 0;
    QString entity;
    QString address;
    int openYear = 0;
    QStringList types;
    QStringList signatureSlots;
};

// Everything but whether the books keep the reports asked for.
ReportExportForm reportExportFormOf(const Request& request) {
    const qint64 year = validate::integer(request, "year");
    const qint64 month = validate::integer(request, "month");
    ReportExportForm form;
    form.entity = requiredText(request, "entity_name");
    form.address = requiredText(request, "address");
    form.openYear = openYearOf(request);
    form.types = textList(request, "report_types");
    form.signatureSlots = textList(request, "signature_slots");
    // The range is tested on the 64-bit values before they are narrowed below; narrowed first, a
    // year of 4294969320 would wrap to 2024 and pass.
    if (year < 1900 || year > 9999 || month < 1 || month > 12 || !signatureSlotsValid(form.signatureSlots))
        refuse(codes::kInvalidInput);
    form.year = int(year);
    form.month = int(month);
    return form;
}

// The cover lists its fields in the order written here, and the report names follow the order of
// the types asked for, which is also the order of the tables.
report_pdf::Document exportDocument(Database& db, qint64 ledgerId, const store::ProfileRow& profile,
                                    const ReportExportForm& form) {
    const QDate today = Clock::instance().now().date();
    QStringList names;
    for (const QString& type : form.types) names.append(reportName(type));
    return reportDocument(
        db, ledgerId, profile, form.types, form.year, form.month, form.entity,
        {
            {QStringLiteral("个体户名称"), form.entity},
            {QStringLiteral("经营地址"), form.address},
            {QStringLiteral("开业年份"), QString::number(form.openYear)},
            {QStringLiteral("报表期间"), QStringLiteral("%1 年 %2 月").arg(form.year).arg(form.month)},
            {QStringLiteral("所含报表"), names.join(QStringLiteral("、"))},
            {QStringLiteral("送出日期"),
             QStringLiteral("%1 年 %2 月 %3 日").arg(today.year()).arg(today.month()).arg(today.day())},
        },
        form.signatureSlots);
}

}  // namespace

// The caller should hold one state of the books across this call, as exportReport does, because
// the closed flag, the snapshots and the computed rows are read by separate queries and have to
// agree.
report_pdf::Document reportDocument(Database& db, qint64 ledgerId, const store::ProfileRow& profile,
                                    const QStringList& types, int year, int month, const QString& entity,
                                    const QList<std::pair<QString, QString>>& coverFields,
                                    const QStringList& signatures) {
    // The rows as the report route answers them: a closed month's snapshot, else computed now.
    const bool closed = store::isClosed(db, ledgerId, {year, month});
    report_pdf::Document document;
    document.title = QStringLiteral("会计报表 %1 年 %2 月").arg(year).arg(month);
    document.cover.heading = QStringLiteral("会计报表");
    document.cover.fields = coverFields;
    // A printed report of an open month must never be taken for final.
    if (!closed) document.cover.notice = QStringLiteral("（未结账，数据可能变动）");
    document.cover.signatures = signatures;
    // The books are read once, for every report that is not taken from a snapshot.
    std::optional<ReportBooks> books;
    for (const QString& type : types) {
        Json rows = Json::array();
        // A snapshot is looked up only for a closed month. A closed month lacking one for this
        // type falls through to computing, and its cover still carries no notice, since that
        // depends on the closed flag alone.
        std::optional<store::ReportSnapshot> snapshot =
            closed ? store::reportSnapshotOf(db, ledgerId, year, month, type) : std::nullopt;
        if (snapshot) {
            rows = std::move(snapshot->rows);
        } else {
            // Filled on first need: when every type has a snapshot, the books are not read at all.
            if (!books) books = reportBooksOf(db, ledgerId, profile, year, month);
            // If nothing is computed, rows stays an empty array and the table is still added, so
            // there is one table for each type asked for.
            if (const std::optional<ReportRows> computed = computeReport(db, ledgerId, *books, type, year, month))
                rows = reportRowsJson(computed->rows);
        }
        document.tables.push_back(tableOf(type, rows, entity, year, month));
    }
    return document;
}

// A type that matches neither test gets the last name, so types have to be checked beforehand;
// exportReport does this through reportTypesValid.
QString reportName(const QString& type) {
    if (type == kBalanceSheetReport) return QStringLiteral("资产负债表");
    if (type == kRetainedReport) return QStringLiteral("留存利润表");
    return QStringLiteral("应税所得表");
}

Reply exportReport(ServiceContext& ctx, Request& request) {
    const qint64 ledgerId = requestLedger(ctx.db, request);
    const ReportExportForm form = reportExportFormOf(request);
    // Declared outside the lambda so that the share outlives the state of the books and covers
    // rendering too. It is filled only after the types are accepted, so a request refused for its
    // types takes no share.
    std::optional<JobRunner::Share> share;
    const report_pdf::Document document = [&] {
        // Every report of the file from one state of the books, and the types asked for checked
        // against the book type of that state.
        const BooksState books = BooksState::readOnly(ctx.db, ledgerId);
        if (!reportTypesValid(books.profile().bookType, form.types)) refuse(codes::kInvalidInput);
        share.emplace(requireWorkShare(ctx, request));
        return exportDocument(ctx.db, ledgerId, books.profile(), form);
    }();
    const QString fileName = reportExportFileName(form.year, form.month);
    // One instant serves as expiry for both the stored file and its link.
    const QDateTime expires = Clock::instance().now().addSecs(kDownloadLifetimeSecs);
    int pages = 0;
    const qint64 artefactId = runLongWork(QStringLiteral("报表生成失败，请稍后重试"), [&] {
        const std::optional<qint64> id =
            artefacts::create(ctx.db, ctx.dataDir,
                              {request.caller().userId, ledgerId, QStringLiteral("report_export"), fileName,
                               QByteArrayLiteral("application/pdf"), expires},
                              [&](QFile& file) {
                                  // The page count leaves the callback through the captured
                                  // variable, for the audit entry and the reply. A render without
                                  // a result returns false.
                                  const std::optional<int> rendered = report_pdf::render(document, file);
                                  pages = rendered.value_or(0);
                                  return rendered.has_value();
                              });
        if (!id) throw std::runtime_error("报表文件生成失败");
        return *id;
    });

    // Opened only after the slow rendering, so the transaction stays short; the link and its audit
    // entry are committed together.
    Database::Transaction transaction(ctx.db);
    const QString token = artefacts::issueLink(ctx.db, artefactId, expires);
    AuditDetail detail;
    detail.add(QStringLiteral("year"), qint64(form.year))
        .add(QStringLiteral("month"), qint64(form.month))
        .add(QStringLiteral("report_types"), form.types.join(u','))
        .add(QStringLiteral("pages"), qint64(pages))
        .add(QStringLiteral("file"), fileName);
    // The audited period pads the month to two digits: year 2024 and month 3 give "2024-3" as
    // "2024-03".
    audit(ctx.db, request, ledgerId, QStringLiteral("REPORT_EXPORT"), QStringLiteral("report"),
          QStringLiteral("%1-%2").arg(form.year).arg(form.month, 2, 10, QLatin1Char('0')), detail);
    transaction.commit();

    Json data = Json::object();
    data["download_url"] = json::str(kDownloadPrefix + token);
    data["format"] = "pdf";
    data["pages"] = pages;
    data["file_name"] = json::str(fileName);
    return Reply::ok(std::move(data));
}

}  // namespace accounting::routes
