/*
 * Shows the state of program updates and leads the user through one. The tile listens to
 * UpdateController and maps its status to a version text, a status line and, while an update is on
 * offer, a button. The button starts startUpdateFlow(), which asks in UpdatePrompt, shows
 * UpdateProgress and waits for the controller's install. The controller holds status, progress and
 * message, and the widgets only read them in their sync() methods. The coroutines guard the
 * objects they use after a wait with QPointer, as a window can close meanwhile.
 */
#include "features/update/presentation/update_widgets.h"

#include "core/widgets/lm_dialogs.h"
#include "core/widgets/lm_paint.h"
#include "core/widgets/lm_widgets.h"

#include <QEnterEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace lumora {

namespace {

// Serves as the button's face on a light theme and as its text colour on a dark one.
const QColor kDarkFace{0x0B, 0x0C, 0x10};
constexpr int kFrameRadius = 28;
constexpr int kFrameMaxWidth = 460;
constexpr int kFrameEdge = 20;
constexpr int kButtonRadius = 14;

// Used twice: the tile disables its button with it, and startUpdateFlow() refuses to begin while
// it holds.
bool isBusy(UpdateStatus status)
{
    return status == UpdateStatus::checking || status == UpdateStatus::downloading
        || status == UpdateStatus::installing;
}

// Downloading and installing count as well, so the button stays visible and can show the progress
// in its label. A fitting status without update data offers nothing.
bool offersUpdate(const UpdateController &controller)
{
    const UpdateStatus s = controller.status();
    return controller.update()
        && (s == UpdateStatus::available || s == UpdateStatus::downloading || s == UpdateStatus::installing);
}

LmLabel *centredLabel(const QString &text, const LmTextStyle &style, QWidget *parent)
{
    auto *label = new LmLabel(text, style, parent);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

// The notes of a release: a rounded `background` box with a tick before each note.
class NotesBox : public QWidget
{
public:
    explicit NotesBox(const QStringList &notes, QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("updateNotes"));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(0);
        column->addWidget(new LmLabel(QStringLiteral("Bu sürümde"), LmText::style(13, 600, LmInk(LmRole::ink)), this));
        column->addSpacing(8);
        for (const QString &text : notes) {
            auto *row = new QHBoxLayout;
            row->setSpacing(8);
            auto *tick = new QVBoxLayout;
            // The 3 px push the small icon down towards the middle of the first text line, and the
            // stretch below keeps it there when a note wraps over several lines.
            tick->setContentsMargins(0, 3, 0, 0);
            tick->addWidget(new LmIcon(QStringLiteral("check"), 14, LmInk(LmColors::brand), this));
            tick->addStretch(1);
            row->addLayout(tick);
            auto *note = new LmLabel(text, LmText::style(13, 400, LmInk(LmRole::inkSoft), 1.45), this);
            note->setObjectName(QStringLiteral("updateNote"));
            // The stretch factor gives the note all width left of the icon's share, which is the
            // width it wraps at.
            row->addWidget(note, 1);
            column->addLayout(row);
            column->addSpacing(6);
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const LmPalette &pal = LmContext::lm(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(pal.line, 1));
        p.setBrush(pal.background);
        // The half pixel puts the 1 px border fully inside the widget, where it is drawn sharp.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
    }
};

} // namespace

// Rounds to the nearest whole percent after limiting the input: 0.456 gives 46, 1.2 gives 100 and
// -0.1 gives 0. The progress dialog and the button label both use it, so they show the same
// number.
int updatePercent(double progress)
{
    return int(std::lround(std::clamp(progress, 0.0, 1.0) * 100.0));
}

UpdateStatusLook updateStatusLook(UpdateStatus status)
{
    switch (status) {
    // Before the first check there is no result yet, so idle looks the same as checking.
    case UpdateStatus::idle:
    case UpdateStatus::checking:
        return {QStringLiteral("Denetleniyor…"), LmRole::inkMuted, {}, false};
    case UpdateStatus::upToDate:
        return {QStringLiteral("Güncelsiniz"), LmRole::okFg, QStringLiteral("refresh"), true};
    case UpdateStatus::error:
        return {QStringLiteral("Denetlenemedi"), LmRole::warnFg, QStringLiteral("refresh"), true};
    // These three share the look below the switch. It is not clickable, because the update button
    // takes over from here.
    case UpdateStatus::available:
    case UpdateStatus::downloading:
    case UpdateStatus::installing:
        break;
    }
    return {QStringLiteral("Yeni sürüm"), LmRole::errFg, QStringLiteral("sparkles"), false};
}

QString updateButtonLabel(UpdateStatus status, double progress)
{
    // The percent sign stands before the number, as Turkish writes it: 0.42 gives "İndiriliyor
    // %42".
    if (status == UpdateStatus::downloading)
        return QStringLiteral("İndiriliyor %") + QString::number(updatePercent(progress));
    if (status == UpdateStatus::installing)
        return QStringLiteral("Kurulum hazırlanıyor…");
    return QStringLiteral("Güncellemeyi Başlat");
}

// --- status line -----------------------------------------------------------------------------

namespace {
// sizeHint() and paintEvent() both calculate with these values and with lineStyle(); if one of
// them used other numbers, the text would be cut although there is room.
constexpr int kLinePad = 6;
constexpr int kLineIcon = 12;
constexpr int kLineGap = 4;

LmTextStyle lineStyle(LmRole color)
{
    return LmText::style(11.5, 600, LmInk(color));
}
} // namespace

UpdateStatusLine::UpdateStatusLine(QWidget *parent)
    : QAbstractButton(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Reached with the Tab key but not focused by a mouse click.
    setFocusPolicy(Qt::TabFocus);
    setLook(updateStatusLook(UpdateStatus::idle));
}

void UpdateStatusLine::setLook(const UpdateStatusLook &look)
{
    // Besides the picture, the look decides the behaviour: without clickable the button is
    // disabled and emits no clicks, and its object name changes with it. Code that looks the
    // widget up by name must expect either name.
    m_look = look;
    setObjectName(look.clickable ? QStringLiteral("updateRetryButton") : QStringLiteral("updateStatusLine"));
    setEnabled(look.clickable);
    // Sets or clears the tooltip on every call, so a special tooltip, such as the error reason in
    // UpdateStatusTile::sync(), has to be set after setLook().
    setToolTip(look.text == QStringLiteral("Güncelsiniz") ? QStringLiteral("Güncellemeyi şimdi denetle") : QString());
    setAccessibleName(look.text);
    LmClickCursor::update(this);
    // The look can change while the pointer rests on the line; the highlight must not come back
    // with the next clickable look on the strength of an old hover.
    if (!look.clickable)
        m_hover = false;
    updateGeometry();
    update();
}

QSize UpdateStatusLine::sizeHint() const
{
    const QFontMetricsF fm(lineStyle(m_look.color).font());
    const double icon = m_look.icon.isEmpty() ? 0 : kLineGap + kLineIcon;
    // For a text of 60.3 px with an icon: 60.3 + 4 + 12 = 76.3, rounded up to 77, plus 6 on both
    // sides makes 89. Rounding up keeps the text from being elided at exactly this width.
    return {int(std::ceil(fm.horizontalAdvance(m_look.text) + icon)) + 2 * kLinePad,
            int(std::ceil(std::max<double>(fm.height(), kLineIcon))) + 6};
}

QSize UpdateStatusLine::minimumSizeHint() const
{
    // Keeps only the insets and the icon's width, since paintEvent() shortens the text with an
    // ellipsis when space is short.
    return {2 * kLinePad + kLineIcon, sizeHint().height()};
}

void UpdateStatusLine::enterEvent(QEnterEvent *event)
{
    m_hover = m_look.clickable;
    update();
    QAbstractButton::enterEvent(event);
}

void UpdateStatusLine::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void UpdateStatusLine::focusInEvent(QFocusEvent *event)
{
    // Marked only when reached with the keyboard, not when a window hands it the focus.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    update();
    QAbstractButton::focusInEvent(event);
}

void UpdateStatusLine::focusOutEvent(QFocusEvent *event)
{
    m_keyboardFocus = false;
    update();
    QAbstractButton::focusOutEvent(event);
}

void UpdateStatusLine::paintEvent(QPaintEvent *)
{
    const LmPalette &pal = LmContext::lm(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QColor ink = pal.color(m_look.color);
    if (m_look.clickable && (m_hover || isDown() || (hasFocus() && m_keyboardFocus))) {
        p.setPen(Qt::NoPen);
        p.setBrush(pal.surfaceAlt);
        p.drawRoundedRect(QRectF(rect()), 6, 6);
    }
    const QFont font = lineStyle(m_look.color).font();
    const QFontMetricsF fm(font);
    const double icon = m_look.icon.isEmpty() ? 0 : kLineGap + kLineIcon;
    // The icon's share is taken off before the text is shortened, so the icon stays whole. The
    // limit at 0 covers a widget narrower than its insets.
    const double available = std::max(0.0, width() - 2.0 * kLinePad - icon);
    const QString text = fm.elidedText(m_look.text, Qt::ElideRight, available);
    // Right-aligned: the icon ends at the inset, the text ends before it.
    double right = width() - kLinePad;
    const double cy = height() / 2.0;
    if (!m_look.icon.isEmpty()) {
        LmIcon::paint(p, QRectF(right - kLineIcon, cy - kLineIcon / 2.0, kLineIcon, kLineIcon), m_look.icon, ink);
        right -= kLineIcon + kLineGap;
    }
    p.setFont(font);
    p.setPen(ink);
    // drawText() takes the baseline, not the top. With a height of 20, ascent 11 and descent 3 the
    // baseline is 10 + 4 = 14, so the text spans 3 to 17 and is centred on 10.
    p.drawText(QPointF(right - fm.horizontalAdvance(text), cy + (fm.ascent() - fm.descent()) / 2), text);
}

// --- update button ---------------------------------------------------------------------------

namespace {
LmTextStyle buttonStyle()
{
    return LmText::style(13.5, 600);
}
} // namespace

UpdateButton::UpdateButton(QWidget *parent)
    : QAbstractButton(parent)
    , m_spin(new QTimer(this))
{
    setObjectName(QStringLiteral("updateButton"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(42);
    setFocusPolicy(Qt::StrongFocus);
    // The timer only asks for a repaint, 25 times a second; the angle comes from lmSpinnerPhase()
    // at paint time, so a late tick makes no difference to the speed.
    m_spin->setInterval(40);
    connect(m_spin, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void UpdateButton::setLabel(const QString &label)
{
    // sync() calls this on every controller change, and most texts stay the same between two of
    // them.
    if (label == text())
        return;
    setText(label);
    setAccessibleName(label);
    update();
}

void UpdateButton::setBusy(bool busy)
{
    m_busy = busy;
    // A disabled button emits no clicks, so the flow can't be started again from here while it
    // runs.
    setEnabled(!busy);
    LmClickCursor::update(this);
    syncSpin();
    update();
}

void UpdateButton::syncSpin()
{
    // A hidden button needs no repaints. The timer therefore depends on both conditions, and
    // setBusy() and the show and hide events each call this when one of them may have changed.
    if (m_busy && isVisible())
        m_spin->start();
    else
        m_spin->stop();
}

void UpdateButton::showEvent(QShowEvent *event)
{
    QAbstractButton::showEvent(event);
    syncSpin();
}

void UpdateButton::hideEvent(QHideEvent *event)
{
    QAbstractButton::hideEvent(event);
    syncSpin();
}

QSize UpdateButton::sizeHint() const
{
    const QFontMetricsF fm(buttonStyle().font());
    // Text plus 16 for the icon, 8 for the gap and 16 of padding on both sides: a 120 px label
    // asks for 176 px.
    return {int(std::ceil(fm.horizontalAdvance(text()))) + 16 + 8 + 32, 42};
}

QSize UpdateButton::minimumSizeHint() const
{
    return {16 + 32, 42};
}

void UpdateButton::paintEvent(QPaintEvent *)
{
    const LmPalette &pal = LmContext::lm(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The face contrasts with the theme: white on dark, near black on light, with the text in the
    // opposite colour.
    const QColor face = pal.isDark() ? QColor(Qt::white) : kDarkFace;
    const QColor ink = pal.isDark() ? kDarkFace : QColor(Qt::white);
    const QRectF r(rect());
    p.setPen(Qt::NoPen);
    p.setBrush(isEnabled() ? face : withAlpha(face, 0.75));
    p.drawRoundedRect(r, kButtonRadius, kButtonRadius);
    // The highlight is a thin layer of the text colour over the face, which works in both themes:
    // it darkens a white face and lightens a dark one.
    if (isEnabled() && (underMouse() || isDown() || hasFocus())) {
        p.setBrush(withAlpha(ink, isDown() ? 0.16 : 0.10));
        p.drawRoundedRect(r, kButtonRadius, kButtonRadius);
    }

    const int lead = m_busy ? 14 : 16;
    const QFont font = buttonStyle().font();
    const QFontMetricsF fm(font);
    const double available = std::max(0.0, width() - 32.0 - lead - 8);
    const QString label = fm.elidedText(text(), Qt::ElideRight, available);
    const double total = lead + 8 + fm.horizontalAdvance(label);
    // Icon and label are centred as one group. At a width of 250 with a 16 px icon and a 130 px
    // label the group is 154 wide, so the icon starts at 48 and the text at 72. The minimum of 16
    // keeps the left padding.
    double x = std::max(16.0, (width() - total) / 2);
    const double cy = height() / 2.0;
    if (m_busy)
        LmSpinner::paint(p, QRectF(x, cy - 7, 14, 14), 2, ink, lmSpinnerPhase());
    else
        LmIcon::paint(p, QRectF(x, cy - 8, 16, 16), QStringLiteral("sparkles"), ink);
    x += lead + 8;
    p.setFont(font);
    p.setPen(ink);
    p.drawText(QPointF(x, cy + (fm.ascent() - fm.descent()) / 2), label);
}

// --- tile ------------------------------------------------------------------------------------

UpdateStatusTile::UpdateStatusTile(UpdateController &controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
{
    setObjectName(QStringLiteral("updateTile"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(6, 10, 6, 0);
    column->setSpacing(0);

    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    m_version = new LmLabel(QString(), LmText::style(12, 500, LmInk(LmRole::inkMuted)), this);
    m_version->setObjectName(QStringLiteral("updateVersionText"));
    m_version->setElide(true);
    // Together with the fixed width set in sync(), this keeps the version readable in full; the
    // status line takes the rest of the row and shortens its own text.
    m_version->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    row->addWidget(m_version, 0, Qt::AlignVCenter);
    m_status = new UpdateStatusLine(this);
    row->addWidget(m_status, 1, Qt::AlignVCenter);
    column->addLayout(row);

    // The button sits in a box that also holds the 8 px gap above it, so hiding the box leaves no
    // empty strip.
    m_buttonSpace = new QWidget(this);
    auto *buttonColumn = new QVBoxLayout(m_buttonSpace);
    buttonColumn->setContentsMargins(0, 8, 0, 0);
    buttonColumn->setSpacing(0);
    m_button = new UpdateButton(m_buttonSpace);
    buttonColumn->addWidget(m_button);
    column->addWidget(m_buttonSpace);

    connect(m_status, &QAbstractButton::clicked, this, [this] { checkAndExplain(this, &m_controller); });
    connect(m_button, &QAbstractButton::clicked, this, [this] { startUpdateFlow(this, &m_controller); });
    // The tile holds a reference to the controller, which must therefore outlive it. The direct
    // sync() after this shows the current state without waiting for the first change.
    m_controller.addListener(this, [this] { sync(); });
    sync();
}

// A check the user asked for: when it fails, the reason floats at the bottom of the window, as the
// tile itself has room only for "Denetlenemedi".
QCoro::Task<void> UpdateStatusTile::checkAndExplain(QWidget *context, UpdateController *controller)
{
    // Both objects may be destroyed during the check, so they are tested again after the wait.
    QPointer<QWidget> screen(context);
    QPointer<UpdateController> updates(controller);
    try {
        QCoro::Task<void> checking = controller->check(false);
        co_await std::move(checking);
    } catch (...) {
        // check() reports its own failures through the controller.
    }
    // Only a failure needs words; the other results are visible in the tile, which follows the
    // controller by itself.
    if (screen && updates && updates->status() == UpdateStatus::error)
        LmSnackBar::show(screen, updates->message().value_or(QStringLiteral("Güncelleme denetimi tamamlanamadı.")));
}

void UpdateStatusTile::sync()
{
    const auto &version = m_controller.currentVersion();
    m_version->setText(QStringLiteral("Sürüm ") + (version ? version->displayVersion() : QStringLiteral("—")));
    // The width follows the new text, so it has to be set after setText().
    m_version->setFixedWidth(m_version->sizeHint().width());
    const UpdateStatus status = m_controller.status();
    m_status->setLook(updateStatusLook(status));
    // Replaces the tooltip that setLook() has just cleared with the reason for the failure; the
    // order of the two must stay.
    if (status == UpdateStatus::error && m_controller.message())
        m_status->setToolTip(*m_controller.message());
    const bool offer = offersUpdate(m_controller);
    // Label and busy state are still set while the box is hidden, so the button is right as soon
    // as it appears.
    m_buttonSpace->setVisible(offer);
    m_button->setLabel(updateButtonLabel(status, m_controller.progress()));
    m_button->setBusy(isBusy(status));
}

// --- dialog frame ----------------------------------------------------------------------------

UpdateDialogFrame::UpdateDialogFrame(QWidget *parent)
    : LmDialog(parent, kFrameMaxWidth, kFrameEdge)
    , m_scroll(new QScrollArea(card()))
    , m_content(new QWidget)
{
    auto *cardLayout = new QVBoxLayout(card());
    cardLayout->setContentsMargins(1, 1, 1, 1);
    cardLayout->setSpacing(0);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    lmSeeThrough(m_scroll);
    m_content->setObjectName(QStringLiteral("updateDialogContent"));
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(27, 29, 27, 25); // 28/30/28/26 inside the 1 px border
    m_column->setSpacing(0);
    m_scroll->setWidget(m_content);
    // QScrollArea::setWidget() switches the background fill on, so it is switched off only after
    // that call; otherwise the content would cover the card's face.
    m_content->setAutoFillBackground(false);
    cardLayout->addWidget(m_scroll);
    card()->installEventFilter(this);
    // A text that changes its number of lines changes the card's height.
    m_content->installEventFilter(this);
}

void UpdateDialogFrame::showEvent(QShowEvent *event)
{
    LmDialog::showEvent(event);
    place();
}

void UpdateDialogFrame::resizeEvent(QResizeEvent *event)
{
    LmDialog::resizeEvent(event);
    place();
}

// Sizes the card to its content and centres it. In an 800 x 600 dialog the card is 460 wide;
// content 380 high at the inner width of 458 makes 382 with the border, placed at 170, 109. In a
// 400 x 300 dialog the card is 360 wide and at most 260 high, and longer content scrolls.
void UpdateDialogFrame::place()
{
    const int width = std::max(0, std::min(kFrameMaxWidth, this->width() - 2 * kFrameEdge));
    QLayout *layout = m_content->layout();
    // Brings the layout up to date after a text change, before its sizes are read.
    layout->activate();
    const int inner = width - 2;
    // Wrapped text gets taller as it gets narrower, so the height is asked for at the real inner
    // width when the layout supports that.
    int height = layout->hasHeightForWidth() ? layout->totalHeightForWidth(inner) : layout->totalSizeHint().height();
    height = std::max(height, layout->totalMinimumSize().height()) + 2;
    height = std::max(0, std::min(height, this->height() - 2 * kFrameEdge));
    card()->setGeometry((this->width() - width) / 2, (this->height() - height) / 2, width, height);
}

bool UpdateDialogFrame::eventFilter(QObject *watched, QEvent *event)
{
    // Draws the card's face here and swallows the event, so the card's own painting, with its own
    // radius, does not run.
    if (watched == card() && event->type() == QEvent::Paint) {
        LmCard::paintFace(card(), kFrameRadius);
        return true;
    }
    // The zero timer places the card after the current event is done, because place() itself works
    // on the layout that is asking. Before the dialog is visible this is not needed: showEvent()
    // places it.
    if (watched == m_content && event->type() == QEvent::LayoutRequest && isVisible())
        QTimer::singleShot(0, this, [this] { place(); });
    return LmDialog::eventFilter(watched, event);
}

// --- prompt ----------------------------------------------------------------------------------

UpdatePrompt::UpdatePrompt(QWidget *parent, const UpdateInfo &update)
    : UpdateDialogFrame(parent)
    , m_mandatory(update.mandatory)
{
    setObjectName(QStringLiteral("updatePrompt"));
    QWidget *host = column()->parentWidget();
    QVBoxLayout *c = column();
    c->addWidget(new LmIconBox(QStringLiteral("sparkles"), 52, LmInk(withAlpha(LmColors::brand, 0.12)),
                               LmInk(LmColors::brand), host),
                 0, Qt::AlignHCenter);
    c->addSpacing(18);
    // Further widgets are created with the content widget as parent, since the layout alone would
    // not draw or own them before they are added.
    auto *title = centredLabel(QStringLiteral("Lumora ") + update.displayVersion() + QStringLiteral(" hazır"),
                               LmText::heading(24, LmInk(LmRole::ink)), host);
    title->setObjectName(QStringLiteral("updatePromptTitle"));
    c->addWidget(title);
    c->addSpacing(8);
    auto *text = centredLabel(
        QStringLiteral("Güncelleme indirildikten sonra uygulama kapanacak, kurulacak ve otomatik olarak yeniden "
                       "açılacak. Verileriniz sunucuda olduğu için hiçbir kayıt etkilenmez."),
        LmText::style(13.5, 400, LmInk(LmRole::inkMuted), 1.5), host);
    text->setObjectName(QStringLiteral("updatePromptText"));
    c->addWidget(text);
    if (!update.notes.isEmpty()) {
        c->addSpacing(18);
        c->addWidget(new NotesBox(update.notes, host));
    }
    c->addSpacing(22);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    // Without the second button, the stretch factor gives the confirm button the whole row.
    if (!m_mandatory) {
        // Both buttons call done() directly. reject() is overridden to ignore a mandatory update,
        // so it serves only Esc and clicks outside.
        auto *later = new LmButton(
            QStringLiteral("Daha sonra"), {}, [this] { done(QDialog::Rejected); }, LmButtonKind::ghost, 42, host);
        later->setObjectName(QStringLiteral("laterButton"));
        buttons->addWidget(later, 1);
    }
    auto *confirm = new LmButton(
        QStringLiteral("Şimdi güncelle"), QStringLiteral("arrow-right"), [this] { done(QDialog::Accepted); },
        LmButtonKind::brand, 42, host);
    confirm->setObjectName(QStringLiteral("confirmUpdateButton"));
    buttons->addWidget(confirm, 1);
    c->addLayout(buttons);
}

void UpdatePrompt::reject()
{
    // A click outside or Esc: "Daha sonra", unless there is no later.
    if (!m_mandatory)
        LmDialog::reject();
}

// --- progress --------------------------------------------------------------------------------

UpdateProgress::UpdateProgress(QWidget *parent, UpdateController &controller)
    : UpdateDialogFrame(parent)
    , m_controller(controller)
{
    setObjectName(QStringLiteral("updateProgress"));
    QWidget *host = column()->parentWidget();
    QVBoxLayout *c = column();
    c->addWidget(new LmLogo(34, host), 0, Qt::AlignHCenter);
    c->addSpacing(26);
    m_title = centredLabel(QString(), LmText::heading(22, LmInk(LmRole::ink)), host);
    m_title->setObjectName(QStringLiteral("updateProgressTitle"));
    c->addWidget(m_title);
    c->addSpacing(8);
    m_detail = centredLabel(QString(), LmText::style(13.5, 400, LmInk(LmRole::inkMuted), 1.5), host);
    m_detail->setObjectName(QStringLiteral("updateProgressText"));
    c->addWidget(m_detail);
    c->addSpacing(20);
    m_bar = new LmProgressBar(LmProgressBar::Look::rounded, host);
    m_bar->setObjectName(QStringLiteral("updateProgressBar"));
    c->addWidget(m_bar);
    c->addSpacing(14);
    c->addWidget(centredLabel(QStringLiteral("Lütfen uygulamayı kapatmayın."),
                              LmText::style(12, 400, LmInk(LmRole::inkMuted)), host));
    // Like the tile, the dialog needs the controller to outlive it; it has no timer and changes
    // only when the controller reports something.
    m_controller.addListener(this, [this] { sync(); });
    sync();
}

void UpdateProgress::sync()
{
    // Any status other than installing gets the download texts, which also covers the moment
    // before the first progress arrives: 0.0 reads "%0 tamamlandı" and 0.5 reads "%50 tamamlandı".
    const bool installing = m_controller.status() == UpdateStatus::installing;
    m_title->setText(installing ? QStringLiteral("Kurulum hazırlanıyor") : QStringLiteral("Güncelleme indiriliyor"));
    m_detail->setText(installing ? QStringLiteral("Uygulama birazdan kapanacak ve güncelleme ekranı açılacak.")
                                 : QStringLiteral("%") + QString::number(updatePercent(m_controller.progress()))
                              + QStringLiteral(" tamamlandı"));
    // Preparing the installation has no measurable progress, so the bar gets no value then.
    m_bar->setValue(installing ? std::nullopt : std::optional<double>(m_controller.progress()));
}

void UpdateProgress::reject()
{
    // Neither a click outside nor Esc stops a download or a hand-over.
    if (m_finishing)
        LmDialog::reject();
}

void UpdateProgress::finish()
{
    // Raised before done(), so a reject() during or after the closing is no longer held back.
    m_finishing = true;
    done(QDialog::Accepted);
}

// --- flow ------------------------------------------------------------------------------------

QCoro::Task<void> startUpdateFlow(QWidget *context, UpdateController *controller)
{
    // Ends quietly when there is nothing to install or another step is running, so a repeated
    // click does no harm. The tests also make the dereference of update() below valid.
    if (!context || !controller || !controller->update() || isBusy(controller->status()))
        co_return;
    QPointer<QWidget> screen(context);
    QPointer<UpdateController> updates(controller);
    QPointer<UpdateProgress> progress;
    try {
        // The update data is read here, before the first wait; afterwards the controller is
        // reached only through the guarded pointer.
        auto *prompt = new UpdatePrompt(context, *controller->update());
        QCoro::Task<int> asking = lmAwaitDialog(prompt);
        const int answer = co_await std::move(asking);
        // The window or the controller can vanish while the question is open, and anything but a
        // clear yes ends the flow with nothing started.
        if (!screen || !updates || answer != QDialog::Accepted)
            co_return;

        progress = new UpdateProgress(screen, *updates);
        // Opened before install() starts, so the dialog is already listening when the first
        // progress is reported.
        progress->open();
        QCoro::Task<void> installing = updates->install();
        co_await std::move(installing);
    } catch (...) {
        // install() reports its own failures through the controller; nothing else may escape.
    }
    // A status still at installing means success: the progress dialog stays open on purpose until
    // the program closes. Any other status means that install() came back without a hand-over.
    if (!updates || updates->status() == UpdateStatus::installing)
        co_return; // handed over: the program is ending
    // The dialog may already be gone with its window. It is closed before the message is shown, so
    // the snack bar is not hidden behind it.
    if (progress)
        progress->finish();
    if (screen && updates->message())
        LmSnackBar::show(screen, *updates->message());
}

} // namespace lumora
