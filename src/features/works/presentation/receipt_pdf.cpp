#include "features/works/presentation/receipt_pdf.h"

#include "core/format/format.h"
#include "features/works/presentation/receipt_barcode.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace lumora {

namespace {

constexpr double mm = PageFormat::mm;

struct ReceiptFonts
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

const ReceiptFonts &receiptFonts()
{
    // Loaded once on first use and kept for the program's life; a failed load is retried on the
    // next use, since a static initialised by an exception stays uninitialised.
    static const ReceiptFonts fonts{loadFont(QStringLiteral("fonts/fis/Poppins-SemiBold.ttf")),
                                    loadFont(QStringLiteral("fonts/fis/Poppins-Bold.ttf"))};
    return fonts;
}

// Lays the receipt out top to bottom. Without a painter it only measures, so the page height can
// be set before painting; both passes use the device's own metrics, so they agree exactly.
class Layout
{
public:
    Layout(QPaintDevice &device, QPainter *painter, const PageFormat &format)
        : m_device(device)
        , m_painter(painter)
        , m_k(device.logicalDpiY() / 72.0)
        , m_x(format.marginLeft * m_k)
        , m_width(std::max(format.printedWidth(), 1.0) * m_k)
        , m_y(format.marginTop * m_k)
        , m_top(m_y)
    {
    }

    double contentHeight() const { return (m_y - m_top) / m_k; }

    void space(double pt) { m_y += pt * m_k; }

    void centred(const QString &text, bool strong, double size)
    {
        m_y += block(text, font(strong, size), m_x, m_width, Qt::AlignHCenter);
    }

    void left(const QString &text, double size, double indent = 0)
    {
        m_y += block(text, font(false, size), m_x + indent * m_k, m_width - indent * m_k, Qt::AlignLeft);
    }

    // A dashed rule: 3 pt dashes, 3 pt gaps, 1.5 pt thick, 5 pt of space above and below.
    void rule()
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

    // Label on the left taking the free width (wrapping), 6 pt, the value right-aligned.
    void row(const QString &label, const QString &value, bool strong = false, double size = 10)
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

    // "Müşteri" on the left, 6 pt, the name filling the rest of the line, right-aligned.
    void customer(const QString &name)
    {
        const QFont f = font(true, 15);
        const QString label = QStringLiteral("Müşteri");
        const double gap = 6 * m_k;
        const double labelWidth = std::min(naturalWidth(label, f), m_width / 2);
        const double labelHeight = block(label, f, m_x, labelWidth, Qt::AlignLeft);
        const double nameX = m_x + labelWidth + gap;
        const double nameHeight = block(name, f, nameX, m_x + m_width - nameX, Qt::AlignRight);
        m_y += std::max(labelHeight, nameHeight);
    }

    // The Code 128 symbol of `text`, centred, with its quiet zones. Its module is a whole number of
    // dots of a 203 dpi thermal head (3, or 2 on narrow rolls), so every bar prints the same width.
    // A text that Code 128 cannot carry gets no barcode: the number above it is still printed.
    void barcode(const QString &text)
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
        const double height = 10 * mm;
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

private:
    QFont font(bool strong, double size) const
    {
        const ReceiptFonts &fonts = receiptFonts();
        QFont f(strong ? fonts.boldFamily : fonts.regularFamily);
        f.setWeight(strong ? QFont::Bold : QFont::DemiBold);
        f.setPointSizeF(size);
        f.setHintingPreference(QFont::PreferNoHinting);
        f.setKerning(true);
        return f;
    }

    double naturalWidth(const QString &text, const QFont &f) const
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
    double block(const QString &text, const QFont &f, double x, double width, Qt::Alignment align)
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

    QPaintDevice &m_device;
    QPainter *m_painter;
    double m_k; // device units per point
    double m_x;
    double m_width;
    double m_y;
    double m_top;
};

void layOut(Layout &l, const WorkDetail &work, const std::optional<QString> &copyLabel)
{
    if (copyLabel) {
        l.centred(*copyLabel, true, 9);
        l.space(4);
    }
    l.centred(work.shop.name, true, 14);
    if (work.shop.address)
        l.centred(*work.shop.address, false, 9);
    if (work.shop.phone)
        l.centred(QStringLiteral("Tel: ") + *work.shop.phone, false, 9);
    l.rule();

    l.customer(work.customerName);
    l.row(QStringLiteral("Fiş No"), work.receiptNo, true);
    l.barcode(work.receiptNo);
    l.row(QStringLiteral("Tarih"), tarihSaat(work.createdAt));
    l.row(QStringLiteral("Teslim"), tarih(work.dueDate), true);
    l.rule();

    for (const WorkItem &item : work.items) {
        l.row(QString::number(item.qty) + QStringLiteral(" × ") + item.name, para(item.lineAmount()));
        if (item.note) {
            l.space(1);
            l.left(*item.note, 8.5, 8);
        }
    }
    l.rule();

    l.row(QStringLiteral("TOPLAM"), para(work.total), true, 12.5);
    if (work.paid) {
        l.row(QStringLiteral("Ödenen"), para(*work.paid));
        l.row(QStringLiteral("Kalan"), para(work.remaining()), true);
    }
    if (work.note) {
        l.rule();
        l.left(QStringLiteral("Not: ") + *work.note, 8.5);
    }
    l.rule();

    l.centred(QStringLiteral("Teslim alırken bu fişi ibraz ediniz."), false, 8.5);
    l.centred(QStringLiteral("Bizi tercih ettiğiniz için teşekkürler."), false, 8.5);
    if (work.shop.hours)
        l.centred(*work.shop.hours, false, 8.5);
    l.rule();

    l.centred(QStringLiteral("Lütfen ürünlerinizi bilgilendirme sonrası en yakın zamanda geri alın. "
                             "30 gün boyunca teslim alınmayan ürünlerin sorumluluğu bize ait değildir."),
              false, 8.5);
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

const PageFormat &ReceiptPdf::format()
{
    static const PageFormat roll = fitTo(PageFormat{80 * mm, PageFormat::unbounded, 0, 0, 0, 0});
    return roll;
}

PageFormat ReceiptPdf::fitTo(const PageFormat &reported)
{
    const double w = reported.width;
    const double left = std::max(reported.marginLeft, 2 * mm);
    const double rightEdge = std::min(reported.marginLeft + 70 * mm, w - reported.marginRight - 2 * mm);
    return PageFormat{w, PageFormat::unbounded, left, 3 * mm, w - rightEdge, 3 * mm};
}

const QStringList &ReceiptPdf::copyLabels()
{
    static const QStringList labels{QStringLiteral("MÜŞTERİ NÜSHASI"), QStringLiteral("İŞYERİ NÜSHASI")};
    return labels;
}

QString ReceiptPdf::jobName(const WorkDetail &work, const QString &copyLabel)
{
    return QStringLiteral("Fiş ") + work.receiptNo + QStringLiteral(" - ") + copyLabel;
}

void ReceiptPdf::loadFonts()
{
    receiptFonts();
}

bool ReceiptPdf::paint(QPagedPaintDevice &device, const WorkDetail &work, const std::optional<QString> &copyLabel,
                       const PageFormat &format)
{
    loadFonts();
    Layout measure(device, nullptr, format);
    layOut(measure, work, copyLabel);
    const double height = format.marginTop + measure.contentHeight() + format.marginBottom;

    const QSizeF size(format.width, height);
    const QPageSize pageSize(size, QPageSize::Point, QString(), QPageSize::ExactMatch);
    device.setPageLayout(QPageLayout(pageSize,
                                     size.width() > size.height() ? QPageLayout::Landscape : QPageLayout::Portrait,
                                     QMarginsF(), QPageLayout::Point, QMarginsF()));

    QPainter painter;
    if (!painter.begin(&device))
        return false;
    painter.setRenderHint(QPainter::Antialiasing);
    Layout draw(device, &painter, format);
    layOut(draw, work, copyLabel);
    return painter.end();
}

QByteArray ReceiptPdf::build(const WorkDetail &work, const std::optional<QString> &copyLabel, const PageFormat &format)
{
    loadFonts();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(1200);
        const QString title = QStringLiteral("Fiş ") + work.receiptNo;
        writer.setTitle(title);
        // Qt's writer has no Author entry: the shop goes in as Creator and as the XMP author.
        writer.setCreator(work.shop.name);
        writer.setDocumentXmpMetadata(xmpMetadata(title, work.shop.name));
        if (!paint(writer, work, copyLabel, format))
            throw PrinterError(QStringLiteral("Fiş hazırlanamadı: PDF belgesi oluşturulamadı."));
    }
    buffer.close();
    if (bytes.isEmpty())
        throw PrinterError(QStringLiteral("Fiş hazırlanamadı: PDF belgesi oluşturulamadı."));
    return bytes;
}

QCoro::Task<> ReceiptPdf::print(WorkDetail work, ReceiptPrinterSetup printers)
{
    return print(std::move(work), printers, copyLabels());
}

QCoro::Task<> ReceiptPdf::print(WorkDetail work, ReceiptPrinterSetup printers, QStringList copies)
{
    loadFonts(); // a missing font fails the print before anything reaches the printer
    // Tasks are named locals: GCC 12 mishandles temporaries across a co_await in an expression.
    QCoro::Task<std::optional<Printer>> resolving = printers.resolve();
    const std::optional<Printer> printer = co_await std::move(resolving);
    if (!printer)
        throw PrinterError(QStringLiteral("Kullanılabilir yazıcı bulunamadı."));
    for (const QString &label : copies) {
        PrintJob job;
        job.name = jobName(work, label);
        job.format = format();
        job.pdf = [work, label](const PageFormat &paper) { return build(work, label, fitTo(paper)); };
        job.paint = [work, label](QPagedPaintDevice &device, const PageFormat &paper) {
            return paint(device, work, label, fitTo(paper));
        };
        QCoro::Task<bool> printing = printers.service().print(*printer, std::move(job));
        const bool printed = co_await std::move(printing);
        if (!printed)
            throw PrinterError(QStringLiteral("Yazdırma yazıcı tarafından iptal edildi."));
    }
}

} // namespace lumora
