#pragma once

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

// One administrative region: province, city, district (county) or street (town).
struct RegionNode {
    // "" when the source has none.
    QString name;
    // The regions one level below, in source order.
    QList<RegionNode> children;
};

// The region tree that ships with the application (":/assets/regions/region.json"), read without
// any network access. One instance per process; the first load() reads and parses the asset off
// the event loop, every caller meanwhile waits for that same load, and its outcome stays: a tree
// that loaded is kept for the life of the process, a load that failed fails again for every later
// caller without reading the asset again. The lookups answer as for an empty tree until the tree
// has loaded. User-interface thread only.
class RegionData {
public:
    // The asset the application ships.
    static const QString kAssetPath;

    // A holder of the tree in the file `path` (the process-wide one reads kAssetPath).
    explicit RegionData(QString path);
    virtual ~RegionData();
    RegionData(const RegionData&) = delete;
    RegionData& operator=(const RegionData&) = delete;

    static RegionData& instance();
    // Tests: replaces the process-wide holder until set back (nullptr: the real one).
    static RegionData* setInstance(RegionData* fake);

    // Completes once the tree is there; throws FormatError when the asset is missing, unreadable or
    // of the wrong shape. Virtual so that a test can hold it.
    virtual QCoro::Task<> load();
    bool isLoaded() const { return state_->loaded; }
    // How many times the asset was read.
    int readCount() const { return readCount_; }

    // Names by exact, case-sensitive match of the first node of that name; a name not found counts
    // as a region without children.
    QStringList provinceNames() const;
    QStringList cityNames(const QString& province) const;
    QStringList districtNames(const QString& province, const QString& city) const;
    // Never empty: a district that is not found or has no streets offers its own name as its only
    // street.
    QStringList streetNames(const QString& province, const QString& city, const QString& district) const;

    // The tree in a JSON text: an array of province objects (each {"name", "children"}; "code" is ignored).
    // Throws FormatError. Safe on any thread.
    static QList<RegionNode> parse(const QByteArray& utf8);

private:
    struct Outcome {
        QList<RegionNode> provinces;
        // Why the load failed; "" when it did not.
        QString error;
    };
    static Outcome readTree(const QString& path);

    // What a load resumes into: shared with every waiting caller, so a caller that resumes after
    // its holder went (a test's holder, the process at exit) touches nothing freed.
    struct State {
        bool loaded = false;
        QList<RegionNode> provinceNodes;
    };

    QString path_;
    int readCount_ = 0;
    std::shared_ptr<State> state_ = std::make_shared<State>();
    // The one load, started by the first caller and kept (with its outcome) for all later ones.
    std::optional<QFuture<Outcome>> pendingLoad_;
};

// The cascade of the four region dropdowns of the personal information page: the chosen names
// ("" = not chosen) and the names each dropdown offers.
struct RegionCascade {
    QString province, city, district, street;
    QStringList provinces, cities, districts, streets;

    // A choice at one level: the levels below are reset; choosing a district also chooses its
    // first street.
    void provinceChanged(const RegionData& data, const QString& name);
    void cityChanged(const RegionData& data, const QString& name);
    void districtChanged(const RegionData& data, const QString& name);
    void streetChanged(const QString& name);
    // Rebuilds the offered names from the chosen ones (saved values that arrived): the chosen
    // names stay even when the tree no longer offers them, except a street that its district no
    // longer offers, which becomes the first offered one.
    void refreshFromSaved(const RegionData& data);
};
