/*
 * Holds two tip switches in static memory and mirrors them to a small JSON file. load() fills them
 * once, hintVisible() answers from memory alone, and each setter changes memory first and then
 * rewrites the whole file.
 */
#include "core/acct/acct_guide.h"

#include "base/app_paths.h"
#include "base/json_util.h"
#include "base/test_reset.h"

#include <QFile>
#include <QSaveFile>

MOSS_TEST_RESET(AcctGuide::resetForTesting)

namespace {

// Only the boolean false switches a tip off.
bool switchOf(const Json& file, const char* key) {
    const Json& value = json::member(file, key);
    // The number 0 or the text "false" therefore leaves the tip on.
    return !(value.is_boolean() && !value.get<bool>());
}

}  // namespace

QString AcctGuide::filePath() {
    return AppPaths::instance().documentsDir() + u'/' + kFileName;
}

QCoro::Task<> AcctGuide::load() {
    if (loaded_) co_return;
    // Set before the read, so a missing or damaged file is not tried again in this run.
    loaded_ = true;
    QFile file(filePath());
    if (!file.open(QIODevice::ReadOnly)) co_return;
    const std::optional<Json> content = json::parse(file.readAll());
    if (!content || !content->is_object()) co_return;
    enabled_ = switchOf(*content, "guide_enabled");
    debitCreditHint_ = switchOf(*content, "debit_credit_hint");
}

bool AcctGuide::hintVisible(const std::optional<QString>& hintKey) {
    // The general switch outranks the debit/credit one, whose own value is kept meanwhile.
    if (!enabled_) return false;
    if (hintKey == kDebitCreditHint) return debitCreditHint_;
    return true;
}

QCoro::Task<> AcctGuide::setEnabled(bool enabled) {
    enabled_ = enabled;
    save();
    co_return;
}

QCoro::Task<> AcctGuide::setDebitCreditHint(bool enabled) {
    debitCreditHint_ = enabled;
    save();
    co_return;
}

void AcctGuide::save() {
    Json content = Json::object();
    content["guide_enabled"] = enabled_;
    content["debit_credit_hint"] = debitCreditHint_;
    // QSaveFile replaces the old file only at commit(), so a write that fails midway leaves the
    // previous settings in place.
    QSaveFile file(filePath());
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(json::dumpBytes(content));
    file.commit();
}

void AcctGuide::resetForTesting() {
    enabled_ = true;
    debitCreditHint_ = true;
    loaded_ = false;
}
