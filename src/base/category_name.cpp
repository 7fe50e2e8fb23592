#include "base/category_name.h"

namespace {

int unitSize(QChar unit) {
    return unit.unicode() <= 0xFF ? 1 : 2;
}

}  // namespace

int categoryNameSize(const QString& name) {
    int size = 0;
    for (const QChar unit : name) size += unitSize(unit);
    return size;
}

QString cutCategoryName(const QString& text) {
    int size = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        size += unitSize(text[i]);
        if (size > kCategoryNameMaxSize) {
            // Never half a surrogate pair (an emoji): that would be no text at all.
            if (text[i].isLowSurrogate() && i > 0 && text[i - 1].isHighSurrogate()) --i;
            return text.left(i);
        }
    }
    return text;
}
