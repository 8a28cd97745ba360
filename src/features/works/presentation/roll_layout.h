#pragma once

#include "core/platform/print_service.h"

#include <QByteArray>
#include <QFont>
#include <QString>

#include <functional>

class QPagedPaintDevice;
class QPainter;
class QPaintDevice;

namespace lumora {

// The column every document of the thermal roll is laid out in (receipt, garment tags, day
// report): lines top to bottom in the receipt fonts. Without a painter it only measures, so the
// page height can be set before painting; both passes use the device's own metrics, so they agree
// exactly.
class RollLayout
{
public:
    RollLayout(QPaintDevice &device, QPainter *painter, const PageFormat &format);

    double contentHeight() const { return (m_y - m_top) / m_k; }
    double printedWidth() const { return m_width / m_k; }

    void space(double pt) { m_y += pt * m_k; }
    void centred(const QString &text, bool strong, double size);
    void left(const QString &text, double size, double indent = 0, bool strong = false);
    // A dashed rule: 3 pt dashes, 3 pt gaps, 1.5 pt thick, 5 pt of space above and below.
    void rule();
    // Where the roll is cut between two pieces: a thin long-dashed line across the whole paper
    // width with a small "kes" mark at its left, 6 pt of space above and below.
    void cutMark();
    // Label on the left taking the free width (wrapping), 6 pt, the value right-aligned.
    void row(const QString &label, const QString &value, bool strong = false, double size = 10);
    // `label` on the left, 6 pt, `value` filling the rest of the line, right-aligned.
    void labelled(const QString &label, const QString &value, double size);
    // The Code 128 symbol of `text`, centred, with its quiet zones, `height` pt high. A text that
    // Code 128 cannot carry gets no barcode.
    void barcode(const QString &text, double height);

    // The receipt fonts (loaded once); PrinterError when an asset cannot be loaded.
    static void loadFonts();
    static QFont font(bool strong, double size);

private:
    double naturalWidth(const QString &text, const QFont &f) const;
    double block(const QString &text, const QFont &f, double x, double width, Qt::Alignment align);

    QPaintDevice &m_device;
    QPainter *m_painter;
    double m_k; // device units per point
    double m_x;
    double m_width;
    double m_y;
    double m_top;
    double m_paperWidth;
};

using RollContent = std::function<void(RollLayout &)>;

// Sets the device's page to the format's width and the content's height, then paints the content.
// False when the device refuses to begin or to finish.
bool paintRoll(QPagedPaintDevice &device, const PageFormat &format, const RollContent &content);

// The content as a one-page PDF with the title and the author (as creator and XMP author).
// PrinterError with `failure` when it cannot be made.
QByteArray rollPdf(const QString &title, const QString &author, const PageFormat &format, const RollContent &content,
                   const QString &failure);

} // namespace lumora
