#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

// What the desktop made of a request: accepted, or the reason it was not.
struct SystemShellResult {
    bool ok = false;
    // Why not, for the log; empty when ok.
    QString error;
};

// Hands local files to the desktop. It never builds a command line: the desktop's own opener gets
// the file's address as a single argument. It does not judge whether a file is safe to open;
// callers refuse programs first (see the file opener). Reached through instance(); tests replace it.
class SystemShell {
public:
    virtual ~SystemShell() = default;

    // Opens the file at `path` with the desktop's default application for its type. Resolves when
    // the request was handed over or refused; what the application then does is not watched.
    // Never throws.
    virtual QCoro::Task<SystemShellResult> openFile(QString path);
    // Shows the file at `path` selected in the file manager; where no file manager takes that
    // request, opens the folder that holds it. The file's existence is not checked. Never throws.
    virtual QCoro::Task<SystemShellResult> revealFile(QString path);
    // Opens a web address in the user's browser. Only an http or https address that parses is
    // handed over, as one parsed address (never a command line). True when the desktop took it;
    // false for any other address or when nothing was opened. Never throws.
    virtual bool openWebAddress(const QUrl& address);

    static SystemShell& instance();
    static SystemShell* setInstance(SystemShell* fake);
};
