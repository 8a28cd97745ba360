/*
 * Checks what a user may see in the shell's menu, worked out from the role and the permission
 * list, and how a requested section id and a group title are turned into what is shown. A user
 * goes through menuFor for the grouped menu and through sectionsFor for the flat list, which
 * resolveSection then searches. It is all plain data without widgets, so the tests run without a
 * GUI application.
 */
#include "features/shell/menu_items.h"

#include "support/fake_auth.h"

#include <QTest>

using namespace lumora;

namespace {

// "title:id,id|title:id" — the visible menu in one line, easy to compare in a table.
QString describe(const QList<MenuGroup> &menu)
{
    // A group without a title still gets its colon, so the first group reads ":genel". Items keep
    // their order, which makes a changed order fail the compare as well.
    QStringList groups;
    for (const MenuGroup &g : menu) {
        QStringList ids;
        for (const MenuItem &i : g.items)
            ids << i.id;
        groups << g.title + QLatin1Char(':') + ids.join(QLatin1Char(','));
    }
    return groups.join(QLatin1Char('|'));
}

} // namespace

class TestMenuItems : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void menuForUser_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QStringList>("permissions");
        QTest::addColumn<QString>("menu");

        QTest::newRow("owner sees everything")
            << "owner" << QStringList{}
            << ":genel|Atölye:isler,musteriler|İletişim:sms|Yönetim:kullanicilar,ayarlar,hesabim";
        QTest::newRow("staff without permissions") << "staff" << QStringList{} << ":genel|Yönetim:hesabim";
        // A group left without visible items disappears together with its title.
        QTest::newRow("only sms drops Atölye")
            << "staff" << QStringList{"sms"} << ":genel|İletişim:sms|Yönetim:hesabim";
        // Holding the kullanicilar key does not help staff: the entry depends on the owner role,
        // while isler is granted as usual.
        QTest::newRow("kullanicilar is owner only")
            << "staff" << QStringList{"kullanicilar", "isler"} << ":genel|Atölye:isler|Yönetim:hesabim";
        // The keys odeme and silme add no entry of their own; four of the six show up in the menu.
        QTest::newRow("every grantable key")
            << "staff" << QStringList{"isler", "musteriler", "odeme", "sms", "silme", "ayarlar"}
            << ":genel|Atölye:isler,musteriler|İletişim:sms|Yönetim:ayarlar,hesabim";
        // The role is compared with its case, so "Owner" gets just what its permissions grant.
        QTest::newRow("capital Owner is staff")
            << "Owner" << QStringList{"musteriler"} << ":genel|Atölye:musteriler|Yönetim:hesabim";
    }

    void menuForUser()
    {
        QFETCH(QString, role);
        QFETCH(QStringList, permissions);
        QFETCH(QString, menu);
        // The user is built through fromJson, so reading the role and the permissions is tested
        // along with the menu.
        Json perms = Json::array();
        for (const QString &p : permissions)
            perms.push_back(p.toStdString());
        const AuthUser user = AuthUser::fromJson(Json{{"id", 7}, {"role", role.toStdString()}, {"permissions", perms}});
        QCOMPARE(describe(menuFor(user)), menu);

        // The sections are the visible entries in order, then the new work screen.
        const QList<MenuItem> sections = sectionsFor(user);
        // This holds in every row, also for staff without the isler permission: the new work
        // section is in the list although the menu never shows it.
        QCOMPARE(sections.last().id, section::yeniIs);
        QCOMPARE(sections.first().id, section::genel);
    }

    void entriesCarryTheirLabelsAndIcons()
    {
        const QList<MenuItem> sections = sectionsFor(test::makeUser("owner"));
        QStringList rows;
        for (const MenuItem &i : sections)
            rows << i.id + QLatin1Char('=') + i.label + QLatin1Char('/') + i.icon;
        QCOMPARE(rows,
                 (QStringList{"genel=Genel bakış/grid", "isler=İşler/scissors", "musteriler=Müşteriler/users",
                              "sms=SMS/message", "kullanicilar=Kullanıcılar/shield", "ayarlar=Ayarlar/settings",
                              "hesabim=Hesabım/user", "yeni-is=Yeni iş/plus"}));
    }

    void unknownOrHiddenSectionResolvesToDashboard_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("shown");
        QTest::newRow("visible") << "hesabim"
                                 << "hesabim";
        QTest::newRow("new work") << "yeni-is"
                                  << "yeni-is";
        // The section exists, but not in the list of a staff user with just isler, so it is
        // treated like an unknown id and gives the first entry, genel.
        QTest::newRow("hidden from this user") << "kullanicilar"
                                               << "genel";
        QTest::newRow("no such section") << "yok"
                                         << "genel";
        QTest::newRow("empty") << ""
                               << "genel";
    }

    void unknownOrHiddenSectionResolvesToDashboard()
    {
        QFETCH(QString, id);
        QFETCH(QString, shown);
        const QList<MenuItem> sections = sectionsFor(test::makeUser("staff", {"isler"}));
        QCOMPARE(resolveSection(sections, id).id, shown);
    }

    void turkishCapitals_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("upper");
        // Plain Unicode upper casing would turn i into a dotless I; Turkish needs İ. The next row
        // covers the other pair, ı to I.
        QTest::newRow("dotted i") << "İletişim"
                                  << "İLETİŞİM";
        QTest::newRow("dotless ı") << "Kapı"
                                   << "KAPI";
        QTest::newRow("ö and ü") << "Yönetim"
                                 << "YÖNETİM";
        QTest::newRow("Atölye") << "Atölye"
                                << "ATÖLYE";
    }

    void turkishCapitals()
    {
        QFETCH(QString, title);
        QFETCH(QString, upper);
        QCOMPARE(turkishUpper(title), upper);
    }
};

QTEST_GUILESS_MAIN(TestMenuItems)
#include "test_menu_items.moc"
