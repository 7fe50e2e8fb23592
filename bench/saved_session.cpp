// Stores a signed-in session in the client's home (MOSS_TALLY_HOME) as a sign-in leaves it, so that
// the client's next start is a restored one (bench/start_probe.py).
//
//     bench_saved_session <phone> <access token> <its expiry> <refresh token> <its expiry> <ledger> <its id>
//
// The current ledger is the one the service holds for the account (GET ledger/current), as the
// first start after a sign-in leaves it.

#include "base/spawn.h"
#include "core/foundation/session/login_manager.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QTimer>
#include <cstdio>

namespace {

// Saves the session of `args` and ends the event loop; the exit code goes to `code`.
QCoro::Task<> saveAndQuit(QStringList args, int* code) {
    try {
        LoginManager manager;
        co_await manager.saveLoginState(args[1], {.accessToken = args[2],
                                                  .accessTokenExpire = args[3],
                                                  .refreshToken = args[4],
                                                  .refreshTokenExpire = args[5]});
        co_await manager.updateCurrentLedger(args[6], {.ledgerId = args[7].toLongLong(), .markDirty = false});
        *code = 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
    QCoreApplication::quit();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 8) {
        std::fputs("usage: bench_saved_session <phone> <access> <access expiry> <refresh> <refresh expiry> "
                   "<ledger> <ledger id>\n",
                   stderr);
        return 2;
    }
    int code = 1;
    QTimer::singleShot(0, &app, [&] { spawn(saveAndQuit(args, &code), QStringLiteral("bench_saved_session")); });
    app.exec();
    return code;
}
