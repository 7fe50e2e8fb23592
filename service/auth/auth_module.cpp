// Sign-in and account: codes, registration, password and code login, session refresh, password
// reset, the change of phone number, and withdrawing a pending account deletion.

#include "base/clock.h"
#include "service/acct/acct_api.h"
#include "service/server/attempt_limits.h"
#include "service/server/database.h"
#include "service/server/heavy_work.h"
#include "service/server/modules.h"
#include "service/server/passwords.h"
#include "service/server/route_table.h"
#include "service/server/routes.h"
#include "service/server/service_context.h"
#include "service/server/sms_codes.h"
#include "service/server/tokens.h"
#include "service/server/validate.h"
#include "service/ledger/ledger_api.h"
#include "service/user/user_api.h"

namespace {

// The sign-in reply: the envelope with the tokens and the user at the top level.
Reply signInReply(ServiceContext& ctx, const UserRow& user) {
    Reply reply = Reply::ok();
    reply.extra = ctx.tokens.issue(user.id).toJson();
    reply.extra["user"] = users::profileJson(user);
    return reply;
}

// PBKDF2 costs tens of milliseconds of CPU: it runs on the heavy-work threads, never on a
// request thread.
bool checkPassword(ServiceContext& ctx, const QString& password, const StoredPassword& stored) {
    return ctx.heavy.run([&] { return passwordMatches(password, stored); });
}

StoredPassword hashPassword(ServiceContext& ctx, const QString& password) {
    return ctx.heavy.run([&] { return storePassword(password); });
}

// Uses up the code like SmsCodes::consume; a wrong one counts against the phone's and the
// address's attempt budgets.
QString consumeCode(ServiceContext& ctx, const Request& request, const QString& phone,
                    const QStringList& purposes, const QString& code) {
    try {
        return ctx.sms.consume(phone, purposes, code);
    } catch (const Refusal& refusal) {
        if (refusal.reply.code == codes::kCodeMismatch) ctx.attempts.failed(phone, request.clientAddress());
        throw;
    }
}

// Checks the code like SmsCodes::verify, without using it up; a wrong one counts as in consumeCode.
void verifyCode(ServiceContext& ctx, const Request& request, const QString& phone,
                const QStringList& purposes, const QString& code) {
    try {
        ctx.sms.verify(phone, purposes, code);
    } catch (const Refusal& refusal) {
        if (refusal.reply.code == codes::kCodeMismatch) ctx.attempts.failed(phone, request.clientAddress());
        throw;
    }
}

UserRow requireUser(ServiceContext& ctx, const QString& phone) {
    std::optional<UserRow> user = users::findByPhone(ctx.db, phone);
    if (!user) refuse(codes::kUserNotFound);
    return *user;
}

// Who may be sent a code of each purpose.
enum class Holder { registered, unregistered };

void sendCodeTo(ServiceContext& ctx, Request& request, const QString& purpose, Holder holder) {
    const QString phone = validate::phoneField(request);
    const bool registered = users::findByPhone(ctx.db, phone).has_value();
    if (holder == Holder::registered && !registered) refuse(codes::kUserNotFound);
    if (holder == Holder::unregistered && registered) refuse(codes::kPhoneRegistered);
    ctx.sms.send(phone, purpose);
}

}  // namespace

namespace auth::routes {

namespace {

// The path without a purpose serves code login and the change-password page.
Reply sendGeneralCode(ServiceContext& ctx, Request& request) {
    sendCodeTo(ctx, request, SmsCodes::kGeneral, Holder::registered);
    return Reply::ok();
}

Reply sendRegisterCode(ServiceContext& ctx, Request& request) {
    sendCodeTo(ctx, request, SmsCodes::kRegister, Holder::unregistered);
    return Reply::ok();
}

Reply sendResetPasswordCode(ServiceContext& ctx, Request& request) {
    sendCodeTo(ctx, request, SmsCodes::kResetPassword, Holder::registered);
    return Reply::ok();
}

// The code goes to the new number, which must not have an account yet.
Reply sendChangePhoneCode(ServiceContext& ctx, Request& request) {
    sendCodeTo(ctx, request, SmsCodes::kChangePhone, Holder::unregistered);
    return Reply::ok();
}

Reply sendDeleteAccountCode(ServiceContext& ctx, Request& request) {
    sendCodeTo(ctx, request, SmsCodes::kDeleteAccount, Holder::registered);
    return Reply::ok();
}

Reply checkPhone(ServiceContext& ctx, Request& request) {
    validate::phone(request.arg());
    Json data = Json::object();
    data["registered"] = users::findByPhone(ctx.db, request.arg()).has_value();
    return Reply::ok(std::move(data));
}

Reply registerAccount(ServiceContext& ctx, Request& request) {
    const QString phone = validate::phoneField(request);
    const QString password = validate::passwordField(request, "password");
    const QString code = validate::codeField(request);
    const bool agreed = validate::boolean(request, "agree");
    const QString ageGroup = validate::string(request, "age_group");
    // Only a child's registration carries the consent.
    const bool consent = validate::optionalBoolean(request, "guardian_consent").value_or(false);
    if (!agreed) refuse(codes::kAgreementMissing);
    if (ageGroup != u"adult" && ageGroup != u"child") refuse(codes::kInvalidInput);
    if (ageGroup == u"child" && !consent) refuse(codes::kGuardianConsentMissing);
    ctx.attempts.check(phone, request.clientAddress(), codes::kRegisterFailed);
    if (users::findByPhone(ctx.db, phone)) refuse(codes::kPhoneRegistered);
    // Outside the transaction: a wrong try must count even though nothing else is stored.
    consumeCode(ctx, request, phone, {SmsCodes::kRegister}, code);
    ctx.attempts.succeeded(phone);

    Database::Transaction transaction(ctx.db);
    const qint64 id = users::create(ctx.db, {phone, hashPassword(ctx, password), ageGroup, consent});
    ledgers::createSystemLedgers(ctx.db, id);
    transaction.commit();
    return Reply::ok();
}

Reply login(ServiceContext& ctx, Request& request) {
    const QString phone = validate::phoneField(request);
    const QString password = validate::passwordField(request, "password");
    // A locked phone or address is refused before any hashing is spent on it.
    ctx.attempts.check(phone, request.clientAddress(), codes::kLoginFailed);
    const UserRow user = requireUser(ctx, phone);
    if (!checkPassword(ctx, password, user.password)) {
        ctx.attempts.failed(phone, request.clientAddress());
        refuse(codes::kWrongPassword);
    }
    ctx.attempts.succeeded(phone);
    return signInReply(ctx, user);
}

Reply loginByCode(ServiceContext& ctx, Request& request) {
    const QString phone = validate::phoneField(request);
    const QString code = validate::codeField(request);
    ctx.attempts.check(phone, request.clientAddress(), codes::kLoginFailed);
    const UserRow user = requireUser(ctx, phone);
    consumeCode(ctx, request, phone, {SmsCodes::kGeneral}, code);
    ctx.attempts.succeeded(phone);
    return signInReply(ctx, user);
}

// Refused tokens answer HTTP 401 with 3107 or 3108 (Tokens::refresh).
Reply refreshSession(ServiceContext& ctx, Request& request) {
    return Reply::ok(ctx.tokens.refresh(validate::string(request, "refresh_token")).toJson());
}

// Both the forgotten-password page (reset_password code) and the change-password page (general
// code) set the password here. A reset ends every session of the account: whoever forgot the
// password may not be the only one holding a session. The change-password page sends no token,
// so the service cannot tell the caller's own session from others; that change keeps them all.
Reply changePassword(ServiceContext& ctx, Request& request) {
    const QString phone = validate::phoneField(request);
    const QString password = validate::passwordField(request, "new_password");
    const QString confirmation = validate::passwordField(request, "confirm_password");
    if (password != confirmation) refuse(codes::kInvalidInput);
    const QString code = validate::codeField(request);
    ctx.attempts.check(phone, request.clientAddress(), codes::kChangePasswordFailed);
    const UserRow user = requireUser(ctx, phone);
    const QString purpose =
        consumeCode(ctx, request, phone, {SmsCodes::kResetPassword, SmsCodes::kGeneral}, code);
    ctx.attempts.succeeded(phone);
    const StoredPassword stored = hashPassword(ctx, password);
    Database::Transaction transaction(ctx.db);
    users::setPassword(ctx.db, user.id, stored);
    if (purpose == SmsCodes::kResetPassword) ctx.tokens.revokeAll(user.id);
    transaction.commit();
    return Reply::ok();
}

// Moves the caller's account to a new number proven by a change_phone code sent to it. The
// tokens stay valid (they name the user, not the number); the user's sockets are closed so the
// clients connect again under the new number. The old number is free for a new account.
Reply changePhone(ServiceContext& ctx, Request& request) {
    const QString oldPhone = validate::string(request, "old_phone");
    const QString newPhone = validate::string(request, "new_phone");
    const QString code = validate::string(request, "code");
    request.requireOwner(oldPhone);
    validate::phone(newPhone);
    if (newPhone == oldPhone) refuse(codes::kInvalidInput);
    if (users::findByPhone(ctx.db, newPhone)) refuse(codes::kPhoneRegistered);
    const qint64 userId = request.caller().userId;
    ctx.attempts.check(newPhone, request.clientAddress(), codes::kCodeInvalidOrExpired);
    // Outside the transaction: a wrong try must count even though nothing else is stored.
    consumeCode(ctx, request, newPhone, {SmsCodes::kChangePhone}, code);
    ctx.attempts.succeeded(newPhone);
    {
        Database::Transaction transaction(ctx.db);
        if (users::findByPhone(ctx.db, newPhone)) refuse(codes::kPhoneRegistered);
        users::setPhone(ctx.db, userId, newPhone);
        transaction.commit();
    }
    ctx.hooks.closeUserSockets(userId);
    return Reply::ok();
}

// The deletion page's check of its code before the last confirmation: the code stays usable.
Reply verifyDeleteCode(ServiceContext& ctx, Request& request) {
    const QString phone = validate::phoneField(request);
    const QString code = validate::string(request, "code");
    ctx.attempts.check(phone, request.clientAddress(), codes::kCodeInvalidOrExpired);
    verifyCode(ctx, request, phone, {SmsCodes::kDeleteAccount}, code);
    return Reply::ok();
}

// Starts the seven days after which the account goes. Refused, with the code left usable,
// while an own ledger's registered books hold a year not exported since its last change.
Reply deleteAccount(ServiceContext& ctx, Request& request) {
    const QString phone = validate::phoneField(request);
    const QString code = validate::string(request, "code");
    const qint64 userId = request.caller().userId;
    QStringList unexported;
    for (const ledgers::OwnedLedger& ledger : ledgers::ownLedgers(ctx.db, userId))
        if (acct_api::archiveExportMissing(ctx.db, ledger.id)) unexported << ledger.name;
    if (!unexported.isEmpty())
        refuse(Reply::fail(
            codes::kInvalidInput, 200,
            QStringLiteral("以下账本尚未导出会计档案归档包：") + unexported.join(QStringLiteral("、"))));
    ctx.attempts.check(phone, request.clientAddress(), codes::kCodeInvalidOrExpired);
    consumeCode(ctx, request, phone, {SmsCodes::kDeleteAccount}, code);
    ctx.attempts.succeeded(phone);
    const qint64 requestedAt = Clock::instance().nowMs();
    {
        Database::Transaction transaction(ctx.db);
        users::setPendingDeletion(ctx.db, userId, true, requestedAt);
        ctx.tokens.revokeAll(userId);
        transaction.commit();
    }
    ctx.hooks.deletionRequested(requestedAt);
    ctx.hooks.closeUserSockets(userId);
    return Reply::ok();
}

Reply cancelDeleteAccount(ServiceContext& ctx, Request& request) {
    validate::phoneField(request);
    const UserRow user = users::requireById(ctx.db, request.caller().userId);
    if (!user.pendingDeletion) refuse(codes::kNotPendingDeletion);
    users::setPendingDeletion(ctx.db, user.id, false);
    return Reply::ok();
}

constexpr RouteRow<> kRoutes[] = {
    postRoute("/mosstally/api/send_code", Access::open, &sendGeneralCode),
    postRoute("/mosstally/api/send_code/register", Access::open, &sendRegisterCode),
    postRoute("/mosstally/api/send_code/reset_password", Access::open, &sendResetPasswordCode),
    postRoute("/mosstally/api/send_code/change_phone", Access::open, &sendChangePhoneCode),
    postRoute("/mosstally/api/send_code/delete_account", Access::owner, &sendDeleteAccountCode),
    getRoute("/mosstally/api/check_phone/{phone}", Access::open, &checkPhone),
    postRoute("/mosstally/api/register", Access::open, &registerAccount),
    postRoute("/mosstally/api/login", Access::open, &login),
    postRoute("/mosstally/api/login_by_code", Access::open, &loginByCode),
    postRoute("/mosstally/api/auth/refresh", Access::open, &refreshSession),
    postRoute("/mosstally/api/change_password", Access::open, &changePassword),
    postRoute("/mosstally/api/change_phone", Access::owner, &changePhone),
    postRoute("/mosstally/api/verify_delete_code", Access::owner, &verifyDeleteCode),
    postRoute("/mosstally/api/delete_account", Access::owner, &deleteAccount),
    postRoute("/mosstally/api/cancel_delete_account", Access::owner, &cancelDeleteAccount),
};

}  // namespace

}  // namespace auth::routes

void registerAuthModule(Routes& routes, ServiceContext& ctx) {
    addRouteTable(routes, ctx, auth::routes::kRoutes);
}
