/*
 * Reads the run-time settings from the environment at each call, falling back to a value compiled
 * in through build_config.h or to an empty text; the static getters return build values alone. No
 * value is kept here, so a changed variable shows at the next call.
 */
#include "base/app_settings.h"

#include "build_config.h"
#include "base/seam.h"

using AppSettingsSlot = SeamSlot<AppSettings, AppSettings>;

AppSettings& AppSettings::instance() { return AppSettingsSlot::get(); }
AppSettings* AppSettings::setInstance(AppSettings* fake) { return AppSettingsSlot::set(fake); }

namespace {
QString envOr(const char* name, const QString& fallback) {
    // Trimmed before the test, so a variable that is unset, empty or all blanks gives the
    // fallback.
    const QString v = qEnvironmentVariable(name).trimmed();
    return v.isEmpty() ? fallback : v;
}
}  // namespace

QString AppSettings::apiBase() const {
    QString base = envOr("MOSS_TALLY_API_BASE", QStringLiteral(MOSS_TALLY_BUILD_API_BASE));
    while (base.endsWith(u'/')) base.chop(1);
    return base;
}

QString AppSettings::caFile() const { return envOr("MOSS_TALLY_CA_FILE", QString()); }

QString AppSettings::logLevel() const {
    return envOr("MOSS_TALLY_LOG_LEVEL", QStringLiteral(MOSS_TALLY_BUILD_LOG_LEVEL));
}

QString AppSettings::keyFile() const { return envOr("MOSS_TALLY_KEY_FILE", QString()); }

QString AppSettings::appVersion() { return QStringLiteral(MOSS_TALLY_BUILD_APP_VERSION); }

QString AppSettings::contactEmail() { return QStringLiteral(MOSS_TALLY_BUILD_CONTACT_EMAIL); }
QString AppSettings::website() { return QStringLiteral(MOSS_TALLY_BUILD_WEBSITE); }
QString AppSettings::appFilingNumber() { return QStringLiteral(MOSS_TALLY_BUILD_APP_FILING_NUMBER); }
QString AppSettings::appFilingLookupUrl() { return QStringLiteral(MOSS_TALLY_BUILD_APP_FILING_LOOKUP); }
