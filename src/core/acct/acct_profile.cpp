/*
 * Reads flags, the book type and the start month out of a profile without failing. The registered
 * flag gates the last two, so an unregistered profile yields neither, even when those fields are
 * filled.
 */
#include "core/acct/acct_profile.h"

namespace {

// A real boolean is taken first; other types go by their text, so " TRUE " is true and "yes" is
// false.
bool acctProfileFlagOf(const Json& profile, const char* key) {
    const Json& value = json::member(profile, key);
    if (value.is_boolean()) return value.get<bool>();
    const QString text = json::text(value).trimmed().toLower();
    return text == u"true" || text == u"1";
}

}  // namespace

bool acctProfileRegistered(const Json& profile) {
    return acctProfileFlagOf(profile, "registered");
}

bool acctProfileEnabled(const Json& profile) {
    return acctProfileFlagOf(profile, "enabled");
}

std::optional<QString> acctProfileBookType(const Json& profile) {
    if (!acctProfileRegistered(profile)) return std::nullopt;
    const QString type = json::text(profile, "book_type").toUpper();
    if (type == u"FULL" || type == u"SIMPLE" || type == u"BASIC") return type;
    return std::nullopt;
}

QString acctProfileBookTypeText(const Json& profile) {
    const std::optional<QString> type = acctProfileBookType(profile);
    if (!type) return QStringLiteral("尚未建账");
    if (*type == u"SIMPLE") return QStringLiteral("简易账");
    if (*type == u"BASIC") return QStringLiteral("第三档账册");
    // Only "FULL" can reach this line.
    return QStringLiteral("复式账");
}

std::optional<AcctBooksStart> acctProfileBooksStart(const Json& profile) {
    if (!acctProfileRegistered(profile)) return std::nullopt;
    bool ok = false;
    const int year = json::text(profile, "start_year").trimmed().toInt(&ok);
    if (!ok || year <= 0) return std::nullopt;
    const int month = json::text(profile, "start_month").trimmed().toInt(&ok);
    // The second toInt has overwritten ok, so it speaks for the month alone: 13 gives month 1 and
    // the year stands.
    return AcctBooksStart{.year = year, .month = ok && month >= 1 && month <= 12 ? month : 1};
}
