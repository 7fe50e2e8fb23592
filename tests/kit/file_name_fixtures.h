#pragma once

// Folders of file names as they pile up, made alike, for the tests of the file dialogs' names.

#include <QString>
#include <QStringList>

namespace file_name_fixtures {

// `count` names of `pattern`, its "%1" the number 1, 2, … with `digits` digits.
inline QStringList numbered(const QString& pattern, int count, int digits) {
    QStringList names;
    for (int i = 0; i < count; ++i) names << pattern.arg(i + 1, digits, 10, QLatin1Char('0'));
    return names;
}

// 150 bills saved over three months, of three kinds, each its number: alike at both ends, apart in
// their month, their kind and their number.
inline QStringList savedBills() {
    const QStringList kinds{QStringLiteral("家庭日常开支"), QStringLiteral("经营收入流水"),
                            QStringLiteral("信用卡还款")};
    QStringList names;
    for (int i = 0; i < 150; ++i)
        names << QStringLiteral("2026年%1月%2明细汇总表（第%3份）最终核对版本.txt")
                     .arg(10 + i % 3)
                     .arg(kinds.at(i / 3 % 3))
                     .arg(i + 1, 3, 10, QLatin1Char('0'));
    return names;
}

}  // namespace file_name_fixtures
