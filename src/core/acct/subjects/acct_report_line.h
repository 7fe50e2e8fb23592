#pragma once

#include "base/json_util.h"

#include <QString>

// The report line a subject feeds, and the notice of subjects that no statutory line takes. Pure.

// "report_item_title" as trimmed text; "" for a null subject.
QString acctSubjectReportItemTitle(const Json& subject);
// Only the JSON value true of "is_fallback_report_line".
bool acctIsFallbackReportLine(const Json& subject);
// "" without a title; "未归属法定报表行，将计入" + title on a fallback line; else "计入报表：" + title.
QString acctSubjectReportLineText(const Json& subject);
// "unclassified" when it is a non-empty list; else the first non-empty "details"/"unclassified"
// of a map in "failures"; else an empty list.
Json acctUnclassifiedOf(const Json& data);
// The notice above a report; "" for no groups.
QString acctUnclassifiedNoticeText(const Json& unclassified);
