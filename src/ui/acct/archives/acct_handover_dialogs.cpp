/*
 * Provides two dialogs for handing over accounting archives: a form that records a handover, and a
 * list of past handovers from which one can be chosen to generate its inventory again. Each is
 * wrapped in a coroutine that opens it and gives back an optional value: the trimmed form input,
 * or the id of the chosen record. The dialogs store nothing and call no service themselves, so
 * acting on the result is left to the caller.
 */
#include "ui/acct/acct_page_parts.h"
#include "ui/acct/archives/acct_handover_dialogs.h"

#include "ui/kit/dialogs.h"
#include "ui/kit/form_kit.h"
#include "ui/kit/ui_kit.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

using acct_parts::roleLabel;

// The key becomes the object name, by which the field can be found; the text is the initial
// content.
QLineEdit* lineEdit(const QString& key, const QString& text = QString()) {
    auto* edit = new QLineEdit(text);
    edit->setObjectName(key);
    return edit;
}

// The form dialog. Its inputs live in widgets, except for the ticked archives, which are gathered
// in picked_ as the boxes change.
class CreateDialog : public FormDialog<AcctHandoverFormInput> {
public:
    // The lambda given to the base class reads the input widgets, which do not exist until the
    // body below has run. It must therefore be called on saving and not during base construction.
    CreateDialog(QWidget* parent, const QList<AcctHandoverPick>& picks, const QString& today)
        : FormDialog<AcctHandoverFormInput>(parent,
                                            {.title = u"登记会计档案移交"_s,
                                             .saveText = u"登记并生成清册"_s,
                                             .saveKey = u"handover_submit"_s,
                                             .width = 460,
                                             .dismiss = {.dismissOnOutsideClick = false}},
                                            [this] { return acctHandoverTrimmed(form()); }) {
        addWidget(roleLabel(
            u"按《会计档案管理办法》第二十四条：移交应编制移交清册并列明移交档案，交接双方经办人与监督"
            u"人在清册上签名或盖章。"
            "档案本体由你自己保管，平台不留档；本记录在账号存在期间保留，完成注销后随账号全部会计数据一"
            "并清除。"
            "登记后系统会生成移交清册供下载。"_s,
            "muted13"));
        date_ = lineEdit(u"handover_date"_s, today);
        addField(u"移交日期（yyyy-MM-dd）"_s, date_);
        person_ = lineEdit(u"handover_person"_s);
        addField(u"移交人"_s, person_);
        receiver_ = lineEdit(u"handover_receiver"_s);
        addField(u"接收人"_s, receiver_);
        supervisor_ = lineEdit(u"handover_supervisor"_s);
        addField(u"监督人（双方单位有关负责人）"_s, supervisor_);
        unit_ = lineEdit(u"handover_unit"_s);
        addField(u"移交单位（选填）"_s, unit_);
        receiverUnit_ = lineEdit(u"handover_receiver_unit"_s);
        addField(u"接收单位（选填）"_s, receiverUnit_);
        remark_ = new QPlainTextEdit();
        remark_->setObjectName(u"handover_remark"_s);
        remark_->setFixedHeight(60);
        addField(u"备注（选填）"_s, remark_);

        auto* list = new QWidget();
        auto* rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        // With no archives to offer, a hint takes the place of the rows; the rest of the form is
        // still shown.
        if (picks.isEmpty())
            rows->addWidget(roleLabel(u"暂无归档台账记录，请先生成归档包或导出报表"_s, "muted13"));
        for (const AcctHandoverPick& pick : picks) {
            auto* row = new QWidget();
            auto* rowLayout = new QHBoxLayout(row);
            rowLayout->setContentsMargins(0, 2, 0, 2);
            auto* check = new QCheckBox();
            // An archive without an id cannot be referred to in the result, so its row is shown
            // but its box cannot be ticked. It also gets no object name and no handler.
            check->setEnabled(pick.id.has_value());
            if (pick.id) check->setObjectName(u"handover_pick_%1"_s.arg(*pick.id));
            rowLayout->addWidget(check, 0, Qt::AlignTop);
            auto* texts = new QVBoxLayout();
            texts->setSpacing(0);
            texts->addWidget(roleLabel(pick.title, "body14"));
            texts->addWidget(roleLabel(pick.subtitle, "muted"));
            rowLayout->addLayout(texts, 1);
            rows->addWidget(row);
            if (!pick.id) continue;
            // Copied out because the handler runs long after the loop, when the pick reference is
            // no longer valid.
            const qint64 id = *pick.id;
            // Removing before appending keeps each id in the list at most once. The order is that
            // of ticking: ticking 7, then 3, then clearing and ticking 7 again leaves 3, 7.
            connect(check, &QCheckBox::toggled, this, [this, id](bool on) {
                picked_.removeAll(id);
                if (on) picked_.append(id);
            });
        }
        // The form's one message stands under the list and stays until the next submit: editing
        // does not clear it.
        FormField* picked = addField(u"本次移交的会计档案（至少选择一条）"_s, list);
        picked->errorLabel()->setObjectName(u"handover_form_error"_s);
        // The check hangs on the archive list's field but is given the whole form, so one message
        // can speak for any input. An empty string means the input is accepted, which is what a
        // missing error is turned into.
        picked->setValidator([this] { return acctHandoverInputError(form()).value_or(QString()); });
    }

private:
    // Collects the current input as typed; trimming happens in the lambda handed to the base
    // class. The values are matched by position to the members of AcctHandoverFormInput, so a
    // change of order there must be repeated here, as most are strings and a swap would still
    // compile.
    AcctHandoverFormInput form() const {
        return {date_->text(), person_->text(),       receiver_->text(),      supervisor_->text(),
                unit_->text(), receiverUnit_->text(), remark_->toPlainText(), picked_};
    }

    QLineEdit* date_;
    QLineEdit* person_;
    QLineEdit* receiver_;
    QLineEdit* supervisor_;
    QLineEdit* unit_;
    QLineEdit* receiverUnit_;
    QPlainTextEdit* remark_;
    // Ids of the archives now ticked, in the order they were ticked.
    QList<qint64> picked_;
};

// The list of past handovers. Its value is the id of the record whose inventory is to be generated
// again.
class RecordsDialog : public ValueDialog<qint64> {
public:
    // regenerateMode changes the title and the introduction alone. The cards and their buttons are
    // the same in both modes, so a record can be chosen in either.
    RecordsDialog(QWidget* parent, const QList<AcctHandoverCard>& cards, bool regenerateMode)
        : ValueDialog<qint64>(parent, Placement::centered, {.dismissOnOutsideClick = true}) {
        setPreferredWidth(460);
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(20, 20, 20, 16);
        outer->setSpacing(12);
        auto* title = new QLabel(regenerateMode ? u"重新生成移交清册"_s : u"会计档案移交记录"_s);
        title->setObjectName(u"dialogTitle"_s);
        outer->addWidget(title);
        auto* content = new QWidget();
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 10, 0);
        column->setSpacing(10);
        column->addWidget(roleLabel(
            regenerateMode
                ? u"移交清册是一次性下载件（30 "
                  u"分钟内有效、下载后失效）。请选择一条移交记录，系统会按原记录重新生成清册"
                  "（不新增移交记录、不改变台账）。"_s
                : u"按《会计档案管理办法》第十二条、第二十四条，办理移交应编制移交清册并逐项交接，双方经办人"
                  u"与监督人签名或盖章。"
                  "档案本体由你自己保管，平台不留档、不代管；本记录在账号存在期间保留，完成注销后随账号全部会计数据一并清除。"_s,
            "muted13"));
        if (cards.isEmpty()) column->addWidget(roleLabel(u"暂无移交记录"_s, "muted13"));
        for (const AcctHandoverCard& card : cards) {
            auto* frame = new QFrame();
            frame->setObjectName(u"handover_card"_s);
            auto* box = new QVBoxLayout(frame);
            box->setContentsMargins(12, 10, 12, 10);
            box->setSpacing(2);
            box->addWidget(roleLabel(card.heading, "title14"));
            for (const QString& line : card.lines) box->addWidget(roleLabel(line, "muted"));
            auto* again = new QPushButton(u"重新生成清册"_s);
            again->setFlat(true);
            again->setCursor(Qt::PointingHandCursor);
            acct_parts::styleLink(again);
            // A record without an id keeps its button, but disabled, since there would be nothing
            // to return. With an id, a click closes the dialog with that id as its value; it is
            // copied because the card reference does not outlive the loop.
            if (card.id) {
                again->setObjectName(u"handover_regenerate_%1"_s.arg(*card.id));
                const qint64 id = *card.id;
                connect(again, &QPushButton::clicked, this, [this, id] { finishWith(id); });
            } else {
                again->setEnabled(false);
            }
            box->addWidget(again, 0, Qt::AlignRight);
            column->addWidget(frame);
        }
        outer->addWidget(new DialogScrollArea(content), 1);
        auto* close = new QPushButton(u"关闭"_s);
        close->setObjectName(u"dialogCancel"_s);
        outer->addWidget(close, 0, Qt::AlignRight);
        // Closing this way rejects the dialog without passing an id to finishWith.
        connect(close, &QPushButton::clicked, this, &QDialog::reject);
    }
};

}  // namespace

// The list and the date are taken by value, so they belong to the coroutine. The dialog copies
// what it needs from them while it is being built and keeps no reference.
QCoro::Task<std::optional<AcctHandoverFormInput>> showAcctHandoverCreateDialog(QWidget* parent,
                                                                               QList<AcctHandoverPick> picks,
                                                                               QString today) {
    co_return co_await openValueDialog<AcctHandoverFormInput>(new CreateDialog(parent, picks, today));
}

// Gives the id passed to finishWith. The cards are read during construction and not afterwards, so
// the list does not follow later changes.
QCoro::Task<std::optional<qint64>> showAcctHandoverRecordsDialog(QWidget* parent,
                                                                 QList<AcctHandoverCard> cards,
                                                                 bool regenerateMode) {
    co_return co_await openValueDialog<qint64>(new RecordsDialog(parent, cards, regenerateMode));
}
