#pragma once

// The one fold of the digits and signs of figures as people, exports and recognised pages write
// them: full-width digits, point, comma and plus sign, and every dash that stands for a minus (the
// full-width one, the typographic minus, en and em dashes, hyphens), in their ASCII forms. A reader
// of figures folds with it and adds its own extras (letters, brackets, colons) around it.

#include <QChar>
#include <QString>
#include <QStringView>

// The ASCII form of a digit, point, comma or sign; the character itself for any other.
inline QChar foldedFigureChar(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'０' && u <= u'９') return QChar(u'0' + (u - u'０'));
    switch (u) {
        case u'．':
            return QChar(u'.');
        case u'，':
            return QChar(u',');
        case u'＋':
            return QChar(u'+');
        case u'－':      // full-width hyphen-minus
        case u'\u2212':  // minus sign
        case u'\u2010':  // hyphen
        case u'\u2011':  // non-breaking hyphen
        case u'\u2012':  // figure dash
        case u'\u2013':  // en dash
        case u'\u2014':  // em dash
        case u'\uFE63':  // small hyphen-minus
            return QChar(u'-');
        default:
            return c;
    }
}

// `text` with every digit, point, comma and sign folded, nothing else changed.
QString foldFigures(QStringView text);
