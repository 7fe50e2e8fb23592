#pragma once

#include <QList>
#include <QStringList>
#include <functional>

// The core tables (accounts, sessions, codes, ledgers, records, devices) as a list of steps: step N
// brings the file from version N to N + 1 (PRAGMA user_version). Steps are never edited once
// released; a change of schema appends a step.
QList<QStringList> schemaMigrations();

// A module's own tables, versioned apart from the core and from other modules (table
// "module_schema"), so that modules grow their schemas independently. A module registers its steps
// where it is defined:
//
//     MOSS_MODULE_SCHEMA("attachment", attachmentSchema)
//
// with `QList<QStringList> attachmentSchema()` listing its steps the same way as the core's. Its
// tables may refer to the core tables; another module's rows only by id, without a foreign key
// (modules are migrated in the order of their names, after the core).
struct ModuleSchema {
    QString module;
    std::function<QList<QStringList>()> steps;
};

bool registerModuleSchema(const char* module, std::function<QList<QStringList>()> steps);
// Every registered module schema, ordered by module name.
QList<ModuleSchema> moduleSchemas();

#define MOSS_MODULE_SCHEMA_JOIN2_(a, b) a##b
#define MOSS_MODULE_SCHEMA_JOIN_(a, b) MOSS_MODULE_SCHEMA_JOIN2_(a, b)
#define MOSS_MODULE_SCHEMA(module, function)                                                              \
    namespace {                                                                                           \
    [[maybe_unused]] const bool MOSS_MODULE_SCHEMA_JOIN_(mossModuleSchema,                                \
                                                         __COUNTER__) = ::registerModuleSchema(module,    \
                                                                                               function); \
    }
