#pragma once

#include <QtGlobal>

// The dynamic loader reads each library's relocation tables once, when it loads the library, and
// never again: for the libraries of a started client (Qt, ICU, OpenSSL, ours) they are megabytes
// of pages that stay mapped in the process for nothing.

// Unmaps the relocation tables of every library loaded so far, keeping the rest of each library
// as it is: only whole pages that lie inside a table and inside a read-only part of the library's
// file, which the process never wrote, so that a page read again (by a library still loading on
// another thread) comes back from the file as it was. Each library's pages are given back inside
// the loader's own walk of its libraries, under the loader's lock, so that none can be unloaded
// between finding its tables and giving them back; a library loaded or unloaded on another thread
// meanwhile waits for the walk (a system call or two per library). Answers the bytes of the
// tables' pages; zero where the platform has no such tables. Callable on any thread, as often as
// libraries are loaded.
qint64 releaseLoaderTables();
