#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>

// The files kept per phone number (the record queue, the thresholds, caches) follow the account
// to its new number after a phone change. Each holder registers one step where it is defined,
// when its library loads:
//
//     MOSS_PHONE_REKEY("离线记账队列", OfflineCache::rekeyPhone)
//
// A step moves what it keeps under `from` to `to` (a rename where the file is named by the phone,
// a rewrite where entries carry it); it never re-seals or drops anything, and a step that fails
// leaves its files as they were.
using PhoneRekeyStep = std::function<QCoro::Task<>(QString from, QString to)>;

namespace phone_rekey {

bool add(const char* name, PhoneRekeyStep step);
// The names of the registered steps, in registration order.
QStringList names();

}  // namespace phone_rekey

// Runs every registered step in turn for a change from `from` to `to`. A failing step is logged as
// the warning "手机号变更后迁移本地数据失败（<name>）：<error>" and the others still run. Nothing
// happens when either number is empty or they are equal. Never throws.
QCoro::Task<> rekeyPhoneFiles(QString from, QString to);

#define MOSS_PHONE_REKEY_JOIN2_(a, b) a##b
#define MOSS_PHONE_REKEY_JOIN_(a, b) MOSS_PHONE_REKEY_JOIN2_(a, b)
#define MOSS_PHONE_REKEY(name, step)                                                                  \
    namespace {                                                                                       \
    [[maybe_unused]] const bool MOSS_PHONE_REKEY_JOIN_(mossPhoneRekey,                                \
                                                       __COUNTER__) = ::phone_rekey::add(name, step); \
    }
