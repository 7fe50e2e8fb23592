/*
 * Splits, cleans and recombines attachment names, and finds variants that do not clash with a set
 * of taken ones. Names are compared by their key, not by their spelling, so sets must be built
 * with attachmentTakenSet and asked through isAttachmentNameTaken. Two searches exist: one adds a
 * time suffix, the other a counter in brackets. Both shorten the stem rather than the ending when
 * a name grows too long. The image-time parser at the end yields the times that the suffix is made
 * from.
 */
#include "core/attachment/attachment_naming.h"

#include "base/clock.h"

#include <QRegularExpression>

namespace {

const QString kDefaultName = QStringLiteral("附件");
constexpr int kMaxTypedLength = 60;

// The last path segment with "\" read as "/".
QString lastSegment(const QString& name) {
    QString path = name;
    path.replace(u'\\', u'/');
    // Without a slash lastIndexOf gives -1, so mid(0) returns the whole name; a trailing slash
    // gives an empty segment.
    return path.mid(path.lastIndexOf(u'/') + 1);
}

QString attachmentNamingTwoDigits(int value) {
    return QString::number(value).rightJustified(2, u'0');
}

}  // namespace

AttachmentTakenSet attachmentTakenSet(const QStringList& names) {
    AttachmentTakenSet taken;
    for (const QString& name : names) {
        const QString key = attachmentNameKey(name);
        // Names with an empty key are left out, so such a name is not found as taken later.
        if (!key.isEmpty()) taken.insert(key);
    }
    return taken;
}

bool isAttachmentNameTaken(const QString& name, const AttachmentTakenSet& taken) {
    return taken.contains(attachmentNameKey(name));
}

QString attachmentNameStem(const QString& name) {
    const QString segment = lastSegment(name).trimmed();
    const qsizetype dot = segment.lastIndexOf(u'.');
    // A dot in first place does not start an extension: ".env" is all stem, while "a.tar.gz" gives
    // "a.tar".
    return dot > 0 ? segment.left(dot) : segment;
}

QString attachmentNameExtension(const QString& name) {
    const QString segment = lastSegment(name).trimmed();
    const qsizetype dot = segment.lastIndexOf(u'.');
    // "scan." has no extension, though its stem is still "scan", so rejoining the two drops the
    // final dot.
    if (dot <= 0 || dot == segment.size() - 1) return QString();
    return segment.mid(dot + 1).toLower();
}

QString sanitizeAttachmentName(const QString& name) {
    const QString segment = lastSegment(name);
    if (segment.trimmed().isEmpty()) return QString();
    // A segment of nothing but underscores, dots and spaces, such as "__.", says nothing about the
    // file and counts as no name.
    const bool onlyFiller = std::all_of(segment.cbegin(), segment.cend(),
                                        [](QChar c) { return c == u'_' || c == u'.' || c.isSpace(); });
    if (onlyFiller) return QString();
    return attachmentStoredName(segment);
}

QString acctAttachmentDisplayName(const QString& oldName, const QString& suggestedName) {
    const QString sanitized = sanitizeAttachmentName(suggestedName);
    if (sanitized.isEmpty()) return oldName;
    QString stem = attachmentNameStem(sanitized);
    if (stem.isEmpty()) return oldName;
    // The old name's extension wins over the suggested one, since the file itself has not changed:
    // "IMG_1.JPG" with the suggestion "Invoice.png" gives "Invoice.jpg".
    QString extension = attachmentNameExtension(oldName);
    if (extension.isEmpty()) extension = attachmentNameExtension(sanitized);
    const QString name = extension.isEmpty() ? stem : stem + u'.' + extension;
    if (name.size() <= kAttachmentNameMaxLength) return name;
    // Room for the extension and its dot is set aside first, so the cut falls on the stem. Only an
    // extension that fills the limit by itself gets cut, in the last line.
    const qsizetype reserved = extension.isEmpty() ? 0 : extension.size() + 1;
    if (kAttachmentNameMaxLength - reserved > 0) {
        stem = attachmentNameCut(stem, kAttachmentNameMaxLength - reserved);
        return extension.isEmpty() ? stem : stem + u'.' + extension;
    }
    return attachmentNameCut(name, kAttachmentNameMaxLength);
}

QString acctAttachmentTimeSuffix(const std::optional<QDateTime>& time) {
    const QDateTime at = time ? *time : Clock::instance().now();
    const QDate date = at.date();
    const QTime clock = at.time();
    const QString day = u'_' + QString::number(date.year()) + attachmentNamingTwoDigits(date.month()) +
                        attachmentNamingTwoDigits(date.day());
    // A given time at exactly midnight is treated as a date without a clock, as acctParseImageTime
    // produces it, and gives "_20240501" alone. The current time, used when none was given, keeps
    // its clock part even at midnight.
    if (time && clock.hour() == 0 && clock.minute() == 0 && clock.second() == 0) return day;
    return day + u'-' + attachmentNamingTwoDigits(clock.hour()) + attachmentNamingTwoDigits(clock.minute()) +
           attachmentNamingTwoDigits(clock.second());
}

QString acctAvailableAttachmentName(const QString& name, const std::optional<QDateTime>& time,
                                    const AttachmentTakenSet& taken) {
    if (!isAttachmentNameTaken(name, taken)) return name;
    const QString extension = attachmentNameExtension(name);
    const QString stem = attachmentNameStem(name);
    const QString suffix = acctAttachmentTimeSuffix(time);
    const auto candidate = [&](const QString& tail) {
        const QString ending = extension.isEmpty() ? tail : tail + u'.' + extension;
        return attachmentNameCut(stem, kAttachmentNameMaxLength - ending.size()) + ending;
    };
    // The first try is the bare suffix, then come numbers: "a_20240501.png", "a_20240501-2.png"
    // and so on up to "-98". The "-99" after the loop is returned without a lookup, which bounds
    // the search.
    for (int n = 1; n <= 98; ++n) {
        const QString option = candidate(n == 1 ? suffix : suffix + u'-' + QString::number(n));
        if (!isAttachmentNameTaken(option, taken)) return option;
    }
    return candidate(suffix + QStringLiteral("-99"));
}

QString suggestAvailableAttachmentName(const QString& name, const AttachmentTakenSet& taken) {
    const QString base = name.trimmed().isEmpty() ? kDefaultName : attachmentStoredName(name);
    if (!isAttachmentNameTaken(base, taken)) return base;
    const qsizetype dot = base.lastIndexOf(u'.');
    const QString stem = dot > 0 ? base.left(dot) : base;
    // Here the extension keeps its dot and its case, unlike the result of attachmentNameExtension.
    const QString extension = dot > 0 ? base.mid(dot) : QString();
    const auto candidate = [&](const QString& tail) {
        // The first condition keeps the cut length positive; a tail as long as the limit leaves
        // the stem whole, and shortening is then up to attachmentStoredName.
        const bool cut =
            tail.size() < kAttachmentNameMaxLength && stem.size() > kAttachmentNameMaxLength - tail.size();
        return attachmentStoredName(
            (cut ? attachmentNameCut(stem, kAttachmentNameMaxLength - tail.size()) : stem) + tail);
    };
    for (int n = 2; n <= 99; ++n) {
        const QString option = candidate(u'(' + QString::number(n) + u')' + extension);
        if (!isAttachmentNameTaken(option, taken)) return option;
    }
    // Once "(2)" to "(99)" are all taken, the clock's milliseconds stand in for the counter.
    return candidate(u'(' + QString::number(Clock::instance().nowMs()) + u')' + extension);
}

std::optional<QString> attachmentDisplayNameError(const QString& text) {
    const QString name = text.trimmed();
    if (name.isEmpty()) return QStringLiteral("请填写附件名称");
    // size() counts UTF-16 units, so a character outside the basic plane, such as many emoji,
    // counts as two.
    if (name.size() > kMaxTypedLength) return QStringLiteral("附件名称不能超过 60 字");
    if (name.contains(u'/') || name.contains(u'\\')) return QStringLiteral("附件名称不能包含斜杠");
    return std::nullopt;
}

// A readable date is required, a time is not: one that does not match the pattern counts as
// midnight. Out-of-range days roll forward, so "2024-02-30" is February 1 plus 29 days, which is
// March 1.
std::optional<QDateTime> acctParseImageTime(const QString& date, const QString& time) {
    static const QRegularExpression datePattern(QStringLiteral("^([0-9]{4})-([0-9]{1,2})-([0-9]{1,2})$"));
    static const QRegularExpression timePattern(
        QStringLiteral("^([0-9]{1,2}):([0-9]{1,2})(?::([0-9]{1,2}))?$"));
    const QRegularExpressionMatch day = datePattern.match(date.trimmed());
    if (!day.hasMatch()) return std::nullopt;
    const QRegularExpressionMatch clock = timePattern.match(time.trimmed());
    const int hour = clock.hasMatch() ? clock.captured(1).toInt() : 0;
    const int minute = clock.hasMatch() ? clock.captured(2).toInt() : 0;
    const int second = clock.hasMatch() ? clock.captured(3).toInt() : 0;
    // Counted from the first of January so that months and days past their range carry over.
    const QDate calendar = QDate(day.captured(1).toInt(), 1, 1)
                               .addMonths(day.captured(2).toInt() - 1)
                               .addDays(day.captured(3).toInt() - 1);
    // Fails for the year "0000", which QDate does not have.
    if (!calendar.isValid()) return std::nullopt;
    // Adding seconds lets the clock roll over as well: 2024-01-31 with "25:00" becomes 2024-02-01
    // 01:00, where a QTime of hour 25 would be invalid.
    return QDateTime(calendar, QTime(0, 0)).addSecs(qint64(hour) * 3600 + minute * 60 + second);
}
