/*
 * Starts the widget kit and puts a theme on the whole application: palette, style sheet, text font
 * and pointer cursors. startLmKit runs once and ends in applyLmTheme, which can be called again to
 * switch brightness and records it in g_applied for LmContext. Text styles become QFonts through
 * nearestFont, which registers font files on demand and remembers them for later lookups. The
 * application font may be held back by g_fontWaiting until lmEnsureKitFont applies the theme again
 * with it. An application object must exist before the kit is started.
 */
#include "core/theme/lm_theme.h"

#include "core/widgets/lm_combo_box.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QLibraryInfo>
#include <QLocale>
#include <QResource>
#include <QStyle>
#include <QStyleFactory>
#include <QTranslator>
#include <QVector>

#include <cmath>
#include <unordered_map>

// Resources of a shared library register themselves when it loads; this makes sure they are
// there when the library is linked some other way. Q_INIT_RESOURCE must be called outside any
// namespace.
static void lumoraInitResources()
{
    Q_INIT_RESOURCE(lumora);
}

namespace lumora {

namespace {

// The brightness last given to applyLmTheme, and the one the kit starts with. LmContext::current()
// reads it.
LmBrightness g_applied = LmBrightness::light;
// Set while the application's text font waits for its first text (see initLmKitWithoutFont).
bool g_fontWaiting = false;

// Links the name and weight the styles ask for to the family name Qt reported for the file, which
// may be spelled differently.
struct RegisteredFont
{
    QString logical;
    int weightClass;
    QString family;
};

// nearestFont returns pointers into this list. A later registration can move its elements, so use
// such a pointer before asking for another font.
QVector<RegisteredFont> &registeredFonts()
{
    static QVector<RegisteredFont> fonts;
    return fonts;
}

// Gives "#rrggbb", so any transparency of the colour is dropped on its way into the style sheet.
QString cssColor(const QColor &c)
{
    return c.name(QColor::HexRgb);
}

// The font files, registered one by one when a style first needs them: each costs a
// millisecond or two, and the first screen needs only a few (the receipt's only when printing).
struct FontFile
{
    const char *logical;
    int weightClass;
    const char *path;
    enum State { unloaded, loaded, failed } state = unloaded;
};

// The one list of known files; their state changes as they are tried. A logical name and weight
// pair should appear once, since both lookups match registered fonts by that pair.
FontFile fontFiles[] = {
    {"Inter", 400, ":/fonts/inter/Inter-Regular.otf"},
    {"Inter", 500, ":/fonts/inter/Inter-Medium.otf"},
    {"Inter", 600, ":/fonts/inter/Inter-SemiBold.otf"},
    {"Inter", 700, ":/fonts/inter/Inter-Bold.otf"},
    {"BricolageGrotesque", 600, ":/fonts/bricolage/BricolageGrotesque-SemiBold.ttf"},
    {"BricolageGrotesque", 700, ":/fonts/bricolage/BricolageGrotesque-Bold.ttf"},
    {"BricolageGrotesque", 800, ":/fonts/bricolage/BricolageGrotesque-ExtraBold.ttf"},
    {"Poppins", 600, LmFonts::receiptSemiBold},
    {"Poppins", 700, LmFonts::receiptBold},
};

// Registers `file` unless done before; false when it cannot be read.
bool registerFont(FontFile &file)
{
    // A file that failed once stays failed and is not tried again, which also lets the loop in
    // nearestFont come to an end.
    if (file.state == FontFile::unloaded) {
        // An uncompressed resource is registered where it lies in the program's image: no copy of
        // the file on the heap, and only the parts the glyphs need become resident.
        const QResource resource(QString::fromLatin1(file.path));
        const int id = resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression
            ? QFontDatabase::addApplicationFontFromData(
                QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()), int(resource.size())))
            : QFontDatabase::addApplicationFont(QString::fromLatin1(file.path));
        // Qt answers a negative id when it cannot take the font; an empty family list then marks
        // the file as failed.
        const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        file.state = families.isEmpty() ? FontFile::failed : FontFile::loaded;
        if (!families.isEmpty())
            registeredFonts().push_back({QString::fromLatin1(file.logical), file.weightClass, families.first()});
    }
    return file.state == FontFile::loaded;
}

// The registered instance of `logical` nearest to `wanted` (on a tie the heavier one), or null.
const RegisteredFont *nearestFont(const QString &logical, int wanted)
{
    // Each pass either returns a font or marks one more file as failed, so the loop ends. For
    // Inter at 500, the Medium file wins with distance 0; if it cannot be read, 400 and 600 tie at
    // distance 100 and the heavier 600 is tried next.
    for (;;) {
        FontFile *best = nullptr;
        for (FontFile &f : fontFiles) {
            if (f.state == FontFile::failed || QLatin1String(f.logical) != logical)
                continue;
            const int d = std::abs(f.weightClass - wanted);
            if (!best || d < std::abs(best->weightClass - wanted)
                || (d == std::abs(best->weightClass - wanted) && f.weightClass > best->weightClass))
                best = &f;
        }
        if (!best)
            return nullptr;
        if (registerFont(*best)) {
            for (const RegisteredFont &r : registeredFonts())
                if (r.logical == logical && r.weightClass == best->weightClass)
                    return &r;
        }
    }
}

} // namespace

// --- text ------------------------------------------------------------------------------------

int LmTextStyle::weightClass() const
{
    // Rounds down to a whole hundred between 100 and 900: 650 gives 600, 999 gives 900, and 50 is
    // raised to 100.
    return std::clamp(weight / 100, 1, 9) * 100;
}

// Builds the QFont once for each combination of family, weight, size and spacing. Colour and line
// height are not part of the key because a QFont carries neither.
QFont LmTextStyle::font() const
{
    // Painting asks for the same few fonts over and over.
    struct Key
    {
        QString family;
        int weight;
        double size, spacing;
        bool operator==(const Key &o) const
        {
            return weight == o.weight && size == o.size && spacing == o.spacing && family == o.family;
        }
    };
    struct KeyHash
    {
        size_t operator()(const Key &k) const { return qHashMulti(0, k.family, k.weight, k.size, k.spacing); }
    };
    static std::unordered_map<Key, QFont, KeyHash> cache;
    // Keyed by the weight as given, so 600 and 650 have separate entries even though both ask for
    // class 600.
    const Key key{family, weight, size, spacing};
    if (auto it = cache.find(key); it != cache.end())
        return it->second;
    QFont f;
    const int wanted = weightClass();
    // The nearest registered instance of the family; on a tie the heavier one.
    const RegisteredFont *best = nearestFont(family, wanted);
    if (best) {
        // Takes the weight of the file found, not the one wanted: Inter at 900 is set to 700, its
        // heaviest file, so Qt is asked for an instance that exists.
        f.setFamilies({best->family});
        f.setWeight(QFont::Weight(best->weightClass));
    } else {
        // No file of this family could be used, so Qt's own font matching picks a substitute for
        // the name.
        f.setFamilies({family});
        f.setWeight(QFont::Weight(wanted));
    }
    // Sizes are logical pixels and may be fractional; Qt only takes fractional point sizes
    // (96 logical dpi: 1 px = 0.75 pt).
    f.setPointSizeF(size * 0.75);
    if (spacing != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    f.setKerning(true);
    f.setHintingPreference(QFont::PreferVerticalHinting);
    if (!registeredFonts().isEmpty()) // fonts registered later would change the answer
        cache.emplace(key, f);
    return f;
}

LmTextStyle LmTextStyle::withColor(LmInk ink) const
{
    // Works on a copy, so a shared style can be varied for one place without changing the others.
    LmTextStyle s = *this;
    s.color = ink;
    return s;
}

LmTextStyle LmTextStyle::withWeight(int w) const
{
    LmTextStyle s = *this;
    s.weight = w;
    return s;
}

double LmTextStyle::lineHeight() const
{
    // The height is a factor of the size: 1.15 at size 20 gives 23 pixels. Without one, the font's
    // own line spacing decides.
    if (height)
        return *height * size;
    return QFontMetricsF(font()).lineSpacing();
}

LmTextStyle LmText::style(double size, int weight, std::optional<LmInk> color, std::optional<double> height,
                          double spacing, const QString &family)
{
    LmTextStyle s;
    s.size = size;
    // Allows weights between the hundreds; weightClass() rounds them down when a font is chosen.
    s.weight = std::clamp(weight, 100, 999);
    s.color = color;
    s.height = height;
    s.spacing = spacing;
    s.family = family;
    return s;
}

LmTextStyle LmText::heading(double size, std::optional<LmInk> color)
{
    // The letter spacing grows with the size and is negative, so large headings are set tighter:
    // size 20 gives -0.4 pixels.
    return style(size, 700, color, 1.15, -0.02 * size, QStringLiteral("BricolageGrotesque"));
}

// --- context ---------------------------------------------------------------------------------

const LmPalette &LmContext::lm(const QWidget *widget)
{
    if (!widget)
        return current();
    // The widget's own window colour comes first, so a part of the screen given the other theme's
    // palette gets matching colours. A window colour of neither theme falls back to the applied
    // one.
    const QColor window = widget->palette().color(QPalette::Window);
    if (window == LmPalette::dark().background)
        return LmPalette::dark();
    if (window == LmPalette::light().background)
        return LmPalette::light();
    return current();
}

const LmPalette &LmContext::current()
{
    return LmPalette::of(g_applied);
}

// --- theme -----------------------------------------------------------------------------------

namespace {

// Fills all three colour groups, since widgets drawn by the style take their colours from here and
// not from the style sheet.
QPalette makeQPalette(const LmPalette &p)
{
    QPalette q;
    const QColor white(Qt::white);
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        // Only the three text roles change for disabled widgets; every other role is the same in
        // all groups.
        const bool disabled = g == QPalette::Disabled;
        q.setColor(g, QPalette::Window, p.background);
        q.setColor(g, QPalette::WindowText, disabled ? p.inkMuted : p.ink);
        q.setColor(g, QPalette::Base, p.surface);
        q.setColor(g, QPalette::AlternateBase, p.surfaceAlt);
        q.setColor(g, QPalette::Text, disabled ? p.inkMuted : p.ink);
        q.setColor(g, QPalette::Button, p.surface);
        q.setColor(g, QPalette::ButtonText, disabled ? p.inkMuted : p.ink);
        q.setColor(g, QPalette::PlaceholderText, p.inkMuted);
        q.setColor(g, QPalette::Highlight, LmColors::brand);
        q.setColor(g, QPalette::HighlightedText, white);
        q.setColor(g, QPalette::ToolTipBase, p.ink);
        q.setColor(g, QPalette::ToolTipText, p.background);
        q.setColor(g, QPalette::Light, p.surface);
        q.setColor(g, QPalette::Midlight, p.surfaceAlt);
        q.setColor(g, QPalette::Mid, p.line);
        q.setColor(g, QPalette::Dark, p.lineStrong);
        q.setColor(g, QPalette::Shadow, QColor(0, 0, 0, 60));
        q.setColor(g, QPalette::BrightText, p.errFg);
        q.setColor(g, QPalette::Link, LmColors::brand);
        q.setColor(g, QPalette::LinkVisited, LmColors::brand);
    }
    return q;
}

// Builds the style sheet for one palette. Order matters: between rules of equal specificity Qt
// follows the later one, so states and exceptions come after the general rule they change.
QString makeStyleSheet(const LmPalette &p)
{
    const QString inputs = QStringLiteral("QLineEdit, QTextEdit, QPlainTextEdit, QAbstractSpinBox, QComboBox");
    // A suffix has to be attached to every selector of the list, or it would count for the last
    // one only: ":focus" gives "QLineEdit:focus, QTextEdit:focus" and so on.
    auto each = [&](const QString &suffix) {
        QStringList parts;
        for (const QString &s : inputs.split(QStringLiteral(", ")))
            parts << s + suffix;
        return parts.join(QStringLiteral(", "));
    };
    QString css;
    css += inputs
        + QStringLiteral(" { background: %1; color: %2; border: 1px solid %3; border-radius: 14px;"
                         " padding: 15px; font-size: 15px;"
                         " selection-background-color: #5B4BFF; selection-color: #FFFFFF; }\n")
              .arg(cssColor(p.surface), cssColor(p.ink), cssColor(p.line));
    // Comes after the shared rule, so multi-line fields get 11px in place of its 15px.
    css += QStringLiteral("QTextEdit, QPlainTextEdit { padding: 11px; }\n");
    // A one-line field given a lower height (search boxes): the text is centred in the whole
    // height, so the vertical inset gives way rather than the letters' dots and tails.
    css += QStringLiteral("QLineEdit[lmCompact=\"true\"] { padding-top: 0px; padding-bottom: 0px; }\n");
    css += each(QStringLiteral(":focus")) + QStringLiteral(" { border-color: #5B4BFF; }\n");
    // Placed after the :focus rule, which is equally specific, so a field in error keeps its error
    // border while it has the focus. lmSetInputError sets the property.
    css += each(QStringLiteral("[lmError=\"true\"]"))
        + QStringLiteral(" { border-color: %1; }\n").arg(cssColor(p.errFg));
    // Sets no border colour, so a disabled field in error still shows its error border.
    css += each(QStringLiteral(":disabled"))
        + QStringLiteral(" { color: %1; background: %2; }\n").arg(cssColor(p.inkMuted), cssColor(p.surfaceAlt));
    // The 44px on the right keep the text clear of the 40px arrow area. The arrow is an image, so
    // each theme needs its own file.
    css += QStringLiteral(
               "QComboBox { padding-right: 44px; }\n"
               "QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: center right;"
               " width: 40px; border: none; background: transparent; }\n"
               "QComboBox::down-arrow { image: url(:/icons/ui-chevron-%1.svg); width: 18px; height: 18px; }\n")
               .arg(p.isDark() ? QStringLiteral("dark") : QStringLiteral("light"));
    // The open list: a rounded card of rounded entries dropping below the box, without the
    // platform's scroll strips (combobox-popup: 0).
    css += QStringLiteral("QComboBox { combobox-popup: 0; }\n"
                          "QComboBox QFrame { background: transparent; border: none; }\n"
                          "QComboBox QAbstractItemView { background: %1; color: %2; border: 1px solid %3;"
                          " border-radius: 14px; selection-background-color: %4; selection-color: %2; outline: 0;"
                          " padding: 6px; }\n"
                          "QComboBox QAbstractItemView::item { min-height: 36px; padding: 0px 10px;"
                          " border-radius: 10px; }\n")
               .arg(cssColor(p.surface), cssColor(p.ink), cssColor(p.line), cssColor(p.infoBg));
    css += QStringLiteral("QCheckBox, QRadioButton { color: %1; spacing: 10px; font-size: 14px; }\n")
               .arg(cssColor(p.ink));
    // Both radio states have the same outer size, so nothing shifts on a click: 18 + 2 × 1
    // unchecked and 8 + 2 × 6 checked are both 20 pixels. The radius of 10 is half of that, which
    // makes a circle.
    css += QStringLiteral(
               "QCheckBox::indicator { width: 18px; height: 18px; border: 1px solid %1; border-radius: 6px;"
               " background: %2; }\n"
               "QCheckBox::indicator:checked { background: #5B4BFF; border-color: #5B4BFF;"
               " image: url(:/icons/ui-check-white.svg); }\n"
               "QCheckBox::indicator:disabled { background: %3; }\n"
               "QRadioButton::indicator { width: 18px; height: 18px; border: 1px solid %1; border-radius: 10px;"
               " background: %2; }\n"
               "QRadioButton::indicator:checked { border: 6px solid #5B4BFF; width: 8px; height: 8px;"
               " background: #FFFFFF; }\n")
               .arg(cssColor(p.lineStrong), cssColor(p.surface), cssColor(p.surfaceAlt));
    // The arrow buttons at the ends are shrunk to nothing, leaving only the handle; its minimum
    // length keeps it easy to grab in long content.
    css += QStringLiteral(
               "QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }\n"
               "QScrollBar:horizontal { background: transparent; height: 10px; margin: 2px; }\n"
               "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 36px; }\n"
               "QScrollBar::handle:horizontal { background: %1; border-radius: 3px; min-width: 36px; }\n"
               "QScrollBar::handle:hover { background: %2; }\n"
               "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }\n"
               "QScrollBar::add-page, QScrollBar::sub-page { background: none; }\n")
               .arg(cssColor(p.lineStrong), cssColor(p.inkMuted));
    // Swaps ink and background so the tip stands out from the page, as the tooltip roles in
    // makeQPalette do.
    css += QStringLiteral(
               "QToolTip { background: %1; color: %2; border: none; padding: 6px 10px; font-size: 12.5px; }\n")
               .arg(cssColor(p.ink), cssColor(p.background));
    css += QStringLiteral("QMenu { background: %1; color: %2; border: 1px solid %3; padding: 6px; }\n"
                          "QMenu::item { padding: 8px 14px; border-radius: 8px; }\n"
                          "QMenu::item:selected { background: %4; }\n")
               .arg(cssColor(p.surface), cssColor(p.ink), cssColor(p.line), cssColor(p.infoBg));
    return css;
}

// Installed on the application, so it sees the events of every widget and covers buttons without a
// call to apply(). Polish comes before a widget is first shown and sets the starting cursor.
class ClickCursorFilter : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const auto type = event->type();
        if (type == QEvent::Polish || type == QEvent::EnabledChange) {
            if (auto *button = qobject_cast<QAbstractButton *>(watched))
                LmClickCursor::update(button);
        }
        // The event is only watched; returning true would keep it from the widget.
        return false;
    }
};

// Keeps the pointer rule of a widget that is not a button (buttons are kept by ClickCursorFilter).
class ClickCursorKeeper : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The cast relies on apply(), which installs this filter on widgets only.
        if (event->type() == QEvent::EnabledChange)
            LmClickCursor::update(static_cast<QWidget *>(watched));
        return false;
    }
};

} // namespace

void LmClickCursor::apply(QWidget *widget)
{
    // The property marks a widget already handled, so calling this twice does not add a second
    // filter.
    if (!widget || widget->property("lmClickCursor").toBool())
        return;
    widget->setProperty("lmClickCursor", true);
    // The keeper is a child of the widget and is deleted with it. Buttons are left to the
    // application-wide filter.
    if (!qobject_cast<QAbstractButton *>(widget))
        widget->installEventFilter(new ClickCursorKeeper(widget));
    update(widget);
}

void LmClickCursor::update(QWidget *widget)
{
    // Disabled widgets get the arrow explicitly, otherwise the hand set earlier would remain.
    if (widget)
        widget->setCursor(widget->isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

namespace {
// All but the font, which may have to wait.
LmTheme themeColours(LmBrightness brightness)
{
    // The palette comes first because the other two are derived from it.
    LmTheme t;
    t.palette = LmPalette::of(brightness);
    t.qpalette = makeQPalette(t.palette);
    t.styleSheet = makeStyleSheet(t.palette);
    return t;
}
} // namespace

LmTheme lmTheme(LmBrightness brightness)
{
    // Looks up the font even while the application's own is waiting, and leaves the applied theme
    // as it is.
    LmTheme t = themeColours(brightness);
    t.font = LmText::style(14).font();
    return t;
}

void applyLmTheme(LmBrightness brightness)
{
    const LmTheme t = themeColours(brightness);
    // Set before the palette goes out, so code that reacts to the change and asks
    // LmContext::current() already gets the new colours.
    g_applied = brightness;
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    // The style sheet style keeps the palette it was polished with: drop it before the palette
    // changes, then build it again on the new palette.
    if (app && !app->styleSheet().isEmpty())
        app->setStyleSheet(QString());
    // While the font is waiting it is not even looked up, since that lookup could register a font
    // file.
    if (!g_fontWaiting)
        QApplication::setFont(LmText::style(14).font());
    QApplication::setPalette(t.qpalette);
    // Comes last, so the style sheet style is built on the new font and palette.
    if (app)
        app->setStyleSheet(t.styleSheet);
}

void lmEnsureKitFont()
{
    if (!g_fontWaiting)
        return;
    // Cleared before the theme is applied, because applyLmTheme skips the font while the flag is
    // set. Later calls return at once.
    g_fontWaiting = false;
    applyLmTheme(g_applied);
}

LmBrightness appliedLmBrightness()
{
    return g_applied;
}

void lmSetInputError(QWidget *input, bool error)
{
    // A property never set reads as false, so clearing an error that was never shown costs
    // nothing.
    if (!input || input->property("lmError").toBool() == error)
        return;
    input->setProperty("lmError", error);
    // Qt does not check property selectors again when a dynamic property changes; taking the style
    // off and putting it back makes the [lmError="true"] rule take effect or go away.
    input->style()->unpolish(input);
    input->style()->polish(input);
    input->update();
}

// Wants the exact weight, unlike nearestFont, and registers the file if needed. The result is
// empty when the pair is unknown or its file cannot be read.
QString LmFonts::registeredFamily(const QString &logical, int weightClass)
{
    for (FontFile &f : fontFiles) {
        if (QLatin1String(f.logical) == logical && f.weightClass == weightClass && registerFont(f)) {
            for (const RegisteredFont &r : registeredFonts())
                if (r.logical == logical && r.weightClass == weightClass)
                    return r.family;
        }
    }
    return {};
}

namespace {
void startLmKit(bool withFont)
{
    static bool started = false;
    if (started)
        return;
    started = true;
    // Has to be set before applyLmTheme runs at the end, which reads it.
    g_fontWaiting = !withFont;
    // One known icon stands for the whole resource set: if it can be found, the resources are
    // already registered.
    if (!QFile::exists(QStringLiteral(":/icons/sparkles.svg")))
        lumoraInitResources();

    // Numbers and dates formatted with the default locale follow Turkish rules whatever the system
    // is set to.
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    // Translates the texts of Qt's own dialogs and menus. When the file is not found the
    // translator is deleted and those texts stay untranslated.
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QLocale(QLocale::Turkish, QLocale::Turkey), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;

    // The base style is chosen before the theme is applied, so the style sheet is laid over Fusion
    // on every platform.
    if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    QCoreApplication::instance()->installEventFilter(new ClickCursorFilter(QCoreApplication::instance()));
    lmInstallWheelRule();
    applyLmTheme(g_applied);
}
} // namespace

void initLmKit()
{
    startLmKit(true);
    // Matters when initLmKitWithoutFont ran first: startLmKit then returns at once, and this call
    // brings in the waiting font. After a normal start it does nothing.
    lmEnsureKitFont();
}

void initLmKitWithoutFont()
{
    // The theme's colours are in place after this, but the application keeps Qt's default font
    // until lmEnsureKitFont or initLmKit is called.
    startLmKit(false);
}

} // namespace lumora
