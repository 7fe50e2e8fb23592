#pragma once
// The ui headers plus QtTest and the tests' own helpers: every test executable.
#include "pch_ui.h"

#include <QSignalSpy>
#include <QTest>

#include "support/await_task.h"
#include "support/fake_service.h"
#include "support/fakes.h"
#include "support/json_metatype.h"
#include "support/test_registry.h"
#include "test_instantiations.h"
