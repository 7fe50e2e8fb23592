#pragma once

#include <QList>
#include <QString>

// A subject of the ledger's chart as the screens use it, read once from the service's row
// (acct_subject_chart_wire.h). Pure data.

// One subject of the chart, read leniently from the service's row (acctChartSubjectOf).
struct AcctChartSubject {
    // Trimmed; a number is taken by its text.
    QString code;
    // As sent (the body of an enable sends the code as loaded).
    QString codeAsLoaded;
    QString name;
    // As sent, not trimmed; "" for a top-level subject.
    QString parentCode;
    int level = 1;
    QString category;
    QString direction;
    QString subCategory;
    QString description;
    // Only JSON false / true count.
    bool isActive = true;
    bool isSystemFlag = false;
    bool isLeaf = true;
    int entryCount = 0;
    bool hasOpening = false;
    // acctSubjectReportLineText and acctIsFallbackReportLine of the row.
    QString reportLineText;
    bool fallbackReportLine = false;
};

using AcctChartSubjects = QList<AcctChartSubject>;
