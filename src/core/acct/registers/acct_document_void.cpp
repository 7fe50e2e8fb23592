/*
 * Reads the voided mark of a register row and checks the reason typed for voiding one, counting
 * characters through acctCodePointCount.
 */
#include "core/acct/registers/acct_document_void.h"

#include "core/acct/registers/acct_document_void_wire.h"

bool acctRowVoided(const Json& row) {
    const Json& value = json::member(row, "voided");
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number()) return value.get<double>() != 0;
    const QString text = json::text(value).trimmed().toLower();
    return text == u"true" || text == u"1";
}

int acctCodePointCount(const QString& text) {
    int count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The bound on i + 1 lets a high surrogate at the very end count as one without reading
        // past the text.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ++i;
        ++count;
    }
    return count;
}

std::optional<QString> acctVoidReasonError(const QString& reason) {
    const QString text = reason.trimmed();
    if (text.isEmpty()) return QStringLiteral("请填写废弃原因");
    // Code points, not size(): 30 emoji of two UTF-16 units each count as 30 and pass.
    if (acctCodePointCount(text) > 50) return QStringLiteral("废弃原因不能超过 50 字");
    return std::nullopt;
}
