#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <utility>

// The category-to-subject mapping page's data: the entries of each direction (preset categories in
// table order, then the ledger's own categories), the words of a category's tile, the AI tooltip and
// detail texts, the section headers, and the controller that reads the map, the chart and the
// category list, and the typed edits a page hands back. The map and the chart as the service sends
// them stay in core (acct_category_map_wire.h). Nothing here touches widgets.

// One user-defined category of the ledger.
struct AcctCustomCategory {
    QString name;
    bool isExpense = true;
    bool operator==(const AcctCustomCategory&) const = default;
};

// The preset names of the ledger kind and direction, in table order.
QStringList acctPresetCategoryNames(bool isBusiness, bool isExpense);

// What a tax-deductibility kind's words and colour say.
enum class AcctTaxTone { deductible, nonDeductible, limited, neutral };
QString acctMapTaxText(const QString& code, const QString& setting = QString());
AcctTaxTone acctMapTaxTone(const QString& code, const QString& setting = QString());

// The words of a category's tile.
struct AcctCategoryTile {
    QString name;
    bool isExpense = true;
    bool isAi = false;
    bool mapped = false;
    QString debitLine;
    QString creditLine;
    QString sourceLine;
    // The tax line when mapped, else the orange note of a category without mapping.
    QString statusLine;
    AcctTaxTone statusTone = AcctTaxTone::neutral;
    // The red note of a disabled or missing subject; "" when none.
    QString inactiveNote;
    // The category has a map row (of its name and direction).
    bool hasRow = false;
    // The AI badge's tooltip: "AI 判定", the reason (40 characters, then "…"), the confidence, two
    // short bases and "点击查看详情", joined by "｜"; "" without badge.
    QString aiTooltip;
    bool operator==(const AcctCategoryTile&) const = default;
};

// The texts of the AI detail dialog.
struct AcctAiDetailTexts {
    QString title;
    QString subjects;
    // "" when there is no reason or confidence.
    QString reason;
    QString confidence;
    // Numbered "1. …"; empty when no basis.
    QStringList basis;
};

// A section's header lines.
struct AcctSectionHeader {
    QString title;
    // "" when every entry has a row.
    QString note;
};

// The working values of a mapping editor, and what a dialog offers.
struct AcctMapEditor {
    QString category;
    bool isExpense = true;
    QString debit;
    QString credit;
    // "" is automatic.
    QString setting;
};

// A change to the map a page hands back: the mapping of a category and direction set to the
// editor's subjects and kind (trimmed), removed, or added as a new row.
struct AcctMapEdit {
    enum class Kind { set, remove, add };
    Kind kind = Kind::set;
    AcctMapEditor values;
};

// "已手动标注：" or "将按借方科目自动判定：" + the words, and their tone.
struct AcctMapStatusLine {
    QString text;
    AcctTaxTone tone = AcctTaxTone::neutral;
};
AcctMapStatusLine acctMapStatusLine(const QString& debit, const QString& setting);
// One item of a subject drop-down: the editor's items in tree order, only active leaves
// selectable; the new-mapping dialog's items in loaded order, all selectable.
struct AcctMapSubjectOption {
    QString code;
    QString label;
    bool selectable = true;
};
// Whether a custom category of that name and direction exists.
bool acctMapIsCustom(const QList<AcctCustomCategory>& custom, const QString& name, bool isExpense);

// What became of a save: accepted, or the service's message.
struct AcctMapSaveOutcome {
    bool ok = false;
    QString message;
};

// The controller of the mapping page.
class AcctCategoryMap : public QObject {
    Q_OBJECT
public:
    AcctCategoryMap(QString phone, qint64 ledgerId, QString ledgerName, QObject* parent = nullptr);
    ~AcctCategoryMap() override;

    bool isLoading() const { return loading_; }
    const QString& errorText() const { return errorText_; }
    const QList<AcctCustomCategory>& customCategories() const { return custom_; }
    bool isBusiness() const { return business_; }
    const QString& phone() const { return phone_; }
    qint64 ledgerId() const { return ledgerId_; }
    // Whether the last map read succeeded (an edit may replace the whole map only then).
    bool hasMap() const { return mapRead_; }

    // The tiles of a direction: the presets in their order, then the custom categories sorted by
    // code units, each with the words of its first map row.
    QList<AcctCategoryTile> tiles(bool isExpense) const;
    // "支出类别" / "收入类别" with its counts, and the note of the tiles without a row.
    AcctSectionHeader sectionHeader(bool isExpense) const;
    // The AI detail texts of a category's row; none without a row.
    std::optional<AcctAiDetailTexts> aiDetail(const QString& name, bool isExpense) const;
    // The editor of a category's row, or of a new row with the direction's defaults.
    AcctMapEditor editorOf(const QString& name, bool isExpense) const;
    // The chart's subjects for a drop-down (see AcctMapSubjectOption).
    QList<AcctMapSubjectOption> subjectOptions(bool treeOrder) const;
    // The tax note over the list, naming the subjects of the chart read (FULL books' until then).
    QString taxNote() const;
    // The report-line hint under a subject drop-down; "" when none. `fallback`: shown in orange.
    QString reportLineHint(const QString& code, bool* fallback = nullptr) const;
    // The custom names without a row of either direction, sorted by code units.
    QStringList unmappedCustomNames() const;

    bool isSaving() const { return saving_; }
    // Applies `edit` to the map as the service holds it and saves the whole map; while a save is
    // out the edit waits and is applied to the rows the next read returns, so two quick edits
    // never drop one another. Resolves with the outcome of the save that carried it.
    QCoro::Task<AcctMapSaveOutcome> saveEdit(AcctMapEdit edit);

    // Reads map, chart and category list, one after the other; only the newest load applies.
    QCoro::Task<> load();
    // The business flag of the ledger name ("个体户" when it is empty); changed() only on a change.
    QCoro::Task<> loadLedgerType();

    // The map and the chart as the service sent them (acct_category_map_wire.h).
    struct Wire;
    const Wire& wire() const { return *wire_; }

signals:
    void changed();

private:
    QCoro::Task<QList<AcctCustomCategory>> loadUserCategories();

    QString phone_;
    qint64 ledgerId_;
    QString ledgerName_;
    bool loading_ = true;
    bool mapRead_ = false;
    QString errorText_;
    std::unique_ptr<Wire> wire_;
    QList<AcctCustomCategory> custom_;
    bool business_ = false;
    quint64 generation_ = 0;
    bool saving_ = false;
    struct Waiting;
    QList<std::shared_ptr<Waiting>> waiting_;
};
