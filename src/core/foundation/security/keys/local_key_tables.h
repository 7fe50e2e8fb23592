#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// One mask table: its pieces, four of eight bytes each in a well-formed table.
using KeyTable = QList<QByteArray>;

// The four mask tables from which the two local keys are assembled.
struct LocalKeyTables {
    KeyTable encryptFirst;
    KeyTable encryptSecond;
    KeyTable cmacFirst;
    KeyTable cmacSecond;
};

// The tables of this process: those of the key file named by AppSettings::keyFile() when it names
// one, otherwise the ones built in. A missing, unreadable or malformed key file throws an AppError
// whose text names the file and the fault (never a value), after a warning under "system"; it
// never falls back to the built-in tables.
LocalKeyTables localKeyTables();

// Whether localKeyTables() gives tables (a key file that is named is readable and well formed).
// Never throws.
bool localKeyUsable();

// The tables the build was configured with.
LocalKeyTables builtInKeyTables();

// Tables in key-file form: "name = piece piece piece piece" per line, each piece 16 hexadecimal
// digits, "#" starting a comment, tables encrypt_first, encrypt_second, cmac_first, cmac_second.
// Throws FormatError naming `origin`, the line and the fault.
LocalKeyTables parseLocalKeyTables(const QByteArray& text, const QString& origin);
