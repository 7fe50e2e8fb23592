#pragma once

#include <QString>
#include <QStringView>
#include <span>

// The audit log's words, kept once for the service (its search over action titles) and the client
// (what a row reads): the title of each action code and the label of each detail key the service
// writes. Plain tables; no formatting of values.
namespace acct_audit {

struct ActionTitle {
    const char* action;
    const char* title;
};

// A detail key's label. A row with an action names the key the way that action writes it (a
// reminder's "title" is the reminder, an archive's "title" the archive's name) and wins over the
// row without one; a null label means the action's field is not shown (it repeats another).
struct FieldLabel {
    const char* action;
    const char* key;
    const char* label;
};

std::span<const ActionTitle> actionTitles();
std::span<const FieldLabel> fieldLabels();

// The title of an action code ("VOUCHER_POST" → "凭证已记账"); "" for a code without one.
QString actionTitle(QStringView action);

// What a key's label lookup found.
struct FieldLabelLookup {
    // The key is in the table (for this action or for any).
    bool known = false;
    // The field is shown; false for a field the action writes only beside another that says it.
    bool shown = true;
    QString label;
};
FieldLabelLookup fieldLabel(QStringView action, QStringView key);

}  // namespace acct_audit
