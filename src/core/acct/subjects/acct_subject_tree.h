#pragma once

#include "core/acct/subjects/acct_subject_codes.h"
#include "core/acct/subjects/acct_subject_row.h"

#include <QList>
#include <QSet>
#include <QString>
#include <optional>

// The chart of subjects read as a tree, with the coding rules of new subjects and the built-in
// extension subjects. All pure (acct_subject_tree_wire.h does the same over the service's rows).

// Indexes of the subjects in tree order: roots in list order, each followed depth first by its
// children (parent codes compared trimmed) sorted by their code as loaded; then every subject not
// reached (its parent is missing, or it hangs below such a subject) in list order. A trimmed code
// is emitted once: when a list repeats a code, the first subject of it that the walk meets stays
// and the later ones are dropped.
QList<int> acctSubjectTreeOrder(const AcctChartSubjects& subjects);

// One entry of a subject drop-down: only active leaves may be picked.
struct AcctSubjectChoice {
    bool selectable = false;
    AcctChartSubject subject;
};
// The subjects in tree order with what may be picked.
QList<AcctSubjectChoice> acctSubjectChoices(const AcctChartSubjects& subjects);
