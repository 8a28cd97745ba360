/*
 * Turns a table of ready texts into the bytes of a semicolon-separated file and saves them.
 * csvEncode() sends each cell, header cells included, through csvCell() and joins the lines in
 * memory. csvWrite() then hands the finished bytes to a QSaveFile, which replaces the target only
 * on commit().
 */
#include "core/format/csv_export.h"

#include <QRegularExpression>
#include <QSaveFile>

#include <cmath>
#include <cstdlib>

namespace lumora {

namespace {

bool isAmount(const QString &text)
{
    // Accepts the form csvAmount() writes, so -12,50 stays a number for the spreadsheet while -A1
    // gets the apostrophe.
    static const QRegularExpression amount(QStringLiteral("^-?\\d+(,\\d+)?$"));
    return amount.match(text).hasMatch();
}

bool startsFormula(const QString &text)
{
    if (text.isEmpty())
        return false;
    const QChar first = text.front();
    return first == u'=' || first == u'+' || first == u'-' || first == u'@' || first == u'\t' || first == u'\r';
}

} // namespace

QString csvDate(const std::optional<QDateTime> &value)
{
    if (!value || !value->isValid())
        return {};
    // The day on this PC's calendar, as the screens show it.
    return value->toLocalTime().date().toString(QStringLiteral("dd.MM.yyyy"));
}

QString csvAmount(double amount)
{
    if (!std::isfinite(amount))
        return {};
    // Works in whole cents so that rounding carries into the whole part: 2.999 gives 300, hence
    // 3,00. The sign is later taken from the rounded cents, so -0.001 comes out as 0,00 without a
    // minus.
    const long long cents = std::llround(amount * 100);
    const long long whole = std::llabs(cents) / 100;
    const long long fraction = std::llabs(cents) % 100;
    return QStringLiteral("%1%2,%3")
        .arg(cents < 0 ? QStringLiteral("-") : QString())
        .arg(whole)
        .arg(fraction, 2, 10, QLatin1Char('0'));
}

QString csvCell(const QString &text)
{
    QString cell = text;
    // The apostrophe goes in before the quoting, so that it ends up inside the quotes: =A1;B1
    // becomes "'=A1;B1".
    if (startsFormula(cell) && !isAmount(cell))
        cell.prepend(u'\'');
    const bool quote = cell.contains(u';') || cell.contains(u'"') || cell.contains(u'\n') || cell.contains(u'\r');
    if (!quote)
        return cell;
    cell.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + cell + u'"';
}

QByteArray csvEncode(const CsvTable &table)
{
    QString text;
    auto line = [&text](const QStringList &cells) {
        for (qsizetype i = 0; i < cells.size(); ++i) {
            if (i > 0)
                text += u';';
            text += csvCell(cells[i]);
        }
        text += QStringLiteral("\r\n");
    };
    line(table.header);
    for (const QStringList &row : table.rows)
        line(row);
    return QByteArrayLiteral("\xEF\xBB\xBF") + text.toUtf8();
}

std::optional<QString> csvWrite(const QString &path, const CsvTable &table)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("Dosya yazılamadı: %1").arg(file.errorString());
    const QByteArray bytes = csvEncode(table);
    if (file.write(bytes) != bytes.size() || !file.commit())
        return QStringLiteral("Dosya yazılamadı: %1").arg(file.errorString());
    return std::nullopt;
}

} // namespace lumora
