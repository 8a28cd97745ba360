// The kit started as the program starts it: colours at once, the text font only once a screen
// with text is built. Its own process, since the kit starts once per process.
#include "app.h"
#include "core/theme/lm_theme.h"
#include "core/widgets/lm_widgets.h"
#include "features/auth/presentation/login_page.h"

#include "support/fake_auth.h"

#include <QApplication>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTest>

using namespace lumora;
using namespace std::chrono_literals;
using test::FakeAuthRepository;

class TestAppStartFont : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        initLmKitWithoutFont();
    }

    void textScreensGetTheKitFontInTheShownTheme()
    {
        const QFont systemFont = QApplication::font();
        FakeAuthRepository auth;
        auth.delay = 100ms;
        auth.restoreAnswers = {std::optional<AuthUser>()};
        AppRepositories repositories;
        repositories.auth = std::shared_ptr<AuthRepository>(&auth, [](AuthRepository *) {});
        LumoraApp app(std::move(repositories), nullptr, nullptr);
        app.resize(1280, 800);
        app.show();

        // The start screen: theme colours and style sheet in place, the font still the system's.
        QCOMPARE(app.view(), LumoraApp::View::start);
        QVERIFY(!qApp->styleSheet().isEmpty());
        QCOMPARE(QApplication::palette().color(QPalette::Window), LmPalette::light().background);
        QCOMPARE(QApplication::font(), systemFont);
        // A theme change meanwhile changes the colours and still leaves the font for later.
        applyLmTheme(LmBrightness::dark);
        QCOMPARE(QApplication::palette().color(QPalette::Window), LmPalette::dark().background);
        QCOMPARE(QApplication::font(), systemFont);

        QTRY_COMPARE(app.view(), LumoraApp::View::login);
        const QFont kitFont = LmText::style(14).font();
        QCOMPARE(QApplication::font(), kitFont);
        QCOMPARE(appliedLmBrightness(), LmBrightness::dark);
        QCOMPARE(QApplication::palette().color(QPalette::Window), LmPalette::dark().background);
        auto *page = qobject_cast<LoginPage *>(app.content());
        QVERIFY(page);
        const auto fields = page->findChildren<QLineEdit *>();
        QVERIFY(!fields.isEmpty());
        for (QLineEdit *field : fields)
            QCOMPARE(field->font().families(), kitFont.families());
    }

    void laterCallsChangeNothing()
    {
        const QFont kitFont = QApplication::font();
        lmEnsureKitFont();
        initLmKit();
        QCOMPARE(QApplication::font(), kitFont);
        QCOMPARE(appliedLmBrightness(), LmBrightness::dark);
    }
};

QTEST_MAIN(TestAppStartFont)
#include "test_app_start_font.moc"
