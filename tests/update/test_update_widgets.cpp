// The update tile, the prompt and the progress dialog, driven by a stand-in controller whose
// state the test sets and whose download the test finishes by hand.
#include "core/theme/lm_theme.h"
#include "core/update/update_controller.h"
#include "core/update/update_installer.h"
#include "core/update/update_service.h"
#include "core/widgets/lm_widgets.h"
#include "features/update/presentation/update_widgets.h"

#include "support/gate.h"
#include "support/scripted_server.h"

#include <QDir>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

using namespace lumora;

// The data tables below carry both enums through QTest::addColumn and QFETCH, which store a value
// by its metatype; without these lines those tables would not compile.
Q_DECLARE_METATYPE(lumora::UpdateStatus)
Q_DECLARE_METATYPE(lumora::LmRole)

namespace {
// The running version of the failed-check test, whatever the build says.
class RunningVersion : public lumora::PackageAppVersionProvider
{
public:
    // Version 1.0.6 with build 8 equals what the "same version" manifest further down announces,
    // so that row ends in upToDate. Change one and the other has to follow.
    lumora::AppVersion current() const override { return lumora::AppVersion::parse(QStringLiteral("1.0.6"), 8); }
};
} // namespace

namespace {

// Base classes are built in the order they are listed, so keeping these two in a base listed
// before UpdateController means they exist when its constructor takes them. As plain members of
// the derived class they would be built too late, and destroyed before the controller base that
// was given them.
struct ControllerParts
{
    UpdateService service{QUrl(QStringLiteral("http://127.0.0.1:9/lumora/update/desktop/linux/latest.json"))};
    UpdateInstaller installer;
};

// check() only counts; install() shows a download that the test moves on and ends.
class FakeUpdateController : private ControllerParts, public UpdateController
{
public:
    // Both arguments are the members of the private base, already constructed at this point.
    FakeUpdateController()
        : UpdateController(service, installer)
    {
    }

    // Moves the controller to a state directly. The version and the offer are passed along
    // unchanged each time, so a test that called offer() once keeps that offer through later
    // statuses. Leaving out the message passes nullopt, so an earlier reason is not repeated.
    void put(UpdateStatus status, double progress = 0, std::optional<QString> message = std::nullopt)
    {
        setState(status, m_version, m_update, std::move(message), progress);
    }
    // Stores an update for 1.4.2 and goes straight to available. The hash is 64 characters because
    // that is the length of a SHA-256 in hex. install() is overridden, so the address and the hash
    // are never used for a real download here.
    void offer(bool mandatory, QStringList notes = {})
    {
        UpdateInfo info;
        info.version = AppVersion::parse(QStringLiteral("1.4.2"), 37);
        info.downloadUri = QUrl(QStringLiteral("http://127.0.0.1:9/lumora/update/desktop/linux/p.zip"));
        info.sha256 = QString(64, QLatin1Char('a'));
        info.size = 4096;
        info.mandatory = mandatory;
        info.notes = std::move(notes);
        m_update = info;
        put(UpdateStatus::available);
    }
    // Clears only the local copy. The controller's own state still holds the old version until the
    // next put().
    void forgetVersion() { m_version.reset(); }

    // Records the argument and changes no status, so a click in a test leaves the tile as it was.
    // The co_return makes the function a coroutine, which finishes without waiting for anything.
    QCoro::Task<void> check(bool silent) override
    {
        checks << silent;
        co_return;
    }

    // Reports downloading at 0 and then suspends on the gate. The test can meanwhile call put()
    // with any progress, and opening the gate lets the rest of this function run.
    QCoro::Task<void> install() override
    {
        ++installs;
        put(UpdateStatus::downloading, 0);
        test::Gate::Awaiter waiting{&downloadEnds};
        co_await waiting;
        // Read only after the gate has opened, so a test that wants a failed download sets failure
        // before it calls open(). The failed path returns to available and keeps the last
        // progress, for example 0.125, together with the reason; the other path goes on to
        // installing.
        if (failure)
            put(UpdateStatus::available, progress(), failure);
        else
            put(UpdateStatus::installing, 1.0);
    }

    // A test may end with install() still suspended. Opening the gate here lets it finish while
    // failure, m_version and m_update can still be read; these are declared after downloadEnds and
    // so are destroyed before it. Tests that have already opened the gate reach this as a second
    // open().
    ~FakeUpdateController() override { downloadEnds.open(); } // while every member still lives

    // One entry for each check() call, holding its silent argument, so tests compare the number of
    // checks and their kind at once.
    QList<bool> checks;
    int installs = 0;
    test::Gate downloadEnds;
    // Unset means the download succeeds; a text makes it fail with that reason.
    std::optional<QString> failure;

private:
    // Handed to setState() by every put(); forgetVersion() empties it to stand for a version that
    // could not be read.
    std::optional<AppVersion> m_version = AppVersion::parse(QStringLiteral("1.0.6"), 8);
    std::optional<UpdateInfo> m_update;
};

// Searches all descendants, not just direct children. The result is null when no child has both
// the name and the type T, which some tests rely on to show that a button is absent. The root
// itself must not be null.
template <typename T = QWidget> T *findIn(QWidget *root, const QString &name)
{
    return root->findChild<T *>(name);
}

// The dialogs are top-level widgets, so they are looked up in the application rather than under
// the test window. A hidden frame that still waits for deletion does not count as open. Null means
// not open yet, which lets QTRY_VERIFY poll this function.
UpdateDialogFrame *openDialog(const QString &name)
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *frame = qobject_cast<UpdateDialogFrame *>(w);
        if (frame && frame->objectName() == name && frame->isVisible())
            return frame;
    }
    return nullptr;
}

QString labelText(QWidget *root, const QString &name)
{
    auto *label = root ? root->findChild<LmLabel *>(name) : nullptr;
    return label ? label->text() : QStringLiteral("<none>");
}

// A window with the tile at the sidebar's width, as the shell holds it.
struct TileWindow
{
    // The controller has to outlive the window, since the tile follows its state; the tests
    // therefore declare the controller first. With 268 for the sidebar and margins of 14 on both
    // sides, the tile gets 240 of width. The stretch above it pushes it to the bottom of the
    // column.
    explicit TileWindow(UpdateController &controller, int width = 1280, int height = 800)
    {
        window.resize(width, height);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *sidebar = new QWidget;
        sidebar->setFixedWidth(268);
        auto *column = new QVBoxLayout(sidebar);
        column->setContentsMargins(14, 14, 14, 14);
        column->addStretch(1);
        tile = new UpdateStatusTile(controller);
        column->addWidget(tile);
        layout->addWidget(sidebar, 0, Qt::AlignLeft);
        window.show();
        // Clicks and isVisible() need a window that is really shown. A failure here leaves only
        // this constructor, so the test function itself carries on after it is recorded.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    QWidget window;
    // Owned by the window through the sidebar's layout; the pointer is only for access.
    UpdateStatusTile *tile = nullptr;
};

// The window with an open dialog drawn over it: what the user sees.
QImage composite(QWidget *window, QWidget *dialog)
{
    // grab() renders a widget with its children, and the dialog is a top-level widget of its own,
    // so it would be missing from this picture.
    QImage image = window->grab().toImage();
    if (dialog) {
        QPainter p(&image);
        // The difference of the two global origins is the dialog's place within the window: a
        // window at (100, 50) and a dialog at (100, 50) give (0, 0).
        p.drawImage(dialog->mapToGlobal(QPoint()) - window->mapToGlobal(QPoint()), dialog->grab().toImage());
    }
    return image;
}

} // namespace

// Qt Test runs the private slots in order, and a slot with a matching _data slot once per row.
// Each test builds its own controller and window, so no update state passes from one row to the
// next; what is shared is the theme, the application's list of top-level widgets and m_shots.
class TestUpdateWidgets : public QObject
{
    Q_OBJECT

    QString m_shots;

    // An empty m_shots still checks that the picture was made but writes no file. QVERIFY returns
    // from this function only, so the caller continues after a failed save.
    void save(const QImage &image, const QString &name)
    {
        QVERIFY(!image.isNull());
        if (!m_shots.isEmpty())
            QVERIFY(image.save(QDir(m_shots).filePath(name + QStringLiteral(".png"))));
    }

private Q_SLOTS:
    void initTestCase()
    {
        initLmKit();
        // An unset variable gives an empty string, and the screenshot test then runs without
        // writing anything.
        m_shots = qEnvironmentVariable("LUMORA_SCREENSHOTS");
        if (!m_shots.isEmpty())
            QDir().mkpath(m_shots);
    }

    // Runs after every row, also one that failed half way. It puts back the light theme, which the
    // dark screenshots change, and deletes dialogs left over so that openDialog() in the next test
    // cannot find them.
    void cleanup()
    {
        applyLmTheme(LmBrightness::light);
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<LmDialog *>(w))
                delete w;
    }

    // Idle looks the same as checking, and the three statuses with an offer in progress share one
    // look. No row has both a clickable line and a visible button: the tile offers either a new
    // check or the update, or neither.
    void statusLine_data()
    {
        QTest::addColumn<UpdateStatus>("status");
        QTest::addColumn<QString>("text");
        QTest::addColumn<LmRole>("color");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<bool>("clickable");
        QTest::addColumn<bool>("button");
        // Qt Test stores a plain string literal as a QString, decoded from UTF-8, so it fits the
        // QString columns, Turkish letters included.
        QTest::newRow("idle") << UpdateStatus::idle << "Denetleniyor…" << LmRole::inkMuted << "" << false << false;
        QTest::newRow("checking") << UpdateStatus::checking << "Denetleniyor…" << LmRole::inkMuted << "" << false
                                  << false;
        QTest::newRow("upToDate") << UpdateStatus::upToDate << "Güncelsiniz" << LmRole::okFg << "refresh" << true
                                  << false;
        QTest::newRow("error") << UpdateStatus::error << "Denetlenemedi" << LmRole::warnFg << "refresh" << true
                               << false;
        QTest::newRow("available") << UpdateStatus::available << "Yeni sürüm" << LmRole::errFg << "sparkles" << false
                                   << true;
        QTest::newRow("downloading") << UpdateStatus::downloading << "Yeni sürüm" << LmRole::errFg << "sparkles"
                                     << false << true;
        QTest::newRow("installing") << UpdateStatus::installing << "Yeni sürüm" << LmRole::errFg << "sparkles" << false
                                    << true;
    }

    // The offer is made for every row, so the rows without a button also show that holding an
    // update is not enough to bring the button up. The status is set after the tile is built,
    // which tests that the tile follows a change and not just its starting state.
    void statusLine()
    {
        QFETCH(UpdateStatus, status);
        QFETCH(QString, text);
        QFETCH(LmRole, color);
        QFETCH(QString, icon);
        QFETCH(bool, clickable);
        QFETCH(bool, button);
        FakeUpdateController controller;
        controller.offer(false);
        TileWindow w(controller);
        controller.put(status);

        UpdateStatusLine *line = w.tile->statusLine();
        QCOMPARE(line->look().text, text);
        QCOMPARE(line->look().color, color);
        QCOMPARE(line->look().icon, icon);
        QCOMPARE(line->isEnabled(), clickable);
        // The object name changes with the state, and other tests find the clickable line by the
        // name updateRetryButton.
        QCOMPARE(line->objectName(),
                 clickable ? QStringLiteral("updateRetryButton") : QStringLiteral("updateStatusLine"));
        QCOMPARE(line->cursor().shape(), clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
        // Both sides are true when the tooltip is empty, so upToDate is the one row that must have
        // one. The error row has none because put() is called without a message here.
        QCOMPARE(line->toolTip().isEmpty(), status != UpdateStatus::upToDate);
        QCOMPARE(w.tile->button()->isVisible(), button);
        QCOMPARE(labelText(w.tile, QStringLiteral("updateVersionText")), QStringLiteral("Sürüm 1.0.6"));

        // Only a clickable line runs a visible check.
        QTest::mouseClick(line, Qt::LeftButton);
        // The value false is the silent argument: a check the user asks for is not silent. For the
        // other rows the line is disabled and the list stays empty.
        QCOMPARE(controller.checks, clickable ? QList<bool>{false} : QList<bool>{});
    }

    // The percentage is rounded, not cut off: 0.125 is 12.5 and shows as 13, while 0.994 is 99.4
    // and shows as 99. A full download still reads as downloading, and busy, until the status
    // itself moves to installing.
    void buttonLabel_data()
    {
        QTest::addColumn<UpdateStatus>("status");
        QTest::addColumn<double>("progress");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("busy");
        QTest::newRow("available") << UpdateStatus::available << 0.0 << "Güncellemeyi Başlat" << false;
        QTest::newRow("started") << UpdateStatus::downloading << 0.0 << "İndiriliyor %0" << true;
        QTest::newRow("an eighth") << UpdateStatus::downloading << 0.125 << "İndiriliyor %13" << true;
        QTest::newRow("0.42") << UpdateStatus::downloading << 0.42 << "İndiriliyor %42" << true;
        QTest::newRow("0.994") << UpdateStatus::downloading << 0.994 << "İndiriliyor %99" << true;
        QTest::newRow("done") << UpdateStatus::downloading << 1.0 << "İndiriliyor %100" << true;
        QTest::newRow("installing") << UpdateStatus::installing << 1.0 << "Kurulum hazırlanıyor…" << true;
    }

    void buttonLabel()
    {
        QFETCH(UpdateStatus, status);
        QFETCH(double, progress);
        QFETCH(QString, label);
        QFETCH(bool, busy);
        FakeUpdateController controller;
        controller.offer(false);
        TileWindow w(controller);
        controller.put(status, progress);
        UpdateButton *button = w.tile->button();
        QCOMPARE(button->text(), label);
        QCOMPARE(button->isBusy(), busy);
        QCOMPARE(button->isEnabled(), !busy);
    }

    // The version is dropped before put() so that the controller's state has none when the tile is
    // built. The label then shows a dash, and the retry must still work without a version.
    void unreadableVersion()
    {
        FakeUpdateController controller;
        controller.forgetVersion();
        controller.put(UpdateStatus::idle);
        TileWindow w(controller);
        QCOMPARE(labelText(w.tile, QStringLiteral("updateVersionText")), QStringLiteral("Sürüm —"));
        controller.put(UpdateStatus::error, 0, QStringLiteral("Uygulama sürümü okunamadı."));
        // The lookup by name and type doubles as a check that the line has turned into its
        // clickable form.
        auto *retry = findIn<UpdateStatusLine>(w.tile, QStringLiteral("updateRetryButton"));
        QVERIFY(retry);
        QCOMPARE(retry->look().text, QStringLiteral("Denetlenemedi"));
        QTest::mouseClick(retry, Qt::LeftButton);
        QCOMPARE(controller.checks, QList<bool>{false});
    }

    // A failed check says only "Denetlenemedi"; its reason is the tooltip, and a check the user
    // clicks that fails again floats the reason at the bottom of the window.
    void clickedCheckShowsWhyItFailed_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("reason"); // empty: the check succeeds and nothing floats
        QTest::newRow("no server") << "none" << QStringLiteral("Güncelleme sunucusuna ulaşılamadı.");
        QTest::newRow("404") << "404" << QStringLiteral("Güncelleme sunucusu yanıt vermedi.");
        QTest::newRow("not a manifest") << "html" << QStringLiteral("Güncelleme bilgisi doğrulanamadı.");
        QTest::newRow("same version") << "same" << QString();
    }
    void clickedCheckShowsWhyItFailed()
    {
        QFETCH(QString, answer);
        QFETCH(QString, reason);
        // Declared before the service, the controller and the window, so it is destroyed after all
        // of them.
        test::ScriptedServer server;
        QVERIFY(server.listen());
        QUrl manifest = server.url(QStringLiteral("/lumora/update/desktop/linux/latest.json"));
        if (answer == QLatin1String("none")) {
            manifest.setPort(9); // discard port: nothing listens
        } else {
            // The handler answers each request the same way, so the check at start and the clicked
            // one get the same result. Capturing the server by reference works because both live
            // until the end of this function.
            server.setHandler([answer, &server](const test::RecordedRequest &) {
                if (answer == QLatin1String("404"))
                    return test::ScriptedResponse::raw(404, "<html>yok</html>");
                if (answer == QLatin1String("html"))
                    return test::ScriptedResponse::raw(200, "<html>bakım</html>");
                // The first raw string ends with the quote that opens the download address, and
                // the next one begins with the quote that closes it. Version and build equal those
                // of RunningVersion, so the manifest is valid but offers nothing new.
                const QByteArray same = R"({"version": "1.0.6", "build": 8, "downloadUrl": ")"
                    + server.url(QStringLiteral("/p.zip")).toEncoded() + R"(", "sha256": ")" + QByteArray(64, 'a')
                    + R"(", "size": 4096})";
                return test::ScriptedResponse::json(200, same);
            });
        }
        UpdateService service(manifest);
        // Set before the controller exists, so its first check already compares against 1.0.6
        // build 8.
        service.setVersionProvider(std::make_unique<RunningVersion>());
        UpdateInstaller installer;
        // The real controller, not the fake one: this test follows the reason from the server's
        // answer to the text on screen.
        UpdateController controller(service, installer);
        TileWindow w(controller);

        // The first check at start fails: only the status line's short text and its tooltip.
        UpdateStatusLine *line = w.tile->statusLine();
        if (answer != QLatin1String("same")) {
            controller.initialize();
            // The answer arrives through the event loop, so the status is polled while events are
            // processed.
            QTRY_COMPARE(controller.status(), UpdateStatus::error);
            QCOMPARE(line->look().text, QStringLiteral("Denetlenemedi"));
            QCOMPARE(line->toolTip(), reason);
            // The check at start must not float its reason; this is what tells it apart from the
            // clicked check below.
            QVERIFY(!w.window.findChild<QWidget *>(QStringLiteral("snackBar")));
        } else {
            controller.initialize();
            QTRY_COMPARE(controller.status(), UpdateStatus::upToDate);
            QCOMPARE(line->look().text, QStringLiteral("Güncelsiniz"));
        }

        QTest::mouseClick(line, Qt::LeftButton);
        if (reason.isEmpty()) {
            // One request comes from initialize() and one from the click. The count is awaited
            // first because the status is already upToDate from the first check, and waiting for
            // the status alone could pass before the second request was sent.
            QTRY_COMPARE(server.requestCount(), 2);
            QTRY_COMPARE(controller.status(), UpdateStatus::upToDate);
            // Shows an absence, so a message that would come slightly late gets time to appear.
            QTest::qWait(50);
            QVERIFY(!w.window.findChild<QWidget *>(QStringLiteral("snackBar")));
            return;
        }
        QWidget *snack = nullptr;
        // The assignment sits inside the condition, so each poll searches again and the pointer is
        // set once the wait succeeds.
        QTRY_VERIFY((snack = w.window.findChild<QWidget *>(QStringLiteral("snackBar"))));
        QCOMPARE(snack->findChild<LmLabel *>()->text(), reason);
        QCOMPARE(line->look().text, QStringLiteral("Denetlenemedi"));
    }

    void mandatoryPromptCannotBePutOff()
    {
        FakeUpdateController controller;
        controller.offer(true);
        TileWindow w(controller);
        QTest::mouseClick(w.tile->button(), Qt::LeftButton);
        UpdateDialogFrame *prompt = nullptr;
        QTRY_VERIFY((prompt = openDialog(QStringLiteral("updatePrompt"))));
        QCOMPARE(labelText(prompt, QStringLiteral("updatePromptTitle")), QStringLiteral("Lumora 1.4.2 hazır"));
        // The missing button is checked by name and again by the count of one, which would also
        // catch a way out under another name.
        QVERIFY(!findIn(prompt, QStringLiteral("laterButton")));
        const QList<LmButton *> buttons = prompt->findChildren<LmButton *>();
        QCOMPARE(buttons.size(), 1);
        QCOMPARE(buttons.first()->objectName(), QStringLiteral("confirmUpdateButton"));
        QCOMPARE(buttons.first()->label(), QStringLiteral("Şimdi güncelle"));

        // Outside the card, and Esc: nothing happens.
        QTest::mouseClick(prompt, Qt::LeftButton, {}, QPoint(4, 4));
        QTest::keyClick(prompt, Qt::Key_Escape);
        // A dialog that closes a moment later would slip past an immediate check.
        QTest::qWait(50);
        QVERIFY(prompt->isVisible());
        QCOMPARE(controller.installs, 0);

        QTest::mouseClick(buttons.first(), Qt::LeftButton);
        QTRY_COMPARE(controller.installs, 1);
        // install() is still suspended on its gate here, so the progress dialog has a running
        // download to show. The controller's destructor ends it.
        QTRY_VERIFY(openDialog(QStringLiteral("updateProgress")));
    }

    void promptPutOff_data()
    {
        QTest::addColumn<bool>("outside");
        QTest::newRow("Daha sonra") << false;
        QTest::newRow("click outside") << true;
    }

    void promptPutOff()
    {
        QFETCH(bool, outside);
        FakeUpdateController controller;
        controller.offer(false, {QStringLiteral("Fiş yazdırma hızlandı.")});
        TileWindow w(controller);
        QTest::mouseClick(w.tile->button(), Qt::LeftButton);
        UpdateDialogFrame *prompt = nullptr;
        QTRY_VERIFY((prompt = openDialog(QStringLiteral("updatePrompt"))));
        QCOMPARE(labelText(prompt, QStringLiteral("updateNote")), QStringLiteral("Fiş yazdırma hızlandı."));
        // A QPointer turns null when its object is deleted, so the wait below proves that the
        // prompt is gone and not just hidden.
        QPointer<UpdateDialogFrame> guard(prompt);
        if (outside)
            QTest::mouseClick(prompt, Qt::LeftButton, {}, QPoint(4, 4));
        else
            QTest::mouseClick(findIn(prompt, QStringLiteral("laterButton")), Qt::LeftButton);
        QTRY_VERIFY(!guard);
        // Gives whatever follows the prompt's end a chance to run before the checks that nothing
        // was installed or opened.
        QTest::qWait(20);
        QCOMPARE(controller.installs, 0);
        QVERIFY(!openDialog(QStringLiteral("updateProgress")));
        QCOMPARE(controller.status(), UpdateStatus::available);
    }

    void buttonDoesNothingWhileDownloading()
    {
        FakeUpdateController controller;
        controller.offer(false);
        TileWindow w(controller);
        // The status is set with put() and not through install(), so the count of installs stays
        // at zero unless the click starts one.
        controller.put(UpdateStatus::downloading, 0.3);
        QTest::mouseClick(w.tile->button(), Qt::LeftButton);
        QTest::qWait(50);
        QVERIFY(!openDialog(QStringLiteral("updatePrompt")));
        QCOMPARE(controller.installs, 0);
    }

    // Walks the whole path: tile button, prompt, confirm, progress dialog, failure, message, and
    // back to a tile that can start again.
    void failedDownloadClosesTheProgress()
    {
        FakeUpdateController controller;
        controller.offer(false);
        TileWindow w(controller);
        QTest::mouseClick(w.tile->button(), Qt::LeftButton);
        UpdateDialogFrame *prompt = nullptr;
        QTRY_VERIFY((prompt = openDialog(QStringLiteral("updatePrompt"))));
        QTest::mouseClick(findIn(prompt, QStringLiteral("confirmUpdateButton")), Qt::LeftButton);

        UpdateDialogFrame *progress = nullptr;
        QTRY_VERIFY((progress = openDialog(QStringLiteral("updateProgress"))));
        QPointer<UpdateDialogFrame> guard(progress);
        // install() waits on the gate, so this put() plays the part of a download that moves on.
        // The dialog and the tile button must both show 0.125 as 13.
        controller.put(UpdateStatus::downloading, 0.125);
        QCOMPARE(labelText(progress, QStringLiteral("updateProgressTitle")), QStringLiteral("Güncelleme indiriliyor"));
        QCOMPARE(labelText(progress, QStringLiteral("updateProgressText")), QStringLiteral("%13 tamamlandı"));
        QCOMPARE(w.tile->button()->text(), QStringLiteral("İndiriliyor %13"));
        QVERIFY(!w.tile->button()->isEnabled());

        // The user cannot close it.
        QTest::mouseClick(progress, Qt::LeftButton, {}, QPoint(4, 4));
        QTest::keyClick(progress, Qt::Key_Escape);
        QTest::qWait(50);
        // The guard is tested first, since a dialog that was deleted could not be asked whether it
        // is visible.
        QVERIFY(guard && guard->isVisible());

        // Set before the gate opens, because install() looks at it as soon as it resumes.
        controller.failure = QStringLiteral("Güncelleme paketi doğrulanamadı.");
        controller.downloadEnds.open();
        QTRY_VERIFY(!guard);
        QWidget *snack = nullptr;
        QTRY_VERIFY((snack = w.window.findChild<QWidget *>(QStringLiteral("snackBar"))));
        QCOMPARE(snack->findChild<LmLabel *>()->text(), QStringLiteral("Güncelleme paketi doğrulanamadı."));
        QCOMPARE(w.tile->statusLine()->look().text, QStringLiteral("Yeni sürüm"));
        // The last progress, 0.125, is still in the state; the label depends on the status and no
        // longer shows it.
        QCOMPARE(w.tile->button()->text(), QStringLiteral("Güncellemeyi Başlat"));
        QVERIFY(w.tile->button()->isEnabled());
    }

    void installingShowsTheHandOver()
    {
        FakeUpdateController controller;
        controller.offer(false);
        TileWindow w(controller);
        controller.put(UpdateStatus::installing, 1.0);
        // Built after the status was set, so the dialog must read the current state and cannot
        // wait for the next change. Being a local declared after the window, it is destroyed
        // before the window it was given.
        UpdateProgress progress(&w.window, controller);
        QCOMPARE(labelText(&progress, QStringLiteral("updateProgressTitle")), QStringLiteral("Kurulum hazırlanıyor"));
        QCOMPARE(labelText(&progress, QStringLiteral("updateProgressText")),
                 QStringLiteral("Uygulama birazdan kapanacak ve güncelleme ekranı açılacak."));
    }

    void dialogFitsALowWindow()
    {
        FakeUpdateController controller;
        // Three notes in a window only 300 high make the content taller than the card can be,
        // which the scroll check below needs.
        controller.offer(false, {QStringLiteral("Bir"), QStringLiteral("İki"), QStringLiteral("Üç")});
        TileWindow w(controller, 460, 300);
        QTest::mouseClick(w.tile->button(), Qt::LeftButton);
        UpdateDialogFrame *prompt = nullptr;
        QTRY_VERIFY((prompt = openDialog(QStringLiteral("updatePrompt"))));
        const QRect card = prompt->card()->geometry();
        QVERIFY2(card.top() >= 20 && card.bottom() < prompt->height() - 19, "card leaves 20 to the window's edges");
        QVERIFY(card.left() >= 20 && card.width() <= 460);
        // The column scrolls down to its buttons.
        auto *scroll = prompt->findChild<QScrollArea *>();
        // A maximum above zero means the content is longer than the visible part.
        QVERIFY(scroll && scroll->verticalScrollBar()->maximum() > 0);
        auto *confirm = findIn<LmButton>(prompt, QStringLiteral("confirmUpdateButton"));
        scroll->ensureWidgetVisible(confirm);
        // The visible region is empty while the scroll area clips the button away, so this shows
        // that scrolling really brings it into view.
        QTRY_VERIFY(!confirm->visibleRegion().isEmpty());
    }

    void screenshots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void screenshots()
    {
        QFETCH(bool, dark);
        // Applied before the windows are built, so both are drawn in the same theme; cleanup()
        // switches back to light.
        applyLmTheme(dark ? LmBrightness::dark : LmBrightness::light);
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");

        // Every status of the tile, one under another, at the sidebar's width.
        const QList<std::pair<UpdateStatus, double>> states{
            {UpdateStatus::checking, 0},  {UpdateStatus::upToDate, 0},       {UpdateStatus::error, 0},
            {UpdateStatus::available, 0}, {UpdateStatus::downloading, 0.42}, {UpdateStatus::installing, 1}};
        QList<QImage> tiles;
        // The controller and window are new for each status and gone at the end of the round,
        // leaving only the picture.
        for (const auto &[status, progress] : states) {
            FakeUpdateController controller;
            controller.offer(false);
            controller.put(status, progress);
            // The window is exactly as wide as the sidebar, so the picture holds the tile's column
            // and nothing beside it.
            TileWindow w(controller, 268, 130);
            tiles << w.window.grab().toImage();
        }
        // Six statuses of 130 each make a sheet 780 high. A new QImage has undefined pixels, hence
        // the fill.
        QImage sheet(268, 130 * int(tiles.size()), QImage::Format_ARGB32);
        sheet.fill(Qt::transparent);
        {
            // The inner block ends the painter before the sheet is saved.
            QPainter p(&sheet);
            // Tile i starts at 130 * i, so the third one, the error, starts at 260.
            for (int i = 0; i < tiles.size(); ++i)
                p.drawImage(0, 130 * i, tiles.at(i));
        }
        save(sheet, QStringLiteral("update-tile-") + theme + QStringLiteral("-268"));

        for (const int width : {1280, 480}) {
            FakeUpdateController controller;
            controller.offer(false,
                             {QStringLiteral("Fiş yazdırma artık daha hızlı."),
                              QStringLiteral("Müşteri aramasında Türkçe harfler (ğ, ş, İ) doğru eşleşiyor."),
                              QStringLiteral("Küçük düzeltmeler.")});
            TileWindow w(controller, width, 800);
            QTest::mouseClick(w.tile->button(), Qt::LeftButton);
            UpdateDialogFrame *prompt = nullptr;
            QTRY_VERIFY((prompt = openDialog(QStringLiteral("updatePrompt"))));
            // Lets pending layout and painting settle before the picture is taken.
            QTest::qWait(30);
            save(composite(&w.window, prompt), QStringLiteral("update-prompt-%1-%2").arg(theme).arg(width));
            QTest::mouseClick(findIn(prompt, QStringLiteral("confirmUpdateButton")), Qt::LeftButton);
            UpdateDialogFrame *progress = nullptr;
            QTRY_VERIFY((progress = openDialog(QStringLiteral("updateProgress"))));
            controller.put(UpdateStatus::downloading, 0.42);
            QTest::qWait(30);
            save(composite(&w.window, progress), QStringLiteral("update-progress-%1-%2").arg(theme).arg(width));
            // The dialog that showed the download stays open and changes its text, so the same
            // pointer is used for the third picture.
            controller.put(UpdateStatus::installing, 1);
            QTest::qWait(30);
            save(composite(&w.window, progress), QStringLiteral("update-installing-%1-%2").arg(theme).arg(width));
            // Ends the install() that the confirm click started while this round's window still
            // exists. With a failure it goes back to available.
            controller.failure = QStringLiteral("Güncelleme paketi doğrulanamadı.");
            controller.downloadEnds.open();
        }
    }
};

// Creates the application object and runs the slots. The class has Q_OBJECT in a .cpp file, so its
// moc output has to be included here for the test to link.
QTEST_MAIN(TestUpdateWidgets)
#include "test_update_widgets.moc"
