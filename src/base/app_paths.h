#pragma once

#include <QString>

// The application's documents, temporary, downloads and pictures directories. With MOSS_TALLY_HOME set
// they are $MOSS_TALLY_HOME/documents, /tmp and /downloads; otherwise the platform's standard
// locations. Each directory exists once its path has been handed out.
class AppPaths {
public:
    virtual ~AppPaths() = default;
    virtual QString documentsDir() const = 0;
    virtual QString tempDir() const = 0;
    virtual QString downloadsDir() const = 0;
    // The user's picture gallery: $MOSS_TALLY_HOME/pictures, else the platform's pictures folder.
    virtual QString picturesDir() const = 0;

    static AppPaths& instance();
    static AppPaths* setInstance(AppPaths* fake);
};

class StandardAppPaths : public AppPaths {
public:
    QString documentsDir() const override;
    QString tempDir() const override;
    QString downloadsDir() const override;
    QString picturesDir() const override;
};
