#include "ui/kit/dialog_file_picker.h"

#include "base/app_error.h"
#include "ui/kit/app_window.h"

#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QFileDialog>
#include <QPointer>

namespace {

// Fires once when the dialog has finished or gone, whichever comes first.
class PickEnd : public QObject {
    Q_OBJECT
public:
    void fire() {
        if (fired_) return;
        fired_ = true;
        emit ended();
    }
    bool fired() const { return fired_; }

signals:
    void ended();

private:
    bool fired_ = false;
};

}  // namespace

QCoro::Task<std::optional<QString>> DialogFilePicker::pickFile(FileTypeGroup types) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        throw AppError(QStringLiteral("没有可显示对话框的窗口环境"));
    QWidget* parent = QApplication::activeWindow() ? QApplication::activeWindow() : currentAppWindow();
    QPointer<QFileDialog> dialog = new QFileDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    if (!types.extensions.isEmpty()) {
        QStringList patterns;
        for (const QString& extension : types.extensions) patterns << QStringLiteral("*.") + extension;
        dialog->setNameFilter(types.label + QStringLiteral(" (") + patterns.join(u' ') + u')');
    }
    dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    PickEnd end;
    std::optional<QString> chosen;
    // Read at once: the dialog deletes itself after it closes.
    QObject::connect(dialog, &QDialog::finished, &end, [&end, &chosen, dialog](int code) {
        if (code == QDialog::Accepted && dialog && !dialog->selectedFiles().isEmpty())
            chosen = dialog->selectedFiles().first();
        end.fire();
    });
    QObject::connect(dialog, &QObject::destroyed, &end, &PickEnd::fire);
    dialog->open();
    if (!end.fired()) co_await qCoro(&end, &PickEnd::ended);
    co_return chosen;
}

void DialogFilePicker::install() {
    static DialogFilePicker picker;
    FilePicker::installApplicationPicker(&picker);
}

#include "dialog_file_picker.moc"
