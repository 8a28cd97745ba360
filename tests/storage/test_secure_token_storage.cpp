// SecureTokenStorage against a real Secret Service. Run through with_secret_service.sh, which gives
// the test its own session bus and keyring; the test skips itself outside that, so it never
// touches a developer's own keyring. With the argument set "noService" it expects no Secret
// Service at all (its ctest entry points the session bus at nothing).
#include "core/json/json.h"
#include "core/storage/credential_store.h"
#include "core/storage/secure_token_storage.h"
#include "support/test_await.h"

#include <QTest>

using namespace lumora;
using namespace std::chrono;

namespace {

// The raw item as the Secret Service holds it, for planting and checking blobs.
std::optional<std::string> rawItem()
{
    auto backend = credential::makePlatformBackend();
    std::string blob;
    const auto s = backend->read(blob);
    if (s.kind == credential::Status::Failed)
        qFatal("Secret Service read failed: %ld", s.code);
    if (s.kind == credential::Status::NotFound)
        return std::nullopt;
    return blob;
}

void plant(const QByteArray &blob)
{
    const auto s = credential::makePlatformBackend()->write(blob.toStdString());
    if (s.kind != credential::Status::Ok)
        qFatal("Secret Service write failed: %ld", s.code);
}

QString errorText(const std::exception_ptr &e)
{
    try {
        std::rethrow_exception(e);
    } catch (const CredentialError &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("(another error)");
    }
}

} // namespace

class TestSecureTokenStorage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("LUMORA_PRIVATE_SECRET_SERVICE") && !noServiceRun())
            QSKIP("needs the private Secret Service of with_secret_service.sh");
    }

    void init()
    {
        if (noServiceRun())
            return;
        QVERIFY(test::await(m_storage.del()));
        QVERIFY(!rawItem());
    }

    void nothingStored()
    {
        if (noServiceRun())
            QSKIP("Secret Service run only");
        const auto read = test::await(m_storage.read());
        QVERIFY(read);
        QVERIFY(!*read.value);
        QVERIFY(test::await(m_storage.del())); // deleting what is not there is done
    }

    void roundTrip()
    {
        if (noServiceRun())
            QSKIP("Secret Service run only");
        const QString token = QStringLiteral("ğüşiöç-Ω-🔑-abc.def");
        const QDateTime expiry(QDate(2099, 5, 6), QTime(7, 8, 9, 10), Qt::UTC);
        QVERIFY(test::await(m_storage.write(token, expiry)));

        // Stored exactly as the blob format says, as UTF-8 bytes.
        const auto raw = rawItem();
        QVERIFY(raw);
        const QByteArray expected
            = QStringLiteral(R"({"token":"%1","expiresAt":"2099-05-06T07:08:09.010Z"})").arg(token).toUtf8();
        QCOMPARE(QByteArray::fromStdString(*raw), expected);

        const auto read = test::await(m_storage.read());
        QVERIFY(read);
        QCOMPARE(*read.value, std::optional<QString>(token));

        // A second write replaces the first; a local expiry is stored in UTC.
        const QDateTime local = QDateTime(QDate(2098, 1, 2), QTime(3, 4, 5), Qt::OffsetFromUTC, 3 * 3600);
        QVERIFY(test::await(m_storage.write(QStringLiteral("second"), local)));
        QCOMPARE(QByteArray::fromStdString(*rawItem()),
                 QByteArray(R"({"token":"second","expiresAt":"2098-01-02T00:04:05.000Z"})"));
        QCOMPARE(*test::await(m_storage.read()).value, std::optional<QString>(QStringLiteral("second")));

        QVERIFY(test::await(m_storage.del()));
        QVERIFY(!rawItem());
    }

    void unusableItemIsDeleted_data()
    {
        QTest::addColumn<QByteArray>("blob");
        const QByteArray justNow = json::writeUtc(QDateTime::currentDateTimeUtc()).toUtf8();
        QTest::newRow("expired") << QByteArray(R"({"token":"t","expiresAt":"2020-01-01T00:00:00.000Z"})");
        QTest::newRow("expires this instant") << QByteArray(R"({"token":"t","expiresAt":")" + justNow + R"("})");
        QTest::newRow("not JSON") << QByteArray("token=t");
        QTest::newRow("empty token") << QByteArray(R"({"token":"","expiresAt":"2099-01-01T00:00:00.000Z"})");
        QTest::newRow("token not a text") << QByteArray(R"({"token":42,"expiresAt":"2099-01-01T00:00:00.000Z"})");
        QTest::newRow("expiry not a text") << QByteArray(R"({"token":"t","expiresAt":true})");
        QTest::newRow("expiry missing") << QByteArray(R"({"token":"t"})");
        QTest::newRow("invalid UTF-8") << QByteArray("{\"token\":\"\xc3\x28\",\"expiresAt\":\"2099-01-01T00:00:00Z\"}");
    }
    void unusableItemIsDeleted()
    {
        if (noServiceRun())
            QSKIP("Secret Service run only");
        QFETCH(QByteArray, blob);
        plant(blob);
        QVERIFY(rawItem());
        const auto read = test::await(m_storage.read());
        QVERIFY(read);
        QVERIFY(!*read.value);
        QVERIFY(!rawItem());
    }

    // Several calls finding the same expired token: the first delete removes it, the others find
    // it gone, and none of them fails.
    void concurrentReadsOfExpiredToken()
    {
        if (noServiceRun())
            QSKIP("Secret Service run only");
        plant(R"({"token":"t","expiresAt":"2020-01-01T00:00:00.000Z"})");
        auto all = [](SecureTokenStorage &s) -> QCoro::Task<int> {
            auto a = s.read();
            auto b = s.read();
            auto c = s.read();
            int found = 0;
            found += (co_await std::move(a)).has_value();
            found += (co_await std::move(b)).has_value();
            found += (co_await std::move(c)).has_value();
            co_return found;
        };
        const auto found = test::await(all(m_storage));
        QVERIFY(found);
        QCOMPARE(*found.value, 0);
        QVERIFY(!rawItem());
    }

    // No Secret Service answering: no plain-text fallback, every call fails with the store's text.
    void noServiceFails()
    {
        if (!noServiceRun())
            QSKIP("no-service run only");
        const auto write
            = test::await(m_storage.write(QStringLiteral("t"), QDateTime::currentDateTimeUtc().addDays(1)));
        QVERIFY(write.error);
        QVERIFY2(errorText(write.error).startsWith(QStringLiteral("Windows Credential Manager yazılamadı: ")),
                 qPrintable(errorText(write.error)));
        const auto read = test::await(m_storage.read());
        QVERIFY(read.error);
        QVERIFY2(errorText(read.error).startsWith(QStringLiteral("Windows Credential Manager okunamadı: ")),
                 qPrintable(errorText(read.error)));
        const auto del = test::await(m_storage.del());
        QVERIFY(del.error);
        QVERIFY2(errorText(del.error).startsWith(QStringLiteral("Windows Credential Manager silinemedi: ")),
                 qPrintable(errorText(del.error)));
    }

private:
    static bool noServiceRun() { return qEnvironmentVariableIsSet("LUMORA_EXPECT_NO_SECRET_SERVICE"); }

    SecureTokenStorage m_storage;
};

QTEST_GUILESS_MAIN(TestSecureTokenStorage)
#include "test_secure_token_storage.moc"
