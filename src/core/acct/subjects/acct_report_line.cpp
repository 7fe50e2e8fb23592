/*
 * Words the report line a subject counts towards, and builds one notice from the subjects that
 * fell back to a default line. acctUnclassifiedOf picks the list out of a service answer, and
 * acctUnclassifiedNoticeText groups that list by report line and joins it into a single sentence.
 * Everything works on the JSON passed in and keeps no state.
 */
#include "core/acct/subjects/acct_report_line.h"

#include "base/money.h"

#include <QList>
#include <QPair>
#include <QStringList>
#include <algorithm>

QString acctSubjectReportItemTitle(const Json& subject) {
    return json::text(subject, "report_item_title").trimmed();
}

bool acctIsFallbackReportLine(const Json& subject) {
    const Json& flag = json::member(subject, "is_fallback_report_line");
    return flag.is_boolean() && flag.get<bool>();
}

QString acctSubjectReportLineText(const Json& subject) {
    const QString title = acctSubjectReportItemTitle(subject);
    if (title.isEmpty()) return QString();
    return acctIsFallbackReportLine(subject) ? QStringLiteral("未归属法定报表行，将计入") + title
                                             : QStringLiteral("计入报表：") + title;
}

Json acctUnclassifiedOf(const Json& data) {
    const Json& direct = json::member(data, "unclassified");
    if (direct.is_array() && !direct.empty()) return direct;
    const Json& failures = json::member(data, "failures");
    // Each failure may carry its own list. The first non-empty one wins and the lists are not
    // merged.
    if (failures.is_array()) {
        for (const Json& failure : failures) {
            if (!failure.is_object()) continue;
            const Json& list = json::member(json::member(failure, "details"), "unclassified");
            if (list.is_array() && !list.empty()) return list;
        }
    }
    return Json::array();
}

QString acctUnclassifiedNoticeText(const Json& unclassified) {
    // A list of pairs rather than a map, so the groups appear in the order their titles are first
    // met.
    QList<QPair<QString, QStringList>> groups;
    if (unclassified.is_array()) {
        for (const Json& entry : unclassified) {
            if (!entry.is_object()) continue;
            const Json& amount = json::member(entry, "amount");
            QStringList parts{
                json::text(entry, "code").trimmed(), json::text(entry, "name").trimmed(),
                amount.is_number() ? formatFixed(amount.get<double>(), 2) : json::text(amount).trimmed()};
            // Dropping empty parts avoids doubled spaces: code "1001", no name and amount text
            // "12.5" give "1001 12.5".
            parts.removeAll(QString());
            QString title = QStringLiteral("其他");
            // The presence of the key decides, not its text; "其他" is used only when neither key is
            // there.
            if (entry.contains("fallback_item_title")) {
                title = json::text(entry, "fallback_item_title").trimmed();
            } else if (entry.contains("fallback_item")) {
                title = json::text(entry, "fallback_item").trimmed();
            }
            auto it = std::find_if(groups.begin(), groups.end(),
                                   [&title](const auto& g) { return g.first == title; });
            if (it == groups.end()) {
                groups.append({title, {}});
                // Appending may move the list's storage, so the iterator is taken again before it
                // is used below.
                it = groups.end() - 1;
            }
            it->second.append(parts.join(u' '));
        }
    }
    if (groups.isEmpty()) return QString();
    QStringList written;
    for (const auto& [title, labels] : groups)
        written.append(QStringLiteral("已计入") + title + QStringLiteral("：") +
                       labels.join(QStringLiteral("、")));
    return QStringLiteral("以下科目未归属法定报表行，") + written.join(QStringLiteral("；")) +
           QStringLiteral("；请到「会计科目」检查科目类别");
}
