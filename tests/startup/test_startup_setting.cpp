// WindowsStartup's Linux backend: the XDG autostart entry, in a temporary XDG_CONFIG_HOME.
#include "core/platform/startup_backend.h"
#include "core/platform/startup_setting.h"
#include "support/test_await.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace lumora;
using namespace lumora::test;

// Checks how the autostart entry is read, written and removed, using real files in a temporary
// folder that init makes anew and points XDG_CONFIG_HOME and HOME at. Some cases plant a file with
// writeEntry and ask WindowsStartup what it makes of it; others let WindowsStartup write and
// compare the raw bytes through readEntry. Both sides meet only at entryPath, so the environment
// must be set before a backend call runs. Failures arrive as a StartupError inside the awaited
// result.
class TestStartupSetting : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // The folder is only named here, not created: some cases need it absent, and
        // writeFailureText puts a plain file in its place.
        m_config = m_dir->filePath(QStringLiteral("config"));
        // Set again before each test function and data row, so the relative value used by
        // relativeConfigHomeIsIgnored cannot leak into the next case.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config));
        qputenv("HOME", QFile::encodeName(m_dir->filePath(QStringLiteral("home"))));
    }

    void isEnabledReadsEntry_data()
    {
        QTest::addColumn<QByteArray>("content"); // "-" : no entry at all
        QTest::addColumn<bool>("enabled");
        // Ends with a newline so that a row's extra text starts a line of its own, still inside
        // the [Desktop Entry] group.
        const QByteArray head = "[Desktop Entry]\nType=Application\nName=Lumora\nExec=\"/opt/lumora/lumora\"\n";
        QTest::newRow("no entry") << QByteArray("-") << false;
        QTest::newRow("plain entry") << head << true;
        QTest::newRow("switched on") << head + "X-GNOME-Autostart-enabled=true\n" << true;
        QTest::newRow("GNOME switch off") << head + "X-GNOME-Autostart-enabled=false\n" << false;
        QTest::newRow("hidden") << head + "Hidden=true\n" << false;
        QTest::newRow("not hidden") << head + "Hidden=false\n" << true;
        // Blanks around the equals sign and the carriage return must both be dropped before the
        // value is compared with true.
        QTest::newRow("spaces around =") << head + "Hidden = true\r\n" << false;
        QTest::newRow("hidden in another group") << head + "[Desktop Action x]\nHidden=true\n" << true;
        QTest::newRow("commented out") << head + "# Hidden=true\n" << true;
        // Unlike "-", this creates a file of zero bytes: an entry that exists and carries no off
        // switch counts as enabled.
        QTest::newRow("empty file") << QByteArray() << true;
    }
    void isEnabledReadsEntry()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, enabled);
        if (content != "-")
            writeEntry(content);
        WindowsStartup startup(QStringLiteral("/opt/lumora/lumora"));
        QCOMPARE(*await(startup.isEnabled()).value, enabled);
    }

    void enableWritesQuotedPath()
    {
        WindowsStartup startup(QStringLiteral("/opt/lumora/lumora"));
        QVERIFY(await(startup.setEnabled(true)));
        QCOMPARE(readEntry(),
                 QByteArray("[Desktop Entry]\nType=Application\nName=Lumora\nExec=\"/opt/lumora/lumora\"\n"
                            "Terminal=false\nX-GNOME-Autostart-enabled=true\n"));
        QCOMPARE(*await(startup.isEnabled()).value, true);
        // The write must leave no file with this suffix beside the finished entry.
        QVERIFY(!QFile::exists(entryPath() + QStringLiteral(".tmp")));
    }

    void execValueEscapes_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("exec");
        QTest::newRow("spaces") << QStringLiteral("/home/ayşe/Uygulamalar/Lumora Terzi/lumora")
                                << QStringLiteral(R"("/home/ayşe/Uygulamalar/Lumora Terzi/lumora")");
        // Two layers of escaping add up: quoting puts one backslash before the quote, dollar or
        // backtick, and the string-value rule doubles that backslash, so $ ends up as \\$.
        QTest::newRow("quote and dollar")
            << QStringLiteral(R"(/opt/a"b$c`d/x)") << QStringLiteral(R"("/opt/a\\"b\\$c\\`d/x")");
        // Quoting turns one backslash into two and the string-value rule doubles each, giving
        // four.
        QTest::newRow("backslash") << QStringLiteral(R"(/opt/a\b)") << QStringLiteral(R"("/opt/a\\\\b")");
        // A single percent sign starts a field code in Exec, so a literal one is doubled.
        QTest::newRow("percent") << QStringLiteral("/opt/100%/x") << QStringLiteral(R"("/opt/100%%/x")");
    }
    void execValueEscapes()
    {
        QFETCH(QString, path);
        QFETCH(QString, exec);
        QCOMPARE(QString::fromStdString(startup::desktopExecValue(path.toStdString())), exec);
    }

    // A switch-off made in the desktop's start-up settings does not survive switching on again.
    void enableAfterSwitchedOff()
    {
        writeEntry("[Desktop Entry]\nType=Application\nExec=/old/path\nHidden=true\n");
        WindowsStartup startup(QStringLiteral("/opt/lumora/lumora"));
        QCOMPARE(*await(startup.isEnabled()).value, false);
        QVERIFY(await(startup.setEnabled(true)));
        QCOMPARE(*await(startup.isEnabled()).value, true);
        QVERIFY(readEntry().contains("Exec=\"/opt/lumora/lumora\"\n"));
        // Hidden=false would also read as enabled, but the key has to be gone altogether.
        QVERIFY(!readEntry().contains("Hidden"));
    }

    void disableRemovesEntry()
    {
        WindowsStartup startup(QStringLiteral("/opt/lumora/lumora"));
        QVERIFY(await(startup.setEnabled(true)));
        QVERIFY(await(startup.setEnabled(false)));
        QVERIFY(!QFile::exists(entryPath()));
        QCOMPARE(*await(startup.isEnabled()).value, false);
    }

    void disableWithNothingThere()
    {
        WindowsStartup startup;
        QVERIFY(await(startup.setEnabled(false))); // not even the config folder exists
        // Switching off must not create the config folder as a side effect.
        QVERIFY(!QFile::exists(m_config));
    }

    void relativeConfigHomeIsIgnored()
    {
        // The XDG rules accept only absolute paths here, so the backend falls back to .config
        // under HOME, which init has pointed into the temporary folder.
        qputenv("XDG_CONFIG_HOME", "relative/config");
        WindowsStartup startup(QStringLiteral("/opt/lumora/lumora"));
        QVERIFY(await(startup.setEnabled(true)));
        QVERIFY(QFile::exists(m_dir->filePath(QStringLiteral("home/.config/autostart/lumora.desktop"))));
    }

    void defaultPathIsThisProgram()
    {
        WindowsStartup startup;
        QCOMPARE(startup.executablePath(), QCoreApplication::applicationFilePath());
    }

    void writeFailureText()
    {
        // With a plain file at this path, the autostart folder below it cannot be created, so the
        // write fails.
        QFile blocker(m_config); // a file where the config folder should be
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        WindowsStartup startup(QStringLiteral("/opt/lumora/lumora"));
        const auto e = await(startup.setEnabled(true)).errorAs<StartupError>();
        QVERIFY(e);
        QCOMPARE(QString::fromUtf8(e->what()), QStringLiteral("Windows açılış kaydı yazılamadı (20)."));
    }

    void removeFailureText()
    {
        // The folder is not empty, so an ordinary file or folder removal cannot clear it, and
        // isEnabled must not take it for an entry.
        QVERIFY(QDir().mkpath(entryPath() + QStringLiteral("/inside"))); // a folder in the entry's place
        WindowsStartup startup(QStringLiteral("/opt/lumora/lumora"));
        QCOMPARE(*await(startup.isEnabled()).value, false);
        const auto e = await(startup.setEnabled(false)).errorAs<StartupError>();
        QVERIFY(e);
        QCOMPARE(QString::fromUtf8(e->what()), QStringLiteral("Windows açılış kaydı silinemedi (21)."));
    }

private:
    QString entryPath() const { return m_config + QStringLiteral("/autostart/lumora.desktop"); }
    // A failed QVERIFY returns only from this helper; the failure is recorded, but the calling
    // case carries on.
    void writeEntry(const QByteArray &content)
    {
        QVERIFY(QDir().mkpath(m_config + QStringLiteral("/autostart")));
        QFile f(entryPath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    QByteArray readEntry() const
    {
        QFile f(entryPath());
        // The marker text keeps a missing file distinct from an empty one in a failed comparison.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    }

    // Assigning a new folder in init destroys the previous one, which deletes its contents from
    // disk.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_config;
};

QTEST_GUILESS_MAIN(TestStartupSetting)
#include "test_startup_setting.moc"
