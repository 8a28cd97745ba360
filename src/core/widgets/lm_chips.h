#pragma once

// Chips and pills: the single-choice chip selector and the status pill.

#include "core/lm_tone.h"

#include <QScrollArea>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QHBoxLayout;
class QPainter;
class QRectF;

namespace lumora {

struct LmPalette;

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

    // A pill's exact size for `text`, and a pill painted into `rect` (for views that paint their rows).
    static QSizeF sizeFor(const QString &text);
    static void paint(QPainter &painter, const QRectF &rect, const QString &text, LmTone tone,
                      const LmPalette &palette);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    LmTone m_tone;
};

} // namespace lumora
