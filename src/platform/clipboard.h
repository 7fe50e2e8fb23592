#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

// The system clipboard. Reached through instance(); tests replace it to see what was copied.
// Each call answers whether the clipboard took the content; none throws.
class Clipboard {
public:
    virtual ~Clipboard() = default;

    // Plain text, as given (an empty text included).
    virtual bool setText(const QString& text);
    // A picture.
    virtual bool setImage(const QImage& image);
    // A picture together with its PNG file's own bytes, offered as "image/png" beside it, so that
    // what a PNG carries besides the pixels (text chunks) survives a paste.
    virtual bool setPngImage(const QImage& image, const QByteArray& png);
    // Local files as a file list (their file URLs, which file managers and chat programs paste as
    // files), with the paths one per line as text beside it.
    virtual bool setFiles(const QStringList& paths);

    static Clipboard& instance();
    static Clipboard* setInstance(Clipboard* fake);
};
