#pragma once

#include <QByteArray>
#include <QList>
#include <optional>

// A workbook writer such as libxlsxwriter writes a number with 16 significant digits ("%.16G"), so
// an amount such as 601.31, whose nearest double is 601.30999999999994…, would stand in the file
// as 601.3099999999999. Writers of money write each amount as a number and then put its exact
// decimal text in its place with this.
//
// `xml` (a worksheet as libxlsxwriter writes it) with the value of its n-th number cell replaced by
// `numbers[n]`; none when the sheet does not hold exactly that many number cells. Number cells are
// those without a type (`t="s"` marks a text) that hold a value; they come row by row, column by
// column, in the order they were written.
std::optional<QByteArray> xlsxWithExactNumbers(const QByteArray& xml, const QList<QByteArray>& numbers);
