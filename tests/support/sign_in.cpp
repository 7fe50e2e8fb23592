/*
 * Turns a TestSession into the login state that a LoginManager holds. The two factories build
 * sessions from a service reply or a bare token, and signIn stores one, then its ledger if it
 * names one.
 */
#include "support/sign_in.h"

#include "support/await_task.h"

TestSession TestSession::ofLoginReply(const Json& reply) {
    return {.accessToken = json::text(reply, "access_token"),
            .accessTokenExpire = json::text(reply, "access_token_expire"),
            .refreshToken = json::text(reply, "refresh_token"),
            .refreshTokenExpire = json::text(reply, "refresh_token_expire")};
}

TestSession TestSession::tokenOnly(const QString& accessToken) {
    // The empty values are written out because a field left out would take its default, such as
    // "ref" or the 2099 expiry.
    return {
        .accessToken = accessToken, .accessTokenExpire = {}, .refreshToken = {}, .refreshTokenExpire = {}};
}

void signIn(LoginManager& manager, const QString& phone, const TestSession& session) {
    awaitTask(manager.saveLoginState(phone, {.accessToken = session.accessToken,
                                             .accessTokenExpire = session.accessTokenExpire,
                                             .refreshToken = session.refreshToken,
                                             .refreshTokenExpire = session.refreshTokenExpire,
                                             .avatarUrl = session.avatarUrl}));
    // Without a ledger name the other ledger fields are ignored: a session with only ledgerId 7
    // stores just its tokens and avatar.
    if (!session.ledger) return;
    awaitTask(manager.updateCurrentLedger(*session.ledger, {.ledgerId = session.ledgerId,
                                                            .isShared = session.isShared,
                                                            .permission = session.permission,
                                                            .markDirty = session.markDirty}));
}
