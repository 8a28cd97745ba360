#pragma once

// Surfaces: the card, the titled panel and the statistic card; and what lets the page show
// through a scroll area.

#include "core/theme/lm_theme.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QAbstractScrollArea;
class QVBoxLayout;

namespace lumora {

class LmLabel;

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

// Lets what is behind a scroll area or a list view show through: no background of its own.
void lmSeeThrough(QAbstractScrollArea *area);

} // namespace lumora
