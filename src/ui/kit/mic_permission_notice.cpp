/*
 * Puts an explanatory dialog in front of a caller's microphone request and remembers, in one flag
 * for the whole process, that a request made after it succeeded. ensure() either runs the request
 * directly or awaits the dialog first, and the dialog's accept or reject decides whether the
 * request runs at all. The flag is not saved, so the next run starts with the notice again.
 */
#include "ui/kit/mic_permission_notice.h"

#include "base/test_reset.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/ui_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Shared by all callers, so a grant obtained through one screen spares the others the notice.
bool grantedInThisRun = false;

class MicNoticeDialog : public AppDialog {
public:
    MicNoticeDialog(QWidget* parent, const QString& purpose, const QString& scene)
        : AppDialog(parent, Placement::centered, {.dismissOnOutsideClick = false, .escapeDismisses = false}) {
        setObjectName(u"micPermissionNotice"_s);
        setPreferredWidth(340);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(20, 20, 20, 16);
        layout->setSpacing(12);
        auto* title = new QLabel(u"使用麦克风的目的说明"_s);
        title->setObjectName(u"dialogTitle"_s);
        title->setWordWrap(true);
        layout->addWidget(title);

        auto* content = new QWidget();
        auto* lines = new QVBoxLayout(content);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(6);
        const QStringList texts = {
            u"青禾簿需要使用「麦克风（录音）」权限："_s,
            u"· 使用场景："_s + scene,
            u"· 具体用途："_s + purpose,
            u"· 权限名称：麦克风（录音）"_s,
            u"· 录音只在您按住麦克风说话时进行，不会在您未使用该功能时录音。"_s,
            u"接下来系统会弹出权限申请框，请选择「允许」。如您暂不使用语音功能，可点「暂不使用」，不影响其他功能。"_s,
        };
        // Plain text, since the scene and purpose come from the caller and must show literally.
        for (const QString& text : texts) {
            auto* line = new QLabel(text);
            line->setObjectName(u"dialogMessage"_s);
            line->setWordWrap(true);
            line->setTextFormat(Qt::PlainText);
            lines->addWidget(line);
        }
        // The stretch of 1 gives the spare height to the texts, so the title and buttons keep
        // their own.
        layout->addWidget(new DialogScrollArea(content), 1);

        auto* buttons = new QHBoxLayout();
        buttons->setSpacing(12);
        buttons->addStretch(1);
        auto* later = new QPushButton(u"暂不使用"_s);
        later->setObjectName(u"micNoticeLater"_s);
        connect(later, &QPushButton::clicked, this, &QDialog::reject);
        buttons->addWidget(later);
        auto* allow = primaryButton(u"允许并继续"_s);
        allow->setObjectName(u"micNoticeAllow"_s);
        // Enter triggers this button.
        allow->setDefault(true);
        connect(allow, &QPushButton::clicked, this, &QDialog::accept);
        buttons->addWidget(allow);
        layout->addSpacing(4);
        layout->addLayout(buttons);
    }
};

}  // namespace

// The strings and the request are taken by value because the coroutine outlives the call that
// started it. The context widget is used only to create the dialog, before the first suspension,
// and not after resuming.
QCoro::Task<bool> MicPermissionNotice::ensure(QWidget* context, QString purpose, Request request,
                                              QString scene) {
    // A refusal on this path is returned but leaves the flag set, so later calls still go without
    // the notice.
    if (grantedInThisRun) co_return co_await request();
    const int answer = co_await openDialog(new MicNoticeDialog(context, purpose, scene));
    if (answer != QDialog::Accepted) co_return false;
    const bool granted = co_await request();
    // A refusal keeps the flag false, so the next call explains again before asking.
    grantedInThisRun = granted;
    co_return granted;
}

// Reflects only the flag: false until ensure() has succeeded in this run, even if the system
// already allows the microphone.
bool MicPermissionNotice::granted() {
    return grantedInThisRun;
}

void MicPermissionNotice::resetForTesting() {
    grantedInThisRun = false;
}

MOSS_TEST_RESET(MicPermissionNotice::resetForTesting)
