/*
 * Checks the functions that hide phone numbers, tokens, passwords and codes before text reaches
 * the log, from a single phone value up to a whole written log line. Most slots are table-driven:
 * Qt Test calls the slot ending in _data first, then runs the slot of the same name once per row,
 * and the row's input must come out exactly as its expected text. The last part goes through
 * maskedExcerpt and Logger, to show that masking is really applied on the way to the log and that
 * large bodies are cut before they are masked.
 */
#include "base/log_mask.h"
#include "base/logger.h"
#include "support/fakes.h"
#include "support/test_registry.h"

#include <QTest>

// Several slots share their name with the free function they test. Inside the class the slot hides
// that function, so the calls need the leading :: to compile.
class TestLogMask : public QObject {
    Q_OBJECT

private slots:
    // The number of characters kept depends on the length. Eleven keep three in front and four
    // behind, other lengths above four keep two at each end, and one to four characters become
    // **** with nothing kept. The row of 12 gives 12****12, so the longer ends belong to exactly
    // eleven.
    void maskPhone_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("11 digits") << "13800138000"
                                   << "138****8000";
        QTest::newRow("5 characters") << "12345"
                                      << "12****45";
        QTest::newRow("4 characters") << "1234"
                                      << "****";
        QTest::newRow("1 character") << "1"
                                     << "****";
        QTest::newRow("12 characters") << "123456789012"
                                       << "12****12";
        QTest::newRow("empty") << ""
                               << "";
        // QString compares a null string equal to an empty one, so this row shows that a null
        // input gives no stars, but not which of the two comes back.
        QTest::newRow("absent") << QString() << "";
    }
    void maskPhone() {
        QFETCH(QString, value);
        QFETCH(QString, expected);
        QCOMPARE(::maskPhone(value), expected);
    }

    void maskText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // The token holds each kind of punctuation the pattern has to accept. If one of them ended
        // the match, the rest of the token would stay visible after the stars.
        QTest::newRow("bearer token") << "Authorization: Bearer abc.DEF-1_2~+/="
                                      << "Authorization: Bearer ***";
        // The word Bearer is found in any case and written back as it was, with its four blanks.
        // Masking ends at the next blank, so "rest" survives.
        QTest::newRow("bearer any case, blanks kept") << "bEaReR    tok rest"
                                                      << "bEaReR    *** rest";
        // The bearer rule has to win over the phone rule here. Otherwise the result would be
        // "Bearer 138****8000", which still shows seven digits of the token.
        QTest::newRow("bearer hides a phone-like token") << "Bearer 13800138000"
                                                         << "Bearer ***";
        QTest::newRow("phone alone") << "13800138000"
                                     << "138****8000";
        QTest::newRow("phone in Chinese text") << "手机13800138000已绑定"
                                               << "手机138****8000已绑定";
        QTest::newRow("two phones, one comma") << "13800138000,13900139000"
                                               << "138****8000,139****9000";
        QTest::newRow("phone before newline") << "tel 13800138000\n"
                                              << "tel 138****8000\n";
        // The first eleven digits would pass as a phone number, but a twelfth follows. A longer
        // run of digits is some other number and stays whole.
        QTest::newRow("12 digits untouched") << "138001380001"
                                             << "138001380001";
        QTest::newRow("10 digits untouched") << "1380013800"
                                             << "1380013800";
        // Here 13800138000 sits inside a run of 13 digits, with a 9 on each side. Digits have to
        // be checked both before and after the match, since letters beyond the run do not make it
        // a phone.
        QTest::newRow("11 digits inside a longer run") << "a9138001380009b"
                                                       << "a9138001380009b";
        QTest::newRow("code glued to Chinese stays") << "验证码123456请勿泄露"
                                                     << "验证码123456请勿泄露";
        // Full-width digits are not digits to the patterns: neither masked nor joined to ASCII ones.
        QTest::newRow("full-width phone untouched") << "１３８００１３８０００"
                                                    << "１３８００１３８０００";
        QTest::newRow("full-width digit after") << "13800138000５"
                                                << "138****8000５";
        QTest::newRow("full-width digit before") << "５13800138000"
                                                 << "５138****8000";
        // The letter ends the first run of digits, so the eleven after it count as a run of their
        // own. A masker that scans by hand must restart its count at the letter.
        QTest::newRow("phone after ten digits and a letter") << "1234567890a13800138000"
                                                             << "1234567890a138****8000";
        QTest::newRow("eleven digits split by a full-width one") << "13800１38000"
                                                                 << "13800１38000";
        QTest::newRow("nothing to hide") << "账本加载完成"
                                         << "账本加载完成";
        // A one-time download's token and an avatar's file name are the whole secret of the link.
        QTest::newRow("download token in a path")
            << "/mosstally/api/acct/download/" + QString(64, u'a') << "/mosstally/api/acct/download/***";
        // The token ends at the closing quote, so the JSON around it stays intact and the title
        // after it can still be read.
        QTest::newRow("download token in a reply")
            << "{\"download_url\":\"/mosstally/api/acct/download/0f9E\",\"title\":\"备份\"}"
            << "{\"download_url\":\"/mosstally/api/acct/download/***\",\"title\":\"备份\"}";
        QTest::newRow("download token before a query") << "GET /mosstally/api/acct/download/abc?x=1 done"
                                                       << "GET /mosstally/api/acct/download/***?x=1 done";
        // The file name is hidden together with its extension, and the comma after it ends the
        // match. Host, port and path stay for tracing the request.
        QTest::newRow("avatar file name") << "头像 https://h:8443/mosstally/user/avatar/0123abcd.jpg, 已读"
                                          << "头像 https://h:8443/mosstally/user/avatar/***, 已读";
        // "upload" stands where a file name would, but it names a route and hides nothing, so it
        // stays readable. The download path has a like exception in test-issue.
        QTest::newRow("avatar upload route stays") << "/mosstally/user/avatar/upload"
                                                   << "/mosstally/user/avatar/upload";
        QTest::newRow("issuing route stays") << "/mosstally/api/acct/download/test-issue"
                                             << "/mosstally/api/acct/download/test-issue";
        // The exception holds for the whole segment, not for its beginning. A token that happened
        // to start with "test-issue" is therefore still masked.
        QTest::newRow("a route that only starts alike") << "/mosstally/api/acct/download/test-issued"
                                                        << "/mosstally/api/acct/download/***";
    }
    void maskText() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(::maskText(text), expected);
    }

    // URLs get rules by position and by parameter name on top of the text patterns: path segments,
    // query values and the fragment are told apart, and what is not masked keeps its exact
    // spelling.
    void maskUrlText_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected");
        QTest::newRow("path phone and query phone masked")
            << "https://h/mosstally/api/user/13800138000?phone=13900139000"
            << "https://h/mosstally/api/user/138****8000?phone=139****9000";
        // Names are matched without regard to case or separators, so Access-Token counts like
        // token. The ledger value keeps its percent encoding, which shows that the query is not
        // decoded and written anew, and the fragment ends the last value.
        QTest::newRow("sensitive query values by name")
            << "/a?token=abc&ledger=%E7%A7%81&Access-Token=x&password=p&code=123456&page=2#frag"
            << "/a?token=***&ledger=%E7%A7%81&Access-Token=***&password=***&code=***&page=2#frag";
        // %5F is an underscore, so the name has to be decoded to be recognised as user_phone, yet
        // it is written back encoded. The value 138 has three characters and becomes ****, as
        // maskPhone does with short input.
        QTest::newRow("encoded key, phone value") << "/a?user%5Fphone=13800138000&mobile=138"
                                                  << "/a?user%5Fphone=138****8000&mobile=****";
        // A sensitive name without an equals sign has no value to hide. The text must come back as
        // it was, with no "=***" added.
        QTest::newRow("no value, no query") << "/a?token&x" << "/a?token&x";
        QTest::newRow("middle segment") << "/mosstally/api/13800138000/list"
                                        << "/mosstally/api/138****8000/list";
        QTest::newRow("after ? and &") << "/a?13800138000&13900139000#top"
                                       << "/a?138****8000&139****9000#top";
        QTest::newRow("whole text") << "13800138000"
                                    << "138****8000";
        // Unlike maskText, which accepts a letter next to the number, the phone must fill the
        // whole piece between delimiters here. The x makes this segment some other identifier, so
        // it stays.
        QTest::newRow("glued to letters") << "/a/13800138000x"
                                          << "/a/13800138000x";
        QTest::newRow("12 digits") << "/a/138001380001"
                                   << "/a/138001380001";
        QTest::newRow("bearer in query") << "/a?auth=Bearer%20x&t=Bearer abc"
                                         << "/a?auth=Bearer%20x&t=Bearer ***";
        QTest::newRow("download token")
            << "https://127.0.0.1:8443/mosstally/api/acct/download/" + QString(64, u'f')
            << "https://127.0.0.1:8443/mosstally/api/acct/download/***";
        QTest::newRow("avatar file name, fragment kept") << "/mosstally/user/avatar/0123abcd.png#x"
                                                         << "/mosstally/user/avatar/***#x";
    }
    void maskUrlText() {
        QFETCH(QString, url);
        QFETCH(QString, expected);
        QCOMPARE(::maskUrlText(url), expected);
    }

    // The header's name decides what happens. Credential headers keep the first word as the
    // scheme, cookies keep nothing, and other headers pass through unchanged.
    void maskHeaderValue_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("bearer") << "Authorization"
                                << "Bearer abc"
                                << "Bearer ***";
        // The value is split at the first blank and put together again with one blank, so two
        // blanks in the input become one in the log.
        QTest::newRow("two blanks") << "authorization"
                                    << "Bearer  abc"
                                    << "Bearer ***";
        // With no blank there is no scheme to keep. The single word may be the credential itself,
        // so all of it goes.
        QTest::newRow("bare credential") << "AUTHORIZATION"
                                         << "abc"
                                         << "***";
        // Even an empty value gives stars, so the result is the same as for a bare credential.
        QTest::newRow("empty credential") << "Authorization"
                                          << ""
                                          << "***";
        QTest::newRow("proxy authorization") << "Proxy-Authorization"
                                             << "Basic dXNlcjpwYXNz"
                                             << "Basic ***";
        QTest::newRow("token header bare") << "X-Access-Token"
                                           << "eyJhbGciOi"
                                           << "***";
        // The rule of the first word holds for token headers as well: "a b" is read as scheme and
        // credential, whatever the first word is.
        QTest::newRow("token header with blank") << "refresh_token"
                                                 << "a b"
                                                 << "a ***";
        QTest::newRow("cookie, all of it") << "Cookie"
                                           << "sid=abc; theme=dark"
                                           << "***";
        // The rule for the first word must not reach cookies. It would leave "sid=abc" in the log,
        // which is part of the cookie's content.
        QTest::newRow("cookie with blank first part") << "cookie"
                                                      << "sid=abc def"
                                                      << "***";
        QTest::newRow("set-cookie") << "Set-Cookie"
                                    << "sid=abc; Path=/; HttpOnly"
                                    << "***";
        QTest::newRow("content type unchanged") << "Content-Type"
                                                << "application/json; charset=utf-8"
                                                << "application/json; charset=utf-8";
        // A blank in the value alone changes nothing. The header's name has to be a sensitive one
        // before the value is split.
        QTest::newRow("request id unchanged") << "X-Request-Id"
                                              << "abc def"
                                              << "abc def";
    }
    void maskHeaderValue() {
        QFETCH(QString, name);
        QFETCH(QString, value);
        QFETCH(QString, expected);
        QCOMPARE(::maskHeaderValue(name, value), expected);
    }

    // JSON bodies are walked by key at any depth, and text that does not parse falls back to the
    // patterns of plain text. The expected values are compared as text, so the order of members
    // and the form of numbers count too.
    void maskRequestBody_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("expected");
        // The second token is an object and is replaced as a whole by one string, not searched
        // inside. "z" stays before "phone", so members are not sorted, and 12.5 and null come
        // through unchanged.
        QTest::newRow("phone, nested tokens, password; order kept")
            << R"({"z":1,"phone":"13800138000","new_password":"p@ss","items":[{"token":"t1","name":"a"},)"
               R"({"token":{"x":1}}],"amount":12.5,"a":null})"
            << R"({"z":1,"phone":"138****8000","new_password":"***","items":[{"token":"***","name":"a"},)"
               R"({"token":"***"}],"amount":12.5,"a":null})";
        // Case, dashes and underscores do not matter in a key. The number under pwd becomes the
        // string "***", so the type of a value can change in the log.
        QTest::newRow("normalised keys")
            << R"({"New-Password":"x","Access_Token":"y","SMSCode":"1","pwd":2})"
            << R"({"New-Password":"***","Access_Token":"***","SMSCode":"***","pwd":"***"})";
        // phone_info is not itself treated as a phone: its object is kept and entered, and the
        // verify_code inside is masked by its own name.
        QTest::newRow("mobile inside object")
            << R"({"user":{"mobileNo":"13800138000","ledger":"私人"},"phone_info":{"verify_code":"1"}})"
            << R"({"user":{"mobileNo":"138****8000","ledger":"私人"},"phone_info":{"verify_code":"***"}})";
        // A phone sent as a number is masked by its digits and comes out as a string, because the
        // stars cannot stand in a JSON number.
        QTest::newRow("numeric phone masked") << R"({"phone":13800138000,"has_phone":true})"
                                              << R"({"phone":"138****8000","has_phone":true})";
        QTest::newRow("plain texts not searched") << R"({"note":"13800138000 Bearer abc"})"
                                                  << R"({"note":"13800138000 Bearer abc"})";
        // Bodies use a narrower match than log context. deviceToken stays here, while pushToken
        // counts as sensitive in isSensitiveCtxKey, so the two lists must not be merged without
        // thought.
        QTest::newRow("only listed keys in bodies") << R"({"deviceToken":"abc","status":"ok"})"
                                                    << R"({"deviceToken":"abc","status":"ok"})";
        QTest::newRow("list at top") << R"([{"code":"1234"},"x",3])"
                                     << R"([{"code":"***"},"x",3])";
        QTest::newRow("not JSON") << "multipart: file=a.png phone=13800138000 Authorization: Bearer xyz"
                                  << "multipart: file=a.png phone=138****8000 Authorization: Bearer ***";
        // The closing brace is absent, so this does not parse as JSON. The phone is still masked,
        // since the quotes around its eleven digits end the run.
        QTest::newRow("truncated JSON") << R"({"phone":"13800138000")"
                                        << R"({"phone":"138****8000")";
        QTest::newRow("empty") << ""
                               << "";
    }
    void maskRequestBody() {
        QFETCH(QString, body);
        QFETCH(QString, expected);
        QCOMPARE(::maskRequestBody(body), expected);
    }

    // On a whole body the excerpt masker gives what the whole-document masker gives.
    void maskReplyExcerptOfWholeBody_data() { maskRequestBody_data(); }
    void maskReplyExcerptOfWholeBody() {
        QFETCH(QString, body);
        QFETCH(QString, expected);
        // The false says that the body was not cut. No value at its end is then taken for a
        // fragment, and the same rows can serve both functions.
        QCOMPARE(::maskReplyExcerpt(body, false), expected);
    }

    // A value the excerpt's edge cuts is still masked: what is left of it may be a secret's head.
    void maskReplyExcerptAtTheEdge_data() {
        QTest::addColumn<QString>("excerpt");
        QTest::addColumn<QString>("expected");
        // The value has no closing quote in the excerpt, but the output gets one after the stars.
        // The braces still open at the cut are not added.
        QTest::newRow("token value cut") << "{\"a\":1,\"access_token\":\"eyJhbGciOi"
                                         << "{\"a\":1,\"access_token\":\"***\"";
        // Everything from the token's opening brace to the edge is replaced at once, including the
        // unfinished list inside it.
        QTest::newRow("token object cut") << "{\"token\":{\"v\":\"abc\",\"w\":[1,"
                                          << "{\"token\":\"***\"";
        // Seven digits are left of the phone. maskPhone would turn them into 13****13, so a cut
        // phone gets plain stars instead of the usual partial mask.
        QTest::newRow("phone text cut") << "[{\"phone\":\"1380013"
                                        << "[{\"phone\":\"***\"";
        QTest::newRow("phone number cut") << "{\"user\":{\"mobile\":1380013"
                                          << "{\"user\":{\"mobile\":\"***\"";
        // Values that end before the cut are treated as in a whole body. The note is cut after
        // "ab", which is no digit or token, and stays without a closing quote.
        QTest::newRow("whole values before the cut")
            << "{\"phone\":\"13800138000\",\"password\":\"x\",\"note\":\"ab"
            << "{\"phone\":\"138****8000\",\"password\":\"***\",\"note\":\"ab";
        QTest::newRow("key cut") << "{\"ok\":true,\"pass"
                                 << "{\"ok\":true,\"pass";
        // Digits that touch the edge could be the head of a phone number whose other digits were
        // cut off, too few for the eleven-digit pattern. They are hidden even under an ordinary
        // key.
        QTest::newRow("digits at the edge of a note") << "{\"note\":\"call 1380013"
                                                      << "{\"note\":\"call ***";
        // The same rule takes an amount at the edge. It also avoids logging 12 where the full
        // number may have been 1250.
        QTest::newRow("amount cut") << "{\"amount\":12"
                                    << "{\"amount\":***";
        QTest::newRow("text: bearer cut") << "refused: Bearer abc.de"
                                          << "refused: Bearer ***";
        QTest::newRow("text: phone head") << "手机 13800"
                                          << "手机 ***";
        // All eleven digits are present, so the normal phone mask applies although the number
        // touches the edge.
        QTest::newRow("text: whole phone at the edge") << "手机 13800138000"
                                                       << "手机 138****8000";
    }
    void maskReplyExcerptAtTheEdge() {
        QFETCH(QString, excerpt);
        QFETCH(QString, expected);
        QCOMPARE(::maskReplyExcerpt(excerpt, true), expected);
    }

    // A reply of 20 MB is logged from its first characters only: the masker never sees more, secrets
    // in them are masked (one cut at the edge), and the note names the whole length.
    void largeBodyIsMaskedFromItsExcerptOnly() {
        constexpr int cap = 500;
        QByteArray head =
            "{\"code\":1000,\"data\":{\"phone\":\"13800138000\",\"password\":\"hunter2\",\"note\":\"";
        // The opening text has 72 characters, so 408 n's bring the head to 480. The 18 characters
        // up to the token's opening quote make 498, and the cut at 500 leaves "SE" of the token.
        head += QByteArray(cap - head.size() - 20, 'n');
        head += "\",\"access_token\":\"SECRETTOKEN";  // the 500th character falls inside the token
        // Guards the arithmetic above. If the opening text is edited so that the cut falls
        // elsewhere, the test fails here instead of quietly testing another case.
        QVERIFY(head.size() > cap && head.size() < cap + 20);
        QByteArray body = head + QByteArray(20 * 1024 * 1024, 'T') + "\"}}";
        // The lambda records what it was given. Starting from -1 and false, the checks below also
        // fail if the masker is never called.
        qsizetype handed = -1;
        bool handedCut = false;
        const QString logged = maskedExcerpt(body, cap, [&](QStringView excerpt, bool cut) {
            handed = excerpt.size();
            handedCut = cut;
            return maskReplyExcerpt(excerpt, cut);
        });
        QCOMPARE(handed, qsizetype(cap));
        QVERIFY(handedCut);
        // "code" is on the sensitive list of bodies, as maskJsonValue has it.
        QVERIFY(logged.startsWith(
            QStringLiteral("{\"code\":\"***\",\"data\":{\"phone\":\"138****8000\",\"password\":\"***\"")));
        QVERIFY(logged.contains(QStringLiteral("\",\"access_token\":\"***\"")));
        QVERIFY(!logged.contains(u"SECRET"));
        QVERIFY(!logged.contains(u"hunter2"));
        // The body is pure ASCII, so its size in bytes equals the number of characters the note
        // reports. With Chinese text the two would differ.
        QVERIFY(logged.endsWith(QStringLiteral("...（已截断，共%1字符）").arg(body.size())));

        // A body within the cap is handed whole and not marked as cut.
        const QString small = maskedExcerpt("{\"token\":\"t\"}", cap, [&](QStringView excerpt, bool cut) {
            handed = excerpt.size();
            handedCut = cut;
            return maskReplyExcerpt(excerpt, cut);
        });
        QCOMPARE(small, QStringLiteral("{\"token\":\"***\"}"));
        // {"token":"t"} is 13 characters long, far below the cap of 500, so no note is added to
        // the result either.
        QCOMPARE(handed, qsizetype(13));
        QVERIFY(!handedCut);
    }

    // Context keys match by their parts, as in oldPassword or imageCaptcha. The word "code" is
    // treated more strictly: codec and barcode_count contain it and are still ordinary keys.
    void isSensitiveCtxKey_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("sensitive");
        for (const char* key :
             {"user_phone", "MobileNo", "refresh-token", "oldPassword", "client_secret", "sms_code", "code",
              "Authorization", "cookie", "imageCaptcha", "New-Password", "pushToken", "api-key"})
            QTest::newRow(key) << QString::fromLatin1(key) << true;
        for (const char* key : {"message", "ledger", "status", "codec", "barcode_count", "msg"})
            QTest::newRow(key) << QString::fromLatin1(key) << false;
    }
    void isSensitiveCtxKey() {
        QFETCH(QString, key);
        QFETCH(bool, sensitive);
        QCOMPARE(::isSensitiveCtxKey(key), sensitive);
    }

    void maskCtxValue_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");  // JSON text
        QTest::addColumn<QString>("expected");
        QTest::newRow("phone text") << "phone"
                                    << R"("13800138000")"
                                    << R"("138****8000")";
        // In log context a phone given as a number is hidden completely, while a request body
        // would show it as 138****8000. Null under such a key gives stars as well.
        QTest::newRow("phone number") << "phone"
                                      << "13800138000"
                                      << R"("***")";
        QTest::newRow("mobile null") << "mobile"
                                     << "null"
                                     << R"("***")";
        QTest::newRow("token text") << "accessToken"
                                    << R"("abc")"
                                    << R"("***")";
        QTest::newRow("password object") << "password"
                                         << R"({"a":1})"
                                         << R"("***")";
        // A number under "code" is a result code needed for diagnosis and stays, while text under
        // the same key may be a one-time code and is hidden. Bodies mask both.
        QTest::newRow("result code stays") << "code"
                                           << "3107"
                                           << "3107";
        QTest::newRow("code text is hidden") << "code"
                                             << R"("123456")"
                                             << R"("***")";
        // An ordinary key returns its value untouched, nested phone included. Members inside an
        // object are not looked at by this function.
        QTest::newRow("ordinary key") << "ledger"
                                      << R"({"phone":"13800138000"})"
                                      << R"({"phone":"13800138000"})";
    }
    void maskCtxValue() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, expected);
        // The parsed value is dereferenced without a check, so each row's value column must hold
        // valid JSON.
        QCOMPARE(json::dump(::maskCtxValue(key, *json::parse(value))), expected);
    }

    // What the logger writes: every member passes through masking.
    void logLineIsMasked() {
        LogCapture capture;
        QVariantMap body;
        body.insert(QStringLiteral("token"), QStringLiteral("t"));
        body.insert(QStringLiteral("mobile"), QStringLiteral("13900139000"));
        Logger::logWarn(QStringLiteral("登录 13800138000 Bearer abc"),
                        {.ctx = {{QStringLiteral("phone"), QStringLiteral("13800138000")},
                                 {QStringLiteral("sms_code"), 123456},
                                 {QStringLiteral("body"), body},
                                 {QStringLiteral("url"), QStringLiteral("/u/13700137000")}},
                         .error = QStringLiteral("refused for 13800138000"),
                         .logger = QStringLiteral("http")});
        QCOMPARE(capture.lines().size(), 1);
        const QString line = capture.lines().first();
        // Compares the end of the line, since the time at its start changes with each run. The
        // body's mobile comes before its token because QVariantMap sorts by key, while the context
        // keeps the order given. Unlike "code", sms_code is hidden even as a number.
        QVERIFY2(
            line.endsWith(QStringLiteral(
                R"("level":"WARN","logger":"http","msg":"登录 138****8000 Bearer ***","phone":"138****8000",)"
                R"("sms_code":"***","body":{"mobile":"139****9000","token":"***"},"url":"/u/137****7000",)"
                R"("error":"refused for 138****8000"})")),
            qPrintable(line));
    }
};

MOSS_TEST(TestLogMask, unit)
#include "test_log_mask.moc"
