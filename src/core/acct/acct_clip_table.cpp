/*
 * Builds single lines of a plain-text table from cells and column widths. Rows and borders line up
 * only when the caller passes the same widths to each function.
 */
#include "core/acct/acct_clip_table.h"

QString acctClipCell(const QString& text, int width, AcctClipAlign align) {
    const qsizetype pad = width - text.size();
    // The left and right forms put at least one blank on both sides, so they need two spare
    // characters; a negative pad, from a text wider than its column, also ends here.
    if (pad <= 1) return text;
    const qsizetype p = pad - 1;
    switch (align) {
        case AcctClipAlign::left: return u' ' + text + QString(p, u' ');
        case AcctClipAlign::right: return QString(p, u' ') + text + u' ';
        case AcctClipAlign::center: break;
    }
    // A three-character text in width 10 has pad 7 and p 6, so 3 blanks go before it and 4 after.
    const qsizetype before = p / 2;
    return QString(before, u' ') + text + QString(p - before + 1, u' ');
}

QString acctClipRow(const QStringList& cells, const QList<int>& widths, const QList<AcctClipAlign>& aligns) {
    QStringList padded;
    for (qsizetype i = 0; i < cells.size(); ++i) {
        const AcctClipAlign align = i < aligns.size() ? aligns[i] : AcctClipAlign::center;
        const int width = i < widths.size() ? widths[i] : int(cells[i].size() + 2);
        padded.append(acctClipCell(cells[i], width, align));
    }
    return u'|' + padded.join(u'|') + u'|';
}

QString acctClipBorder(const QList<int>& widths) {
    QStringList runs;
    for (const int width : widths) runs.append(QString(qMax(0, width), u'-'));
    return u'+' + runs.join(u'+') + u'+';
}

QString acctClipMergedDivider(int firstWidth, const QList<int>& widths) {
    QStringList runs;
    for (const int width : widths) runs.append(QString(qMax(0, width), u'-'));
    return u'|' + QString(qMax(0, firstWidth), u' ') + u'|' + runs.join(u'+') + u'|';
}
