/*
 * Checks how a ThemeController starts, reads its stored mode, flips it and saves it. Setup,
 * controllers and final checks meet in one settings store, opened under the same two names each
 * time. That store has to be redirected before anything opens it, and it is emptied before each
 * test and row. Loading and toggling are coroutines, so the tests can look at the value while a
 * save is still under way and await the rest afterwards.
 */
#include "core/theme/theme_controller.h"
#include "support/test_await.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <vector>

using namespace lumora;

namespace {
const QString kOrg = QStringLiteral("LumoraThemeTest");
const QString kApp = QStringLiteral("Lumora");
} // namespace

class TestThemeController : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QSettings store() { return QSettings(QSettings::UserScope, kOrg, kApp); }

private Q_SLOTS:
    void initTestCase()
    {
        // Stops here if no temporary folder could be made, since the paths below would then lead
        // nowhere.
        QVERIFY(m_dir.isValid());
        // Preferences go to a folder of this test only.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
        // setPath() affects only QSettings objects created afterwards, so both calls belong here,
        // before the first test opens a store.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path());
    }

    void init()
    {
        QSettings s(QSettings::UserScope, kOrg, kApp);
        s.clear();
        // Writes the cleared store out at once, so that a controller opening it through its own
        // QSettings finds no entry from the row before.
        s.sync();
    }

    void startsInSystemMode()
    {
        // No load() here: this is the mode before any preference has been read.
        ThemeController c(nullptr, kOrg, kApp);
        QCOMPARE(c.value(), ThemeMode::system);
    }

    void load_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<ThemeMode>("expected");
        // Counts real changes only. The controller already starts as system, so rows that end
        // there expect 0, even when "system" was stored.
        QTest::addColumn<int>("notifications");
        QTest::newRow("no entry") << QVariant() << ThemeMode::system << 0;
        QTest::newRow("dark") << QVariant(QStringLiteral("dark")) << ThemeMode::dark << 1;
        QTest::newRow("light") << QVariant(QStringLiteral("light")) << ThemeMode::light << 1;
        QTest::newRow("system") << QVariant(QStringLiteral("system")) << ThemeMode::system << 0;
        // Names must match exactly: another case or a leading space makes the entry unknown, and
        // the mode stays system.
        QTest::newRow("capitalised name") << QVariant(QStringLiteral("Dark")) << ThemeMode::system << 0;
        QTest::newRow("padded name") << QVariant(QStringLiteral(" dark")) << ThemeMode::system << 0;
        QTest::newRow("empty text") << QVariant(QString()) << ThemeMode::system << 0;
        QTest::newRow("number") << QVariant(2) << ThemeMode::system << 0;
        // A list with one string converts to that string in QVariant, so a plain toString() would
        // read "dark" here; the entry still must not count.
        QTest::newRow("list") << QVariant(QStringList{QStringLiteral("dark")}) << ThemeMode::system << 0;
    }

    void load()
    {
        QFETCH(QVariant, stored);
        QFETCH(ThemeMode, expected);
        QFETCH(int, notifications);
        // An invalid QVariant stands for no entry, so the key is not written at all.
        if (stored.isValid()) {
            QSettings s(QSettings::UserScope, kOrg, kApp);
            s.setValue(QStringLiteral("theme_mode"), stored);
            s.sync();
        }
        ThemeController c(nullptr, kOrg, kApp);
        // Attached after construction and before load(), so it counts just what loading changes.
        QSignalSpy spy(&c, &ThemeController::valueChanged);
        QVERIFY(test::await(c.load()));
        QCOMPARE(c.value(), expected);
        QCOMPARE(spy.count(), notifications);
    }

    void toggle_data()
    {
        QTest::addColumn<QString>("startStored");
        QTest::addColumn<QList<int>>("shownSequence"); // 0 light, 1 dark
        QTest::addColumn<ThemeMode>("expected");
        QTest::addColumn<QString>("expectedStored");
        // toggle() goes by the brightness on screen and not by the stored mode: in system mode on
        // a dark desktop the result is light.
        QTest::newRow("system, dark OS") << QString() << QList<int>{1} << ThemeMode::light << QStringLiteral("light");
        QTest::newRow("system, light OS") << QString() << QList<int>{0} << ThemeMode::dark << QStringLiteral("dark");
        QTest::newRow("dark shown") << QStringLiteral("dark") << QList<int>{1} << ThemeMode::light
                                    << QStringLiteral("light");
        QTest::newRow("light shown") << QStringLiteral("light") << QList<int>{0} << ThemeMode::dark
                                     << QStringLiteral("dark");
        // The second click reads the brightness the first one produced: the mode flips twice.
        QTest::newRow("two quick toggles")
            << QString() << QList<int>{1, 0} << ThemeMode::dark << QStringLiteral("dark");
    }

    void toggle()
    {
        QFETCH(QString, startStored);
        QFETCH(QList<int>, shownSequence);
        QFETCH(ThemeMode, expected);
        QFETCH(QString, expectedStored);
        if (!startStored.isEmpty()) {
            QSettings s(QSettings::UserScope, kOrg, kApp);
            s.setValue(QStringLiteral("theme_mode"), startStored);
            s.sync();
        }
        ThemeController c(nullptr, kOrg, kApp);
        QVERIFY(test::await(c.load()));
        // Created after load(), so that reading the start mode does not count as a toggle.
        QSignalSpy spy(&c, &ThemeController::valueChanged);
        // Holds the started tasks, so the second toggle begins before the first one's save has
        // been awaited.
        std::vector<QCoro::Task<>> running;
        for (int shown : shownSequence) {
            // The value changes at once, before anything is saved.
            running.push_back(c.toggle(shown ? LmBrightness::dark : LmBrightness::light));
            // For the sequence 1, 0 the mode goes from system to light and then to dark, and each
            // step is visible before any await.
            QCOMPARE(c.value(), shown ? ThemeMode::light : ThemeMode::dark);
        }
        for (auto &t : running)
            QVERIFY(test::await(std::move(t)));
        QCOMPARE(c.value(), expected);
        QCOMPARE(spy.count(), shownSequence.size());
        // Read through a new QSettings object. After two quick toggles the last mode must be the
        // one stored, so a late first save may not overwrite it with "light".
        QCOMPARE(QSettings(QSettings::UserScope, kOrg, kApp).value(QStringLiteral("theme_mode")).toString(),
                 expectedStored);

        // What was saved is what the next start reads.
        ThemeController next(nullptr, kOrg, kApp);
        QVERIFY(test::await(next.load()));
        QCOMPARE(next.value(), expected);
    }

    void modeNames()
    {
        QCOMPARE(themeModeName(ThemeMode::system), QStringLiteral("system"));
        QCOMPARE(themeModeName(ThemeMode::light), QStringLiteral("light"));
        QCOMPARE(themeModeName(ThemeMode::dark), QStringLiteral("dark"));
        // An unknown name gives an empty optional and no default; load() is where the fallback to
        // system shows.
        QCOMPARE(themeModeFromName(QStringLiteral("LIGHT")), std::nullopt);
    }

    void settingTheSameValueIsSilent()
    {
        ThemeController c(nullptr, kOrg, kApp);
        QSignalSpy spy(&c, &ThemeController::valueChanged);
        // Equal to the starting mode, so it sends no signal. Of the three calls only the first
        // change to dark does.
        c.setValue(ThemeMode::system);
        c.setValue(ThemeMode::dark);
        c.setValue(ThemeMode::dark);
        QCOMPARE(spy.count(), 1);
    }
};

// Nothing here needs a window, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestThemeController)
#include "test_theme_controller.moc"
