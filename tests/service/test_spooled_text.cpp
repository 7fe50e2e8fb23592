#include "service/server/envelope.h"
#include "service/server/routes.h"
#include "service/server/spooled_text.h"
#include "service_harness.h"
#include "support/test_registry.h"

#include <signal.h>
#include <sys/resource.h>
#include <QTest>

namespace {

// While it stands, no file of the process may grow past `bytes`: a write past it fails (EFBIG) as
// a write to a full disk fails, rather than stopping the process.
class FileSizeBound {
public:
    explicit FileSizeBound(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &before_);
        ignored_ = signal(SIGXFSZ, SIG_IGN);
        const rlimit bound{bytes, before_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &bound);
    }
    ~FileSizeBound() {
        setrlimit(RLIMIT_FSIZE, &before_);
        signal(SIGXFSZ, ignored_);
    }
    FileSizeBound(const FileSizeBound&) = delete;
    FileSizeBound& operator=(const FileSizeBound&) = delete;

private:
    rlimit before_{};
    sighandler_t ignored_ = SIG_DFL;
};

}  // namespace

// A reply read whole before it is sent: what goes in comes out in order, byte for byte, whether it
// stayed in memory or went on to the file, and a client that stops taking it stops the sending.
class TestSpooledText : public QObject {
    Q_OBJECT

    // Pieces of the given sizes, each byte telling its piece and place apart from its neighbours.
    static QList<QByteArray> pieces(const QList<int>& sizes) {
        QList<QByteArray> made;
        int n = 0;
        for (const int size : sizes) {
            QByteArray piece(size, Qt::Uninitialized);
            for (char& c : piece) c = char('a' + (n++ * 7) % 26);
            made << piece;
        }
        return made;
    }

private slots:
    void whatGoesInComesOutWhole_data() {
        QTest::addColumn<int>("memoryBytes");
        QTest::addColumn<QList<int>>("sizes");

        QTest::newRow("nothing") << 16 << QList<int>{};
        QTest::newRow("in memory") << 16 << QList<int>{5, 0, 7};
        QTest::newRow("up to the bound") << 16 << QList<int>{10, 6};
        QTest::newRow("one byte past the bound") << 16 << QList<int>{10, 7};
        QTest::newRow("one piece larger than the bound") << 16 << QList<int>{40};
        QTest::newRow("to the file, then more") << 16 << QList<int>{8, 20, 1, 3, 0, 30};
        QTest::newRow("in memory, longer than a sent piece") << (1 << 20) << QList<int>{70000, 70000, 10};
        QTest::newRow("on file, longer than a sent piece") << 100000 << QList<int>{90000, 90000, 5};
    }
    void whatGoesInComesOutWhole() {
        QFETCH(int, memoryBytes);
        QFETCH(QList<int>, sizes);
        SpooledText text(memoryBytes);
        QByteArray whole;
        for (const QByteArray& piece : pieces(sizes)) {
            text.append(piece);
            whole += piece;
        }
        QCOMPARE(text.size(), whole.size());

        QByteArray sent;
        int calls = 0;
        QVERIFY(text.writeTo([&](QByteArrayView piece) {
            ++calls;
            if (piece.isEmpty()) return false;
            sent += piece;
            return true;
        }));
        QCOMPARE(sent, whole);
        if (whole.isEmpty()) QCOMPARE(calls, 0);
    }

    // A client that stops reading: nothing more is handed on, and the caller learns it.
    void aWriterThatRefusesEndsTheSending_data() {
        QTest::addColumn<int>("memoryBytes");
        QTest::newRow("in memory") << (1 << 20);
        QTest::newRow("on file") << 1000;
    }
    void aWriterThatRefusesEndsTheSending() {
        QFETCH(int, memoryBytes);
        SpooledText text(memoryBytes);
        for (const QByteArray& piece : pieces({300000, 300000})) text.append(piece);
        int calls = 0;
        QVERIFY(!text.writeTo([&](QByteArrayView) { return ++calls < 2; }));
        QCOMPARE(calls, 2);
    }

    // A temporary folder without room for the text is told apart from other failures, both as the
    // text spills to its file and as it grows there.
    void aFolderWithoutRoomIsToldApart_data() {
        QTest::addColumn<int>("memoryBytes");
        QTest::addColumn<QList<int>>("sizes");
        QTest::newRow("as it spills") << 1000 << QList<int>{400000};
        QTest::newRow("as it grows on file") << 1000 << QList<int>{100000, 100000, 400000};
    }
    void aFolderWithoutRoomIsToldApart() {
        QFETCH(int, memoryBytes);
        QFETCH(QList<int>, sizes);
        SpooledText text(memoryBytes);
        const FileSizeBound bound(300000);
        const auto appendAll = [&] {
            for (const QByteArray& piece : pieces(sizes)) text.append(piece);
            // What was gathered goes to the file at the latest as the text is sent.
            text.writeTo([](QByteArrayView) { return true; });
        };
        QVERIFY_THROWS_EXCEPTION(TemporaryFolderFull, appendAll());
    }

    // A list that cannot be read whole for want of room in the temporary folder is answered with
    // what happened (HTTP 507, 5001 and its own message), never as a service that failed (500).
    void aListWithoutRoomSaysSo() {
        ServiceHarness service;
        QVERIFY2(service.isOpen(), qPrintable(service.error()));
        Routes routes(service.context().tokens);
        routes.get(QStringLiteral("/test/list"), Access::open, [](Request&) {
            return Reply::okStream({.rows = [](const StreamWrite& write) {
                // Past the part held in memory.
                const QByteArray row = "{\"row\":\"" + QByteArray(1000, 'x') + "\"}";
                for (qsizetype written = 0; written < 2 * SpooledText::kMemoryBytes; written += row.size())
                    write(row);
            }});
        });
        HttpHead head;
        head.method = "GET";
        head.path = QStringLiteral("/test/list");
        head.clientAddress = QStringLiteral("127.0.0.1");
        Reply reply;
        {
            const FileSizeBound bound(1024 * 1024);
            reply = routes.dispatch(routes.match(head.method, head.path), head, QByteArray());
        }
        QCOMPARE(reply.httpStatus, 507);
        QCOMPARE(reply.code, 5001);
        QCOMPARE(reply.message, QStringLiteral("临时文件夹空间不足，无法读取这份数据，请清理磁盘空间后重试"));
        QVERIFY(!reply.stream);
    }
};

MOSS_TEST(TestSpooledText, unit)
#include "test_spooled_text.moc"
