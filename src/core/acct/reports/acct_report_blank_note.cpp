/*
 * Explains a report row that is deliberately left empty, choosing the text by the row's item; a
 * blank row with an item not listed here still gets the general note, so none goes unexplained.
 */
#include "core/acct/reports/acct_report_blank_note.h"

QString acctReportBlankNote(const Json& row) {
    const Json& blank = json::member(row, "blank");
    if (!blank.is_boolean() || !blank.get<bool>()) return QString();
    const QString item = json::text(row, "item").trimmed();
    if (item == u"EQUITY_LOSS_OFFSET")
        return QStringLiteral("本年应税所得为正数或零，按会个体01表编制说明 18「本项目空置不填」");
    if (item == u"TAXABLE_INCOME")
        return QStringLiteral("本年为经营亏损，按会个体03表编制说明 1「本项目空置不填」");
    if (item == u"SUP_PAYABLE_TAX")
        return QStringLiteral(
            "本年应税所得为负数（亏损），按简易会计制度应税所得表编制说明 9「本项目空置不填」");
    return QStringLiteral("按财会字〔1997〕19号 附录编制说明要求，本项目空置不填");
}
