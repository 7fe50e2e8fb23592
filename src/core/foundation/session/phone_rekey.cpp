#include "core/foundation/session/phone_rekey.h"

#include "base/app_error.h"
#include "base/logger.h"

#include <QList>
#include <utility>

namespace {

struct Entry {
    QString name;
    PhoneRekeyStep step;
};

QList<Entry>& phoneRekeyRegistry() {
    static QList<Entry> entries;
    return entries;
}

}  // namespace

bool phone_rekey::add(const char* name, PhoneRekeyStep step) {
    phoneRekeyRegistry().append({QString::fromUtf8(name), std::move(step)});
    return true;
}

QStringList phone_rekey::names() {
    QStringList out;
    for (const Entry& entry : std::as_const(phoneRekeyRegistry())) out << entry.name;
    return out;
}

QCoro::Task<> rekeyPhoneFiles(QString from, QString to) {
    if (from.isEmpty() || to.isEmpty() || from == to) co_return;
    // A copy: the steps run across waits.
    const QList<Entry> steps = phoneRekeyRegistry();
    for (const Entry& entry : steps) {
        try {
            co_await entry.step(from, to);
        } catch (const std::exception& e) {
            Logger::logWarn(QStringLiteral("手机号变更后迁移本地数据失败（%1）：").arg(entry.name) +
                            errorText(e));
        }
    }
}
