#include "features/auth/domain/auth_user.h"

#include <QTest>

using namespace lumora;

class TestAuthUser : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fromJson_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("businessName");
        QTest::addColumn<QStringList>("permissions");
        const QString staff = QStringLiteral("staff");
        const QString lumora = QStringLiteral("Lumora");
        QTest::newRow("owner, defaults") << QByteArray(R"({"id":1,"role":"owner"})") << true << QString()
                                         << QStringLiteral("owner") << lumora << QStringList();
        QTest::newRow("full") << QByteArray(R"({"id":7,"name":"Ayşe Kaya","email":"ayse@ornek.com","role":"staff",
                                  "permissions":["sms","isler"],"business":{"id":2,"name":"Kaya Terzi"}})")
                              << true << QStringLiteral("Ayşe Kaya") << staff << QStringLiteral("Kaya Terzi")
                              << QStringList{QStringLiteral("isler"), QStringLiteral("sms")};
        QTest::newRow("duplicates fold") << QByteArray(R"({"id":1,"permissions":["sms","sms"]})") << true << QString()
                                         << staff << lumora << QStringList{QStringLiteral("sms")};
        QTest::newRow("permissions null")
            << QByteArray(R"({"id":1,"permissions":null})") << true << QString() << staff << lumora << QStringList();
        QTest::newRow("business name null") << QByteArray(R"({"id":1,"business":{"name":null}})") << true << QString()
                                            << staff << lumora << QStringList();
        QTest::newRow("email null") << QByteArray(R"({"id":1,"email":null})") << true << QString() << staff << lumora
                                    << QStringList();
        QTest::newRow("id a fraction") << QByteArray(R"({"id":1.0})") << true << QString() << staff << lumora
                                       << QStringList();
        QTest::newRow("id as digits text")
            << QByteArray(R"({"id":"1"})") << false << QString() << QString() << QString() << QStringList();
        QTest::newRow("no id") << QByteArray(R"({"role":"owner"})") << false << QString() << QString() << QString()
                               << QStringList();
        QTest::newRow("id null") << QByteArray(R"({"id":null})") << false << QString() << QString() << QString()
                                 << QStringList();
        QTest::newRow("name a number") << QByteArray(R"({"id":1,"name":5})") << false << QString() << QString()
                                       << QString() << QStringList();
        QTest::newRow("email a number") << QByteArray(R"({"id":1,"email":5})") << false << QString() << QString()
                                        << QString() << QStringList();
        QTest::newRow("role a boolean") << QByteArray(R"({"id":1,"role":true})") << false << QString() << QString()
                                        << QString() << QStringList();
        QTest::newRow("permissions a text") << QByteArray(R"({"id":1,"permissions":"isler"})") << false << QString()
                                            << QString() << QString() << QStringList();
        QTest::newRow("permission a number") << QByteArray(R"({"id":1,"permissions":["isler",5]})") << false
                                             << QString() << QString() << QString() << QStringList();
        QTest::newRow("business a text") << QByteArray(R"({"id":1,"business":"Kaya"})") << false << QString()
                                         << QString() << QString() << QStringList();
        QTest::newRow("business name a number") << QByteArray(R"({"id":1,"business":{"name":3}})") << false << QString()
                                                << QString() << QString() << QStringList();
        QTest::newRow("not an object") << QByteArray(R"([{"id":1}])") << false << QString() << QString() << QString()
                                       << QStringList();
    }
    void fromJson()
    {
        QFETCH(QByteArray, input);
        QFETCH(bool, valid);
        const Json object = Json::parse(input.toStdString());
        if (!valid) {
            QVERIFY_THROWS_EXCEPTION(ParseError, AuthUser::fromJson(object));
            return;
        }
        QFETCH(QString, name);
        QFETCH(QString, role);
        QFETCH(QString, businessName);
        QFETCH(QStringList, permissions);
        const AuthUser user = AuthUser::fromJson(object);
        QCOMPARE(user.name(), name);
        QCOMPARE(user.role(), role);
        QCOMPARE(user.businessName(), businessName);
        QStringList got = user.permissions().values();
        got.sort();
        QCOMPARE(got, permissions);
    }

    void can_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("expected");
        const QByteArray owner = R"({"id":1,"role":"owner"})";
        const QByteArray staff = R"({"id":1,"permissions":["isler","kullanicilar"]})";
        const QByteArray capital = R"({"id":1,"role":"Owner","permissions":["sms"]})";
        for (const auto &p : permissionCatalog())
            QTest::addRow("owner, %s", qPrintable(p.key)) << owner << p.key << true;
        QTest::newRow("owner, kullanicilar") << owner << QStringLiteral("kullanicilar") << true;
        QTest::newRow("owner, unknown key") << owner << QStringLiteral("bilinmeyen") << true;
        QTest::newRow("staff, granted") << staff << QStringLiteral("isler") << true;
        QTest::newRow("staff, kullanicilar never") << staff << QStringLiteral("kullanicilar") << false;
        QTest::newRow("staff, not granted") << staff << QStringLiteral("sms") << false;
        QTest::newRow("staff, case matters") << staff << QStringLiteral("Isler") << false;
        QTest::newRow("Owner is staff, granted") << capital << QStringLiteral("sms") << true;
        QTest::newRow("Owner is staff, not granted") << capital << QStringLiteral("ayarlar") << false;
    }
    void can()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, key);
        QFETCH(bool, expected);
        QCOMPARE(AuthUser::fromJson(Json::parse(input.toStdString())).can(key), expected);
    }

    void isOwner()
    {
        QVERIFY(AuthUser::fromJson(Json::parse(R"({"id":1,"role":"owner"})")).isOwner());
        QVERIFY(!AuthUser::fromJson(Json::parse(R"({"id":1,"role":"Owner"})")).isOwner());
        QVERIFY(!AuthUser::fromJson(Json::parse(R"({"id":1,"role":" owner"})")).isOwner());
        QVERIFY(!AuthUser::fromJson(Json::parse(R"({"id":1})")).isOwner());
    }

    void catalog()
    {
        const auto &c = permissionCatalog();
        QStringList keys;
        for (const auto &p : c)
            keys << p.key;
        QCOMPARE(keys, (QStringList{"isler", "musteriler", "odeme", "sms", "silme", "ayarlar"}));
        QCOMPARE(c[0].label, QStringLiteral("İşler"));
        QCOMPARE(c[0].description, QStringLiteral("İş ekleme, düzenleme ve durum değiştirme"));
        QCOMPARE(c[1].label, QStringLiteral("Müşteriler"));
        QCOMPARE(c[1].description, QStringLiteral("Müşteri ekleme ve düzenleme"));
        QCOMPARE(c[2].label, QStringLiteral("Ödemeler ve ciro"));
        QCOMPARE(c[2].description, QStringLiteral("Ödeme alma; ciro ve alacak rakamlarını görme"));
        QCOMPARE(c[3].label, QStringLiteral("SMS"));
        QCOMPARE(c[3].description, QStringLiteral("Toplu SMS gönderme ve SMS kayıtları"));
        QCOMPARE(c[4].label, QStringLiteral("Silme"));
        QCOMPARE(c[4].description, QStringLiteral("İş, müşteri ve ödeme kaydı silme"));
        QCOMPARE(c[5].label, QStringLiteral("Ayarlar"));
        QCOMPARE(c[5].description, QStringLiteral("İşletme bilgileri ve SMS şablonları"));
    }
};

QTEST_GUILESS_MAIN(TestAuthUser)
#include "test_auth_user.moc"
