#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The built-in occupations the personal information page offers: 14 categories, 183 distinct
// names. A name not listed is typed into the page's field instead.
struct OccupationCategory {
    QString name;
    QStringList occupations;
};

// The 14 categories, in their order.
const QList<OccupationCategory>& occupationCategories();

// Every occupation in category order and list order.
QStringList getAllOccupations();

// The query trimmed and in lower case; empty: every occupation. Otherwise every occupation whose
// lower-case form contains it, in category order and list order.
QStringList searchOccupations(const QString& query);
