// The token store's own rules, over an in-memory backend: blob format, the checks on read, the
// error texts, and that the plain-C++ date reader agrees with the program's JSON reader.
#include "core/json/json.h"
#include "core/storage/credential_store.h"

#include <QTest>

using namespace lumora;
using namespace lumora::credential;
using namespace std::chrono;

namespace {

// Tests the token store's rules without a platform credential service: MemoryBackend keeps one
// blob in memory and can be told to fail. A case hands the backend to TokenStore but keeps a raw
// pointer to it, through which it plants blobs, sets failures and sees whether the store removed
// the item; that pointer is good only while the store lives. The blob writer, the date formatter
// and the date parser are also called directly. The current time is passed into read, so expiry
// limits can be tested to the millisecond.
struct MemoryBackend : Backend
{
    // No value means no credential, while an empty string is a credential with an empty blob; the
    // "empty blob" row depends on the difference.
    std::optional<std::string> stored;
    Status failWith = Status::ok(); // when Failed, every call fails with it
    // Counts calls, not successes: remove raises it before it looks at failWith or at what is
    // stored.
    int removes = 0;

    Status write(const std::string &blob) override
    {
        if (failWith.kind == Status::Failed)
            return failWith;
        stored = blob;
        return Status::ok();
    }
    Status read(std::string &blob) override
    {
        // Checked before the missing-item case, so a set failure is reported even when nothing is
        // stored, as errorTexts needs.
        if (failWith.kind == Status::Failed)
            return failWith;
        if (!stored)
            return Status::notFound();
        blob = *stored;
        return Status::ok();
    }
    Status remove() override
    {
        ++removes;
        if (failWith.kind == Status::Failed)
            return failWith;
        if (!stored)
            return Status::notFound();
        stored.reset();
        return Status::ok();
    }
};

// Builds a UTC instant. The last argument is the whole fraction in microseconds, so 123000 means
// .123 s.
Instant at(int y, unsigned mo, unsigned d, int h, int mi, int s, int micros = 0)
{
    return sys_days(year{y} / month{mo} / day{d}) + hours(h) + minutes(mi) + seconds(s) + microseconds(micros);
}

} // namespace

class TestCredentialStore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void blobFormat()
    {
        // Pins the exact text: token first, no spaces, and a zero fraction still written as .000.
        QCOMPARE(QString::fromStdString(makeBlob("abc", at(2024, 3, 5, 9, 7, 0))),
                 QStringLiteral(R"({"token":"abc","expiresAt":"2024-03-05T09:07:00.000Z"})"));
        QCOMPARE(QString::fromStdString(formatUtc(at(2024, 3, 5, 9, 7, 0, 123000))),
                 QStringLiteral("2024-03-05T09:07:00.123Z"));
        // The fraction has three digits when it is whole milliseconds and six when it is not, so
        // 123456 microseconds keeps every digit.
        QCOMPARE(QString::fromStdString(formatUtc(at(2024, 3, 5, 9, 7, 0, 123456))),
                 QStringLiteral("2024-03-05T09:07:00.123456Z"));
        // Non-ASCII stays raw UTF-8; the size is the byte count.
        const std::string blob = makeBlob("şifre-ğüı", at(2030, 1, 1, 0, 0, 0));
        QCOMPARE(QByteArray::fromStdString(blob),
                 QStringLiteral(R"({"token":"şifre-ğüı","expiresAt":"2030-01-01T00:00:00.000Z"})").toUtf8());
    }

    // The Windows build cannot use Qt's date reader, so the store has its own: same answers.
    void parserAgreesWithJsonReader_data()
    {
        // Rows carry no expected result, because the JSON reader's answer is the expectation. A
        // row therefore proves agreement, not that its text is accepted.
        QTest::addColumn<QString>("text");
        for (const char *t : {"2024-03-05",
                              "20240305",
                              "2024-03-05T09:07",
                              "2024-03-05 09:07:30.123456",
                              "2024-03-05T09:07:00Z",
                              "2024-03-05T09:07:00z",
                              "2024-03-05T12:07:00+03:00",
                              "2024-03-05T06:07:00-0300",
                              "2024-03-05T01:00:00+03",
                              "2024-03-05T24:00:00Z",
                              "2024-03-05T24:00:01Z",
                              "  2024-03-05T09:07:00.5Z  ",
                              "2024-03-05T09:07:00,25Z",
                              "2024-02-29T10:00:00Z",
                              "2023-02-29T10:00:00Z",
                              "2024-13-05",
                              "2024-03-05T25:00",
                              "2024-03-05T09:60",
                              "2024-03-05T09:07:00Zabc",
                              "2024-03-05T09:07:00+24:00",
                              "",
                              "yarın",
                              "0000-01-01T00:00:00Z",
                              "+12024-03-05T00:00:00Z",
                              "2024-3-5"})
            QTest::newRow(t) << QString::fromUtf8(t);
    }
    void parserAgreesWithJsonReader()
    {
        QFETCH(QString, text);
        const auto mine = parseIso8601(text.toStdString());
        const auto qt = json::parseDateTime(text);
        // Acceptance is compared first, since a value exists to compare only when both readers
        // took the text.
        QCOMPARE(mine.has_value(), qt.has_value());
        // QDateTime holds milliseconds, so the finer value is cut down first: .123456 is compared
        // as .123.
        if (mine)
            QCOMPARE(duration_cast<milliseconds>(mine->time_since_epoch()).count(), qt->toMSecsSinceEpoch());
    }

    void readChecks_data()
    {
        QTest::addColumn<QByteArray>("blob");
        // True when read should return the token; the next column, kept, says whether the item
        // should still be in the backend afterwards.
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("kept");
        // "now" is 2024-06-01T12:00:00.000Z
        QTest::newRow("valid") << QByteArray(R"({"token":"t1","expiresAt":"2024-06-01T12:00:00.001Z"})") << true
                               << true;
        // Members are found by name, not by position.
        QTest::newRow("members in other order")
            << QByteArray(R"({"expiresAt":"2025-01-01T00:00:00Z","token":"t1"})") << true << true;
        // 15:00:01 at +03:00 is 12:00:01 UTC, one second after now, so the offset has to be
        // applied for this row to pass.
        QTest::newRow("offset zone") << QByteArray(R"({"token":"t1","expiresAt":"2024-06-01T15:00:01+03:00"})") << true
                                     << true;
        // The expiry must be strictly later than now: equal counts as expired, while one
        // millisecond more, as in the first row, is valid.
        QTest::newRow("expiry equals now")
            << QByteArray(R"({"token":"t1","expiresAt":"2024-06-01T12:00:00.000Z"})") << false << false;
        QTest::newRow("expired") << QByteArray(R"({"token":"t1","expiresAt":"2024-05-31T12:00:00Z"})") << false
                                 << false;
        // The one unusable blob that is left in place; the other rejected rows expect the item to
        // be deleted.
        QTest::newRow("empty blob") << QByteArray() << false << true;
        QTest::newRow("not JSON") << QByteArray("t1;2030-01-01") << false << false;
        QTest::newRow("JSON array") << QByteArray(R"(["t1","2030-01-01T00:00:00Z"])") << false << false;
        QTest::newRow("empty token") << QByteArray(R"({"token":"","expiresAt":"2030-01-01T00:00:00Z"})") << false
                                     << false;
        QTest::newRow("token a number") << QByteArray(R"({"token":5,"expiresAt":"2030-01-01T00:00:00Z"})") << false
                                        << false;
        QTest::newRow("token null") << QByteArray(R"({"token":null,"expiresAt":"2030-01-01T00:00:00Z"})") << false
                                    << false;
        QTest::newRow("token missing") << QByteArray(R"({"expiresAt":"2030-01-01T00:00:00Z"})") << false << false;
        QTest::newRow("expiry missing") << QByteArray(R"({"token":"t1"})") << false << false;
        // A number is refused outright rather than read as seconds since 1970.
        QTest::newRow("expiry a number") << QByteArray(R"({"token":"t1","expiresAt":1893456000})") << false << false;
        QTest::newRow("expiry unreadable") << QByteArray(R"({"token":"t1","expiresAt":"yarın"})") << false << false;
        // The byte 0xff cannot occur in UTF-8, so the blob is rejected although its JSON structure
        // is otherwise complete.
        QTest::newRow("invalid UTF-8") << QByteArray("{\"token\":\"t\xff\",\"expiresAt\":\"2030-01-01T00:00:00Z\"}")
                                       << false << false;
    }
    void readChecks()
    {
        QFETCH(QByteArray, blob);
        QFETCH(bool, valid);
        QFETCH(bool, kept);
        auto backend = std::make_unique<MemoryBackend>();
        // Taken before the move below, which leaves the unique_ptr empty.
        MemoryBackend *raw = backend.get();
        raw->stored = blob.toStdString();
        TokenStore store(std::move(backend));
        const auto token = store.read(at(2024, 6, 1, 12, 0, 0));
        QCOMPARE(token.has_value(), valid);
        if (valid)
            QCOMPARE(*token, std::string("t1"));
        // Looks past the store at the backend itself, to tell a rejected token that was deleted
        // from one that was only not returned.
        QCOMPARE(raw->stored.has_value(), kept);
    }

    void errorTexts()
    {
        auto backend = std::make_unique<MemoryBackend>();
        MemoryBackend *raw = backend.get();
        TokenStore store(std::move(backend));
        // Nothing stored: read gives none, delete is done.
        QVERIFY(!store.read(now()));
        // A missing item is no error, so this must not throw. It raises removes to 1, the count
        // checked further down.
        store.remove();

        raw->failWith = Status::failed(1312);
        // Turns the outcome into text, so a call that wrongly succeeds shows up as "(no error)" in
        // the comparison. Exceptions of other types pass through and fail the test.
        const auto textOf = [](auto &&f) -> QString {
            try {
                f();
            } catch (const CredentialError &e) {
                return QString::fromUtf8(e.what());
            }
            return QStringLiteral("(no error)");
        };
        QCOMPARE(textOf([&] { store.write("t", now() + hours(1)); }),
                 QStringLiteral("Windows Credential Manager yazılamadı: 1312"));
        QCOMPARE(textOf([&] { store.read(now()); }), QStringLiteral("Windows Credential Manager okunamadı: 1312"));
        QCOMPARE(raw->removes, 1); // a failed read leaves the credential alone
        // Has to come after the count check, since this call raises removes to 2 even though it
        // fails.
        QCOMPARE(textOf([&] { store.remove(); }), QStringLiteral("Windows Credential Manager silinemedi: 1312"));
    }
};

QTEST_GUILESS_MAIN(TestCredentialStore)
#include "test_credential_store.moc"
