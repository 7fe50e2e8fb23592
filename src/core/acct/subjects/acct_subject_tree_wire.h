#pragma once

#include "base/json_util.h"
#include "core/acct/subjects/acct_subject_tree.h"

#include <QList>

// The chart's tree over the subject rows as the service sends them (a flat list of rows with
// "code", "parent_code", "name", "direction", "is_leaf", "is_active", "category", "sub_category").

// One entry of a subject drop-down.
struct AcctSubjectDropdownEntry {
    // Only active leaves may be picked.
    bool selectable = false;
    Json subject;
};

// The rows in the order of acctSubjectTreeOrder ("code" by its text, "parent_code" trimmed).
// Non-object elements are dropped.
Json acctSubjectsInTreeOrder(const Json& subjects);

// Tree order with what may be picked: not a leaf or not active ("is_leaf"/"is_active" the JSON
// value false) is not selectable.
QList<AcctSubjectDropdownEntry> acctSubjectDropdownEntries(const Json& subjects);

// "is_leaf" / "is_active" of a subject row: true unless the JSON value false.
bool acctSubjectIsLeaf(const Json& subject);
bool acctSubjectIsActive(const Json& subject);
