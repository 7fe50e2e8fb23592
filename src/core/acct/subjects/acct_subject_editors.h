#pragma once

#include "core/acct/subjects/acct_subject_chart.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

// The rules and texts of the chart's three editors: a new top-level subject, a new sub-subject and
// a subject's pairing. Pure; the dialogs live with the chart page.

// One choice of the new subject's category drop-down.
struct AcctCategoryOption {
    QString key;
    QString label;
    QString category;
    // "PL_INCOME", "PL_COST", "PL_TAX"; "" for the others.
    QString subCategory;
    QString direction;
};
// The seven options, in order.
const QList<AcctCategoryOption>& acctCategoryOptions();
// The option of the key; the "ASSET" option for any other key.
const AcctCategoryOption& acctCategoryOptionOf(const QString& key);
// The report line a new top-level subject of the category falls to.
QString acctDefaultReportLine(const QString& category);
// "本科目核算个体户" + the trimmed name (or "〈科目名称〉") + "的增减变动及结存情况。"
QString acctSubjectTemplateText(const QString& name);

// The codes the coding guide lists as taken, joined by "、".
QString acctBuiltInCodeText(const AcctChartSubjects& subjects, bool simpleBook);
// The coding guide under the code field.
QString acctCodeGuideText(const AcctChartSubjects& subjects, bool simpleBook);
// The loaded subject of the trimmed code (disabled ones count); null for an empty code.
const AcctChartSubject* acctChartSubjectOfCode(const AcctChartSubjects& subjects, const QString& code);
// Why the new subject dialog may not save the code; nothing when it may.
std::optional<QString> acctNewCodeRefusal(const AcctChartSubjects& subjects, const QString& code);
// A new top-level subject: level 1, active, the texts trimmed.
AcctSubjectSave acctNewTopLevelSave(const QString& code, const QString& name,
                                    const AcctCategoryOption& option, const QString& content);

// What the sub-subject dialog opens with, or why it does not open.
struct AcctChildPlan {
    QString code;
    int parentLevel = 1;
};
// Refused when the parent is used, already at level 3, or has no free code left.
std::variant<AcctChildPlan, QString> acctPlanChild(const AcctChartSubjects& subjects,
                                                   const AcctChartSubject& parent,
                                                   const QSet<QString>& mappedCodes);
// The parent's label: code + " " + name, the name alone without a code.
QString acctParentLabel(const AcctChartSubject& parent);
// A new sub-subject of `parent` with the plan's code, one level below it, active.
AcctSubjectSave acctNewChildSave(const AcctChartSubject& parent, const AcctChildPlan& plan,
                                 const QString& name, const QString& content);

// The subjects a pairing may name: active leaves other than the subject, in service order.
QList<int> acctPairingCandidates(const AcctChartSubjects& subjects, const QString& code);
