// The registry of a client area's executable, which is the client itself: src/main.cpp is built
// into it and its main() runs as it does in moss_tally. The test class named by the first argument
// runs inside the client's event loop: it is made and run from the first event the loop handles,
// which comes before the client's start steps, so a test sees the whole start (the application
// object, the main window and the steps as main() runs them) and drives the running client. Its
// result is the process's exit code. One class per process, since a process starts the client
// once.
//
// Before main() reads anything the client gets a home of its own (MOSS_TALLY_HOME), as a new user's
// first start on this machine would.

#include "support/fakes.h"
#include "support/test_registry.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QTest>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

std::map<std::string, moss::testing::TestRunner>& clientTestRegistry() {
    static std::map<std::string, moss::testing::TestRunner> entries;
    return entries;
}

// Lives until the process ends: the client's files stay readable while its main() winds down.
std::unique_ptr<TestHome>& clientTestHome() {
    static std::unique_ptr<TestHome> home;
    return home;
}

void startClientTest() {
    const QStringList arguments = QCoreApplication::arguments();
    const auto& registry = clientTestRegistry();
    std::string name = arguments.size() > 1 ? arguments.at(1).toStdString() : std::string();
    if (name.empty() && registry.size() == 1) name = registry.begin()->first;
    const auto found = registry.find(name);
    if (found == registry.end()) {
        std::fprintf(stderr, "name one test class (%zu here): the client starts once per process\n",
                     registry.size());
        std::exit(2);
    }
    clientTestHome() = std::make_unique<TestHome>();
    // QtTest reads its options after the program name: the class name goes.
    auto options = std::make_shared<std::vector<QByteArray>>();
    for (qsizetype i = 0; i < arguments.size(); ++i)
        if (i != 1 || arguments.size() < 2 || arguments.at(1).toStdString() != name)
            options->push_back(arguments.at(i).toLocal8Bit());
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [run = found->second, options] {
            std::vector<char*> argv;
            for (QByteArray& option : *options) argv.push_back(option.data());
            argv.push_back(nullptr);
            const int failed = run(int(argv.size()) - 1, argv.data());
            QCoreApplication::exit(failed);
        },
        Qt::QueuedConnection);
}

}  // namespace

bool moss::testing::registerTestClass(const char* name, bool, TestRunner run) {
    clientTestRegistry()[name] = std::move(run);
    return true;
}

Q_COREAPP_STARTUP_FUNCTION(startClientTest)
