#pragma once

#include <QString>

// Settings fixed by the build, each overridable at run time by the environment:
// MOSS_TALLY_API_BASE, MOSS_TALLY_CA_FILE, MOSS_TALLY_LOG_LEVEL, MOSS_TALLY_KEY_FILE.
class AppSettings {
public:
    virtual ~AppSettings() = default;
    // The service base address, e.g. "https://host:443"; never ends in "/".
    virtual QString apiBase() const;
    // A PEM file of certificate authorities trusted in addition to the system's; empty for none.
    virtual QString caFile() const;
    // The log level text ("DEBUG" in this build).
    virtual QString logLevel() const;
    // A file of local key material replacing the built-in one; empty for the built-in one.
    virtual QString keyFile() const;

    static QString appVersion();
    // The operator's build settings shown in the personal centre: the contact e-mail address, the
    // web site, the app-filing number and the address of the national filing lookup.
    static QString contactEmail();
    static QString website();
    static QString appFilingNumber();
    static QString appFilingLookupUrl();

    static AppSettings& instance();
    static AppSettings* setInstance(AppSettings* fake);
};
