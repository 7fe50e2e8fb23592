/*
 * Asks for a new top-level subject, a new child subject or the partner subjects of an existing
 * one, each in a dialog of its own. The show functions at the end create the dialog and hand it to
 * openValueDialog, whose task gives the caller an optional result; save passes that result on
 * through finishWith. The two subject dialogs refuse a blank name with a toast and stay open. They
 * also copy each edit into a shared AcctSubjectTexts, so what was typed outlives the dialog and
 * can fill the next one opened with the same object. The pairing dialog edits its own copies of
 * the lists instead.
 */
#include "ui/acct/subjects/acct_subject_editors.h"

#include "core/acct/subjects/acct_subject_codes.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/flow_layout.h"
#include "ui/kit/form_kit.h"
#include "ui/kit/label_kit.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QPlainTextEdit* contentEditor(const QString& text) {
    auto* edit = new QPlainTextEdit(text);
    edit->setObjectName(QStringLiteral("acctSubjectContent"));
    // Tab moves on to the next field instead of putting a tab character into the text.
    edit->setTabChangesFocus(true);
    const int line = edit->fontMetrics().lineSpacing();
    // Room for two lines plus 18 px for the frame and margins: a line spacing of 17 gives 17 * 2 +
    // 18 = 52. Longer text scrolls inside the field.
    edit->setFixedHeight(line * 2 + 18);
    return edit;
}

const QString kContentLabel = QStringLiteral("核算内容（选填）");
const QString kContentHint = QStringLiteral("模板：本科目核算个体户〈科目名称〉的增减变动及结存情况。");

// The name and the content that both subject dialogs ask for, added under `body`.
struct SubjectTextFields {
    QLineEdit* name;
    QPlainTextEdit* content;
};
// Fills both fields from texts but connects nothing. The returned pointers let each dialog wire
// the fields itself, after they hold their first values.
SubjectTextFields addNameAndContent(QVBoxLayout* body, const QString& nameTitle,
                                    const AcctSubjectTexts& texts) {
    body->addWidget(plainLabel(nameTitle));
    auto* name = new QLineEdit(texts.name);
    name->setObjectName(QStringLiteral("acctSubjectName"));
    body->addWidget(name);
    body->addWidget(plainLabel(kContentLabel));
    QPlainTextEdit* content = contentEditor(texts.content);
    body->addWidget(content);
    body->addWidget(noteLabel(kContentHint));
    return {name, content};
}

// Asks for code, name, content and category of a top-level subject. The category decides the
// balance direction and the default report line, which are shown as notes and cannot be edited.
class NewSubjectDialog : public ValueDialog<AcctSubjectSave> {
public:
    // texts must not be null: the fields are filled from it here and written back to it on each
    // edit.
    NewSubjectDialog(QWidget* parent, AcctChartSubjects subjects, std::shared_ptr<AcctSubjectTexts> texts)
        : ValueDialog<AcctSubjectSave>(parent, Placement::centered,
                                       {.dismissOnOutsideClick = true, .escapeDismisses = true}),
          subjects_(std::move(subjects)),
          texts_(std::move(texts)),
          simple_(acctChartIsSimpleBook(subjects_)) {
        const FormDialogParts parts =
            buildFormDialog(this, {.title = QStringLiteral("新增会计科目"),
                                   .objectName = QStringLiteral("acctNewSubjectDialog"),
                                   .width = 400});
        QVBoxLayout* body = parts.fields;
        body->addWidget(plainLabel(QStringLiteral("科目编码（已按类别给出建议，可修改）")));
        // Starts with the code held in texts_; a suggestion is worked out here only when the
        // category changes.
        code_ = new QLineEdit(texts_->code);
        code_->setObjectName(QStringLiteral("acctSubjectCode"));
        body->addWidget(code_);
        body->addWidget(
            noteLabel(acctCodeGuideText(subjects_, simple_), QStringLiteral("acctSubjectCodeGuide")));
        const SubjectTextFields fields = addNameAndContent(body, QStringLiteral("科目名称"), *texts_);
        name_ = fields.name;
        content_ = fields.content;
        auto* apply = new QPushButton(QStringLiteral("套用模板"));
        apply->setObjectName(QStringLiteral("acctSubjectTemplate"));
        apply->setProperty("textButton", true);
        // An auto-default button can be the one a dialog presses on Enter, which here would
        // overwrite the content while the user is typing in another field.
        apply->setAutoDefault(false);
        body->addWidget(apply, 0, Qt::AlignLeft);
        body->addWidget(plainLabel(QStringLiteral("科目类别（决定余额方向）")));
        category_ = new QComboBox();
        category_->setObjectName(QStringLiteral("acctSubjectCategory"));
        // The first item added becomes the current one and changes the index. The list is
        // therefore filled before the connection below, or opening the dialog would replace the
        // code taken from texts_.
        for (const AcctCategoryOption& option : acctCategoryOptions())
            category_->addItem(option.label, option.key);
        body->addWidget(category_);
        direction_ = noteLabel(QString(), QStringLiteral("acctSubjectDirection"));
        body->addWidget(direction_);
        reportLine_ = noteLabel(QString(), QStringLiteral("acctSubjectReportLine"));
        body->addWidget(reportLine_);

        // These connections also catch changes made by code: the suggested code set by the
        // category and the template text both arrive in texts_ this way, without a separate write.
        connect(code_, &QLineEdit::textChanged, this, [this](const QString& text) { texts_->code = text; });
        connect(name_, &QLineEdit::textChanged, this, [this](const QString& text) { texts_->name = text; });
        connect(content_, &QPlainTextEdit::textChanged, this,
                [this] { texts_->content = content_->toPlainText(); });
        // Replaces the whole content, including what the user typed, with the template for the
        // name as it stands now. A later change of name does not update it.
        connect(apply, &QPushButton::clicked, this,
                [this] { content_->setPlainText(acctSubjectTemplateText(name_->text())); });
        connect(category_, &QComboBox::currentIndexChanged, this, [this] {
            // A chosen category suggests its own code, over what was typed.
            code_->setText(
                acctSuggestedTopLevelCode(option().category, acctChartExistingCodes(subjects_), simple_));
            showOption();
        });
        connect(parts.save, &QPushButton::clicked, this, [this] { save(); });
        // Fills the two notes for the first category, since no index change has reached the
        // handler yet.
        showOption();
    }

private:
    // Finds the option by the key stored with the item, so neither the shown label nor the
    // position in the list matters to the lookup.
    const AcctCategoryOption& option() const {
        return acctCategoryOptionOf(category_->currentData().toString());
    }

    // Has to run after each category change, as both notes are derived from the current option.
    // Only the exact direction CREDIT reads as 贷方; other values read as 借方.
    void showOption() {
        direction_->setText(
            QStringLiteral("余额方向：") +
            (option().direction == u"CREDIT" ? QStringLiteral("贷方") : QStringLiteral("借方")) +
            QStringLiteral("（由科目类别自动确定，不可修改）"));
        reportLine_->setText(QStringLiteral("计入报表：") + acctDefaultReportLine(option().category) +
                             QStringLiteral("（默认归属，保存后可在科目行查看实际归属）"));
    }

    // Checks the code first and the name second, and shows one toast at a time; each refusal
    // returns before finishWith, leaving the dialog open with its fields intact. The content is
    // optional and is not checked.
    void save() {
        if (const auto refusal = acctNewCodeRefusal(subjects_, code_->text())) {
            showAppToast(this, *refusal);
            return;
        }
        // Trimmed only for this test, so a name of blanks is refused; the text is passed on below
        // as typed.
        if (name_->text().trimmed().isEmpty()) {
            showAppToast(this, QStringLiteral("请填写科目名称"));
            return;
        }
        finishWith(acctNewTopLevelSave(code_->text(), name_->text(), option(), content_->toPlainText()));
    }

    // Must stay declared before simple_, whose initializer reads it: members are initialized in
    // the order of declaration.
    AcctChartSubjects subjects_;
    std::shared_ptr<AcctSubjectTexts> texts_;
    bool simple_;
    QLineEdit* code_;
    QLineEdit* name_;
    QPlainTextEdit* content_;
    QComboBox* category_;
    QLabel* direction_;
    QLabel* reportLine_;
};

// Asks only for a name and content. The code comes ready in the plan, and category and direction
// are shown from the parent, so there is no field in which they could differ from it.
class ChildSubjectDialog : public ValueDialog<AcctSubjectSave> {
public:
    ChildSubjectDialog(QWidget* parent, AcctChartSubject subjectParent, AcctChildPlan plan,
                       std::shared_ptr<AcctSubjectTexts> texts)
        : ValueDialog<AcctSubjectSave>(parent, Placement::centered,
                                       {.dismissOnOutsideClick = true, .escapeDismisses = true}),
          parent_(std::move(subjectParent)),
          plan_(std::move(plan)),
          texts_(std::move(texts)) {
        const QString label = acctParentLabel(parent_);
        const FormDialogParts parts =
            buildFormDialog(this, {.title = QStringLiteral("新增下级科目：") + label,
                                   .objectName = QStringLiteral("acctChildSubjectDialog"),
                                   .width = 400});
        QVBoxLayout* body = parts.fields;
        // The new subject lies one level below its parent: a parentLevel of 1 shows 第 1 级 for the
        // parent and 第 2 级 for the new code. Each arg applies to its own literal only, so a
        // percent sign in the label or the code is not taken for a placeholder.
        body->addWidget(plainLabel(
            QStringLiteral("上级科目：") + label + QStringLiteral("（第 %1 级）").arg(plan_.parentLevel) +
                u'\n' + QStringLiteral("新科目编码：") + plan_.code +
                QStringLiteral("（自动生成，第 %1 级；最多三级，不需要手工填写）").arg(plan_.parentLevel + 1),
            QStringLiteral("acctChildSubjectInfo")));
        const SubjectTextFields fields =
            addNameAndContent(body, QStringLiteral("科目名称（如 微信商户）"), *texts_);
        name_ = fields.name;
        content_ = fields.content;
        body->addWidget(noteLabel(QStringLiteral("科目类别：") + acctChartCategoryText(parent_.category) +
                                      QStringLiteral("　余额方向：") + acctChartSideText(parent_.direction) +
                                      QStringLiteral("（继承上级科目，不可修改）"),
                                  QStringLiteral("acctChildSubjectCategory")));
        // Only name and content are written back; the code in texts_ is left as it was, since this
        // dialog takes its code from the plan.
        connect(name_, &QLineEdit::textChanged, this, [this](const QString& text) { texts_->name = text; });
        connect(content_, &QPlainTextEdit::textChanged, this,
                [this] { texts_->content = content_->toPlainText(); });
        connect(parts.save, &QPushButton::clicked, this, [this] {
            if (name_->text().trimmed().isEmpty()) {
                showAppToast(this, QStringLiteral("请填写下级科目名称"));
                return;
            }
            // Parent and plan go along with the typed texts, so what is saved rests on the same
            // code and levels that the dialog showed.
            finishWith(acctNewChildSave(parent_, plan_, name_->text(), content_->toPlainText()));
        });
    }

private:
    AcctChartSubject parent_;
    AcctChildPlan plan_;
    std::shared_ptr<AcctSubjectTexts> texts_;
    QLineEdit* name_;
    QPlainTextEdit* content_;
};

using PartnerLists = std::pair<QStringList, QStringList>;

// Returns the debit partners first and the credit partners second. The chips change only the
// dialog's own copies, so closing without saving leaves the caller's lists as they were.
class PairingDialog : public ValueDialog<PartnerLists> {
public:
    PairingDialog(QWidget* parent, const AcctChartSubject& subject, const AcctChartSubjects& candidates,
                  QStringList debit, QStringList credit)
        : ValueDialog<PartnerLists>(parent, Placement::centered,
                                    {.dismissOnOutsideClick = true, .escapeDismisses = true}),
          debit_(std::move(debit)),
          credit_(std::move(credit)) {
        const FormDialogParts parts = buildFormDialog(
            this, {.title = QStringLiteral("「") + acctChartLabel(subject) + QStringLiteral("」的可搭配科目"),
                   .objectName = QStringLiteral("acctPairingDialog"),
                   .width = 560});
        QVBoxLayout* body = parts.fields;
        body->addWidget(plainLabel(QStringLiteral("与该科目搭配时，另一条腿可以填在「借方」的科目：")));
        // Passes the member itself, not a copy: the chips write into debit_, and save reads it
        // from there.
        body->addWidget(chips(candidates, debit_, QStringLiteral("acctPairingDebit_")));
        body->addWidget(plainLabel(QStringLiteral("与该科目搭配时，另一条腿可以填在「贷方」的科目：")));
        body->addWidget(chips(candidates, credit_, QStringLiteral("acctPairingCredit_")));
        body->addWidget(
            noteLabel(QStringLiteral(
                          "提示：凭证与期初录入时，会按这里维护的搭配给出「可以填的借方/"
                          "贷方科目」；正常余额方向与所填那一列不一致的"
                          "科目会单独一句列出并注明方向；两项都留空则回退为“按余额方向列出本账套该侧科目”。"),
                      QStringLiteral("acctPairingNote")));
        // Sends both lists as they stand. Empty ones are accepted, and the note above tells the
        // user what leaving both empty means.
        connect(parts.save, &QPushButton::clicked, this, [this] { finishWith({debit_, credit_}); });
    }

private:
    // One checkable chip per candidate over `set`: a code switched on is appended, one switched off
    // removed; codes of the set that are no candidates stay.
    QWidget* chips(const AcctChartSubjects& candidates, QStringList& set, const QString& prefix) {
        auto* box = new QWidget();
        auto* flow = new FlowLayout(box, 8, 8);
        for (const AcctChartSubject& candidate : candidates) {
            auto* chip = new QPushButton(acctChartLabel(candidate));
            chip->setObjectName(prefix + candidate.code);
            chip->setProperty("filterChip", true);
            chip->setCheckable(true);
            // Set before the connection below, so marking the chips for the first time does not
            // run the handler.
            chip->setChecked(set.contains(candidate.code));
            chip->setAutoDefault(false);
            chip->setProperty("pairingChip", true);
            const QString code = candidate.code;
            // Keeps a reference to the set, which must therefore be a member of this dialog and
            // not a local list. The code is captured by value, because the loop's candidate is
            // gone by the time of a click.
            connect(chip, &QPushButton::toggled, this, [&set, code](bool on) {
                // A code goes to the end, so the list keeps the order of switching: from A, B,
                // turning A off and on again gives B, A. The contains test prevents a second
                // entry, and removeAll also clears duplicates that were passed in.
                if (on && !set.contains(code)) set.append(code);
                if (!on) set.removeAll(code);
            });
            flow->addWidget(chip);
        }
        return box;
    }

    QStringList debit_;
    QStringList credit_;
};

}  // namespace

// Not a coroutine itself: the dialog is built during the call and takes over the arguments, and
// the task returned is the one from openValueDialog.
QCoro::Task<std::optional<AcctSubjectSave>> showAcctNewSubjectDialog(
    QWidget* parent, AcctChartSubjects subjects, std::shared_ptr<AcctSubjectTexts> texts) {
    return openValueDialog(new NewSubjectDialog(parent, std::move(subjects), std::move(texts)));
}

QCoro::Task<std::optional<AcctSubjectSave>> showAcctChildSubjectDialog(
    QWidget* parent, AcctChartSubject subjectParent, AcctChildPlan plan,
    std::shared_ptr<AcctSubjectTexts> texts) {
    return openValueDialog(
        new ChildSubjectDialog(parent, std::move(subjectParent), std::move(plan), std::move(texts)));
}

// The subject and the candidates are needed only while the dialog is being built, as the chips
// keep their own labels and codes; the two lists are moved in to be edited.
QCoro::Task<std::optional<std::pair<QStringList, QStringList>>> showAcctPairingDialog(
    QWidget* parent, AcctChartSubject subject, AcctChartSubjects candidates, QStringList debit,
    QStringList credit) {
    return openValueDialog(
        new PairingDialog(parent, subject, candidates, std::move(debit), std::move(credit)));
}
