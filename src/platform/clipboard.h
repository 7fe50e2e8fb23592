#pragma once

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
    // Local files as a file list (their file URLs, which file managers and chat programs paste as
    // files), with the paths one per line as text beside it.
    virtual bool setFiles(const QStringList& paths);

    static Clipboard& instance();
    static Clipboard* setInstance(Clipboard* fake);
};
