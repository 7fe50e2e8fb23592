#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

// Pictures with printed text, made at test time for recognition tests: black lines of text in a
// CJK font ("WenQuanYi Micro Hei", which setup installs) on white, one line under the other, as a
// receipt or an invoice prints them. Needs a GUI application (fonts).
QImage printedTextPicture(const QStringList& lines, int pixelSize = 40);

// printedTextPicture saved as PNG at `path`; false when it cannot be written.
bool writePrintedTextPng(const QString& path, const QStringList& lines, int pixelSize = 40);
