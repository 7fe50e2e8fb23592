#pragma once

#include <QString>
#include <optional>

// The tax types a tax-payment paper names, as the register's pick list names them. Pure.

namespace document_reading {

// The tax type `text` names first, as the pick list names it; at one place the longest name
// wins, so that 土地增值税 is not read as 增值税. Personal income tax is printed as 个人所得税 with
// its kind beside it ("个人所得税（经营所得）", or 经营所得 as the row's item): the kind decides
// the type, and without one it stays as printed. A tax named as what a surcharge goes with
// ("增值税附征", "增值税教育费附加") is not the type.
std::optional<QString> taxTypeIn(const QString& text);

// The tax type a table's row names in its type column: the row's first run of Chinese
// characters begins with it, or with it misread in one character (教育费峙加) when it is long
// enough to be told from the others that way. Names inside the row's item ("增值税附征") do not
// count.
std::optional<QString> rowTaxType(const QString& row);

}  // namespace document_reading
