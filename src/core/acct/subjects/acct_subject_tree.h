#pragma once

#include "base/json_util.h"
#include "core/acct/subjects/acct_subject_codes.h"

#include <QList>
#include <QSet>
#include <QString>
#include <optional>

// The chart of subjects as the service sends it (a flat list of subject rows with "code",
// "parent_code", "name", "direction", "is_leaf", "is_active", "category", "sub_category") read as a
// tree, with the coding rules of new subjects and the built-in extension subjects. All pure.

// One entry of a subject drop-down.
struct AcctSubjectDropdownEntry {
    // Only active leaves may be picked.
    bool selectable = false;
    Json subject;
};

// The same rows in tree order: roots in list order, each followed depth first by its children
// sorted by code text; then every row not reached (its parent is missing, or it hangs below such a
// row) in list order. A code is emitted once: when a list repeats a code, the first row of it that
// the walk meets stays and the later ones are dropped. Non-object elements are dropped.
Json acctSubjectsInTreeOrder(const Json& subjects);

// Tree order with what may be picked: not a leaf or not active ("is_leaf"/"is_active" the JSON
// value false) is not selectable.
QList<AcctSubjectDropdownEntry> acctSubjectDropdownEntries(const Json& subjects);

// "is_leaf" / "is_active" of a subject row: true unless the JSON value false.
bool acctSubjectIsLeaf(const Json& subject);
bool acctSubjectIsActive(const Json& subject);
