#pragma once
// The ui headers plus QtTest and the tests' own helpers (the beds that most test files build their
// pages and services on among them): every test executable.
#include "pch_ui.h"

#include <QSignalSpy>
#include <QTest>

#include "support/await_task.h"
#include "support/fake_service.h"
#include "support/fakes.h"
#include "support/json_metatype.h"
// Before any test source: a type used in a QVariant before its declaration cannot be declared after
// (its unity batch would see both).
#include "support/metatypes.h"
#include "support/page_test_bed.h"
#include "support/qtry_wait.h"
#include "support/screenshot.h"
#include "support/service_test_bed.h"
#include "support/test_environment.h"
#include "support/test_registry.h"
#include "test_instantiations.h"
