/*
 * Takes the host's end of the kAutoBookkeeping channel for as long as the object lives. Calls from
 * the application arrive in handle, which logs them and takes an outcome from scripts_, while
 * callApp sends calls the other way. answer, script and fail each replace the method's whole
 * script.
 */
#include "support/fake_native_host.h"

FakeNativeHost::FakeNativeHost() {
    PlatformChannel::named(PlatformChannel::kAutoBookkeeping)
        .setHostHandler([this, alive = alive_](const QString& method, const QVariant& arguments) {
            // The flag is shared with the handler, so a copy of the handler that outlives this
            // object throws instead of using a dangling pointer.
            if (!*alive)
                throw PlatformChannelError(PlatformErrorKind::notImplemented, QStringLiteral("gone"), method);
            return handle(method, arguments);
        });
}

FakeNativeHost::~FakeNativeHost() {
    *alive_ = false;
    PlatformChannel::named(PlatformChannel::kAutoBookkeeping).setHostHandler({});
}

void FakeNativeHost::answer(const QString& method, const QVariant& v) {
    scripts_[method] = {value(v)};
}

void FakeNativeHost::script(const QString& method, QList<Outcome> outcomes) {
    scripts_[method] = std::move(outcomes);
}

void FakeNativeHost::fail(const QString& method, PlatformErrorKind kind, const QString& code,
                          const QString& message) {
    scripts_[method] = {Outcome{QVariant(), kind, code, message}};
}

QList<FakeNativeHost::Call> FakeNativeHost::callsOf(const QString& method) const {
    QList<Call> out;
    for (const Call& c : calls_)
        if (c.method == method) out << c;
    return out;
}

QStringList FakeNativeHost::methods() const {
    QStringList out;
    for (const Call& c : calls_) out << c.method;
    return out;
}

QCoro::Task<QVariant> FakeNativeHost::callApp(QString method, QVariant arguments) {
    co_return co_await PlatformChannel::named(PlatformChannel::kAutoBookkeeping)
        .invokeFromHost(method, arguments);
}

QCoro::Task<QVariant> FakeNativeHost::handle(QString method, QVariant arguments) {
    // Logged before the lookup, so calls that end in an error are listed too.
    calls_ << Call{method, arguments};
    auto it = scripts_.find(method);
    if (it == scripts_.end() || it->isEmpty())
        throw PlatformChannelError(PlatformErrorKind::notImplemented, QStringLiteral("notImplemented"),
                                   method);
    // With outcomes A and B, the first call removes A; B is then alone and answers from there on.
    const Outcome outcome = it->size() > 1 ? it->takeFirst() : it->first();
    if (outcome.error) throw PlatformChannelError(*outcome.error, outcome.code, outcome.message);
    co_return outcome.value;
}
