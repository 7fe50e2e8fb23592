#pragma once

#include <QList>
#include <QStringList>

// The schema as a list of steps: step N brings the file from version N to N + 1 (PRAGMA
// user_version). Steps are never edited once released; a change of schema appends a step.
QList<QStringList> schemaMigrations();
