#pragma once

// The kit's text: LmLabel, styled runs that wrap, cut or shrink.

#include "core/theme/lm_theme.h"

#include <QWidget>

#include <memory>
#include <vector>

namespace lumora {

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
    explicit LmLabel(const QString &text = {}, const LmTextStyle &style = LmText::style(14), QWidget *parent = nullptr);
    ~LmLabel() override;

    QString text() const;
    void setText(const QString &text);
    void setSpans(std::vector<LmSpan> spans);
    const LmTextStyle &textStyle() const { return m_spans.front().style; }
    void setTextStyle(const LmTextStyle &style);
    void setColor(LmInk ink);

    void setWrap(bool wrap); // several lines (default)
    void setElide(bool elide); // one line, cut with "…"
    void setShrinkToFit(bool shrink); // one line, scaled down (never up) to the width, centred vertically
    void setAlignment(Qt::Alignment alignment); // horizontal part used
    bool isElided() const; // after the last layout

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

} // namespace lumora
