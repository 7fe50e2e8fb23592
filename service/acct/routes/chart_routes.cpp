// The ledger's chart of subjects.

#include "service/acct/routes/acct_refusals.h"
#include "service/acct/routes/acct_routes.h"
#include "service/acct/routes/acct_scope.h"
#include "service/acct/store/chart_store.h"
#include "service/acct/store/profile_store.h"
#include "service/server/database.h"
#include "service/server/routes.h"
#include "service/server/service_context.h"

#include <QSet>

namespace accounting::routes {

// The chart of a registered ledger (enabled or not) by code, with how each subject is used and the
// report line it feeds; an empty list for third-tier books, 3816 for a ledger that never registered.
Reply listSubjects(ServiceContext& ctx, Request& request) {
    const qint64 ledgerId = requestLedger(ctx.db, request);
    // The chart with its counts of lines and openings as one state of the books.
    const BooksState books = BooksState::seedingChart(ctx.db, ledgerId, BooksState::Kept::registered);
    Json list = Json::array();
    if (books.profile().bookType != BookType::basic) {
        const Chart chart = store::chartOf(ctx.db, ledgerId);
        const QHash<QString, qint64> entries = store::entryCounts(ctx.db, ledgerId);
        const QSet<QString> withOpenings = store::codesWithOpenings(ctx.db, ledgerId);
        for (const Subject& subject : chart.subjects()) {
            const ReportLine line = reportLineOf(subject, chart);
            Json row = Json::object();
            row["code"] = json::str(subject.code);
            row["name"] = json::str(subject.name);
            row["parent_code"] = json::str(subject.parentCode);
            row["level"] = subject.level;
            row["category"] = json::str(subject.category);
            row["sub_category"] = json::str(subject.subCategory);
            row["direction"] = json::str(subject.direction);
            row["is_leaf"] = subject.isLeaf;
            row["is_active"] = subject.isActive;
            row["is_system"] = subject.isSystem;
            row["description"] = json::str(subject.description);
            row["entry_count"] = entries.value(subject.code);
            row["has_opening_balance"] = withOpenings.contains(subject.code);
            row["report_item_title"] = json::str(line.title);
            row["is_fallback_report_line"] = line.fallback;
            list.push_back(std::move(row));
        }
    }
    Json data = Json::object();
    data["list"] = std::move(list);
    return Reply::ok(std::move(data));
}

}  // namespace accounting::routes
