#pragma once

// The shared components. Each paints itself from the palette of the theme it is shown in
// (LmContext::lm), so a theme change needs nothing but a repaint.

#include "core/lm_tone.h"
#include "core/network/lm_message.h"
#include "core/theme/lm_theme.h"
#include "core/widgets/lm_dialogs.h"

#include <QAbstractButton>
#include <QPixmap>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTextLayout;
class QVBoxLayout;
class QHBoxLayout;
class QVariantAnimation;
class QTimer;

namespace lumora {

// The pointer rule: the hand over anything clickable, the arrow while it is disabled.
// The theme applies it to every button, check box and radio button by itself.
struct LmClickCursor
{
    // Gives the rule to any widget (rows, chips, drop-downs) and keeps it when its state changes.
    static void apply(QWidget *widget);
    static void update(QWidget *widget);
};

// --- text ------------------------------------------------------------------------------------

// A run of text with its own style inside an LmLabel.
struct LmSpan
{
    QString text;
    LmTextStyle style;
    double opacity = 1.0;
};

// The kit's text: styled, wrapping (default) or one line with an ellipsis, or shrunk to fit.
class LmLabel : public QWidget
{
    Q_OBJECT
public:
    explicit LmLabel(const QString &text = {}, const LmTextStyle &style = LmText::style(14),
                     QWidget *parent = nullptr);
    ~LmLabel() override;

    QString text() const;
    void setText(const QString &text);
    void setSpans(std::vector<LmSpan> spans);
    const LmTextStyle &textStyle() const { return m_spans.front().style; }
    void setTextStyle(const LmTextStyle &style);
    void setColor(LmInk ink);

    void setWrap(bool wrap);          // several lines (default)
    void setElide(bool elide);        // one line, cut with "…"
    void setShrinkToFit(bool shrink); // one line, scaled down (never up) to the width, centred vertically
    void setAlignment(Qt::Alignment alignment); // horizontal part used
    bool isElided() const;            // after the last layout

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Layout;
    const Layout &layoutFor(double width) const;
    void invalidate();
    std::vector<LmSpan> m_spans;
    bool m_wrap = true;
    bool m_elide = false;
    bool m_shrink = false;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    mutable std::unique_ptr<Layout> m_layout;
};

// --- icons -----------------------------------------------------------------------------------

class LmIcon : public QWidget
{
    Q_OBJECT
public:
    // No colour: `ink` of the theme shown.
    explicit LmIcon(const QString &name, int size = 20, std::optional<LmInk> color = std::nullopt,
                    QWidget *parent = nullptr);

    void setName(const QString &name);
    void setColor(std::optional<LmInk> color);
    QString name() const { return m_name; }

    // The 32 known names.
    static const QStringList &names();
    static bool isKnown(const QString &name);
    // The drawing actually used for a name: the name itself, or "sparkles" for an unknown one.
    static QString resolvedName(const QString &name);
    // The icon at size x size logical pixels, every drawn pixel in `color` (cached).
    static QPixmap pixmap(const QString &name, int size, const QColor &color, qreal devicePixelRatio = 1.0);
    static void paint(QPainter &painter, const QRectF &rect, const QString &name, const QColor &color);

    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    int m_size;
    std::optional<LmInk> m_color;
};

// An icon in a rounded square (radius 13) of `size`; the icon is half the size.
class LmIconBox : public QWidget
{
    Q_OBJECT
public:
    explicit LmIconBox(const QString &icon, int size = 42, std::optional<LmInk> fill = std::nullopt,
                       std::optional<LmInk> iconColor = std::nullopt, QWidget *parent = nullptr);
    void setIcon(const QString &icon);
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_icon;
    int m_size;
    std::optional<LmInk> m_fill;
    std::optional<LmInk> m_iconColor;
};

// A compact round icon button with a tooltip (close buttons, toolbar actions).
class LmIconButton : public QAbstractButton
{
    Q_OBJECT
public:
    LmIconButton(const QString &icon, int iconSize, const QString &tooltip,
                 std::optional<LmInk> color = std::nullopt, QWidget *parent = nullptr);
    void setIconName(const QString &icon);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_icon;
    int m_iconSize;
    std::optional<LmInk> m_color;
};

// An indeterminate circular progress spinner. Runs only while visible.
class LmSpinner : public QWidget
{
    Q_OBJECT
public:
    explicit LmSpinner(int size = 16, double stroke = 2, std::optional<LmInk> color = std::nullopt,
                       QWidget *parent = nullptr);
    void setColor(std::optional<LmInk> color);
    QSize sizeHint() const override { return {m_size, m_size}; }
    // Draws one frame at `rect`, for components that paint their own spinner.
    static void paint(QPainter &painter, const QRectF &rect, double stroke, const QColor &color, int phaseMs);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_size;
    double m_stroke;
    std::optional<LmInk> m_color;
    QTimer *m_timer;
};

// --- buttons ---------------------------------------------------------------------------------

enum class LmButtonKind { brand, ghost, danger };

// The application's only button style. It is enabled only while it has a press action and is not
// busy; busy shows a spinner in place of the icon.
class LmButton : public QAbstractButton
{
    Q_OBJECT
public:
    LmButton(const QString &label, const QString &icon = {}, std::function<void()> onPressed = {},
             LmButtonKind kind = LmButtonKind::brand, int height = 46, QWidget *parent = nullptr);

    void setLabel(const QString &label);
    QString label() const { return text(); }
    void setIconName(const QString &icon);
    QString iconName() const { return m_icon; }
    void setOnPressed(std::function<void()> onPressed);
    bool hasAction() const { return static_cast<bool>(m_onPressed); }
    void setKind(LmButtonKind kind);
    LmButtonKind kind() const { return m_kind; }
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    void setButtonHeight(int height);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void refreshEnabled();
    QString m_icon;
    std::function<void()> m_onPressed;
    LmButtonKind m_kind;
    int m_height;
    bool m_busy = false;
    bool m_hover = false;
    QTimer *m_spin;
};

// --- surfaces --------------------------------------------------------------------------------

// The base surface: `surface` fill, 1 px `line` border, radius 28 and a soft shadow.
class LmCard : public QWidget
{
    Q_OBJECT
public:
    explicit LmCard(QWidget *child = nullptr, int inset = 0, QWidget *parent = nullptr);

    QVBoxLayout *contentLayout() const { return m_layout; }
    void setChild(QWidget *child);
    void setInset(int inset);
    // Children are clipped to the rounded corners (for bodies that run to the edges).
    void setClipsChildren(bool clip);
    // Paints all of `widget` as a card face without the shadow: `surface` fill, 1 px `line`
    // border, corners of `radius` (for the other framed surfaces of the kit).
    static void paintFace(QWidget *widget, double radius);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchParent();
    void updateShadow();
    QVBoxLayout *m_layout = nullptr;
    QPointer<QWidget> m_watchedParent;
    QWidget *m_cornerMask = nullptr;
};

// A titled card.
class LmPanel : public LmCard
{
    Q_OBJECT
public:
    LmPanel(const QString &title, QWidget *body = nullptr, const QString &subtitle = {}, bool flush = false,
            QWidget *parent = nullptr);
    void setBody(QWidget *body);
    QWidget *body() const { return m_body; }
    LmLabel *titleLabel() const { return m_title; }

private:
    QVBoxLayout *m_bodySlot;
    LmLabel *m_title;
    QWidget *m_body = nullptr;
};

// A statistic card.
class LmStat : public LmCard
{
    Q_OBJECT
public:
    LmStat(const QString &icon, const QString &label, const QString &value, const QString &caption,
           std::optional<LmInk> boxFill = std::nullopt, std::optional<LmInk> iconColor = std::nullopt,
           QWidget *parent = nullptr);
    void setValue(const QString &value);
    void setCaption(const QString &caption);
    LmLabel *valueLabel() const { return m_value; }

private:
    LmLabel *m_value;
    LmLabel *m_caption;
};

// --- chips -----------------------------------------------------------------------------------

struct LmChipOption
{
    QString value;
    QString label;
    std::optional<int> count;
};

class LmChip;

// A segmented single-choice selector. It never changes the selection by itself: a click reports
// the option's value (also for the selected one) and the owner calls setSelected.
class LmChips : public QScrollArea
{
    Q_OBJECT
public:
    LmChips(std::vector<LmChipOption> options, const QString &selected,
            std::function<void(const QString &)> onChanged = {}, const QString &keyPrefix = QStringLiteral("chip"),
            QWidget *parent = nullptr);

    void setOptions(std::vector<LmChipOption> options);
    void setSelected(const QString &value);
    QString selected() const { return m_selected; }
    void setOnChanged(std::function<void(const QString &)> onChanged);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void changed(const QString &value);

protected:
    void wheelEvent(QWheelEvent *event) override;

private:
    void rebuild();
    std::vector<LmChipOption> m_options;
    QString m_selected;
    std::function<void(const QString &)> m_onChanged;
    QString m_keyPrefix;
    QWidget *m_track;
    QHBoxLayout *m_trackLayout;
    std::vector<LmChip *> m_chips;
};

// --- notices, fields, labels -----------------------------------------------------------------

// A notice bar for a message; object name "noticeBar".
class LmNotice : public QWidget
{
    Q_OBJECT
public:
    explicit LmNotice(const LmMessage &message, std::function<void()> onClose = {}, QWidget *parent = nullptr);
    void setMessage(const LmMessage &message);
    LmMessage message() const { return m_message; }
    bool hasCloseButton() const { return m_close != nullptr; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    LmMessage m_message;
    LmIcon *m_icon;
    LmLabel *m_text;
    LmIconButton *m_close = nullptr;
};

// A labelled wrapper around an input control; 14 of space follow it.
class LmField : public QWidget
{
    Q_OBJECT
public:
    LmField(const QString &label, QWidget *control, const QString &hint = {}, const QString &help = {},
            QWidget *parent = nullptr);
    QWidget *control() const { return m_control; }
    void setHelp(const QString &help);

private:
    QWidget *m_control;
    LmLabel *m_help;
};

// A small status label: a dot and the text on the tone's pill colours.
class LmPill : public QWidget
{
    Q_OBJECT
public:
    LmPill(const QString &text, LmTone tone, QWidget *parent = nullptr);
    void setText(const QString &text);
    void setTone(LmTone tone);
    QString text() const { return m_text; }
    LmTone tone() const { return m_tone; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    LmTone m_tone;
};

// Initials of a name in a rounded square.
class LmAvatar : public QWidget
{
    Q_OBJECT
public:
    LmAvatar(const QString &name, int size = 40, bool solid = false, QWidget *parent = nullptr);
    void setName(const QString &name);
    QString initials() const;
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    int m_size;
    bool m_solid;
};

// What a list or panel shows when it has nothing to show.
class LmEmpty : public QWidget
{
    Q_OBJECT
public:
    LmEmpty(const QString &icon, const QString &title, const QString &message, QWidget *action = nullptr,
            QWidget *parent = nullptr);
};

// The brand logo for the theme shown, at a given height.
class LmLogo : public QWidget
{
    Q_OBJECT
public:
    explicit LmLogo(int height = 32, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    // The resource drawn in the theme shown.
    QString resourcePath() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_height;
};

// --- dialogs and floating messages -----------------------------------------------------------

// The frame of the larger modal dialogs: header with title, subtitle and a close button, a body
// that alone scrolls, and actions laid out from the right end, wrapping when they do not fit.
class LmDialogFrame : public LmDialog
{
    Q_OBJECT
public:
    LmDialogFrame(QWidget *parent, const QString &title, const QString &subtitle, int maxWidth = 520);

    void addBody(QWidget *widget);
    QVBoxLayout *bodyLayout() const { return m_body; }
    void addAction(QWidget *action);
    LmIconButton *closeButton() const { return m_closeButton; }

private:
    QVBoxLayout *m_body;
    QWidget *m_actions;
    LmIconButton *m_closeButton;
};

// The floating message at the bottom of the window; shown for 4 s, a newer one replaces it.
struct LmSnackBar
{
    static void show(QWidget *anyWidgetInWindow, const QString &text);
    static void show(QWidget *anyWidgetInWindow, const LmMessage &message);
};

} // namespace lumora
