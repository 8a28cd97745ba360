// The receipt PDF read back with poppler: which lines are there, where they sit, page geometry.

#include "features/works/presentation/receipt_pdf.h"

#include "pdf_text.h"
#include "sample_receipt.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

using namespace lumora;
using lumora::test::PdfText;
using lumora::test::readPdf;
using lumora::test::sampleReceipt;

namespace {

// Builds receipts from JSON with ReceiptPdf::build(), reads the bytes back with readPdf() and
// compares the text lines, their positions and the page size. Positions are in points, and this
// factor converts from millimetres. Each test starts from its own copy of sampleReceipt() and
// changes the fields it is about, so the tests do not depend on each other, but the fonts have to
// be loaded first. Some results are also written to LUMORA_SCREENSHOT_DIR, and the barcode test
// scans the picture saved there.
constexpr double mm = PageFormat::mm;

WorkDetail work(const Json &json)
{
    return WorkDetail::fromJson(json);
}

// The printed area's right edge of the default format, in points.
double rightEdge(const PageFormat &f)
{
    // In the default format this is 80 mm less a right margin of 10 mm, so 70 mm or about 198.4 pt
    // from the left edge of the page.
    return f.width - f.marginRight;
}

QString lastWord(const test::PdfLine &line)
{
    return line.words.last().text;
}

} // namespace

// A slot whose name ends in _data fills the table for the slot it is named after, which then runs
// once per row. Column names and types have to match the QFETCH lines.
class TestReceiptPdf : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before the tests, so the receipt's fonts are there when the first text is measured and
    // laid out.
    void initTestCase() { ReceiptPdf::loadFonts(); }

    // The values are in millimetres: the roll's width, the margins the printer reports, and the
    // margins the receipt should end up with.
    void fitTo_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("left");
        QTest::addColumn<double>("right");
        QTest::addColumn<double>("wantLeft");
        QTest::addColumn<double>("wantRight");

        // The left margin is raised to 2 mm. The print ends 70 mm from the reported left margin of
        // 0, which leaves 10 mm on the right.
        QTest::newRow("80 mm roll, no margins") << 80.0 << 0.0 << 0.0 << 2.0 << 10.0;
        // A 58 mm roll has no room for 70 mm, so 2 mm stay free on both sides and 54 mm are
        // printed.
        QTest::newRow("58 mm roll, no margins") << 58.0 << 0.0 << 0.0 << 2.0 << 2.0;
        // The reported 4 mm is more than the minimum of 2 and is kept; 4 + 70 = 74, which leaves 6
        // mm on the right.
        QTest::newRow("80 mm roll, printer margins 4/4") << 80.0 << 4.0 << 4.0 << 4.0 << 6.0;
        // 12 + 70 = 82 would run past the 80 mm roll, so the right margin is the reported 15 mm
        // plus 2.
        QTest::newRow("wide margins win over 70 mm") << 80.0 << 12.0 << 15.0 << 12.0 << 17.0;
        // 5 + 70 = 75, so 135 of the 210 mm stay empty on the right.
        QTest::newRow("A4 sheet: 70 mm from the left margin") << 210.0 << 5.0 << 5.0 << 5.0 << 135.0;
    }
    void fitTo()
    {
        QFETCH(double, width);
        QFETCH(double, left);
        QFETCH(double, right);
        QFETCH(double, wantLeft);
        QFETCH(double, wantRight);
        // The members after width and height are the left, top, right and bottom margins. The 297
        // mm height and the 9 mm top and bottom are there to be replaced: the result must have an
        // open height and 3 mm above and below.
        const PageFormat fitted
            = ReceiptPdf::fitTo(PageFormat{width * mm, 297 * mm, left * mm, 9 * mm, right * mm, 9 * mm});
        QCOMPARE_LE(std::abs(fitted.width - width * mm), 1e-9);
        QCOMPARE_LE(std::abs(fitted.marginLeft - wantLeft * mm), 1e-9);
        QCOMPARE_LE(std::abs(fitted.marginRight - wantRight * mm), 1e-9);
        QCOMPARE_LE(std::abs(fitted.marginTop - 3 * mm), 1e-9);
        QCOMPARE_LE(std::abs(fitted.marginBottom - 3 * mm), 1e-9);
        QVERIFY(fitted.isUnbounded());
    }

    // The expected numbers are written out in points, so a wrong millimetre factor shows here,
    // while comparisons that use mm on both sides would not notice it. 80 × 72 / 25.4 = 226.77, 2
    // mm is 5.67 and 3 mm is 8.50.
    void defaultFormat()
    {
        const PageFormat &f = ReceiptPdf::format();
        QCOMPARE_LE(std::abs(f.width - 226.7716535433071), 1e-9);
        QCOMPARE_LE(std::abs(f.marginLeft - 5.669291338582678), 1e-9);
        QCOMPARE_LE(std::abs(f.printedWidth() - 68 * mm), 1e-9);
        QCOMPARE_LE(std::abs(f.marginTop - 8.503937007874017), 1e-9);
        QVERIFY(f.isUnbounded());
    }

    // Checks one complete receipt from the text down to the embedded fonts, and saves it as a
    // picture at the end.
    void fullReceipt()
    {
        const PageFormat &f = ReceiptPdf::format();
        const QByteArray pdf = ReceiptPdf::build(work(sampleReceipt()), QStringLiteral("MÜŞTERİ NÜSHASI"), f);
        const PdfText text = readPdf(pdf);
        QCOMPARE(text.pages, 1);
        const QStringList lines = text.texts();

        // A label and its value come back as one line because they stand at the same height. The
        // amounts follow from the sample: 2 × 150 = 300, and 1250.50 − 500 = 750.50 still to pay.
        // The barcode has no text of its own, so the date follows the receipt number directly.
        const QStringList expected{
            QStringLiteral("MÜŞTERİ NÜSHASI"),
            QStringLiteral("Usta Terzi"),
            QStringLiteral("Bağdat Cad. No: 12 Kadıköy"),
            QStringLiteral("Tel: 0216 555 11 22"),
            QStringLiteral("Müşteri Ayşe Yılmaz"),
            QStringLiteral("Fiş No 2612-0001"),
            QStringLiteral("Tarih 5 Mar 2026, 09:07"),
            QStringLiteral("Teslim 8 Mar 2026"),
            QStringLiteral("2 × Paça kısaltma 300 ₺"),
            QStringLiteral("1 × Ceket daraltma 950,50 ₺"),
            QStringLiteral("Omuzlar dokunulmayacak"),
            QStringLiteral("TOPLAM 1.250,50 ₺"),
            QStringLiteral("Ödenen 500 ₺"),
            QStringLiteral("Kalan 750,50 ₺"),
            QStringLiteral("Not: Cuma öğleden sonra gelecek"),
            QStringLiteral("Teslim alırken bu fişi ibraz ediniz."),
            QStringLiteral("Bizi tercih ettiğiniz için teşekkürler."),
            QStringLiteral("Hafta içi 09:00–19:00"),
        };
        QCOMPARE(lines.mid(0, expected.size()), expected);
        // The closing notice wraps over centred lines and ends the page.
        const QString tail = lines.mid(expected.size()).join(QLatin1Char(' '));
        // The wrapped lines are joined again before comparing, so the test fixes the wording and
        // leaves open where the lines break.
        QCOMPARE(tail,
                 QStringLiteral("Lütfen ürünlerinizi bilgilendirme sonrası en yakın zamanda geri alın. 30 gün "
                                "boyunca teslim alınmayan ürünlerin sorumluluğu bize ait değildir."));
        // Requires at least two lines after the expected ones, which proves that the notice really
        // wrapped.
        QVERIFY(lines.size() > expected.size() + 1);

        // Rows: the value ends at the printed area's right edge; labels start at the left margin.
        for (const QString &label : {QStringLiteral("Fiş No"), QStringLiteral("TOPLAM"), QStringLiteral("Kalan")}) {
            // find() returns the index of the line that starts with the given text, and a negative
            // number if there is none.
            const test::PdfLine &row = text.lines[text.find(label)];
            QVERIFY2(std::abs(row.xMax() - rightEdge(f)) < 1.5, qPrintable(label));
            QVERIFY2(std::abs(row.xMin() - f.marginLeft) < 1.5, qPrintable(label));
        }
        // Centred lines sit in the middle of the printed area; the item note is indented 8 pt.
        const double middle = f.marginLeft + f.printedWidth() / 2;
        const test::PdfLine &shop = text.lines[text.find(QStringLiteral("Usta"))];
        // The middle is that of the printed area, not of the roll: 2 + 68 / 2 = 36 mm, about 102
        // pt, where the middle of the paper would be 40 mm.
        QVERIFY(std::abs((shop.xMin() + shop.xMax()) / 2 - middle) < 1.5);
        const test::PdfLine &note = text.lines[text.find(QStringLiteral("Omuzlar"))];
        QVERIFY(std::abs(note.xMin() - (f.marginLeft + 8)) < 1.5);

        // The page is as wide as the roll (Qt's PDF writer rounds the page box to whole points)
        // and only as long as its content.
        QVERIFY2(std::abs(text.pageWidth - f.width) <= 0.5, qPrintable(QString::number(text.pageWidth, 'f', 4)));
        const double bottom = text.lines.last().yMax();
        // The bottom margin is 3 mm, or 8.5 pt. The range of roughly 5.7 to 14.5 pt leaves room
        // for the height of the text box and for rounding, but not for another line's worth of
        // empty paper.
        QVERIFY2(text.pageHeight - bottom > 2 * mm && text.pageHeight - bottom < 3 * mm + 6,
                 qPrintable(QString::number(text.pageHeight - bottom)));

        // Metadata and embedded fonts.
        const QString info = test::pdfTool(QStringLiteral("pdfinfo"), pdf);
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Title:\\s+Fiş 2612-0001\\n"))), qPrintable(info));
        QVERIFY2(info.contains(QStringLiteral("Usta Terzi")), qPrintable(info));
        const QString meta
            = test::runTool(QStringLiteral("pdfinfo"), {QStringLiteral("-meta"), QStringLiteral("-")}, pdf);
        // pdfinfo -meta prints the XMP packet, which is stored apart from the fields checked
        // above, so the shop has to be named in both places.
        QVERIFY2(meta.contains(QStringLiteral("<dc:creator><rdf:Seq><rdf:li>Usta Terzi</rdf:li>")), qPrintable(meta));
        const QString fonts = test::pdfTool(QStringLiteral("pdffonts"), pdf);
        // The pattern is not tied to the start of the line because an embedded subset has a prefix
        // before its font name.
        QVERIFY2(fonts.contains(QRegularExpression(QStringLiteral("Poppins-SemiBold\\s.*yes"))), qPrintable(fonts));
        QVERIFY2(fonts.contains(QRegularExpression(QStringLiteral("Poppins-Bold\\s.*yes"))), qPrintable(fonts));

        savePng(pdf, QStringLiteral("receipt"));
    }

    // Each change is a JSON merge patch: null removes a key, and another value replaces it.
    // Entries in present must match a whole line, while entries in absent are line beginnings that
    // may not occur.
    void variants_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");

        QTest::newRow("no paid: no Ödenen, no Kalan")
            << QStringLiteral(R"({"paid": null})") << QStringList{QStringLiteral("TOPLAM 1.250,50 ₺")}
            << QStringList{QStringLiteral("Ödenen"), QStringLiteral("Kalan")};
        QTest::newRow("paid equals total: Kalan 0")
            << QStringLiteral(R"({"paid": 1250.5})")
            << QStringList{QStringLiteral("Ödenen 1.250,50 ₺"), QStringLiteral("Kalan 0 ₺")} << QStringList{};
        // 1250.50 − 1300 is −49.50, but the receipt must show 0 and not a negative remainder.
        QTest::newRow("overpaid: Kalan 0")
            << QStringLiteral(R"({"paid": 1300})") << QStringList{QStringLiteral("Kalan 0 ₺")} << QStringList{};
        // The difference is 0.003, less than the smallest coin, and has to count as paid in full.
        QTest::newRow("almost paid within the tolerance: Kalan 0")
            << QStringLiteral(R"({"paid": 1250.497})") << QStringList{QStringLiteral("Kalan 0 ₺")} << QStringList{};
        // A missing due date keeps its row and shows a dash, unlike the note below, whose line
        // disappears.
        QTest::newRow("no due date: Teslim —")
            << QStringLiteral(R"({"due_date": null})") << QStringList{QStringLiteral("Teslim —")} << QStringList{};
        // A note made of spaces counts as no note.
        QTest::newRow("no note: no Not line")
            << QStringLiteral(R"({"note": "   "})") << QStringList{} << QStringList{QStringLiteral("Not:")};
        // Without a shop the name falls back to Lumora, and the phone and opening hours lines are
        // left out.
        QTest::newRow("shop missing: Lumora, no Tel")
            << QStringLiteral(R"({"shop": null})") << QStringList{QStringLiteral("Lumora")}
            << QStringList{QStringLiteral("Tel:"), QStringLiteral("Hafta")};
    }
    void variants()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        Json json = sampleReceipt();
        // The patch is applied to a fresh copy of the sample, so one row's change does not reach
        // the next.
        json.merge_patch(Json::parse(change.toStdString()));
        const PdfText text = readPdf(ReceiptPdf::build(work(json), std::nullopt, ReceiptPdf::format()));
        const QStringList lines = text.texts();
        for (const QString &line : present)
            QVERIFY2(lines.contains(line), qPrintable(line + QStringLiteral("\n") + lines.join(QLatin1Char('\n'))));
        for (const QString &start : absent)
            QVERIFY2(text.find(start) < 0, qPrintable(start));
        // No label: the shop's name opens the receipt.
        QVERIFY(!lines.contains(QStringLiteral("MÜŞTERİ NÜSHASI")));
        // Holds for each row: the remainder is printed exactly when an amount paid is given. After
        // a null patch the key is gone, and reading it here yields a null, which is not a number.
        QCOMPARE(text.find(QStringLiteral("Kalan")) >= 0, json["paid"].is_number());
    }

    // A blank address, a null phone and missing opening hours must not leave empty lines behind.
    void bareShop()
    {
        Json json = sampleReceipt();
        json["shop"] = Json::parse(R"({"name": "Terzi Ali", "address": " ", "phone": null})");
        const PdfText text
            = readPdf(ReceiptPdf::build(work(json), QStringLiteral("İŞYERİ NÜSHASI"), ReceiptPdf::format()));
        const QStringList lines = text.texts();
        const int customer = text.find(QStringLiteral("Müşteri"));
        // Everything above the customer row has to be the copy label and the shop's name, with no
        // line for the address or phone.
        QCOMPARE(lines.mid(0, customer), (QStringList{QStringLiteral("İŞYERİ NÜSHASI"), QStringLiteral("Terzi Ali")}));
        const int thanks = text.find(QStringLiteral("Bizi"));
        // The opening hours normally stand between the thanks and the closing notice; without them
        // the two are neighbours.
        QCOMPARE(text.find(QStringLiteral("Lütfen")), thanks + 1);
        QCOMPARE(lines[thanks - 1], QStringLiteral("Teslim alırken bu fişi ibraz ediniz."));
    }

    void longCustomerNameWrapsRightAligned()
    {
        Json json = sampleReceipt();
        json["customer_name"] = "Muhammed Mustafa Abdurrahman Karaosmanoğlu Süleymaniyeli";
        const PageFormat &f = ReceiptPdf::format();
        const QByteArray pdf = ReceiptPdf::build(work(json), std::nullopt, f);
        const PdfText text = readPdf(pdf);
        const int first = text.find(QStringLiteral("Müşteri"));
        const int fisNo = text.find(QStringLiteral("Fiş No"));
        // The lines from the customer label up to the receipt number belong to the name, so their
        // distance tells how often it wrapped.
        QVERIFY(first >= 0 && fisNo > first + 1); // at least two lines
        QStringList nameWords;
        for (int i = first; i < fisNo; ++i) {
            // Each line of the wrapped name has to end at the right edge, not just the first.
            QVERIFY2(std::abs(text.lines[i].xMax() - rightEdge(f)) < 1.5, qPrintable(text.lines[i].text()));
            for (const test::PdfWord &w : text.lines[i].words)
                nameWords << w.text;
        }
        // Joining the words again proves that wrapping lost none, kept their order and did not
        // split one in the middle.
        QCOMPARE(nameWords.join(QLatin1Char(' ')),
                 QStringLiteral("Müşteri Muhammed Mustafa Abdurrahman Karaosmanoğlu Süleymaniyeli"));
        // The continuation lines stay right of the label.
        const double labelEnd = text.lines[first].words.first().xMax;
        for (int i = first + 1; i < fisNo; ++i)
            QVERIFY(text.lines[i].xMin() > labelEnd);
        savePng(pdf, QStringLiteral("receipt-long-name"));
    }

    void pageWidthFollowsFormat_data()
    {
        QTest::addColumn<double>("rollMm");
        QTest::newRow("80 mm") << 80.0;
        QTest::newRow("58 mm") << 58.0;
    }
    void pageWidthFollowsFormat()
    {
        QFETCH(double, rollMm);
        // The roll reports no margins at all, so the 2 mm at the left come from fitTo().
        const PageFormat f = ReceiptPdf::fitTo(PageFormat{rollMm * mm, PageFormat::unbounded, 0, 0, 0, 0});
        const QByteArray pdf = ReceiptPdf::build(work(sampleReceipt()), QStringLiteral("MÜŞTERİ NÜSHASI"), f);
        const PdfText text = readPdf(pdf);
        QVERIFY2(std::abs(text.pageWidth - rollMm * mm) <= 0.5, qPrintable(QString::number(text.pageWidth)));
        // Checks each line, centred, wrapped or in a row, because on the narrow roll any of them
        // could run over the edge.
        for (const test::PdfLine &line : text.lines) {
            QVERIFY2(line.xMin() >= f.marginLeft - 0.5, qPrintable(line.text()));
            QVERIFY2(line.xMax() <= rightEdge(f) + 0.5, qPrintable(line.text()));
        }
        QCOMPARE(text.find(QStringLiteral("TOPLAM")) >= 0, true);
        if (rollMm == 58.0)
            savePng(pdf, QStringLiteral("receipt-58mm"));
    }

    // The height is open, so more items must lengthen the one page instead of starting a second.
    void manyItemsMakeALongerPage()
    {
        Json json = sampleReceipt();
        const double shortHeight
            = readPdf(ReceiptPdf::build(work(json), std::nullopt, ReceiptPdf::format())).pageHeight;
        for (int i = 0; i < 40; ++i)
            json["items"].push_back(
                {{"id", 100 + i}, {"name", "Tadilat " + std::to_string(i)}, {"qty", 1}, {"price", 10}});
        const PdfText text = readPdf(ReceiptPdf::build(work(json), std::nullopt, ReceiptPdf::format()));
        QCOMPARE(text.pages, 1);
        // Requires at least 10 pt for each of the 40 added items, 400 pt in all, on top of the
        // short receipt's height.
        QVERIFY(text.pageHeight > shortHeight + 40 * 10);
        QVERIFY(text.find(QStringLiteral("1 × Tadilat 39")) >= 0);
        // The longer page must still end right after its last line, within the same limit as in
        // fullReceipt().
        QVERIFY(text.pageHeight - text.lines.last().yMax() < 3 * mm + 6);
    }

    // The barcode under the receipt number reads back with a real reader on both roll widths.
    void barcodeScans_data()
    {
        QTest::addColumn<double>("roll");
        QTest::addColumn<QString>("receiptNo");
        QTest::newRow("80 mm") << 80.0 << QStringLiteral("2612-0001");
        QTest::newRow("58 mm") << 58.0 << QStringLiteral("2612-0001");
        QTest::newRow("80 mm, long number") << 80.0 << QStringLiteral("TR-2026-12-000123456");
    }

    void barcodeScans()
    {
        QFETCH(double, roll);
        QFETCH(QString, receiptNo);
        Json json = sampleReceipt();
        json["receipt_no"] = receiptNo.toStdString();
        const PageFormat format = ReceiptPdf::fitTo(PageFormat{roll * mm, PageFormat::unbounded, 0, 0, 0, 0});
        const QByteArray pdf = ReceiptPdf::build(work(json), QStringLiteral("MÜŞTERİ NÜSHASI"), format);
        // "2612-0001" has 9 characters, so the longer number gets a name of its own; otherwise it
        // would overwrite the picture of the first 80 mm row.
        const QString name = QStringLiteral("receipt-barcode-%1mm").arg(roll) + (receiptNo.size() > 9 ? "-long" : "");
        // Has to come before the scan, because zbarimg reads the PNG that this call writes.
        savePng(pdf, name);
        QProcess zbar;
        // All symbologies are switched off and then Code 128 alone is switched on, so a match with
        // another kind of barcode cannot pass. --raw leaves out the type prefix, so the output is
        // the content and a line break.
        zbar.start(QStringLiteral("zbarimg"),
                   {QStringLiteral("--raw"), QStringLiteral("-q"), QStringLiteral("-Sdisable"),
                    QStringLiteral("-Scode128.enable"), QStringLiteral(LUMORA_SCREENSHOT_DIR "/") + name + ".png"});
        QVERIFY(zbar.waitForFinished(60000));
        QCOMPARE(QString::fromUtf8(zbar.readAllStandardOutput()).trimmed(), receiptNo);

        // It stands between the number and the date, and the texts keep their order.
        const PdfText text = readPdf(pdf);
        const int number = text.find(QStringLiteral("Fiş No"));
        const int date = text.find(QStringLiteral("Tarih"));
        QVERIFY(number >= 0 && date > number);
        // The bars are not text, so they show up as a gap of more than 10 mm between the number's
        // line and the date's.
        QVERIFY(text.lines[date].yMin() - text.lines[date - 1].yMax() > 10 * mm);
    }

    // Code 128 encodes ASCII, and this number has letters outside it. The number must still be
    // printed as text, but without bars or the space for them.
    void noBarcodeForTextCode128CannotCarry()
    {
        Json json = sampleReceipt();
        json["receipt_no"] = "FİŞ-ÇĞ";
        const PageFormat &f = ReceiptPdf::format();
        const PdfText with = readPdf(ReceiptPdf::build(work(sampleReceipt()), std::nullopt, f));
        const PdfText without = readPdf(ReceiptPdf::build(work(json), std::nullopt, f));
        // The date has to be the very next line after the number, and the page more than 10 mm
        // shorter than with a barcode.
        QCOMPARE(without.find(QStringLiteral("Fiş No FİŞ-ÇĞ")) + 1, without.find(QStringLiteral("Tarih")));
        QVERIFY(without.pageHeight < with.pageHeight - 10 * mm);
    }

private:
    // Writes the PDF and has pdftoppm turn it into a PNG of the same name at 200 dpi. A check that
    // fails in here leaves this helper and marks the test as failed, but the calling test runs on.
    static void savePng(const QByteArray &pdf, const QString &name)
    {
        const QString dir = QStringLiteral(LUMORA_SCREENSHOT_DIR);
        QDir().mkpath(dir);
        QFile file(dir + QLatin1Char('/') + name + QStringLiteral(".pdf"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(pdf);
        // Closing writes out what is still buffered; pdftoppm opens the file by name and would
        // otherwise find it incomplete.
        file.close();
        // -singlefile keeps the page number out of the output name, so the result is exactly
        // name.png, the file barcodeScans() opens.
        QCOMPARE(QProcess::execute(QStringLiteral("pdftoppm"),
                                   {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("200"),
                                    QStringLiteral("-singlefile"), file.fileName(), dir + QLatin1Char('/') + name}),
                 0);
    }
};

QTEST_MAIN(TestReceiptPdf)
#include "test_receipt_pdf.moc"
