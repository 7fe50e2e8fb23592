/*
 * Runs the batch upload of a voucher's documents with fakes in place of the editor and the
 * service. The fakes are steered by one UploadScript and write what they are asked to do into its
 * log, so a test compares one list of lines to check the calls, their order and the toasts.
 * uploadFakeHost stands for the editor's side and uploadFakeWork for the service's side. The table
 * covers whole batches, while the last test holds one upload back and closes the editor in the
 * meantime.
 */
#include "base/life_guard.h"
#include "base/spawn.h"
#include "core/acct/vouchers/acct_voucher_upload.h"
#include "support/await_task.h"
#include "support/test_registry.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QTest>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// What the batch did, in order, as one line each.
struct UploadScript {
    // Shared by the fakes, which hold a plain pointer to the script; the script has to outlive the
    // batch.
    QStringList log;
    bool shown = true;
    // "" never offered, "cancel", "yes" or "no".
    QString aiAnswer;
    // The names settled against the library are the suggested ones; false: the user cancelled.
    bool settles = true;
    // The upload of this file waits until released.
    QString held;
    // Needed only when held names a file, and must be set then, because the upload of that file
    // awaits its future.
    std::shared_ptr<QPromise<void>> release;
};

// Decides by the ending alone and logs nothing, so these checks do not show up in the expected
// lines.
QCoro::Task<bool> uploadFakeIsPicture(QString path, QString) {
    co_return path.endsWith(u".png") || path.endsWith(u".jpg");
}

// nullopt stands for a cancelled question, which is different from false, the answer that keeps
// the names.
QCoro::Task<std::optional<bool>> uploadFakeAsk(UploadScript* script, int files, int pictures) {
    script->log << u"ask %1/%2"_s.arg(files).arg(pictures);
    if (script->aiAnswer == u"cancel") co_return std::nullopt;
    co_return script->aiAnswer == u"yes";
}

// Gives one result per input in the same order. A .png gets a name, a.png becoming 识别-a.png; for
// other files nullopt says there is no suggestion. The log line shows the phone, but not the
// files.
QCoro::Task<QList<std::optional<QString>>> uploadFakeSuggest(UploadScript* script,
                                                             QList<AcctNameSuggestInput> inputs,
                                                             QString phone) {
    script->log << u"suggest for "_s + phone;
    QList<std::optional<QString>> out;
    for (const AcctNameSuggestInput& input : inputs)
        out.append(input.path.endsWith(u".png") ? std::optional<QString>(u"识别-"_s + input.fileName)
                                                : std::nullopt);
    co_return out;
}

// Logs the names as they arrive, after any suggestions were put in, and hands them back unchanged.
QCoro::Task<std::optional<QStringList>> uploadFakeSettle(UploadScript* script, QStringList names,
                                                         QStringList) {
    script->log << u"settle "_s + names.join(u',');
    if (!script->settles) co_return std::nullopt;
    co_return names;
}

QCoro::Task<AcctLibraryUpload> uploadFakeUpload(UploadScript* script, QString path, QString name) {
    // Logged before the wait below, so a test can see that the held upload has begun.
    script->log << u"upload "_s + name;
    if (path == script->held) co_await script->release->future();
    // The refusal is chosen by the name to be stored, while held is compared with the whole path.
    if (name.contains(u"坏"))
        co_return AcctLibraryUpload{.kind = AcctLibraryUpload::Kind::refused, .message = u"格式不支持"_s};
    // The id is made from the name, so b.pdf gives id-b.pdf and a bind line tells which file it
    // belongs to.
    co_return AcctLibraryUpload{.kind = AcctLibraryUpload::Kind::stored, .id = u"id-"_s + name};
}

QCoro::Task<> uploadFakeBind(UploadScript* script, QString id) {
    // The line is written before the throw, so the log shows that the bind was tried.
    script->log << u"bind "_s + id;
    // The editor went away while its bind was on its way.
    if (id.contains(u"走")) throw OwnerGone();
    co_return;
}

AcctVoucherUploadHost uploadFakeHost(UploadScript* script) {
    AcctVoucherUploadHost host{
        .shown = [script] { return script->shown; },
        .toast = [script](const QString& text) { script->log << u"toast "_s + text; },
        .askAiNaming = nullptr,
        .settleNames = [script](QStringList names,
                                QStringList paths) { return uploadFakeSettle(script, names, paths); },
        .bind = [script](QString id) { return uploadFakeBind(script, id); }};
    // Without an answer the callback stays null, which is how an editor that offers no naming
    // question looks to the batch.
    if (!script->aiAnswer.isEmpty())
        host.askAiNaming = [script](int files, int pictures) {
            return uploadFakeAsk(script, files, pictures);
        };
    return host;
}

// Has no link to the editor's state: nothing here looks at shown, so uploads go on after the
// editor is closed.
AcctVoucherUploadWork uploadFakeWork(UploadScript* script) {
    return {.isPicture = uploadFakeIsPicture,
            .suggestNames = [script](QList<AcctNameSuggestInput> inputs,
                                     QString phone) { return uploadFakeSuggest(script, inputs, phone); },
            .upload = [script](QString path, QString name) { return uploadFakeUpload(script, path, name); }};
}

}  // namespace

// The upload of a voucher's batch of original documents, over fakes of the editor and the service.
class TestAcctVoucherUpload : public QObject {
    Q_OBJECT

private slots:
    void batch_data() {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("aiAnswer");
        QTest::addColumn<bool>("settles");
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<int>("uploaded");
        // The answer is yes, yet no question is logged, as the batch has no picture. A single file
        // also gets no progress toast.
        QTest::newRow("one document: no question, no progress")
            << QStringList{u"/d/发票.pdf"_s} << u"yes"_s << true
            << QStringList{u"settle 发票.pdf"_s, u"upload 发票.pdf"_s, u"bind id-发票.pdf"_s,
                           u"toast "_s + acctBatchDoneText(1, 1)}
            << 1;
        // "ask 2/1" means two files with one picture among them. Only a.png gets a new name; b.pdf
        // is settled, uploaded and bound under its own.
        QTest::newRow("pictures named from their content")
            << QStringList{u"/d/a.png"_s, u"/d/b.pdf"_s} << u"yes"_s << true
            << QStringList{u"ask 2/1"_s,
                           u"suggest for 13800138000"_s,
                           u"settle 识别-a.png,b.pdf"_s,
                           u"toast "_s + acctBatchProgressText(1, 2),
                           u"upload 识别-a.png"_s,
                           u"bind id-识别-a.png"_s,
                           u"toast "_s + acctBatchProgressText(2, 2),
                           u"upload b.pdf"_s,
                           u"bind id-b.pdf"_s,
                           u"toast "_s + acctBatchDoneText(2, 2)}
            << 2;
        // One picture is enough for the question. With "no" the suggest step is left out entirely.
        QTest::newRow("pictures keep their names")
            << QStringList{u"/d/a.jpg"_s} << u"no"_s << true
            << QStringList{u"ask 1/1"_s, u"settle a.jpg"_s, u"upload a.jpg"_s, u"bind id-a.jpg"_s,
                           u"toast "_s + acctBatchDoneText(1, 1)}
            << 1;
        QTest::newRow("question cancelled: nothing is uploaded")
            << QStringList{u"/d/a.png"_s} << u"cancel"_s << true << QStringList{u"ask 1/1"_s} << 0;
        QTest::newRow("no question offered: the names stay")
            << QStringList{u"/d/a.png"_s} << QString() << true
            << QStringList{u"settle a.png"_s, u"upload a.png"_s, u"bind id-a.png"_s,
                           u"toast "_s + acctBatchDoneText(1, 1)}
            << 1;
        QTest::newRow("names not settled: nothing is uploaded")
            << QStringList{u"/d/a.pdf"_s, u"/d/b.pdf"_s} << u"yes"_s << false
            << QStringList{u"settle a.pdf,b.pdf"_s} << 0;
        // The refused file has an upload line but no bind line, and it is not counted: the last
        // toast is for 1 of 2.
        QTest::newRow("a refused file is told and the rest goes on")
            << QStringList{u"/d/坏.pdf"_s, u"/d/b.pdf"_s} << u"yes"_s << true
            << QStringList{u"settle 坏.pdf,b.pdf"_s,
                           u"toast "_s + acctBatchProgressText(1, 2),
                           u"upload 坏.pdf"_s,
                           u"toast 附件上传失败：格式不支持"_s,
                           u"toast "_s + acctBatchProgressText(2, 2),
                           u"upload b.pdf"_s,
                           u"bind id-b.pdf"_s,
                           u"toast "_s + acctBatchDoneText(1, 2)}
            << 1;
        // The file was stored before its bind threw, so it still counts and the result is 2 of 2.
        QTest::newRow("a bind whose editor went away does not stop the batch")
            << QStringList{u"/d/走.pdf"_s, u"/d/b.pdf"_s} << u"yes"_s << true
            << QStringList{u"settle 走.pdf,b.pdf"_s,
                           u"toast "_s + acctBatchProgressText(1, 2),
                           u"upload 走.pdf"_s,
                           u"bind id-走.pdf"_s,
                           u"toast "_s + acctBatchProgressText(2, 2),
                           u"upload b.pdf"_s,
                           u"bind id-b.pdf"_s,
                           u"toast "_s + acctBatchDoneText(2, 2)}
            << 2;
        // Builds eleven paths but expects names for ten, so the eleventh may not appear in any
        // later step.
        QStringList eleven;
        QStringList settled;
        for (int i = 1; i <= 11; ++i) {
            eleven << u"/d/%1.pdf"_s.arg(i);
            if (i <= 10) settled << u"%1.pdf"_s.arg(i);
        }
        QStringList tenLog{u"toast 一次最多选择 10 个附件，已取前 10 个（其余请再选一次）"_s,
                           u"settle "_s + settled.join(u',')};
        // Three lines per file, in the order progress, upload, bind. With the two lines before the
        // loop and the closing toast the log has 2 + 30 + 1 = 33 lines.
        for (int i = 1; i <= 10; ++i)
            tenLog << u"toast "_s + acctBatchProgressText(i, 10) << u"upload %1.pdf"_s.arg(i)
                   << u"bind id-%1.pdf"_s.arg(i);
        tenLog << u"toast "_s + acctBatchDoneText(10, 10);
        QTest::newRow("the first ten of eleven") << eleven << u"yes"_s << true << tenLog << 10;
    }
    void batch() {
        QFETCH(QStringList, files);
        QFETCH(QString, aiAnswer);
        QFETCH(bool, settles);
        QFETCH(QStringList, log);
        QFETCH(int, uploaded);
        UploadScript script{.aiAnswer = aiAnswer, .settles = settles};
        // Runs the batch to its end before going on, so the script on the stack is alive for as
        // long as the fakes point to it.
        const int stored = awaitTask(acctUploadAndBindVoucherBatch(
            files, u"13800138000"_s, uploadFakeHost(&script), uploadFakeWork(&script)));
        // Comparing the whole log also catches an extra call or toast, not just a missing one.
        QCOMPARE(script.log, log);
        QCOMPARE(stored, uploaded);
    }

    // The editor closes while a file is on its way: that file and the rest are still uploaded, but
    // nothing is bound and nothing more is said.
    void editorClosedMidway() {
        // The second of three files is held, so there is one file finished before the editor
        // closes and one not yet begun.
        UploadScript script{
            .aiAnswer = u"no"_s, .held = u"/d/b.pdf"_s, .release = std::make_shared<QPromise<void>>()};
        script.release->start();
        // No batch can return -1, so the value tells that the task has not finished yet.
        int stored = -1;
        // Started without waiting, because the test has to act while the batch is suspended in the
        // held upload. The lambda takes its pointers as parameters and captures nothing:
        // parameters are kept in the coroutine's frame, whereas captures would be gone with the
        // temporary lambda.
        spawn(
            [](UploadScript* s, int* out) -> QCoro::Task<> {
                *out = co_await acctUploadAndBindVoucherBatch({u"/d/a.pdf"_s, u"/d/b.pdf"_s, u"/d/c.pdf"_s},
                                                              u"13800138000"_s, uploadFakeHost(s),
                                                              uploadFakeWork(s));
            }(&script, &stored),
            u"test"_s);
        // By this line a.pdf has been uploaded and bound with the editor still shown, and b.pdf is
        // waiting on the promise.
        QTRY_VERIFY(script.log.contains(u"upload b.pdf"_s));
        // Has to change before the release; otherwise b.pdf could be bound as if the editor were
        // still there.
        script.shown = false;
        script.release->finish();
        // Counts stored files and not bound ones: all three were uploaded, although only a.pdf was
        // bound.
        QTRY_COMPARE(stored, 3);
        // After "upload b.pdf" there is no bind, no progress toast for the third file and no
        // closing toast, just the remaining upload.
        QCOMPARE(script.log, (QStringList{u"settle a.pdf,b.pdf,c.pdf"_s,
                                          u"toast "_s + acctBatchProgressText(1, 3), u"upload a.pdf"_s,
                                          u"bind id-a.pdf"_s, u"toast "_s + acctBatchProgressText(2, 3),
                                          u"upload b.pdf"_s, u"upload c.pdf"_s}));
    }
};

MOSS_TEST(TestAcctVoucherUpload, unit)
#include "test_acct_voucher_upload.moc"
