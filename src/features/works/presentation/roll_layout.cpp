#include "features/works/presentation/roll_layout.h"

#include "features/works/presentation/receipt_barcode.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace lumora {

namespace {

struct RollFonts
{
    QString regularFamily; // Poppins SemiBold
    QString boldFamily; // Poppins Bold
};

QString loadFont(const QString &file)
{
    const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/") + file);
    const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty())
        throw PrinterError(QStringLiteral("Fiş yazı tipi yüklenemedi: %1").arg(file));
    return families.first();
}

const RollFonts &rollFonts()
{
    // Loaded once on first use and kept for the program's life; a failed load is retried on the
    // next use, since a static initialised by an exception stays uninitialised.
    static const RollFonts fonts{loadFont(QStringLiteral("fonts/fis/Poppins-SemiBold.ttf")),
                                 loadFont(QStringLiteral("fonts/fis/Poppins-Bold.ttf"))};
    return fonts;
}

QByteArray xmpMetadata(const QString &title, const QString &author)
{
    return QStringLiteral("<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>"
                          "<x:xmpmeta xmlns:x='adobe:ns:meta/'>"
                          "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
                          "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'>"
                          "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>%1</rdf:li></rdf:Alt></dc:title>"
                          "<dc:creator><rdf:Seq><rdf:li>%2</rdf:li></rdf:Seq></dc:creator>"
                          "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>")
        .arg(title.toHtmlEscaped(), author.toHtmlEscaped())
        .toUtf8();
}

} // namespace

RollLayout::RollLayout(QPaintDevice &device, QPainter *painter, const PageFormat &format)
    : m_device(device)
    , m_painter(painter)
    , m_k(device.logicalDpiY() / 72.0)
    , m_x(format.marginLeft * m_k)
    , m_width(std::max(format.printedWidth(), 1.0) * m_k)
    , m_y(format.marginTop * m_k)
    , m_top(m_y)
    , m_paperWidth(format.width * m_k)
{
}

void RollLayout::loadFonts()
{
    rollFonts();
}

QFont RollLayout::font(bool strong, double size)
{
    const RollFonts &fonts = rollFonts();
    QFont f(strong ? fonts.boldFamily : fonts.regularFamily);
    f.setWeight(strong ? QFont::Bold : QFont::DemiBold);
    f.setPointSizeF(size);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(true);
    return f;
}

void RollLayout::centred(const QString &text, bool strong, double size)
{
    m_y += block(text, font(strong, size), m_x, m_width, Qt::AlignHCenter);
}

void RollLayout::left(const QString &text, double size, double indent, bool strong)
{
    m_y += block(text, font(strong, size), m_x + indent * m_k, m_width - indent * m_k, Qt::AlignLeft);
}

void RollLayout::rule()
{
    space(5);
    if (m_painter) {
        QPen pen(Qt::black, 1.5 * m_k, Qt::CustomDashLine, Qt::FlatCap);
        pen.setDashPattern({2.0, 2.0}); // in pen widths: 3 pt / 1.5 pt
        m_painter->setPen(pen);
        const double y = m_y + 0.75 * m_k;
        m_painter->drawLine(QPointF(m_x, y), QPointF(m_x + m_width, y));
    }
    space(1.5);
    space(5);
}

void RollLayout::cutMark()
{
    space(6);
    const QFont f = font(false, 6);
    if (m_painter) {
        // "kes" sits on the line at the left, the dashes run from it to the paper's right edge.
        const double mark = naturalWidth(QStringLiteral("kes"), f);
        QTextLayout layout(QStringLiteral("kes"), f, &m_device);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(mark);
        layout.endLayout();
        const double textHeight = line.height();
        m_painter->setPen(Qt::black);
        layout.draw(m_painter, QPointF(m_x, m_y - textHeight / 2));
        QPen pen(Qt::black, 0.75 * m_k, Qt::CustomDashLine, Qt::FlatCap);
        pen.setDashPattern({8.0, 4.0}); // in pen widths: 6 pt / 3 pt
        m_painter->setPen(pen);
        m_painter->drawLine(QPointF(m_x + mark + 2 * m_k, m_y), QPointF(m_paperWidth, m_y));
        m_painter->drawLine(QPointF(0, m_y), QPointF(std::max(0.0, m_x - 2 * m_k), m_y));
    }
    space(6);
}

void RollLayout::row(const QString &label, const QString &value, bool strong, double size)
{
    const QFont f = font(strong, size);
    const double gap = 6 * m_k;
    // A value wider than most of the line wraps too, so the label keeps some room.
    const double valueWidth = std::min(naturalWidth(value, f), (m_width - gap) * 0.6);
    space(1.2);
    const double labelHeight = block(label, f, m_x, m_width - gap - valueWidth, Qt::AlignLeft);
    const double valueHeight = block(value, f, m_x + m_width - valueWidth, valueWidth, Qt::AlignRight);
    m_y += std::max(labelHeight, valueHeight);
    space(1.2);
}

void RollLayout::labelled(const QString &label, const QString &value, double size)
{
    const QFont f = font(true, size);
    const double gap = 6 * m_k;
    const double labelWidth = std::min(naturalWidth(label, f), m_width / 2);
    const double labelHeight = block(label, f, m_x, labelWidth, Qt::AlignLeft);
    const double valueX = m_x + labelWidth + gap;
    const double valueHeight = block(value, f, valueX, m_x + m_width - valueX, Qt::AlignRight);
    m_y += std::max(labelHeight, valueHeight);
}

// Its module is a whole number of dots of a 203 dpi thermal head (3, or 2 on narrow rolls), so
// every bar prints the same width.
void RollLayout::barcode(const QString &text, double height)
{
    const std::optional<BarcodeBars> symbol = code128(text);
    if (!symbol)
        return;
    constexpr double dot = 72.0 / 203; // pt
    constexpr int quiet = 10; // modules of white on each side
    const double printed = m_width / m_k;
    const int total = symbol->modules + 2 * quiet;
    double module = std::clamp(std::floor(printed / total / dot), 1.0, 3.0) * dot;
    if (module * total > printed)
        module = printed / total; // a very long number: as large as the roll allows
    space(3);
    if (m_painter) {
        const double x0 = m_x + (m_width - symbol->modules * module * m_k) / 2;
        m_painter->save();
        m_painter->setRenderHint(QPainter::Antialiasing, false);
        for (const BarcodeBars::Bar &bar : symbol->bars) {
            const QRectF r(x0 + bar.start * module * m_k, m_y, bar.width * module * m_k, height * m_k);
            m_painter->fillRect(r, Qt::black);
        }
        m_painter->restore();
    }
    space(height);
    space(3);
}

double RollLayout::naturalWidth(const QString &text, const QFont &f) const
{
    QTextLayout layout(text, f, &m_device);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    double width = 0;
    if (line.isValid()) {
        line.setNumColumns(std::max<int>(1, text.size()));
        width = line.naturalTextWidth();
    }
    layout.endLayout();
    return std::ceil(width) + 1; // a hair of room so the measured text never wraps
}

// A wrapped paragraph at (x, current y); returns its height. Paints only with a painter.
double RollLayout::block(const QString &text, const QFont &f, double x, double width, Qt::Alignment align)
{
    QTextLayout layout(text, f, &m_device);
    QTextOption option(align);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    double height = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(width, 1.0));
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    if (m_painter) {
        m_painter->setPen(Qt::black);
        layout.draw(m_painter, QPointF(x, m_y));
    }
    return height;
}

bool paintRoll(QPagedPaintDevice &device, const PageFormat &format, const RollContent &content)
{
    RollLayout::loadFonts();
    RollLayout measure(device, nullptr, format);
    content(measure);
    const double height = format.marginTop + measure.contentHeight() + format.marginBottom;

    // A page is described upright; one shorter than it is wide (a single garment tag) is the
    // upright page turned, or the writer would cut it to the narrower side.
    const bool wide = format.width > height;
    const QSizeF upright = wide ? QSizeF(height, format.width) : QSizeF(format.width, height);
    const QPageSize pageSize(upright, QPageSize::Point, QString(), QPageSize::ExactMatch);
    device.setPageLayout(QPageLayout(pageSize, wide ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(),
                                     QPageLayout::Point, QMarginsF()));

    QPainter painter;
    if (!painter.begin(&device))
        return false;
    painter.setRenderHint(QPainter::Antialiasing);
    RollLayout draw(device, &painter, format);
    content(draw);
    return painter.end();
}

QByteArray rollPdf(const QString &title, const QString &author, const PageFormat &format, const RollContent &content,
                   const QString &failure)
{
    RollLayout::loadFonts();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(1200);
        writer.setTitle(title);
        // Qt's writer has no Author entry: the author goes in as Creator and as the XMP author.
        writer.setCreator(author);
        writer.setDocumentXmpMetadata(xmpMetadata(title, author));
        if (!paintRoll(writer, format, content))
            throw PrinterError(failure);
    }
    buffer.close();
    if (bytes.isEmpty())
        throw PrinterError(failure);
    return bytes;
}

} // namespace lumora
