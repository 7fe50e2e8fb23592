#pragma once

#include "base/json_util.h"
#include "core/acct/acct_service.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

// The category-to-subject mapping page's data: the entries of each direction (preset categories in
// table order, then the ledger's own categories), the words of a category's tile, the AI tooltip and
// detail texts, the section headers, and the controller that reads the map, the chart and the
// category list. Rows and subjects stay the service's JSON objects. Nothing here touches widgets.

// One user-defined category of the ledger.
struct AcctCustomCategory {
    QString name;
    bool isExpense = true;
    bool operator==(const AcctCustomCategory&) const = default;
};

// One line of a section.
struct AcctCategoryEntry {
    QString name;
    bool isExpense = true;
    // A preset category (false: user-defined).
    bool isSystem = false;
    // The first map row of that name and direction.
    std::optional<Json> row;
};

// The preset names of the ledger kind and direction, in table order.
QStringList acctPresetCategoryNames(bool isBusiness, bool isExpense);

// The user-defined categories of a category list's "data": items with "is_system" 0 (absent
// counts as 0) and a trimmed name and type, whose name is none of `presetNames`, each name and type
// once, in list order; "isExpense" is type == "expense". Anything but an array gives none.
QList<AcctCustomCategory> acctCustomCategoriesOf(const Json& data, const QSet<QString>& presetNames);

// A map row is an expense row unless "is_expense" is the number 0.
bool acctMapRowIsExpense(const Json& row);
// "subject_code" (or "debit_subject" when absent or null) as text; "" without a row.
QString acctMapDebitCode(const Json& row);
// "counter_subject_code" (or "credit_subject") as text.
QString acctMapCreditCode(const Json& row);
// The first row whose "category" text equals the name and whose direction matches.
std::optional<Json> acctMapRowFor(const Json& rows, const QString& name, bool isExpense);

// The entries of one direction: the presets in their order (system), then the custom categories
// of that direction sorted by code units (not system), each with its row.
QList<AcctCategoryEntry> acctCategoryEntries(const QStringList& presets,
                                             const QList<AcctCustomCategory>& custom, const Json& rows,
                                             bool isExpense);

// Look-ups in the chart by code, codes compared as text.
std::optional<Json> acctMapSubjectOf(const Json& subjects, const QString& code);
QString acctMapSubjectName(const Json& subjects, const QString& code);
// "—" for no code; code + " " + name trimmed; the code alone when unknown.
QString acctMapSubjectLabel(const Json& subjects, const QString& code);
// Not for an empty code or an empty chart; true for a code the chart lacks or a disabled subject.
bool acctMapSubjectInactive(const Json& subjects, const QString& code);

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
    bool operator==(const AcctCategoryTile&) const = default;
};
AcctCategoryTile acctCategoryTileOf(const AcctCategoryEntry& entry, const Json& subjects);

// The AI badge's tooltip: "AI 判定", the reason (40 characters, then "…"), the confidence, two
// short bases and "点击查看详情", joined by "｜".
QString acctMappingAiTooltip(const Json& row);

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
AcctAiDetailTexts acctMappingAiDetail(const Json& row, const Json& subjects);

// A section's header lines.
struct AcctSectionHeader {
    QString title;
    // "" when every entry has a row.
    QString note;
};
AcctSectionHeader acctCategorySectionHeader(const QString& title, const QList<AcctCategoryEntry>& entries);

// The working values of a mapping editor, and what a dialog offers.
struct AcctMapEditor {
    QString category;
    bool isExpense = true;
    QString debit;
    QString credit;
    // "" is automatic.
    QString setting;
};
// The editor of a row: its codes ("subject_code" or the older "debit_subject", …) trimmed, the
// empty ones the direction's defaults for the chart's book type (double-entry 504/101 and 102/501,
// simple books 32/01 and 01/31), and a setting that is no known kind made automatic.
AcctMapEditor acctMapEditorOf(const Json& row, const Json& subjects);
// The defaults of a direction for the chart's book type.
std::pair<QString, QString> acctMapDefaultCodes(bool isExpense, const Json& subjects);
// "已手动标注：" or "将按借方科目自动判定：" + the words, and their tone.
struct AcctMapStatusLine {
    QString text;
    AcctTaxTone tone = AcctTaxTone::neutral;
};
AcctMapStatusLine acctMapStatusLine(const QString& debit, const QString& setting);
// The report-line hint under a subject drop-down; "" when none. `fallback`: shown in orange.
QString acctMapReportLineHint(const Json& subjects, const QString& code, bool* fallback = nullptr);
// The save body: "phone", "ledger_id" and every row with exactly "category", "is_expense",
// "subject_code", "counter_subject_code", "auto_post" (0 when absent) and "tax_deductibility".
Json acctMapSaveBody(const QString& phone, qint64 ledgerId, const Json& rows);
// The custom names without a row of either direction, sorted by code units.
QStringList acctMapUnmappedCustomNames(const QList<AcctCustomCategory>& custom, const Json& rows);

// {"category", "is_expense": 1 or 0}: the row a tile without mapping hands its editor.
Json acctMapNewRow(const QString& category, bool isExpense);
// The row "新建映射" appends: the six keys, "auto_post" 0.
Json acctMapAddedRow(const AcctMapEditor& editor);
// One item of a subject drop-down: the editor's items in tree order, only active leaves
// selectable; the new-mapping dialog's items in loaded order, all selectable.
struct AcctMapSubjectOption {
    QString code;
    QString label;
    bool selectable = true;
};
QList<AcctMapSubjectOption> acctMapSubjectOptions(const Json& subjects, bool treeOrder);
// Whether a custom category of that name and direction exists.
bool acctMapIsCustom(const QList<AcctCustomCategory>& custom, const QString& name, bool isExpense);

// The controller of the mapping page.
class AcctCategoryMap : public QObject {
    Q_OBJECT
public:
    AcctCategoryMap(QString phone, qint64 ledgerId, QString ledgerName, QObject* parent = nullptr);

    bool isLoading() const { return loading_; }
    const QString& errorText() const { return errorText_; }
    const Json& rows() const { return rows_; }
    const Json& subjects() const { return subjects_; }
    const QList<AcctCustomCategory>& customCategories() const { return custom_; }
    bool isBusiness() const { return business_; }
    const QString& phone() const { return phone_; }
    qint64 ledgerId() const { return ledgerId_; }
    QList<AcctCategoryEntry> entries(bool isExpense) const;
    // Whether the last map read succeeded (an edit may replace the whole map only then).
    bool hasMap() const { return mapRead_; }

    bool isSaving() const { return saving_; }
    // Applies `edit` to the map as the service holds it and saves the whole map; while a save is
    // out the edit waits and is applied to the rows the next read returns, so two quick edits
    // never drop one another. Resolves with the result of the save that carried it.
    using Edit = std::function<Json(const Json& rows)>;
    QCoro::Task<AcctResult> saveEdit(Edit edit);

    // Reads map, chart and category list, one after the other; only the newest load applies.
    QCoro::Task<> load();
    // The business flag of the ledger name ("个体户" when it is empty); changed() only on a change.
    QCoro::Task<> loadLedgerType();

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
    Json rows_ = Json::array();
    Json subjects_ = Json::array();
    QList<AcctCustomCategory> custom_;
    bool business_ = false;
    quint64 generation_ = 0;
    bool saving_ = false;
    struct Waiting;
    QList<std::shared_ptr<Waiting>> waiting_;
};
