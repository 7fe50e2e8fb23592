#pragma once

#include "base/json_util.h"
#include "core/acct/subjects/acct_subject_chart.h"

// The chart's subjects as the service sends them and the bodies of its saves.

// A subject row read leniently: a number code by its text, flags only as JSON true / false.
AcctChartSubject acctChartSubjectOf(const Json& row);
// The subject rows of the chart's "list", in order; anything but an object is dropped.
AcctChartSubjects acctChartSubjectsOf(const Json& list);
// The fields of a save, in the wire's order: code, name, category, direction, then what is given.
Json acctSubjectSaveBody(const AcctSubjectSave& subject);
// acctSubjectSaveBody of acctChartActiveSave.
Json acctChartActiveBody(const AcctChartSubject& subject, bool active);
