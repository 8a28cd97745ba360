#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace lumora {

// A table as a spreadsheet gets it: one header line and rows of cells that are already texts.
// Build the cells with csvDate / csvAmount so every export writes dates and amounts alike.
struct CsvTable
{
    QStringList header;
    QList<QStringList> rows;
};

// dd.MM.yyyy of the value's own calendar date; empty when there is none.
QString csvDate(const std::optional<QDateTime> &value);
// The amount to the kuruş with a decimal comma and no grouping: 1250.5 gives 1250,50.
QString csvAmount(double amount);

// One cell as written between the separators: quoted when it holds ";", a quote or a line break
// (quotes doubled). A text that a spreadsheet would run as a formula (leading =, +, -, @, tab or
// carriage return) gets a leading apostrophe, unless it is an amount as csvAmount writes it.
QString csvCell(const QString &text);

// UTF-8 with a byte order mark, ";" between cells, CRLF after every line (the header first).
QByteArray csvEncode(const CsvTable &table);

// Writes the table to `path` in one go (the old file stays untouched when writing fails).
// Returns the Turkish reason on failure, nothing on success.
std::optional<QString> csvWrite(const QString &path, const CsvTable &table);

} // namespace lumora
