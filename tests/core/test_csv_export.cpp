/*
 * Pins the exact text and bytes of the CSV export: how one cell is quoted, how amounts and dates
 * are written, and how a whole table is encoded and saved. Qt Test runs each _data slot first and
 * then calls the slot of the same name without the suffix once for each row. The encoding test
 * puts cell quoting and csvAmount together in one table, and the file test compares the saved
 * bytes with csvEncode rather than with a literal.
 */
#include "core/format/csv_export.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace lumora;

class TestCsvExport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cell_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("written");
        QTest::newRow("plain") << QStringLiteral("Ayşe Yılmaz") << QStringLiteral("Ayşe Yılmaz");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("separator") << QStringLiteral("Paça; bel") << QStringLiteral("\"Paça; bel\"");
        // The curly quotes pass through as they are. Each straight quote is doubled, and the whole
        // cell is wrapped in straight quotes.
        QTest::newRow("quotes") << QStringLiteral("“Acil” \"bugün\"") << QStringLiteral("\"“Acil” \"\"bugün\"\"\"");
        QTest::newRow("newline") << QStringLiteral("a\nb") << QStringLiteral("\"a\nb\"");
        QTest::newRow("carriage return") << QStringLiteral("a\r\nb") << QStringLiteral("\"a\r\nb\"");
        // A leading = could make a spreadsheet run the cell as a formula. The apostrophe in front
        // keeps it as text.
        QTest::newRow("formula") << QStringLiteral("=SUM(A1)") << QStringLiteral("'=SUM(A1)");
        QTest::newRow("plus phone") << QStringLiteral("+49 151 000") << QStringLiteral("'+49 151 000");
        // The apostrophe goes inside the quotes: @x;y becomes '@x;y, and the semicolon then calls
        // for quoting.
        QTest::newRow("at") << QStringLiteral("@x;y") << QStringLiteral("\"'@x;y\"");
        // A leading minus is left alone when a number follows, so negative amounts from csvAmount
        // stay numbers. The next row shows that other text after a dash does get the apostrophe.
        QTest::newRow("negative amount") << QStringLiteral("-75,25") << QStringLiteral("-75,25");
        QTest::newRow("dash text") << QStringLiteral("-abc") << QStringLiteral("'-abc");
    }
    void cell()
    {
        QFETCH(QString, text);
        QFETCH(QString, written);
        QCOMPARE(csvCell(text), written);
    }

    void amount_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("written");
        QTest::newRow("zero") << 0.0 << QStringLiteral("0,00");
        QTest::newRow("whole") << 1250.0 << QStringLiteral("1250,00");
        QTest::newRow("kurus") << 1250.5 << QStringLiteral("1250,50");
        // Amounts carry no thousands separator here, only a decimal comma and two digits.
        QTest::newRow("large") << 1234567.891 << QStringLiteral("1234567,89");
        QTest::newRow("negative") << -75.25 << QStringLiteral("-75,25");
        QTest::newRow("small negative") << -0.5 << QStringLiteral("-0,50");
        QTest::newRow("rounds up") << 99.999 << QStringLiteral("100,00");
    }
    void amount()
    {
        QFETCH(double, value);
        QFETCH(QString, written);
        QCOMPARE(csvAmount(value), written);
    }

    void date()
    {
        QCOMPARE(csvDate(QDateTime(QDate(2026, 3, 7), QTime(23, 59))), QStringLiteral("07.03.2026"));
        // A missing date and an invalid one both leave the cell empty.
        QCOMPARE(csvDate(std::nullopt), QString());
        QCOMPARE(csvDate(QDateTime()), QString());
    }

    void encodesBomSeparatorsAndLines()
    {
        CsvTable table;
        table.header = {QStringLiteral("Fiş"), QStringLiteral("Müşteri"), QStringLiteral("Tutar")};
        table.rows = {{QStringLiteral("2612-0001"), QStringLiteral("Gül Şahin; İnce"), csvAmount(1250.5)},
                      {QStringLiteral("2612-0002"), QStringLiteral("Ömer"), csvAmount(0)}};
        const QByteArray bytes = csvEncode(table);
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        // The three bytes of the byte order mark are cut off before decoding, so the comparison
        // below sees only the table.
        const QString text = QString::fromUtf8(bytes.mid(3));
        QCOMPARE(text,
                 QStringLiteral("Fiş;Müşteri;Tutar\r\n"
                                "2612-0001;\"Gül Şahin; İnce\";1250,50\r\n"
                                "2612-0002;Ömer;0,00\r\n"));
    }

    void writesTheFileAndReportsFailure()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("işler.csv"));
        CsvTable table{{QStringLiteral("A")}, {{QStringLiteral("ç")}}};
        // An absent result means success; a present one holds the error text.
        QCOMPARE(csvWrite(path, table), std::nullopt);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), csvEncode(table));

        // The folder "yok" does not exist in the fresh temporary directory, so the file cannot be
        // created there.
        const auto failure = csvWrite(dir.filePath(QStringLiteral("yok/olmayan.csv")), table);
        QVERIFY(failure.has_value());
        QVERIFY(failure->startsWith(QStringLiteral("Dosya yazılamadı")));
    }
};

// No window is needed, so the test runs with a QCoreApplication. The .moc include below is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestCsvExport)
#include "test_csv_export.moc"
