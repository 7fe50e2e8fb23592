#pragma once

#include <QtGlobal>
#include <functional>

// Each test class of an area's executable registers itself here; the executable runs the class
// its first argument names (CTest runs one class per process), or every class in turn.
namespace moss::testing {

using TestRunner = std::function<int(int argc, char** argv)>;

// `gui`: the class needs a widget application; otherwise a core application is enough.
bool registerTestClass(const char* name, bool gui, TestRunner run);

}  // namespace moss::testing

#define MOSS_TEST_REGISTER_(Class, gui)                                                          \
    static const bool mossTestRegistered##Class = ::moss::testing::registerTestClass(            \
        #Class, gui, [](int argc, char** argv) {                                                 \
            Class test;                                                                          \
            return QTest::qExec(&test, argc, argv);                                              \
        });

// MOSS_TEST(TestMoney, unit): a class that runs under a core application. The second argument is
// the CTest label (unit, ui, e2e, or x11 for tests that need a real X server); the build reads it.
#define MOSS_TEST(Class, label) MOSS_TEST_REGISTER_(Class, false)
// The same for a class that shows widgets.
#define MOSS_GUI_TEST(Class, label) MOSS_TEST_REGISTER_(Class, true)
