// Garment tags: one per piece, each with the receipt number as text and as a Code 128 symbol that
// a real reader (zbarimg) reads back, cut marks between tags, one job on the receipt printer.

#include "features/works/presentation/receipt_pdf.h"
#include "features/works/presentation/tag_pdf.h"

#include "pdf_text.h"
#include "sample_receipt.h"
#include "support/fake_print_service.h"
#include "support/test_await.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace lumora;
using lumora::test::PdfText;
using lumora::test::readPdf;
using lumora::test::sampleReceipt;

namespace {

// Page sizes and text positions in these tests use the unit of PageFormat, so a roll width in
// millimetres is multiplied by this first, as in 80 * mm.
constexpr double mm = PageFormat::mm;

// Starts from the sample receipt and swaps its items for one per quantity, named "Kalem 1", "Kalem
// 2" and so on. Receipt number and customer stay as they were, so callers can still look for
// 2612-0001.
WorkDetail workWithQuantities(const QList<int> &quantities)
{
    Json json = sampleReceipt();
    // Besides dropping the sample's own items, this makes an empty quantity list arrive as an
    // empty array instead of as null.
    json["items"] = Json::array();
    for (int i = 0; i < quantities.size(); ++i)
        json["items"].push_back(
            {{"id", i + 1}, {"name", "Kalem " + std::to_string(i + 1)}, {"qty", quantities[i]}, {"price", 10}});
    return WorkDetail::fromJson(json);
}

// Counts whole lines only: a line that merely contains the text does not match.
int countLines(const PdfText &text, const QString &exact)
{
    return int(text.texts().count(exact));
}

// Gives one entry per symbol read, and an empty list if the picture holds none. All symbologies
// are switched off before Code 128 is enabled, so a barcode of another kind counts as unread. With
// --raw the output is the bare content, without a type prefix. A failure comes back as a text
// entry, so the caller's comparison fails and shows it.
QStringList zbar(const QString &png)
{
    QProcess reader;
    reader.start(QStringLiteral("zbarimg"),
                 {QStringLiteral("--raw"), QStringLiteral("-q"), QStringLiteral("-Sdisable"),
                  QStringLiteral("-Scode128.enable"), png});
    // This is also false when zbarimg could not be started at all.
    if (!reader.waitForFinished(60000))
        return {QStringLiteral("zbarimg did not finish")};
    return QString::fromUtf8(reader.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Renders the PDF to a PNG in the screenshot folder (for people to look at) and reads the Code
// 128 symbols of each tag: the picture is cut at the cut marks, since the reader reports a
// symbol it sees several times in one picture only once.
QStringList scan(const QByteArray &pdf, const QString &name)
{
    const QString dir = QStringLiteral(LUMORA_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    QFile file(dir + QLatin1Char('/') + name + QStringLiteral(".pdf"));
    if (!file.open(QIODevice::WriteOnly))
        return {QStringLiteral("cannot write ") + file.fileName()};
    file.write(pdf);
    // Closing flushes the data to disk before pdftoppm opens the file by its name.
    file.close();
    // No suffix here: pdftoppm appends .png itself, and -singlefile keeps it from adding a page
    // number as well.
    const QString png = dir + QLatin1Char('/') + name;
    constexpr int dpi = 200;
    if (QProcess::execute(QStringLiteral("pdftoppm"),
                          {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi),
                           QStringLiteral("-singlefile"), file.fileName(), png})
        != 0)
        return {QStringLiteral("pdftoppm failed")};
    const QImage strip(png + QStringLiteral(".png"));
    // The cuts run from the top edge through each mark to the bottom edge, so n marks give n + 1
    // pieces: three tags have two marks, hence four entries and three pieces.
    QList<int> cuts{0};
    // The middle of each mark is converted from points, 72 to the inch, to pixels of the picture:
    // 144 points become 144 * 200 / 72 = 400. The rendering and this step must therefore use the
    // same dpi.
    for (const test::PdfLine &line : readPdf(pdf).lines)
        if (line.text() == QStringLiteral("kes"))
            cuts << int((line.yMin() + line.yMax()) / 2 * dpi / 72);
    cuts << strip.height();
    QStringList read;
    QTemporaryDir pieces;
    for (int i = 0; i + 1 < cuts.size(); ++i) {
        const QString piece = pieces.filePath(QStringLiteral("tag-%1.png").arg(i));
        if (!strip.copy(0, cuts[i], strip.width(), cuts[i + 1] - cuts[i]).save(piece))
            return {QStringLiteral("cannot cut the strip")};
        read << zbar(piece);
    }
    return read;
}

} // namespace

// The tests go from counting tags to the text on paper, then to the barcodes and the print job.
// The barcode tests start pdftoppm and zbarimg, so both must be installed.
class TestTagPdf : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { ReceiptPdf::loadFonts(); }

    // The expected number is the sum of the quantities, with 0 counted as 1: {0, 2} gives 1 + 2 =
    // 3.
    void tagsPerPiece_data()
    {
        QTest::addColumn<QList<int>>("quantities");
        QTest::addColumn<int>("tags");
        QTest::newRow("one piece") << QList<int>{1} << 1;
        QTest::newRow("quantity 3 gives 3") << QList<int>{3} << 3;
        QTest::newRow("2 and 1") << QList<int>{2, 1} << 3;
        QTest::newRow("1, 2, 3") << QList<int>{1, 2, 3} << 6;
        QTest::newRow("quantity 0 is still a piece") << QList<int>{0, 2} << 3;
        QTest::newRow("no items, no tags") << QList<int>{} << 0;
    }
    void tagsPerPiece()
    {
        QFETCH(QList<int>, quantities);
        QFETCH(int, tags);
        const WorkDetail work = workWithQuantities(quantities);
        QCOMPARE(TagPdf::tagCount(work), tags);
        const QList<GarmentTag> list = TagPdf::tags(work);
        QCOMPARE(list.size(), tags);
        // Numbering runs on across items and does not restart: {2, 1} gives numbers 1, 2 and 3,
        // each with a count of 3.
        for (int i = 0; i < list.size(); ++i) {
            QCOMPARE(list[i].number, i + 1);
            QCOMPARE(list[i].count, tags);
        }
        if (tags == 0)
            return;
        // On paper: one receipt number per tag, a cut mark between two tags (none after the last).
        const PdfText text = readPdf(TagPdf::build(work, ReceiptPdf::format()));
        QCOMPARE(text.pages, 1);
        QVERIFY2(countLines(text, QStringLiteral("2612-0001")) == tags,
                 qPrintable(text.texts().join(QLatin1Char('|'))));
        QCOMPARE(countLines(text, QStringLiteral("kes")), tags - 1);
        // The last item must carry the last number. For {1, 2, 3} that is "Kalem 3 6/6"; the
        // second arg fills both places marked %2.
        QCOMPARE(text.find(QStringLiteral("Kalem %1 %2/%2").arg(quantities.size()).arg(tags)) >= 0, true);
    }

    // Every tag's text in order, and every barcode read back, on both roll widths.
    void stripTextAndBarcodes_data()
    {
        QTest::addColumn<double>("roll");
        QTest::newRow("80 mm") << 80.0;
        QTest::newRow("58 mm") << 58.0;
    }
    void stripTextAndBarcodes()
    {
        QFETCH(double, roll);
        const WorkDetail work = WorkDetail::fromJson(sampleReceipt()); // 2 × Paça kısaltma, 1 × Ceket daraltma
        // The margins go in as zero; the checks below use those of the format that fitTo returns.
        const PageFormat format = ReceiptPdf::fitTo(PageFormat{roll * mm, PageFormat::unbounded, 0, 0, 0, 0});
        const QByteArray pdf = TagPdf::build(work, format);
        const PdfText text = readPdf(pdf);
        // The full list is compared, so a missing, extra or reordered line fails. The note appears
        // only on the third tag, between the item name and the delivery date.
        const QStringList expected{
            QStringLiteral("2612-0001"),
            QStringLiteral("Ayşe Yılmaz"),
            QStringLiteral("Paça kısaltma 1/3"),
            QStringLiteral("Teslim 8 Mar 2026"),
            QStringLiteral("kes"),
            QStringLiteral("2612-0001"),
            QStringLiteral("Ayşe Yılmaz"),
            QStringLiteral("Paça kısaltma 2/3"),
            QStringLiteral("Teslim 8 Mar 2026"),
            QStringLiteral("kes"),
            QStringLiteral("2612-0001"),
            QStringLiteral("Ayşe Yılmaz"),
            QStringLiteral("Ceket daraltma 3/3"),
            QStringLiteral("Omuzlar dokunulmayacak"),
            QStringLiteral("Teslim 8 Mar 2026"),
        };
        QCOMPARE(text.texts(), expected);
        // Inside the printed area of the roll; the page is as wide as the roll.
        QVERIFY(std::abs(text.pageWidth - roll * mm) <= 0.5);
        for (const test::PdfLine &line : text.lines) {
            if (line.text() == QStringLiteral("kes"))
                continue;
            // Half a point of tolerance absorbs rounding in the positions read back.
            QVERIFY2(line.xMin() >= format.marginLeft - 0.5, qPrintable(line.text()));
            QVERIFY2(line.xMax() <= format.width - format.marginRight + 0.5, qPrintable(line.text()));
        }
        const QStringList read = scan(pdf, QStringLiteral("tags-%1mm").arg(roll));
        // If this fails the test returns here, so read.first() below never meets an empty list.
        QCOMPARE(read, QStringList(3, QStringLiteral("2612-0001")));
        // The works search opens a work on exactly what the scanner types.
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d{4,}$")).match(read.first()).hasMatch());
    }

    void noDueDateAndLongNames()
    {
        Json json = sampleReceipt();
        json["due_date"] = nullptr;
        json["customer_name"] = "Muhammed Mustafa Abdurrahman Karaosmanoğlu";
        json["items"] = Json::parse(R"([{"id": 1, "name": "Gelinlik etek boyu kısaltma ve bel daraltma", "qty": 1,
                                         "price": 10, "note": "Tül katı ayrı dikilecek, dantel bozulmayacak"}])");
        const QByteArray pdf = TagPdf::build(WorkDetail::fromJson(json), ReceiptPdf::format());
        const PdfText text = readPdf(pdf);
        QVERIFY2(text.texts().contains(QStringLiteral("Teslim —")), qPrintable(text.texts().join(QLatin1Char('|'))));
        // Long texts may be wrapped over several lines. Joining the lines with spaces undoes the
        // wrapping, so a text is found only if no word was lost.
        const QString all = text.texts().join(QLatin1Char(' '));
        QVERIFY2(all.contains(QStringLiteral("Muhammed Mustafa Abdurrahman Karaosmanoğlu")), qPrintable(all));
        QVERIFY2(all.contains(QStringLiteral("Tül katı ayrı dikilecek, dantel bozulmayacak")), qPrintable(all));
        QCOMPARE(scan(pdf, QStringLiteral("tags-long-names")), QStringList{QStringLiteral("2612-0001")});
    }

    void printsOneJobOnTheResolvedPrinter()
    {
        test::FakePrintService service;
        service.printerList = {Printer{QStringLiteral("ipp://x/Fis"), QStringLiteral("Fiş"), true, true}};
        // The temporary ReceiptPrinterSetup lives until the end of this statement, so the result
        // has to be awaited within it.
        const auto outcome
            = test::await(TagPdf::print(WorkDetail::fromJson(sampleReceipt()), ReceiptPrinterSetup(service)));
        QVERIFY(outcome);
        QCOMPARE(service.jobs.size(), 1);
        QCOMPARE(service.jobs[0].name, QStringLiteral("Etiket 2612-0001"));
        QCOMPARE(service.jobs[0].printer.url, QStringLiteral("ipp://x/Fis"));
        QCOMPARE(countLines(readPdf(service.jobs[0].pdf), QStringLiteral("2612-0001")), 3);
    }

    // Each row spoils exactly one of the three conditions for printing, which ties each message to
    // its cause.
    void printFailures_data()
    {
        QTest::addColumn<bool>("withPrinter");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("withItems");
        QTest::addColumn<QString>("message");
        QTest::newRow("no printer") << false << true << true << QStringLiteral("Kullanılabilir yazıcı bulunamadı.");
        QTest::newRow("refused") << true << false << true << QStringLiteral("Yazdırma yazıcı tarafından iptal edildi.");
        QTest::newRow("no items") << true << true << false << QStringLiteral("Bu işte etiketi basılacak kalem yok.");
    }
    void printFailures()
    {
        QFETCH(bool, withPrinter);
        QFETCH(bool, accepted);
        QFETCH(bool, withItems);
        QFETCH(QString, message);
        test::FakePrintService service;
        if (withPrinter)
            service.printerList = {Printer{QStringLiteral("ipp://x/Fis"), QStringLiteral("Fiş"), true, true}};
        service.answers = {accepted};
        const WorkDetail work = withItems ? WorkDetail::fromJson(sampleReceipt()) : workWithQuantities({});
        const auto outcome = test::await(TagPdf::print(work, ReceiptPrinterSetup(service)));
        QVERIFY(!outcome);
        QVERIFY(outcome.errorAs<PrinterError>());
        QCOMPARE(outcome.errorAs<PrinterError>()->message(), message);
        // Only the refused job reaches the service. The condition groups as (accepted ||
        // !withItems) ? 0 : 1, so "no printer" gives 0, "refused" gives 1 and "no items" gives 0.
        QCOMPARE(service.jobs.size(), accepted || !withItems ? 0 : 1);
    }
};

// The .moc include below is needed because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestTagPdf)
#include "test_tag_pdf.moc"
