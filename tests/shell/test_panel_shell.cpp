/*
 * Runs the whole panel shell in a window and checks how it moves between sections, details and the
 * new work form. A test builds a Shell for a user, a width and a table of section screens, then
 * acts through widgets found by name, through the shell's own methods or through the callbacks a
 * screen received in its context. The outcome is read from the shell's state and from the screens
 * it currently holds. Replaced screens and dialogs are deleted with a delay, so their end is
 * watched with QPointer and QTRY_VERIFY.
 */
#include "app_sections.h"
#include "core/platform/receipt_printer.h"
#include "core/platform/startup_setting.h"
#include "core/theme/lm_theme.h"
#include "core/update/update_controller.h"
#include "core/update/update_installer.h"
#include "core/update/update_service.h"
#include "core/widgets/lm_dialogs.h"
#include "core/widgets/lm_widgets.h"
#include "features/shell/panel_shell.h"
#include "features/shell/shell_parts.h"

#include "support/fake_auth.h"
#include "support/fake_print_service.h"
#include "support/typing.h"

#include <QLineEdit>
#include <QPointer>
#include <QTest>

using namespace lumora;

namespace {

// Owns a shown PanelShell and counts the logout and theme callbacks. The counters live outside the
// shell, so a test can destroy the shell with reset() and still read them. Both callbacks capture
// this, so a Shell has to stay where it was built.
struct Shell
{
    int logouts = 0;
    int toggles = 0;
    std::unique_ptr<PanelShell> shell;

    explicit Shell(const AuthUser &user, int width = 1280, SectionScreens screens = standardSections(),
                   AppServices services = {})
    {
        shell = std::make_unique<PanelShell>(
            user, nullptr, nullptr, [this] { ++logouts; }, [this] { ++toggles; }, std::move(screens), services);
        shell->resize(width, 800);
        shell->show();
    }
    // Reaches the panel itself with s->, while s. reaches the helpers and counters here.
    PanelShell *operator->() const { return shell.get(); }
    template <typename T = QWidget> T *find(const QString &name) const { return shell->findChild<T *>(name); }
    // Measured against the shell, not the screen. A widget that was never built and one that is
    // hidden both give false; where the difference matters, the tests use find and check for null.
    bool visible(const QString &name) const
    {
        auto *w = find(name);
        return w && w->isVisibleTo(shell.get());
    }
};

// A section screen that records what the shell gave it.
class FakeScreen : public QWidget, public SectionScreen
{
public:
    // Keeps its own copy of the context, so a test can call openWork, closeWork and the other
    // callbacks just as a real screen would. The state in it is read as it was when the screen was
    // built.
    explicit FakeScreen(const SectionContext &context)
        : context(context)
    {
    }
    // Keeps the numbers in order instead of just the last one, so a needless extra reload shows up
    // as an additional entry.
    void setReload(int reload) override { reloads << reload; }

    SectionContext context;
    QList<int> reloads;
};

// Gives a factory that makes a new FakeScreen at each call. The name is captured by value, so the
// factory stays valid in the table after this function returns, and the object name tells later
// which table entry was used.
SectionFactory fake(const QString &name)
{
    return [name](const SectionContext &c) {
        auto *screen = new FakeScreen(c);
        screen->setObjectName(name);
        return screen;
    };
}

// A form: what is typed into its field is unsaved input.
class FakeForm : public QWidget, public SectionScreen
{
public:
    FakeForm()
    {
        field = new QLineEdit(this);
        field->setObjectName(QStringLiteral("formField"));
    }
    // Asked by the shell before it leaves the form. An empty field means there is nothing to lose,
    // and the shell moves on without a question.
    bool hasUnsavedInput() const override { return !field->text().isEmpty(); }
    QLineEdit *field;
};

// Collects labels at any depth, since findChildren searches recursively; hidden labels are
// included.
QStringList labelTexts(const QWidget *root)
{
    QStringList out;
    for (LmLabel *l : root->findChildren<LmLabel *>())
        out << l->text();
    return out;
}

} // namespace

class TestPanelShell : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { initLmKit(); }

    void sidebarOrDrawerByWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        // The sidebar is fixed from 1000 pixels on; at 999 it is reached through the menu button
        // and the drawer.
        QTest::newRow("999") << 999 << false;
        QTest::newRow("1000") << 1000 << true;
    }

    void sidebarOrDrawerByWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, wide);
        Shell s(test::makeUser("owner"), width);
        QCOMPARE(s->isWide(), wide);
        QCOMPARE(s.visible(QStringLiteral("menuButton")), !wide);
        QCOMPARE(s.visible(QStringLiteral("sidebar")), wide);
        if (wide) {
            QCOMPARE(s.find(QStringLiteral("sidebarDock"))->width(), 268);
            return;
        }
        QTest::mouseClick(s.find<QAbstractButton>(QStringLiteral("menuButton")), Qt::LeftButton);
        QVERIFY(s->isDrawerOpen());
        // The drawer counts as open at once, but its panel may still be moving, so the final place
        // is awaited: at the left edge, 290 wide and the full 800 high.
        QTRY_COMPARE(s.find(QStringLiteral("drawerPanel"))->geometry(), QRect(0, 0, 290, 800));
        QVERIFY(s.visible(QStringLiteral("sidebar")));
        // A link closes the drawer first, then opens its section.
        QTest::mouseClick(s.find<QAbstractButton>(QStringLiteral("link-sms")), Qt::LeftButton);
        QVERIFY(!s->isDrawerOpen());
        QCOMPARE(s->currentEntry().id, section::sms);
    }

    void widthChangeMovesTheSidebar()
    {
        Shell s(test::makeUser("owner"), 1280);
        // Going narrow takes the sidebar out of view without opening the drawer by itself.
        s->resize(700, 800);
        QVERIFY(!s->isWide());
        QVERIFY(!s.visible(QStringLiteral("sidebar")));
        s->openDrawer();
        QVERIFY(s->isDrawerOpen());
        // Growing past the limit with the drawer open has to close it and bring the sidebar back
        // into its dock; otherwise the sidebar would stay inside a drawer that no longer shows.
        s->resize(1200, 800);
        QVERIFY(!s->isDrawerOpen());
        QVERIFY(s.visible(QStringLiteral("sidebar")));
        QCOMPARE(s.find(QStringLiteral("sidebar"))->parentWidget(), s.find(QStringLiteral("sidebarDock")));
    }

    void headerShowsBusinessAndSection()
    {
        Shell s(test::makeUser("owner"));
        QCOMPARE(s.find<LmLabel>(QStringLiteral("businessName"))->text(), QStringLiteral("Lumora Terzi"));
        QCOMPARE(s.find<LmLabel>(QStringLiteral("sectionTitle"))->text(), QStringLiteral("Genel bakış"));
        s->open(section::hesabim);
        QCOMPARE(s.find<LmLabel>(QStringLiteral("sectionTitle"))->text(), QStringLiteral("Hesabım"));
        QTest::mouseClick(s.find<QAbstractButton>(QStringLiteral("themeButton")), Qt::LeftButton);
        QCOMPARE(s.toggles, 1);
        QTest::mouseClick(s.find<QAbstractButton>(QStringLiteral("logoutButton")), Qt::LeftButton);
        QCOMPARE(s.logouts, 1);
    }

    void menuGroupsInTurkishCapitals()
    {
        Shell s(test::makeUser("owner"));
        QStringList titles;
        for (LmLabel *l : s.find<ShellSidebar>(QStringLiteral("sidebar"))->groupTitles())
            titles << l->text();
        // The owner's menu has four groups but three titles: the first group, with genel, has none
        // and gets no label.
        QCOMPARE(titles, (QStringList{"ATÖLYE", "İLETİŞİM", "YÖNETİM"}));
    }

    void newWorkTwiceGivesAnEmptyForm()
    {
        Shell s(test::makeUser("staff", {"isler"}));
        auto *button = s.find<QAbstractButton>(QStringLiteral("newWorkButton"));
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(s->currentEntry().id, section::yeniIs);
        QCOMPARE(s.find<LmLabel>(QStringLiteral("sectionTitle"))->text(), QStringLiteral("Yeni iş"));
        // QPointer turns null when the widget is deleted, which lets the test see the first form
        // really go and not just get hidden.
        QPointer<QWidget> first = s->sectionScreen();
        QTest::mouseClick(button, Qt::LeftButton);
        // The key is what tells two openings of the same section apart. Two clicks bring it to 2,
        // and the shell answers the new key with a new screen although the section stays the same.
        QCOMPARE(s->state().newWorkKey, 2);
        QVERIFY(s->sectionScreen() != first.data());
        QTRY_VERIFY(!first);
        // A re-draw without a new key keeps the screen.
        QPointer<QWidget> second = s->sectionScreen();
        // Both calls run with no work open; neither may cost the user the form being filled in.
        s->setInProgressCount(4);
        s->closeWork();
        QCOMPARE(s->sectionScreen(), second.data());
    }

    void noNewWorkWithoutWorksPermission()
    {
        Shell s(test::makeUser("staff", {"sms", "musteriler"}));
        // Checked for null and not for visibility: the button and the link are not built at all
        // for this user.
        QVERIFY(!s.find(QStringLiteral("newWorkButton")));
        QVERIFY(!s.find(QStringLiteral("link-isler")));
        QVERIFY(s.find(QStringLiteral("link-sms")));
    }

    void sectionsWithoutScreensSayNotFound()
    {
        // The standard table has no screen for sms, so the shell puts a placeholder there, with
        // the section's label and the not found text.
        Shell s(test::makeUser("owner"));
        s->open(section::sms);
        QWidget *screen = s->sectionScreen();
        QVERIFY(screen->findChild<LmEmpty *>());
        const QStringList texts = labelTexts(screen);
        QVERIFY2(texts.contains(QStringLiteral("SMS")), qPrintable(texts.join('|')));
        QVERIFY(texts.contains(QStringLiteral("Bu bölüm bulunamadı.")));
        // A section this user may not see falls back to the dashboard.
        Shell staff(test::makeUser("staff"));
        staff->open(section::kullanicilar);
        QCOMPARE(staff->currentEntry().id, section::genel);
    }

    void screensComeFromTheTable()
    {
        SectionScreens table;
        table.setScreen(section::isler, fake(QStringLiteral("fakeWorks")));
        table.setDetail(section::isler, fake(QStringLiteral("fakeWork")));
        table.setScreen(section::ayarlar, fake(QStringLiteral("fakeSettings")));
        // Declared before the shell so that they outlive it: the services are handed on as plain
        // pointers.
        test::FakePrintService printing;
        ReceiptPrinterSetup printers(printing);
        WindowsStartup startup(QStringLiteral("/opt/lumora/lumora"));
        Shell s(test::makeUser("owner"), 1280, table, AppServices{&printing, &printers, &startup});

        s->open(section::ayarlar);
        // The object name is checked before the static_casts below, which are valid only if the
        // screen really is a FakeScreen.
        auto *settings = qobject_cast<QWidget *>(s->sectionScreen());
        QCOMPARE(settings->objectName(), QStringLiteral("fakeSettings"));
        const AppServices given = static_cast<FakeScreen *>(settings)->context.services;
        // Compares addresses: the screen has to get these very objects, not others of the same
        // kind.
        QCOMPARE(given.printService, &printing);
        QCOMPARE(given.printerSetup, &printers);
        QCOMPARE(given.startup, &startup);
        QCOMPARE(static_cast<FakeScreen *>(settings)->context.user.businessName(), QStringLiteral("Lumora Terzi"));

        s->open(section::isler);
        auto *list = static_cast<FakeScreen *>(s->sectionScreen());
        QCOMPARE(list->objectName(), QStringLiteral("fakeWorks"));
        QCOMPARE(list->context.state.worksReload, 0);

        // The detail comes from the table, built with the shell's state; the kept list hears the reload.
        list->context.openWork(5, LmMessage{QStringLiteral("İş kaydedildi."), LmTone::ok});
        auto *detail = static_cast<FakeScreen *>(s->detailScreen());
        QCOMPARE(detail->objectName(), QStringLiteral("fakeWork"));
        QCOMPARE(*detail->context.state.openWorkId, 5);
        QCOMPARE(detail->context.state.workNotice->text, QStringLiteral("İş kaydedildi."));
        // Opening a work with a notice raises worksReload from 0 to 1. The list was not rebuilt,
        // so it learns the number through setReload.
        QCOMPARE(list->reloads, QList<int>{1});
        QCOMPARE(s->sectionScreen(), list);

        s->setInProgressCount(2); // a re-draw without a new number reloads nothing
        detail->context.closeWork(QStringLiteral("İş silindi."));
        QCOMPARE(s->sectionScreen(), list);
        QVERIFY(!s->detailScreen());
        // Closing the work raised the number to 2. Had the re-draw before it passed on the old
        // number, the list would read 1, 1, 2.
        QCOMPARE(list->reloads, (QList<int>{1, 2}));
        QVERIFY(list->isVisible());

        // A section the table does not know says so.
        s->open(section::sms);
        QVERIFY(s->sectionScreen()->findChild<LmEmpty *>());
        // A screen's callbacks outlive the shell harmlessly.
        s->open(section::ayarlar);
        // Copied before the reset, since the screen that holds the context is destroyed together
        // with the shell.
        const SectionContext kept = static_cast<FakeScreen *>(s->sectionScreen())->context;
        s.shell.reset();
        kept.open(section::isler);
        kept.onLogout();
        // The copied onLogout was called after the shell was gone and did not reach the counter,
        // so the callbacks have to notice that their shell no longer exists.
        QCOMPARE(s.logouts, 0);
    }

    // Every way out of a form is crossed with the answer given. The action is "esc", "alt-left",
    // "mouse-back" or the object name of a button to click; the answer "cancel" or "confirm"
    // becomes "cancelButton" or "confirmButton".
    void unsavedInputIsConfirmedBeforeLeaving_data()
    {
        QTest::addColumn<QString>("where"); // the form: the new work screen, or the work detail
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("typed");
        QTest::addColumn<QString>("answer"); // what the dialog gets; empty: no dialog expected
        QTest::addColumn<QString>("after"); // section shown at the end
        QTest::addColumn<bool>("formKept");

        QTest::newRow("Esc in the field, stay") << "yeni-is"
                                                << "esc" << true << "cancel"
                                                << "yeni-is" << true;
        QTest::newRow("Esc in the field, leave") << "yeni-is"
                                                 << "esc" << true << "confirm"
                                                 << "genel" << false;
        QTest::newRow("Esc in the dialog stays") << "yeni-is"
                                                 << "esc" << true << "esc"
                                                 << "yeni-is" << true;
        QTest::newRow("Alt+Left, leave") << "yeni-is"
                                         << "alt-left" << true << "confirm"
                                         << "genel" << false;
        QTest::newRow("mouse back, stay") << "yeni-is"
                                          << "mouse-back" << true << "cancel"
                                          << "yeni-is" << true;
        QTest::newRow("menu link, leave") << "yeni-is"
                                          << "link-sms" << true << "confirm"
                                          << "sms" << false;
        QTest::newRow("menu link, stay") << "yeni-is"
                                         << "link-sms" << true << "cancel"
                                         << "yeni-is" << true;
        QTest::newRow("Yeni iş again, stay") << "yeni-is"
                                             << "newWorkButton" << true << "cancel"
                                             << "yeni-is" << true;
        // The section is the same before and after, so only formKept shows the difference: the old
        // form is dropped and an empty one takes its place.
        QTest::newRow("Yeni iş again, leave") << "yeni-is"
                                              << "newWorkButton" << true << "confirm"
                                              << "yeni-is" << false;
        QTest::newRow("nothing typed leaves at once") << "yeni-is"
                                                      << "esc" << false << ""
                                                      << "genel" << false;
        QTest::newRow("link, nothing typed") << "yeni-is"
                                             << "link-sms" << false << ""
                                             << "sms" << false;
        QTest::newRow("detail: Esc, stay") << "work"
                                           << "esc" << true << "cancel"
                                           << "isler" << true;
        // A detail leaves to the list it was opened from, not to the dashboard as the new work
        // form does.
        QTest::newRow("detail: Esc, leave") << "work"
                                            << "esc" << true << "confirm"
                                            << "isler" << false;
        QTest::newRow("detail: link, leave") << "work"
                                             << "link-musteriler" << true << "confirm"
                                             << "musteriler" << false;
    }

    void unsavedInputIsConfirmedBeforeLeaving()
    {
        QFETCH(QString, where);
        QFETCH(QString, action);
        QFETCH(bool, typed);
        QFETCH(QString, answer);
        QFETCH(QString, after);
        QFETCH(bool, formKept);

        SectionScreens table;
        // One factory serves as both the new work screen and the work detail, so the same checks
        // run for a form in either place.
        const SectionFactory form = [](const SectionContext &) { return new FakeForm; };
        table.setScreen(section::yeniIs, form);
        table.setDetail(section::isler, form);
        Shell s(test::makeUser("owner"), 1280, table);
        s->activateWindow();
        // Focus and keys need an active window; without this wait the keys might not take the way
        // they take for a user.
        QVERIFY(QTest::qWaitForWindowActive(s.shell.get()));
        if (where == QLatin1String("work")) {
            s->open(section::isler); // opened from the list, so going back shows the list
            s->openWork(12);
        } else {
            s->open(section::yeniIs);
        }
        // Tells at the end whether the form survived: the pointer is null once the shell has
        // deleted it. The cast relies on the table above, which puts a FakeForm in both places.
        QPointer<FakeForm> shown
            = static_cast<FakeForm *>(where == QLatin1String("work") ? s->detailScreen() : s->sectionScreen());
        // The keys go to the field and not to the shell, since a line edit with focus could
        // otherwise swallow Esc or Alt+Left before the shell sees them.
        shown->field->setFocus();
        if (typed)
            test::typeText(shown->field, QStringLiteral("Ayşe Çağlar"));

        if (action == QLatin1String("esc"))
            QTest::keyClick(shown->field, Qt::Key_Escape);
        else if (action == QLatin1String("alt-left"))
            QTest::keyClick(shown->field, Qt::Key_Left, Qt::AltModifier);
        else if (action == QLatin1String("mouse-back"))
            QTest::mouseClick(shown, Qt::BackButton);
        else
            QTest::mouseClick(s.find<QAbstractButton>(action), Qt::LeftButton);

        // Looked up right after the action: the dialog must already exist by then, while its
        // becoming visible may take a moment.
        auto *dialog = s.find<LmDialog>(QStringLiteral("confirmDialog"));
        if (answer.isEmpty()) {
            QVERIFY(!dialog);
        } else {
            QVERIFY(dialog);
            QTRY_VERIFY(dialog->isVisible());
            QCOMPARE(dialog->findChild<LmLabel *>(QStringLiteral("confirmTitle"))->text(),
                     QStringLiteral("Değişiklikler kaydedilmedi"));
            QCOMPARE(dialog->findChild<LmLabel *>(QStringLiteral("confirmMessage"))->text(),
                     QStringLiteral("Kaydedilmemiş değişiklikler var. Çıkmak istiyor musunuz?"));
            auto *confirm = dialog->findChild<LmButton *>(QStringLiteral("confirmButton"));
            QCOMPARE(confirm->label(), QStringLiteral("Çık"));
            // Nothing moves while the question is open, and a second back action asks nothing more.
            QCOMPARE(s->currentEntry().id, where == QLatin1String("work") ? section::isler : section::yeniIs);
            // Returns true although nothing moves: with the question open, the back action counts
            // as used up, so the caller does not go on to leave the panel.
            QVERIFY(s->back());
            QCOMPARE(s->findChildren<LmDialog *>().size(), 1);
            // The dialog deletes itself some time after the answer, so the raw pointer must not be
            // used below.
            QPointer<LmDialog> alive(dialog);
            if (answer == QLatin1String("esc"))
                QTest::keyClick(dialog, Qt::Key_Escape);
            else
                QTest::mouseClick(dialog->findChild<LmButton *>(answer + QStringLiteral("Button")), Qt::LeftButton);
            QTRY_VERIFY(!alive);
        }
        QTRY_COMPARE(s->currentEntry().id, after);
        // Kept means the very same form, still on screen with its text, not a new one filled in
        // again. The rows that expect this are all rows with typed text.
        if (formKept) {
            QVERIFY(shown);
            QCOMPARE(shown->field->text(), QStringLiteral("Ayşe Çağlar"));
            QVERIFY(shown->isVisible());
        } else {
            QTRY_VERIFY(!shown);
        }
    }

    // Follows the list through opening and closing a detail: it is hidden but not destroyed, so
    // the user comes back to the same widget, brought up to date by the raised reload number.
    void listStaysAliveUnderADetail()
    {
        Shell s(test::makeUser("owner"));
        s->open(section::isler);
        QPointer<QWidget> list = s->sectionScreen();
        // Taken as a base, so the checks count steps: one for opening with a notice, one more for
        // closing with a message.
        const int reload = s->state().worksReload;
        s->openWork(42, LmMessage{QStringLiteral("İş kaydedildi."), LmTone::ok});
        QCOMPARE(s->sectionScreen(), list.data());
        QVERIFY(s->detailScreen());
        QVERIFY(!list->isVisible());
        QVERIFY(s->detailScreen()->isVisible());
        QCOMPARE(s->state().workNotice->text, QStringLiteral("İş kaydedildi."));
        QCOMPARE(s->state().worksReload, reload + 1);

        QPointer<QWidget> detail = s->detailScreen();
        s->closeWork(QStringLiteral("İş silindi."));
        QCOMPARE(s->sectionScreen(), list.data());
        QVERIFY(list->isVisible());
        QVERIFY(!s->detailScreen());
        QTRY_VERIFY(!detail);
        // The notice belongs to the detail it was opened with and must not turn up on the next
        // one.
        QVERIFY(!s->state().workNotice);
        QCOMPARE(s->state().worksReload, reload + 2);
    }

    void openingAWorkFromElsewhereSwitchesToWorks()
    {
        Shell s(test::makeUser("owner"));
        // Called from the dashboard, without opening the works section first; the shell has to
        // switch the section and mark the menu link by itself.
        s->openWork(7);
        QCOMPARE(s->currentEntry().id, section::isler);
        QCOMPARE(*s->state().openWorkId, 7);
        QVERIFY(s->detailScreen());
        QVERIFY(s.find<ShellLink>(QStringLiteral("link-isler"))->isCurrent());
    }

    void newWorkForACustomerClosesItsDetail()
    {
        Shell s(test::makeUser("owner"));
        s->open(section::musteriler);
        s->openCustomer(4, LmMessage{QStringLiteral("Müşteri kaydedildi."), LmTone::ok});
        QVERIFY(s->detailScreen());
        // Starts from an open customer detail. The customer moves into newWorkCustomer while
        // openCustomerId is cleared, so a return to the customers section shows the list.
        s->newWorkFor(CustomerRef{4, QStringLiteral("Ali Veli"), QStringLiteral("05321234567")});
        QCOMPARE(s->currentEntry().id, section::yeniIs);
        QCOMPARE(s->state().newWorkCustomer->name, QStringLiteral("Ali Veli"));
        QVERIFY(!s->state().openCustomerId);
        s->open(section::musteriler);
        QVERIFY(!s->detailScreen());
        QVERIFY(!s->state().newWorkCustomer || s->state().section == section::musteriler);
        // Opened plainly this time, so the form must not carry over the customer of the earlier
        // call.
        s->open(section::yeniIs);
        QVERIFY(!s->state().newWorkCustomer);
    }

    // The steps run from left to right before a single back action. A false in consumed means that
    // back found nothing to do and leaves the decision to its caller.
    void backAction_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("consumed");
        QTest::addColumn<QString>("section");
        QTest::addColumn<bool>("workOpen");
        QTest::addColumn<bool>("customerOpen");

        QTest::newRow("dashboard leaves the panel") << QStringList{} << false << "genel" << false << false;
        QTest::newRow("a section goes to the dashboard") << QStringList{"sms"} << true << "genel" << false << false;
        QTest::newRow("new work goes to the dashboard") << QStringList{"yeni-is"} << true << "genel" << false << false;
        QTest::newRow("work from the list closes to the list")
            << QStringList{"isler", "work:5"} << true << "isler" << false << false;
        // The work sits in the works section, but going back follows where it was opened from, so
        // the dashboard returns and not the list.
        QTest::newRow("work from the dashboard goes back there")
            << QStringList{"work:5"} << true << "genel" << false << false;
        QTest::newRow("works list goes to the dashboard") << QStringList{"isler"} << true << "genel" << false << false;
        QTest::newRow("customer detail closes")
            << QStringList{"musteriler", "customer:9"} << true << "musteriler" << false << false;
        // Back undoes one level: the work closes and customer 9 is open again, hence customerOpen
        // is true.
        QTest::newRow("work opened from a customer goes back to the customer")
            << QStringList{"musteriler", "customer:9", "work:5"} << true << "musteriler" << false << true;
        QTest::newRow("work opened beside the customers list goes back there")
            << QStringList{"musteriler", "work:5"} << true << "musteriler" << false << false;
        // The exception to returning to the origin: the new work form is finished once its work is
        // open, so back goes to the works list.
        QTest::newRow("work after a new work's save closes to the list")
            << QStringList{"yeni-is", "work:5"} << true << "isler" << false << false;
    }

    void backAction()
    {
        QFETCH(QStringList, steps);
        QFETCH(bool, consumed);
        QFETCH(QString, section);
        QFETCH(bool, workOpen);
        QFETCH(bool, customerOpen);

        Shell s(test::makeUser("owner"));
        for (const QString &step : steps) {
            // The prefix is cut off by its length: "work:5" loses five characters and gives 5,
            // "customer:9" loses nine and gives 9. Any other step is taken as a section id.
            if (step.startsWith(QLatin1String("work:")))
                s->openWork(step.mid(5).toLongLong());
            else if (step.startsWith(QLatin1String("customer:")))
                s->openCustomer(step.mid(9).toLongLong());
            else
                s->open(step);
        }
        QCOMPARE(s->back(), consumed);
        QCOMPARE(s->currentEntry().id, section);
        QCOMPARE(s->state().openWorkId.has_value(), workOpen);
        QCOMPARE(s->state().openCustomerId.has_value(), customerOpen);
    }

    void backByKeysAndMouse()
    {
        Shell s(test::makeUser("owner"));
        s->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(s.shell.get()));
        s->open(section::isler);
        s->openWork(3);
        // Two steps back with two different keys: Esc closes the work and leaves the list, then
        // Alt+Left goes from the list to the dashboard.
        QTest::keyClick(s.shell.get(), Qt::Key_Escape);
        QVERIFY(!s->state().openWorkId);
        QCOMPARE(s->currentEntry().id, section::isler);
        QTest::keyClick(s.shell.get(), Qt::Key_Left, Qt::AltModifier);
        QCOMPARE(s->currentEntry().id, section::genel);
        s->open(section::ayarlar);
        // Clicked on the section's screen and not on the shell, so the back button has to work
        // with the pointer over a child widget.
        QTest::mouseClick(s->sectionScreen(), Qt::BackButton);
        QCOMPARE(s->currentEntry().id, section::genel);
    }

    // The detail's own back button ("‹ İşler", its onClose) and Esc go back alike to where the work
    // was opened from; the customers list reloads under its detail.
    void closingAWorkGoesBackWhereItWasOpened_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<bool>("byEsc");
        QTest::newRow("dashboard, button") << "genel" << false;
        QTest::newRow("dashboard, Esc") << "genel" << true;
        QTest::newRow("customer, button") << "customer" << false;
        QTest::newRow("customer, Esc") << "customer" << true;
        QTest::newRow("works list, button") << "isler" << false;
    }
    // Opens work 5 from each origin through the callback of the screen shown there, closes it by
    // button or by Esc, and expects the same place again. Every screen involved is a fake, so the
    // casts to FakeScreen hold.
    void closingAWorkGoesBackWhereItWasOpened()
    {
        QFETCH(QString, from);
        QFETCH(bool, byEsc);
        SectionScreens table;
        table.setScreen(section::genel, fake(QStringLiteral("fakeDashboard")));
        table.setScreen(section::isler, fake(QStringLiteral("fakeWorks")));
        table.setDetail(section::isler, fake(QStringLiteral("fakeWork")));
        table.setScreen(section::musteriler, fake(QStringLiteral("fakeCustomers")));
        table.setDetail(section::musteriler, fake(QStringLiteral("fakeCustomer")));
        Shell s(test::makeUser("owner"), 1280, table);
        s->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(s.shell.get()));
        if (from == QLatin1String("customer")) {
            s->open(section::musteriler);
            s->openCustomer(9);
        } else {
            s->open(from);
        }
        // Read after the customer was opened, so a rise seen later comes from the trip to the work
        // and back.
        const int customersReload = s->state().customersReload;
        // Takes the topmost screen: the customer's detail if one is open, otherwise the section's
        // own screen.
        auto *opener = static_cast<FakeScreen *>(s->detailScreen() ? s->detailScreen() : s->sectionScreen());
        opener->context.openWork(5, std::nullopt);
        QCOMPARE(s->currentEntry().id, section::isler);
        auto *detail = static_cast<FakeScreen *>(s->detailScreen());
        QCOMPARE(detail->objectName(), QStringLiteral("fakeWork"));
        if (byEsc)
            QTest::keyClick(s.shell.get(), Qt::Key_Escape);
        else
            detail->context.closeWork(std::nullopt);
        QVERIFY(!s->state().openWorkId);
        if (from == QLatin1String("customer")) {
            QCOMPARE(s->currentEntry().id, section::musteriler);
            // The customer's id has to survive the visit to the works section, or its detail could
            // not be rebuilt.
            QCOMPARE(s->state().openCustomerId, std::optional<std::int64_t>(9));
            QCOMPARE(s->detailScreen()->objectName(), QStringLiteral("fakeCustomer"));
            // Just a rise is asked for, not a number of steps: it is enough that the customers
            // list loads again.
            QVERIFY(s->state().customersReload > customersReload);
        } else {
            QCOMPARE(s->currentEntry().id, from);
            QVERIFY(!s->detailScreen());
        }
        // Going back again from there follows the usual rules, not the old work's origin.
        if (from == QLatin1String("isler")) {
            // Work 6 is opened from the dashboard but left through the menu instead of being
            // closed. Work 7 is then opened from the list, so back must give the list; a
            // remembered origin of work 6 would lead to the dashboard.
            s->open(section::genel);
            s->openWork(6);
            s->open(section::isler);
            s->openWork(7);
            s->back();
            QCOMPARE(s->currentEntry().id, section::isler);
        }
    }

    // The count belongs to the shell and not to a screen, so it stays on the link when the section
    // changes. Zero is also what a link has before any count arrives.
    void worksBadge()
    {
        Shell s(test::makeUser("owner"));
        auto *works = s.find<ShellLink>(QStringLiteral("link-isler"));
        QCOMPARE(works->badge(), 0);
        s->setInProgressCount(3);
        QCOMPARE(works->badge(), 3);
        s->open(section::sms);
        QCOMPARE(works->badge(), 3);
        s->setInProgressCount(0);
        QCOMPARE(works->badge(), 0);
    }

    void updateSlotAtTheFootOfTheSidebar()
    {
        Shell s(test::makeUser("owner"));
        QWidget *slot = s->updateSlot();
        QVERIFY(slot);
        QCOMPARE(slot->objectName(), QStringLiteral("updateSlot"));
        // The slot has to be inside the sidebar and not just beside it, so that it moves along
        // into the drawer.
        QVERIFY(s.find(QStringLiteral("sidebar"))->isAncestorOf(slot));
        // geometry() is relative to the parent widget, so this compare means something only while
        // the slot and the user card share one.
        QVERIFY(slot->geometry().top() >= s.find(QStringLiteral("userCard"))->geometry().bottom());
    }

    // Builds PanelShell directly, since the Shell helper passes null where the update controller
    // goes. The service and the installer come first, then the controller that uses them, then the
    // shell, so they are destroyed in the safe reverse order.
    void updateTileInTheSlot()
    {
        UpdateService service(QUrl(QStringLiteral("http://127.0.0.1:9/lumora/update/desktop/linux/latest.json")));
        UpdateInstaller installer;
        UpdateController controller(service, installer);
        PanelShell shell(test::makeUser("owner"), nullptr, &controller, {}, {}, standardSections());
        shell.resize(1280, 800);
        shell.show();
        auto *tile = shell.updateSlot()->findChild<QWidget *>(QStringLiteral("updateTile"));
        QVERIFY(tile);
        QVERIFY(tile->isVisible());
        QCOMPARE(tile->findChild<LmLabel *>(QStringLiteral("updateVersionText"))->text(), QStringLiteral("Sürüm —"));
        // In the drawer of a narrow window the tile goes along with the sidebar.
        shell.resize(800, 800);
        shell.openDrawer();
        // The same tile pointer as before the resize: the tile is carried over with the sidebar
        // and not built again, and it shows once the drawer is open.
        QTRY_VERIFY(tile->isVisible());
    }
};

QTEST_MAIN(TestPanelShell)
#include "test_panel_shell.moc"
