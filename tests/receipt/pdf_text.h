/*
 * Turns the bytes of a PDF into lines of text with positions that a test can compare. The bytes go
 * into a temporary file, a command-line tool reads it, and its output is parsed into words, which
 * are then sorted and grouped into lines. Nothing throws: an unwritable file gives an empty
 * result, and a tool that does not start gives a short message, in which the parser finds no page
 * and no word. Callers should therefore check the page count or the lines before relying on the
 * text.
 */
#pragma once

// Reads a PDF back with poppler's command-line tools: words with their boxes (pdftotext -bbox),
// grouped into lines, plus pdfinfo and pdffonts output.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

namespace lumora::test {

struct PdfWord
{
    QString text;
    // In points, measured from the top left of the page, so a larger y is further down.
    double xMin, yMin, xMax, yMax;
};

struct PdfLine
{
    QList<PdfWord> words;
    QString text() const
    {
        QStringList parts;
        for (const PdfWord &w : words)
            parts << w.text;
        return parts.join(QLatin1Char(' '));
    }
    // These four need at least one word; readPdf() adds a word to each new line at once. Left and
    // right come from the outer words, top and bottom from the first word alone.
    double xMin() const { return words.first().xMin; }
    double xMax() const { return words.last().xMax; }
    double yMin() const { return words.first().yMin; }
    double yMax() const { return words.first().yMax; }
};

struct PdfText
{
    double pageWidth = 0;
    double pageHeight = 0;
    int pages = 0;
    QList<PdfLine> lines;

    QStringList texts() const
    {
        QStringList out;
        for (const PdfLine &l : lines)
            out << l.text();
        return out;
    }
    // Index of the first line whose text starts with `start` (whole words), or -1.
    int find(const QString &start) const
    {
        for (int i = 0; i < lines.size(); ++i) {
            const QString t = lines[i].text();
            // The added space keeps to whole words: "Total" finds "Total 12" but not "Totals 12".
            if (t == start || t.startsWith(start + QLatin1Char(' ')))
                return i;
        }
        return -1;
    }
};

inline QString runTool(const QString &program, const QStringList &args, const QByteArray &input = {})
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted())
        return QStringLiteral("<%1 did not start>").arg(program);
    p.write(input);
    // Closing the channel tells a tool that reads standard input that no more is coming; without
    // it such a tool would wait until the timeout.
    p.closeWriteChannel();
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

inline QString unescape(QString s)
{
    s.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    s.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    s.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    s.replace(QStringLiteral("&apos;"), QStringLiteral("'"));
    // Must come last: "&amp;lt;" stands for the text "&lt;", and replacing the ampersand first
    // would turn it into "<".
    s.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return s;
}

inline PdfText readPdf(const QByteArray &pdf)
{
    PdfText out;
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("doc.pdf"));
    QFile f(in);
    if (!f.open(QIODevice::WriteOnly))
        return out;
    f.write(pdf);
    // Closing writes out what is still buffered, so the tool sees the complete file.
    f.close();
    const QString html = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), in, QStringLiteral("-")});

    static const QRegularExpression pageRe(QStringLiteral(R"re(<page width="([\d.]+)" height="([\d.]+)")re"));
    auto pm = pageRe.globalMatch(html);
    while (pm.hasNext()) {
        const auto m = pm.next();
        // Every page is counted, but only the first one sets the size.
        if (out.pages++ == 0) {
            out.pageWidth = m.captured(1).toDouble();
            out.pageHeight = m.captured(2).toDouble();
        }
    }
    // The word's text runs up to the next "<". A real one inside a word arrives as "&lt;", so it
    // cannot end the match early.
    static const QRegularExpression wordRe(
        QStringLiteral(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    QList<PdfWord> words;
    auto wm = wordRe.globalMatch(html);
    while (wm.hasNext()) {
        const auto m = wm.next();
        words.append(PdfWord{unescape(m.captured(5)), m.captured(1).toDouble(), m.captured(2).toDouble(),
                             m.captured(3).toDouble(), m.captured(4).toDouble()});
    }
    // Words of one line share their box top (to a fraction of a point).
    std::stable_sort(words.begin(), words.end(), [](const PdfWord &a, const PdfWord &b) {
        if (std::abs(a.yMin - b.yMin) > 0.5)
            return a.yMin < b.yMin;
        return a.xMin < b.xMin;
    });
    for (const PdfWord &w : words) {
        // Compares with the first word of the current line: after a top of 100.0, a word at 100.3
        // joins the line and one at 100.8 starts a new one.
        if (out.lines.isEmpty() || std::abs(out.lines.last().yMin() - w.yMin) > 0.5)
            out.lines.append(PdfLine{});
        out.lines.last().words.append(w);
    }
    return out;
}

// For tools that take the file as their only argument; the output comes back unparsed. The folder
// is removed on return, after runTool() has waited for the tool.
inline QString pdfTool(const QString &tool, const QByteArray &pdf)
{
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("doc.pdf"));
    QFile f(in);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(pdf);
    f.close();
    return runTool(tool, {in});
}

} // namespace lumora::test
