#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Plain-text tables for the clipboard (trial balance, reports): borders of "+" and "-", rows framed
// by "|", cells padded with blanks. Widths count UTF-16 code units (a Chinese character is one).
// Each function answers one line without a line break.

enum class AcctClipAlign { left, center, right };

// The text padded to `width`: one blank on the far side for left and right, the rest on the near
// side; centred with the odd blank on the right. A text within one character of the width (or
// longer) is returned as it is.
QString acctClipCell(const QString& text, int width, AcctClipAlign align = AcctClipAlign::center);
// "|" + the padded cells joined by "|" + "|". A cell without a width is its length + 2 wide;
// without an alignment it is centred.
QString acctClipRow(const QStringList& cells, const QList<int>& widths,
                    const QList<AcctClipAlign>& aligns = {});
// "+" + a run of "-" per width, joined by "+" + "+".
QString acctClipBorder(const QList<int>& widths);
// "|" + blanks for the first column + "|" + "-" runs for the others joined by "+" + "|": under a
// header whose first column spans two rows.
QString acctClipMergedDivider(int firstWidth, const QList<int>& widths);
