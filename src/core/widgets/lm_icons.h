#pragma once

// Icons: the icon, the icon in a rounded square, the round icon button, the spinner and the
// progress bar.

#include "core/theme/lm_theme.h"

#include <QAbstractButton>
#include <QPixmap>
#include <QWidget>

#include <optional>

class QTimer;
class QVariantAnimation;

namespace lumora {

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
    LmIconButton(const QString &icon, int iconSize, const QString &tooltip, std::optional<LmInk> color = std::nullopt,
                 QWidget *parent = nullptr);
    void setIconName(const QString &icon);
    void setColor(std::optional<LmInk> color);
    std::optional<LmInk> color() const { return m_color; }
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

// A bar of progress across its width. With a value it fills that share; without one a stretch of
// 30 % slides across, looping, and only while shown. `thin`: 3 px, square, on a faint brand track
// (under a header, over a list while a load runs); `rounded`: 8 px on a `line` track.
class LmProgressBar : public QWidget
{
    Q_OBJECT
public:
    enum class Look { thin, rounded };
    explicit LmProgressBar(Look look = Look::thin, QWidget *parent = nullptr);
    // Nothing: indeterminate.
    void setValue(std::optional<double> value);
    std::optional<double> value() const { return m_value; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void animate();

    Look m_look;
    std::optional<double> m_value;
    QVariantAnimation *m_run;
};

} // namespace lumora
