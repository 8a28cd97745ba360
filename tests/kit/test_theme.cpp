// The theme on its own, without any component of the kit: text styles and fonts, the palette a
// widget shows, the style sheet of inputs, the pointer rule and theme changes.

#include "core/theme/lm_theme.h"
#include "core/theme/lm_theme_driver.h"

#include <QCheckBox>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

using namespace lumora;

namespace {

// Compares red, green and blue one by one and leaves alpha out. With the default of 12, a red of
// 230 matches 218 to 242, and one channel beyond its range is enough to fail.
bool near(const QColor &a, const QColor &b, int tolerance = 12)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

class TestTheme : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { initLmKit(); }
    // Runs before every test and row. The applied theme is global, and
    // contextFollowsTheAppliedTheme(), for one, ends with the dark one.
    void init() { applyLmTheme(LmBrightness::light); }

    void headingStyle()
    {
        const LmTextStyle h = LmText::heading(30);
        QCOMPARE(h.weight, 700);
        // The style carries the name without a space, while the font itself reports "Bricolage
        // Grotesque" below, so font() has to get from one to the other.
        QCOMPARE(h.family, QStringLiteral("BricolageGrotesque"));
        // A missing height is read as 0 and fails the comparison.
        QCOMPARE(h.height.value_or(0), 1.15);
        QCOMPARE(h.spacing, -0.6);
        const QFont f = h.font();
        QCOMPARE(f.weight(), QFont::Bold);
        // -0.6 is -38.4 steps of 1/64; kept as -38 steps it reads -0.59375, which is 0.00625 off
        // and well within 1/32.
        QVERIFY(std::abs(f.letterSpacing() + 0.6) < 1.0 / 32); // Qt keeps 1/64 px steps
        QCOMPARE(f.letterSpacingType(), QFont::AbsoluteSpacing);
        QCOMPARE(QFontInfo(f).family(), QStringLiteral("Bricolage Grotesque")); // the shipped font, not a stand-in
        QCOMPARE(QFontInfo(f).pixelSize(), 30);
    }

    void styleWeightUsesItsClass_data()
    {
        QTest::addColumn<int>("weight");
        // The rows go down to the full hundred, not to the nearest one: 650 gives 600 and 999
        // gives 900.
        QTest::addColumn<int>("weightClass");
        QTest::newRow("650") << 650 << 600;
        QTest::newRow("400") << 400 << 400;
        QTest::newRow("999") << 999 << 900;
        QTest::newRow("100") << 100 << 100;
    }

    void styleWeightUsesItsClass()
    {
        QFETCH(int, weight);
        QFETCH(int, weightClass);
        const LmTextStyle s = LmText::style(14, weight);
        // The style keeps the weight it was asked for; only weightClass() gives the rounded one.
        QCOMPARE(s.weight, weight);
        QCOMPARE(s.weightClass(), weightClass);
        QCOMPARE(s.family, QStringLiteral("Inter"));
        QCOMPARE(QFontInfo(s.font()).family(), QStringLiteral("Inter"));
    }

    void turkishLettersAndLiraSignAreInTheFonts()
    {
        const QString text = QStringLiteral("ğĞşŞıİçÇöÖüÜ ₺");
        for (const LmTextStyle &s : {LmText::style(14), LmText::style(14, 600), LmText::heading(20)}) {
            const QFontMetricsF fm(s.font());
            // Each of these letters, and the lira sign too, is a single UTF-16 unit, so going
            // through the text by QChar tests whole characters. Spaces are let through.
            for (const QChar c : text)
                QVERIFY2(c.isSpace() || fm.inFont(c),
                         qPrintable(QStringLiteral("%1 missing in %2").arg(c).arg(s.family)));
        }
        // For this family only the registration of the two weights is checked, not its letters.
        QVERIFY(!LmFonts::registeredFamily(QStringLiteral("Poppins"), 600).isEmpty());
        QVERIFY(!LmFonts::registeredFamily(QStringLiteral("Poppins"), 700).isEmpty());
    }

    void contextFollowsTheAppliedTheme()
    {
        QWidget w;
        w.show();
        QVERIFY(!LmContext::lm(&w).isDark());
        // The widget is already on show, so this checks that an existing widget follows the
        // change, both through LmContext and in its own palette.
        applyLmTheme(LmBrightness::dark);
        QVERIFY(LmContext::lm(&w).isDark());
        QCOMPARE(LmContext::lm(&w).errFg, QColor(0xFF, 0x8A, 0x8A));
        QCOMPARE(w.palette().color(QPalette::Window), QColor(0x0B, 0x0C, 0x10));
    }

    void inputBorders_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("error");
        QTest::addColumn<QColor>("border");
        QTest::newRow("light") << false << false << QColor(0xE6, 0xE4, 0xDE);
        QTest::newRow("light, error") << false << true << QColor(0xC4, 0x30, 0x30);
        QTest::newRow("dark") << true << false << QColor(0x26, 0x29, 0x33);
        QTest::newRow("dark, error") << true << true << QColor(0xFF, 0x8A, 0x8A);
    }

    void inputBorders()
    {
        QFETCH(bool, dark);
        QFETCH(bool, error);
        QFETCH(QColor, border);
        applyLmTheme(dark ? LmBrightness::dark : LmBrightness::light);
        QLineEdit edit;
        edit.setText(QStringLiteral("Ahmet"));
        // Set in both cases, so the rows without an error also check that passing false leaves the
        // normal border.
        lmSetInputError(&edit, error);
        edit.resize(240, edit.sizeHint().height());
        edit.show();
        const QImage image = edit.grab().toImage();
        // Taken from the middle of the edge to stay clear of the corners. Positions come from the
        // image's size and not the widget's, since a grab on a scaled display has more pixels.
        const QColor edge = image.pixelColor(image.width() / 2, 0); // middle of the top border
        QVERIFY2(near(edge, border), qPrintable(edge.name()));
        // Eight pixels in from the right at half height, past the border and beyond the short
        // text. The fill must stay the theme's surface colour in the error rows too.
        const QColor fill = image.pixelColor(image.width() - 8, image.height() / 2);
        QVERIFY2(near(fill, LmPalette::of(dark ? LmBrightness::dark : LmBrightness::light).surface),
                 qPrintable(fill.name()));
    }

    void clickCursorFollowsTheEnabledState()
    {
        QWidget row;
        LmClickCursor::apply(&row);
        QCOMPARE(row.cursor().shape(), Qt::PointingHandCursor);
        row.setEnabled(false);
        QCOMPARE(row.cursor().shape(), Qt::ArrowCursor);
        row.setEnabled(true);
        QCOMPARE(row.cursor().shape(), Qt::PointingHandCursor);

        // LmClickCursor::apply() is not called for this one: a check box has to get the pointer
        // rule from the kit by itself once it is shown.
        QCheckBox box(QStringLiteral("Onay"));
        box.show();
        QCOMPARE(box.cursor().shape(), Qt::PointingHandCursor);
        box.setEnabled(false);
        QCOMPARE(box.cursor().shape(), Qt::ArrowCursor);
    }

    void themeDriverFollowsTheController()
    {
        ThemeController controller(nullptr, QStringLiteral("LumoraKitTest"), QStringLiteral("Lumora"));
        SystemBrightness system;
        QWidget window;
        window.resize(400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Declared after the controller, the brightness and the window, so it is destroyed before
        // all three.
        LmThemeDriver driver(controller, system, &window);
        // load() is never called on the controller, so it is still in system mode, whatever any
        // settings hold.
        QCOMPARE(driver.shown(), system.value()); // system mode: what the OS shows
        QCOMPARE(appliedLmBrightness(), system.value());

        // Picks the opposite of what the system shows, so the change below is a real one on a
        // light and on a dark desktop alike.
        const LmBrightness other = system.value() == LmBrightness::dark ? LmBrightness::light : LmBrightness::dark;
        controller.setValue(other == LmBrightness::dark ? ThemeMode::dark : ThemeMode::light);
        QCOMPARE(driver.shown(), other);
        QCOMPARE(appliedLmBrightness(), other);
        QCOMPARE(LmContext::lm(&window).brightness, other);
        // The old picture fades out over the new one, then goes away.
        auto *fade = window.findChild<QLabel *>();
        // The window has no children of its own, so a label found in it can only be the fading
        // picture.
        QVERIFY(fade);
        // Turns null when the label is deleted, so the wait below can go on polling without
        // touching a dead object.
        QPointer<QLabel> gone(fade);
        QTRY_VERIFY_WITH_TIMEOUT(gone.isNull(), 2000);
    }
};

QTEST_MAIN(TestTheme)
#include "test_theme.moc"
