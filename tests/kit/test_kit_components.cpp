/*
 * Checks the kit's widgets by using them as a user would: it sends clicks and wheel events, grabs
 * pictures and compares pixels, and reads sizes after layout. The helpers in the unnamed namespace
 * turn pictures into numbers (ink area, contrast) and open up protected style data. Qt Test calls
 * the private slots; a slot ending in _data supplies the rows for the slot of the same name. The
 * kit is set up once, and the light theme is restored before every test row, so a test may switch
 * themes without affecting the next one.
 */
#include "core/theme/lm_theme.h"
#include "core/widgets/lm_combo_box.h"
#include "core/widgets/lm_field_height.h"
#include "core/widgets/lm_widgets.h"

#include "core/format/format.h"
#include "support/painted_texts.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStyleOption>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>

using namespace lumora;

namespace {

// Counts the pixels that are not fully transparent; the comparison adds 1 or 0, so faint edge
// pixels count the same as solid ones.
int drawnPixels(const QImage &image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += qAlpha(image.pixel(x, y)) > 0;
    return n;
}

// Where two pictures of the same widget differ: what its text drew.
QRect inkBetween(const QImage &a, const QImage &b)
{
    // Starts as a null rectangle. Uniting it with the first differing pixel gives that pixel
    // alone, and later ones widen it; equal pictures leave it empty.
    QRect ink;
    // Only the area both pictures share is compared, so pictures of different sizes never lead to
    // reading outside one of them.
    for (int y = 0; y < std::min(a.height(), b.height()); ++y)
        for (int x = 0; x < std::min(a.width(), b.width()); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            // The three channel differences are added, and alpha is left out. A shift of 20 in
            // each channel sums to 60 and is ignored; 21 in each gives 63 and counts. Faint
            // smoothing at letter edges therefore does not widen the result.
            if (std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) > 60)
                ink |= QRect(x, y, 1, 1);
        }
    return ink;
}

// The text drawn freely (nothing clipping it) in `font`: its whole ink.
QRect freeInk(const QString &text, const QFont &font)
{
    // The canvas leaves about 100 px above and below the baseline used further down, ample room
    // for dots and tails at field font sizes. If the canvas clipped the text, the reference height
    // would come out too small.
    QImage blank(900, 200, QImage::Format_ARGB32);
    blank.fill(Qt::white);
    // The copy shares its pixels until the painter writes to it, at which point it detaches, so
    // the blank picture stays white for the comparison.
    QImage drawn = blank;
    QPainter painter(&drawn);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPointF(20, 100), text);
    // Ends painting before the picture is read.
    painter.end();
    return inkBetween(blank, drawn);
}

// Contrast ratio of two opaque colours as the accessibility guidelines count it.
double contrast(const QColor &a, const QColor &b)
{
    // Undoes the sRGB curve for each channel and then weighs the channels by how bright the eye
    // sees them, giving 0 for black and 1 for white.
    const auto luminance = [](const QColor &c) {
        const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. White against
    // black gives 1.05 / 0.05 = 21; equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The style option of a line edit can be filled only from within the class, as that method is
// protected. The subclass exists to ask the style where text may be drawn.
class ProbeEdit : public QLineEdit
{
public:
    QRect contentRect()
    {
        QStyleOptionFrame option;
        initStyleOption(&option);
        return style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    }
};

// The same for the kit's drop-down: the rectangle is the part that shows the current entry,
// without the arrow.
class ProbeCombo : public LmComboBox
{
public:
    QRect contentRect()
    {
        QStyleOptionComboBox option;
        initStyleOption(&option);
        return style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    }
};

} // namespace

class TestKitComponents : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before all tests and so before the first theme is applied.
    void initTestCase() { initLmKit(); }
    // Runs before each test function and before each of its data rows.
    void init() { applyLmTheme(LmBrightness::light); }

    void everyIconDrawsItsOwnPicture_data()
    {
        QTest::addColumn<QString>("name");
        for (const QString &name : LmIcon::names())
            QTest::newRow(qPrintable(name)) << name;
    }

    void everyIconDrawsItsOwnPicture()
    {
        QFETCH(QString, name);
        // A fixed count: adding or removing an icon has to be matched here.
        QCOMPARE(LmIcon::names().size(), 32);
        const QImage image = LmIcon::pixmap(name, 24, Qt::black).toImage();
        QVERIFY2(drawnPixels(image) > 20, "the drawing is empty");
        // Unknown names are drawn as this icon, so a listed name that gives the same picture has
        // no drawing of its own. The fallback itself has to be left out of the comparison.
        if (name != QLatin1String("sparkles"))
            QVERIFY(image != LmIcon::pixmap(QStringLiteral("sparkles"), 24, Qt::black).toImage());
    }

    // Checks both the name lookup and the pixels, since a fallback that resolves correctly could
    // still draw something else.
    void unknownIconDrawsSparkles()
    {
        QCOMPARE(LmIcon::resolvedName(QStringLiteral("no-such-icon")), QStringLiteral("sparkles"));
        const QImage unknown = LmIcon::pixmap(QStringLiteral("no-such-icon"), 32, Qt::red).toImage();
        QVERIFY(drawnPixels(unknown) > 20);
        QCOMPARE(unknown, LmIcon::pixmap(QStringLiteral("sparkles"), 32, Qt::red).toImage());
    }

    void iconTakesTheGivenColourEverywhere()
    {
        const QImage image = LmIcon::pixmap(QStringLiteral("check"), 24, QColor(0x12, 0x34, 0x56)).toImage();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                // Only fully opaque pixels are compared. Partly transparent edge pixels are stored
                // with reduced precision, so their colour can be slightly off after conversion.
                if (qAlpha(p) == 255)
                    QCOMPARE(QColor(p), QColor(0x12, 0x34, 0x56));
            }
    }

    void busyButtonIgnoresClicksAndShowsTheSpinner()
    {
        int presses = 0;
        LmButton button(QStringLiteral("Kaydet"), QStringLiteral("check"), [&] { ++presses; });
        button.resize(160, 46);
        button.show();
        QVERIFY(button.isEnabled());
        QCOMPARE(button.cursor().shape(), Qt::PointingHandCursor);
        // Taken before the busy state is set, as the reference for the picture compared below.
        const QImage idle = button.grab().toImage();

        button.setBusy(true);
        QVERIFY(!button.isEnabled());
        QCOMPARE(button.cursor().shape(), Qt::ArrowCursor);
        // Tries both routes to a press, a real mouse event and the call from code; a disabled
        // button must ignore both.
        QTest::mouseClick(&button, Qt::LeftButton);
        button.click();
        QCOMPARE(presses, 0);
        // The spinner takes the icon's place: the picture left of the label changes, the rest stays.
        const QImage busy = button.grab().toImage();
        QVERIFY(busy != idle);

        button.setBusy(false);
        QTest::mouseClick(&button, Qt::LeftButton);
        // Exactly one press: the two attempts made while busy were dropped, not stored up for
        // later.
        QCOMPARE(presses, 1);
    }

    // Being enabled follows from having an action, both at construction and whenever the action is
    // set or cleared later.
    void buttonWithoutActionIsDisabled()
    {
        LmButton button(QStringLiteral("Gönder"));
        QVERIFY(!button.isEnabled());
        button.setOnPressed([] {});
        QVERIFY(button.isEnabled());
        button.setOnPressed({});
        QVERIFY(!button.isEnabled());
    }

    void buttonLabelIsCutRatherThanWidened()
    {
        LmButton button(QStringLiteral("Çok uzun bir düğme etiketi, sığmayacak kadar uzun"), QStringLiteral("plus"),
                        [] {});
        // A minimum width of 0 lets a layout squeeze the button below the width of its label. The
        // height of 46 is already in place before any resize.
        QCOMPARE(button.minimumSizeHint().width(), 0);
        QCOMPARE(button.height(), 46);
        // Far narrower than the label, so painting has to cope with text that does not fit.
        button.resize(120, 46);
        button.show();
        QVERIFY(!button.grab().isNull());
    }

    void noticeWithoutCloseAction()
    {
        LmNotice notice(LmMessage{QStringLiteral("Müşteri kaydedildi."), LmTone::ok});
        QCOMPARE(notice.objectName(), QStringLiteral("noticeBar"));
        QVERIFY(!notice.hasCloseButton());
        QVERIFY(notice.findChildren<QAbstractButton *>().isEmpty());
        // Equal side margins of 16 px; the variant with a close button has a smaller right one.
        QCOMPARE(notice.layout()->contentsMargins(), QMargins(16, 10, 16, 10));
        notice.resize(500, 48);
        notice.show();
        QVERIFY(notice.height() >= 48);
    }

    void noticeWithCloseAction()
    {
        int closes = 0;
        LmNotice notice(LmMessage{QStringLiteral("Bağlantı kurulamadı."), LmTone::err}, [&] { ++closes; });
        QVERIFY(notice.hasCloseButton());
        // The right margin drops from 16 to 6 px when the close button stands at that end.
        QCOMPARE(notice.layout()->contentsMargins(), QMargins(16, 10, 6, 10));
        // Found by object name, so renaming the button inside the notice breaks this lookup.
        auto *close = notice.findChild<QAbstractButton *>(QStringLiteral("noticeClose"));
        QVERIFY(close);
        QCOMPARE(close->toolTip(), QStringLiteral("Kapat"));
        notice.resize(500, 48);
        notice.show();
        QTest::mouseClick(close, Qt::LeftButton);
        QCOMPARE(closes, 1);
    }

    void noticeCloseMarkFollowsTheTone()
    {
        // A bar first shown as a success and reused for an error draws every part in the error's ink.
        LmNotice notice(LmMessage{QStringLiteral("Kaydedildi."), LmTone::ok}, [] {});
        notice.setMessage(LmMessage{QStringLiteral("Kaydedilemedi."), LmTone::err});
        auto *close = notice.findChild<LmIconButton *>(QStringLiteral("noticeClose"));
        QVERIFY(close);
        // The getter returns an optional, so the expected ink is wrapped in one to make the types
        // match.
        QCOMPARE(close->color(), std::optional<LmInk>(LmRole::errFg));
    }

    void noticeWrapsLongTextAndGrows()
    {
        LmNotice notice(LmMessage{QString(QStringLiteral("Uzun bir uyarı metni ")).repeated(12), LmTone::warn});
        QVERIFY(notice.hasHeightForWidth());
        // Twelve repeats of the phrase need more lines at 300 px than at 1200 px, so the height
        // must grow as the width shrinks.
        QVERIFY(notice.heightForWidth(300) > notice.heightForWidth(1200));
        QVERIFY(notice.heightForWidth(1200) >= 48);
        // Shown in a column, the text gets all the lines it needs.
        QWidget column;
        auto *l = new QVBoxLayout(&column);
        l->setContentsMargins(0, 0, 0, 0);
        // This notice also has a close button, which leaves less width for the text than the
        // notice measured above.
        auto *inColumn = new LmNotice(notice.message(), [] {});
        l->addWidget(inColumn);
        l->addStretch(1);
        column.resize(700, 600);
        column.show();
        // Lets the layout settle first; the label's width and height are read right after this.
        QCoreApplication::processEvents();
        auto *text = inColumn->findChild<LmLabel *>(QStringLiteral("noticeText"));
        // Compares the real height with the height the text needs at its real width. On failure
        // the message gives both, with the label's width and the notice's height.
        QVERIFY2(text->height() >= text->heightForWidth(text->width()),
                 qPrintable(QStringLiteral("%1 < %2 at %3, notice %4")
                                .arg(text->height())
                                .arg(text->heightForWidth(text->width()))
                                .arg(text->width())
                                .arg(inColumn->height())));
    }

    // A click is only reported to the callback. The selected value changes when the owner calls
    // the setter, which lets an owner refuse or delay a change.
    void chipsReportClicksButLeaveTheSelectionToTheOwner()
    {
        QStringList reported;
        LmChips chips(
            {{QStringLiteral("all"), QStringLiteral("Tümü"), 12},
             {QStringLiteral("ready"), QStringLiteral("Hazır"), 3},
             {QStringLiteral("done"), QStringLiteral("Teslim"), std::nullopt}},
            QStringLiteral("all"), [&](const QString &v) { reported << v; }, QStringLiteral("workFilter"));
        chips.resize(500, chips.sizeHint().height());
        chips.show();
        // A chip's object name is the key given at construction, a dash and the option's value.
        auto *ready = chips.findChild<QAbstractButton *>(QStringLiteral("workFilter-ready"));
        auto *all = chips.findChild<QAbstractButton *>(QStringLiteral("workFilter-all"));
        QVERIFY(ready && all);
        QCOMPARE(ready->cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseClick(ready, Qt::LeftButton);
        QTest::mouseClick(all, Qt::LeftButton); // already selected: reported all the same
        // The list is put in parentheses because the macro would otherwise take the comma inside
        // the braces as a separator between its arguments.
        QCOMPARE(reported, (QStringList{QStringLiteral("ready"), QStringLiteral("all")}));
        QCOMPARE(chips.selected(), QStringLiteral("all"));
        chips.setSelected(QStringLiteral("ready"));
        QCOMPARE(chips.selected(), QStringLiteral("ready"));
    }

    void chipCountsGroupThousandsWithADot()
    {
        // No key is passed, so the chips are found under the default prefix "chip".
        LmChips chips({{QStringLiteral("all"), QStringLiteral("Tümü"), 12345},
                       {QStringLiteral("ready"), QStringLiteral("Hazır"), 7}},
                      QStringLiteral("all"));
        chips.resize(chips.sizeHint());
        chips.show();
        // Renders one chip onto a recording painter and returns the strings it drew, in drawing
        // order: the label and then the count. This checks the text itself and does not depend on
        // fonts.
        auto painted = [&](const QString &key) {
            auto *chip = chips.findChild<QAbstractButton *>(key);
            return test::paintedTexts(chip->width(), chip->height(), [&](QPainter &p) { chip->render(&p); });
        };
        QCOMPARE(painted(QStringLiteral("chip-all")), (QStringList{QStringLiteral("Tümü"), QStringLiteral("12.345")}));
        QCOMPARE(painted(QStringLiteral("chip-ready")), (QStringList{QStringLiteral("Hazır"), QStringLiteral("7")}));
    }

    void chipsScrollWhenTheyDoNotFit()
    {
        // Twelve labelled chips need more than 300 px, so the inner widget must keep its full
        // width and scroll instead of being squeezed.
        std::vector<LmChipOption> options;
        for (int i = 0; i < 12; ++i)
            options.push_back({QString::number(i), QStringLiteral("Seçenek %1").arg(i), i});
        LmChips chips(options, QStringLiteral("0"));
        chips.resize(300, 60);
        chips.show();
        // The scroll range is worked out during layout, so pending events must run before it is
        // read.
        QCoreApplication::processEvents();
        QVERIFY(chips.widget()->width() > 300);
        QVERIFY(chips.horizontalScrollBar()->maximum() > 0);
    }

    void fieldHasLabelHintControlAndHelp()
    {
        auto *edit = new QLineEdit;
        LmField field(QStringLiteral("Telefon"), edit, QStringLiteral("isteğe bağlı"),
                      QStringLiteral("Başında 0 olmadan"));
        QCOMPARE(field.control(), edit);
        QCOMPARE(field.layout()->contentsMargins().bottom(), 14);
        auto *label = field.findChild<LmLabel *>(QStringLiteral("fieldLabel"));
        // Label and hint are a single text joined by two spaces, not two widgets.
        QCOMPARE(label->text(), QStringLiteral("Telefon  isteğe bağlı"));
        // The height is asked for at the same width, since the help text may wrap.
        field.resize(400, field.heightForWidth(400));
        field.show();
        QCOMPARE(edit->width(), 400);
        auto *help = field.findChild<LmLabel *>(QStringLiteral("fieldHelp"));
        QVERIFY(help->isVisible());
        // The bottom of a QRect is its last row inside, hence the + 1; the 6 is the gap. An edit
        // at y 20 with height 46 has bottom 65, so the help starts at 72.
        QCOMPARE(help->y(), edit->geometry().bottom() + 1 + 6);
        field.setHelp({});
        // An empty help text hides the label instead of leaving a blank line under the control.
        QVERIFY(!help->isVisible());
    }

    void avatarShowsInitials()
    {
        LmAvatar avatar(QStringLiteral("ayşe yılmaz"), 40);
        // Compares with the shared initials function, so the avatar cannot drift from the rule
        // used elsewhere.
        QCOMPARE(avatar.initials(), basHarfler(QStringLiteral("ayşe yılmaz")));
        QCOMPARE(avatar.size(), QSize(40, 40));
    }

    void logoFollowsTheTheme()
    {
        LmLogo logo(32);
        logo.show();
        QCOMPARE(logo.height(), 32);
        const QImage image(QStringLiteral(":/branding/logo-light.png"));
        // The width follows from the picture's proportions. The 32.0 forces floating-point
        // division: a picture of 300 by 100 would give 96, where whole numbers could lose the
        // fraction.
        QCOMPARE(logo.width(), qRound(32.0 * image.width() / image.height()));
        QCOMPARE(logo.resourcePath(), QStringLiteral(":/branding/logo-light.png"));
        // A pixmap that is not null shows that the resource is built into the program and can be
        // decoded.
        QVERIFY(!QPixmap(logo.resourcePath()).isNull());
        // The same logo object must pick up the new theme, without being created again.
        applyLmTheme(LmBrightness::dark);
        QCOMPARE(logo.resourcePath(), QStringLiteral(":/branding/logo-dark.png"));
        QVERIFY(!QPixmap(logo.resourcePath()).isNull());
    }

    void snackBarSitsAtTheBottomAndReplacesTheLastOne()
    {
        QWidget window;
        window.resize(900, 600);
        window.show();
        // Two messages in direct succession: the second has to remove the first, as exactly one
        // bar may be left.
        LmSnackBar::show(&window, QStringLiteral("İlk mesaj"));
        LmSnackBar::show(&window, QStringLiteral("Ödeme kaydedildi."));
        QCoreApplication::processEvents();
        QList<QWidget *> bars = window.findChildren<QWidget *>(QStringLiteral("snackBar"));
        QCOMPARE(bars.size(), 1);
        QWidget *bar = bars.first();
        QCOMPARE(bar->findChild<LmLabel *>(QStringLiteral("snackText"))->text(), QStringLiteral("Ödeme kaydedildi."));
        // The bar ends 24 px above the window's lower edge, at 576. The + 1 turns the last row
        // inside, 575, into that edge.
        QCOMPARE(bar->geometry().bottom() + 1, 600 - 24);
        QCOMPARE(bar->geometry().center().x(), window.rect().center().x());
        // A QPointer becomes null when its object is destroyed, so the wait below can watch the
        // bar go away without touching freed memory.
        QPointer<QWidget> alive(bar);
        QTRY_VERIFY_WITH_TIMEOUT(alive.isNull(), 6000); // about 4 s
    }

    // A wheel over a drop-down, a number or a date field scrolls the page around it and never turns
    // the control, focused or not (the customer form's consent choice flipped while the user
    // scrolled down to the code field). Without anything to scroll the control still stays.
    void wheelScrollsThePageNotTheControl_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("focused");
        QTest::addColumn<bool>("inScrollArea");
        // Five kinds, each with and without focus, make ten rows inside a scroll area; the row
        // after the loop covers a control with nothing to scroll.
        for (const char *kind : {"combo", "plain combo", "editable combo", "spin", "date"}) {
            QTest::addRow("%s", kind) << QString::fromLatin1(kind) << false << true;
            QTest::addRow("%s, focused", kind) << QString::fromLatin1(kind) << true << true;
        }
        QTest::newRow("combo, focused, nothing to scroll") << QStringLiteral("combo") << true << false;
    }
    void wheelScrollsThePageNotTheControl()
    {
        QFETCH(QString, kind);
        QFETCH(bool, focused);
        QFETCH(bool, inScrollArea);
        QScrollArea area;
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        QWidget *control = nullptr;
        // Reads the displayed value whatever the control's type, so the check at the end is the
        // same for all kinds.
        std::function<QString()> value;
        // The ending matches all three drop-down kinds, but only the exact name "combo" creates
        // the kit's class. The other two are plain Qt boxes, so the wheel rule has to hold for
        // those as well.
        if (kind.endsWith(QLatin1String("combo"))) {
            QComboBox *box = kind == QLatin1String("combo") ? new LmComboBox : new QComboBox;
            box->setEditable(kind.startsWith(QLatin1String("editable")));
            box->addItems({QStringLiteral("SMS kodu"), QStringLiteral("Yazılı"), QStringLiteral("Alınmadı")});
            control = box;
            value = [box] { return box->currentText(); };
        } else if (kind == QLatin1String("spin")) {
            auto *spin = new QSpinBox;
            // Away from both ends of the default range of 0 to 99, so a wheel step would be able
            // to change it.
            spin->setValue(3);
            control = spin;
            value = [spin] { return spin->text(); };
        } else {
            auto *date = new QDateEdit(QDate(2026, 12, 18));
            control = date;
            value = [date] { return date->text(); };
        }
        column->addWidget(new QLineEdit);
        column->addWidget(control);
        // Makes the content much taller than the 300 px window, which gives the page something to
        // scroll.
        column->addSpacing(2000);
        area.setWidget(content);
        area.setWidgetResizable(true);
        QWidget plain; // the same control where nothing scrolls
        if (!inScrollArea) {
            auto *l = new QVBoxLayout(&plain);
            // Adding the control to this layout moves it out of the scroll area's content and into
            // the plain widget.
            l->addWidget(control);
        }
        // The cast gives both arms of the conditional the same pointer type.
        QWidget *shown = inScrollArea ? static_cast<QWidget *>(&area) : &plain;
        shown->resize(400, 300);
        shown->show();
        QVERIFY(QTest::qWaitForWindowExposed(shown));
        // A widget gets keyboard focus only in an active window. Activation may take a moment, so
        // the focus check below retries.
        shown->activateWindow();
        if (focused) {
            control->setFocus();
            QTRY_VERIFY(control->hasFocus());
        }
        const QString before = value();
        // Onto the control itself, and onto the text box inside it (spin boxes, editable lists).
        QList<QWidget *> targets{control};
        // Spin boxes, date fields and editable drop-downs hold a line edit, which is what lies
        // under the pointer there and receives the wheel first.
        if (auto *edit = control->findChild<QLineEdit *>())
            targets << edit;
        for (QWidget *target : targets) {
            const QPointF at(target->width() / 2.0, target->height() / 2.0);
            // An angle of -120 is one notch of a usual wheel, turned to scroll down. The position
            // is the middle of the target, given both locally and on the screen.
            QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(target, &event);
        }
        QCOMPARE(value(), before);
        // A control that swallowed the event would also keep its value; the moved scroll bar shows
        // that the wheel reached the page.
        if (inScrollArea)
            QVERIFY(area.verticalScrollBar()->value() > 0);
    }

    // Every kind of text field at the height the screens give it shows Turkish letters whole: the
    // dot of İ, the tails of ş, ç, ğ, y and the comma, the marks of ü and Ö.
    void fieldsShowTurkishLettersWhole_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("dark");
        // Four kinds in two themes make eight rows, named like "combo-dark".
        for (const bool dark : {false, true}) {
            for (const char *kind : {"line", "search", "combo", "text"})
                QTest::addRow("%s-%s", kind, dark ? "dark" : "light") << QString::fromLatin1(kind) << dark;
        }
    }
    void fieldsShowTurkishLettersWhole()
    {
        QFETCH(QString, kind);
        QFETCH(bool, dark);
        applyLmTheme(dark ? LmBrightness::dark : LmBrightness::light);
        const QString text = QStringLiteral("İçşğüÖ Ayşe, y");
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        QWidget *field = nullptr;
        // These two functions hide the differences between the field types, so the measuring code
        // below is written once.
        std::function<void(const QString &)> setText;
        std::function<QRect()> contentRect;
        if (kind == QLatin1String("line") || kind == QLatin1String("search")) {
            auto *edit = new ProbeEdit;
            if (kind == QLatin1String("search")) {
                // The search kind is lower than a standard field and carries a leading action, as
                // a search box with an icon does.
                lmSetFieldHeight(edit, 44);
                edit->addAction(QIcon(), QLineEdit::LeadingPosition);
            }
            setText = [edit](const QString &t) { edit->setText(t); };
            contentRect = [edit] { return edit->contentRect(); };
            field = edit;
        } else if (kind == QLatin1String("combo")) {
            auto *box = new ProbeCombo;
            // Later calls rewrite entry 0, so it has to exist first; as the first entry it also
            // becomes the current one, the one shown.
            box->addItem(QString());
            setText = [box](const QString &t) { box->setItemText(0, t); };
            contentRect = [box] { return box->contentRect(); };
            field = box;
        } else {
            // The screens' two-line note: two lines, the inset and the frame.
            auto *box = new QPlainTextEdit;
            // With a line spacing of 18 px this gives 2 * 18 + 34 = 70 px.
            box->setFixedHeight(2 * box->fontMetrics().lineSpacing() + 34);
            setText = [box](const QString &t) { box->setPlainText(t); };
            contentRect = [box] { return box->viewport()->geometry(); };
            field = box;
        }
        column->addWidget(field);
        window.resize(420, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The field is grabbed empty first and then with the text. Frame and background are the
        // same in both pictures, so what differs is the text.
        setText(QString());
        QCoreApplication::processEvents();
        const QImage empty = field->grab().toImage();
        setText(text);
        QCoreApplication::processEvents();
        const QImage full = field->grab().toImage();
        const QRect ink = inkBetween(empty, full);
        // The reference uses the field's own font. The check after it allows 1 px less, since the
        // two drawings may round differently.
        const QRect whole = freeInk(text, field->font());
        QVERIFY(!ink.isEmpty());
        // Nothing cut off: the ink is as tall as the text drawn freely, and inside the content.
        QVERIFY2(ink.height() >= whole.height() - 1,
                 qPrintable(QStringLiteral("ink %1 px high, the text needs %2 (field %3 px)")
                                .arg(ink.height())
                                .arg(whole.height())
                                .arg(field->height())));
        // In the field's own coordinates, like the ink, because the picture was grabbed from the
        // field.
        const QRect content = contentRect();
        QVERIFY2(content.contains(ink),
                 qPrintable(QStringLiteral("ink %1,%2 %3×%4 outside %5,%6 %7×%8")
                                .arg(ink.x())
                                .arg(ink.y())
                                .arg(ink.width())
                                .arg(ink.height())
                                .arg(content.x())
                                .arg(content.y())
                                .arg(content.width())
                                .arg(content.height())));
    }

    // An avatar stands apart from the card it sits on (3 : 1 at least) and its white initials stay
    // readable on it, in both themes.
    void avatarsStandApartFromTheirCard_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("solid");
        for (const bool dark : {false, true})
            for (const bool solid : {false, true})
                QTest::addRow("%s-%s", dark ? "dark" : "light", solid ? "solid" : "gradient") << dark << solid;
    }
    void avatarsStandApartFromTheirCard()
    {
        QFETCH(bool, dark);
        QFETCH(bool, solid);
        applyLmTheme(dark ? LmBrightness::dark : LmBrightness::light);
        const LmPalette &palette = LmContext::current();
        QImage card(64, 64, QImage::Format_ARGB32);
        card.fill(palette.surface);
        {
            // The inner block ends the painter before pixels are read from the card.
            QPainter p(&card);
            LmAvatar::paint(p, QRectF(8, 8, 48, 48), QStringLiteral("Ayşe Yılmaz"), solid);
        }
        // Near the top left, where the gradient starts and no letter reaches.
        const QColor fill = card.pixelColor(15, 18);
        QVERIFY2(contrast(fill, palette.surface) >= 3.0,
                 qPrintable(QStringLiteral("%1 on %2: %3")
                                .arg(fill.name(), palette.surface.name())
                                .arg(contrast(fill, palette.surface))));
        // The initials are white, so the same fill must also contrast with white, which limits how
        // light it may be.
        QVERIFY(contrast(fill, Qt::white) >= 3.0);
    }

    // The open list of a drop-down is a rounded card in the theme's colours: its window shows
    // nothing outside the card (no square corners, no platform frame).
    void comboListOpensAsACard_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void comboListOpensAsACard()
    {
        QFETCH(bool, dark);
        applyLmTheme(dark ? LmBrightness::dark : LmBrightness::light);
        QWidget page;
        auto *column = new QVBoxLayout(&page);
        auto *box = new LmComboBox;
        box->addItems({QStringLiteral("Nakit"), QStringLiteral("Kart"), QStringLiteral("Havale / EFT")});
        column->addWidget(box);
        column->addStretch(1);
        page.resize(360, 300);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        box->showPopup();
        // The list opens in a window of its own, so that window is grabbed and not the page.
        QWidget *popup = box->view()->window();
        QTRY_VERIFY(popup->isVisible());
        // Without this attribute the window would have an opaque background and its corners could
        // not be transparent.
        QVERIFY(popup->testAttribute(Qt::WA_TranslucentBackground));
        const QImage image = popup->grab().toImage();
        // A corner of the window lies outside the rounded card: nothing is drawn there.
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        // Pictures are saved only when this variable names a folder, which is created if needed;
        // otherwise the test writes no files.
        const QString dir = qEnvironmentVariable("LUMORA_SCREENSHOTS");
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            image.save(QDir(dir).filePath(QStringLiteral("kit-combo-list-%1.png").arg(dark ? "dark" : "light")));
        }
        // Closes the list while the box still exists; the page and the box are destroyed when the
        // function ends.
        box->hidePopup();
    }

    void statValueShrinksToFit()
    {
        LmStat stat(QStringLiteral("wallet"), QStringLiteral("Bu ay tahsilat"), QStringLiteral("1.234.567,89 ₺"),
                    QStringLiteral("Geçen aya göre"));
        // Too narrow for the amount at its normal size, which forces the value to shrink.
        stat.resize(150, stat.heightForWidth(150));
        stat.show();
        // The label keeps its height of 38 px while its width falls below its size hint, so a
        // shrunken value does not shift the lines around it.
        QCOMPARE(stat.valueLabel()->height(), 38);
        QVERIFY(stat.valueLabel()->width() < stat.valueLabel()->sizeHint().width()); // drawn smaller, not cut
    }
};

// Supplies main with an application object, which widgets need. The include after it brings in the
// meta-object code for the class above, needed because the class is declared in a source file and
// not in a header.
QTEST_MAIN(TestKitComponents)
#include "test_kit_components.moc"
