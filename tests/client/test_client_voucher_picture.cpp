/*
 * Drives the voucher editor's upload button in a client running against a fake service and checks
 * how the file picker opens for each source. initTestCase prepares the canned replies, signs in
 * and pushes one editor page, which the data rows then share. Each row clicks upload, chooses a
 * source on the sheet, inspects the picker and closes it with Escape. A row must leave the editor
 * on top with no picker open, since the next row starts from that state.
 */
#include "core/foundation/startup/ui_config.h"
#include "support/client_session.h"
#include "support/test_registry.h"
#include "ui/acct/acct_tap_row.h"
#include "ui/acct/vouchers/acct_voucher_edit_page.h"
#include "ui/kit/dialogs.h"
#include "ui/shell/main_window.h"

#include <QApplication>
#include <QFileDialog>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <optional>

using namespace Qt::StringLiterals;

// The voucher editor's upload sheet in the running client: the picture source opens the client's
// file picker for several pictures, starting in the pictures folder; "从文件中选择" opens it for
// several files of any type. The desktop offers the file source alone (its sheet has no
// "从相册选择图片"), so the picture source is chosen on the sheet as its entry would.
class TestClientVoucherPicture : public QObject {
    Q_OBJECT

    std::optional<ClientSession> client_;
    AcctVoucherEditPage* page_ = nullptr;

    // Polls for up to 10 seconds, because the picker may appear some time after the choice;
    // answers null if none became visible, which the caller checks.
    static QFileDialog* openPicker() {
        QFileDialog* found = nullptr;
        (void)QTest::qWaitFor(
            [&found] {
                // Only visible dialogs count, so one that was closed but not yet destroyed is
                // passed over.
                for (QWidget* widget : QApplication::topLevelWidgets())
                    if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible())
                        found = dialog;
                return found != nullptr;
            },
            10000);
        return found;
    }

private slots:
    void initTestCase() {
        client_.emplace();
        FakeService& service = client_->service();
        // The replies are registered before sign-in and the push, so they are in place when the
        // page loads.
        service.on("GET", u"/mosstally/api/acct/subject/pairing"_s,
                   FakeReply::envelope(1000, Json{{"list", Json::array()}}));
        service.on("GET", u"/mosstally/api/acct/subjects"_s,
                   FakeReply::envelope(1000, Json{{"list", Json::array()}}));
        // A balanced draft, 3000 debit against 3000 credit, with the id 31 that the page is opened
        // with.
        service.on("GET", u"/mosstally/api/acct/voucher"_s, FakeReply::envelope(1000, Json::parse(R"({
            "id": 31, "voucher_no": "记-202603-0002", "voucher_date": "2026-03-15", "source": "manual",
            "status": "DRAFT", "remark": "", "attachments": [],
            "entries": [{"summary": "房租", "subject_code": "504", "debit": 3000.0, "credit": 0},
                        {"summary": "房租", "subject_code": "101", "debit": 0, "credit": 3000}]})")));
        service.on("GET", u"/mosstally/attachment/all"_s, FakeReply::envelope(1000, Json::array()));
        QVERIFY(client_->signIn());
        page_ = client_->push(
            new AcctVoucherEditPage(ClientSession::kPhone, 2, AcctVoucherOpening{.id = 31}, 2026, 3));
        QTRY_VERIFY_WITH_TIMEOUT(!page_->isLoading() && page_->subjectsLoaded(), 10000);
    }
    void cleanupTestCase() { client_.reset(); }

    void theSourceDecidesThePicker_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("folder");
        QTest::newRow("picture") << u"voucher_upload_image"_s
                                 << u"图片 (*.bmp *.gif *.heic *.heif *.jpeg *.jpg *.png *.webp)"_s
                                 << QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        QTest::newRow("file") << u"voucher_upload_file"_s << u"任意文件 (*)"_s << QString();
    }
    void theSourceDecidesThePicker() {
        QFETCH(QString, entry);
        QFETCH(QString, filter);
        QFETCH(QString, folder);
        QTest::mouseClick(page_->findChild<QPushButton*>(u"voucher_attachment_upload"_s), Qt::LeftButton);
        AppDialog* sheet = nullptr;
        QTRY_VERIFY((sheet = client_->window()->findChild<AppDialog*>(u"voucherUploadSheet"_s)) &&
                    sheet->isVisible());
        QVERIFY(!sheet->findChild<AcctTapRow*>(u"voucher_upload_image"_s));
        if (entry == u"voucher_upload_image") {
            // finishWith belongs to the typed dialog, so the sheet found by name is cast down;
            // this holds only while the sheet is a ValueDialog of AcctAttachmentSource.
            static_cast<ValueDialog<AcctAttachmentSource>*>(sheet)->finishWith(AcctAttachmentSource::image);
        } else {
            auto* source = sheet->findChild<AcctTapRow*>(entry);
            QVERIFY(source);
            QTest::mouseClick(source, Qt::LeftButton);
        }
        QFileDialog* picker = openPicker();
        QVERIFY(picker);
        QCOMPARE(picker->nameFilters(), QStringList{filter});
        QCOMPARE(picker->fileMode(), QFileDialog::ExistingFiles);
        // Skipped for the file row, whose folder is empty, and on a machine without a pictures
        // folder.
        if (!folder.isEmpty() && QDir(folder).exists())
            QCOMPARE(picker->directory().absolutePath(), QDir(folder).absolutePath());
        QTest::keyClick(picker, Qt::Key_Escape);
        // Without this wait the next row's openPicker could find this row's picker.
        QTRY_VERIFY(!openPickerNow());
        QCOMPARE(client_->top<AcctVoucherEditPage>(), page_);
    }

private:
    // Looks once without waiting, so QTRY_VERIFY can poll it; openPicker would block for up to 10
    // seconds when the picker is gone.
    static bool openPickerNow() {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<QFileDialog*>(widget) && widget->isVisible()) return true;
        return false;
    }
};

MOSS_GUI_TEST(TestClientVoucherPicture, x11wm)
#include "test_client_voucher_picture.moc"
