// The text cache must give what Qt gives without it: the same elided and wrapped texts, the same
// pixels, and no answer of one width or font handed out for another.
#include "core/theme/lm_theme.h"
#include "core/widgets/lm_chips.h"
#include "core/widgets/lm_pictures.h"
#include "core/widgets/lm_text.h"
#include "core/widgets/lm_text_cache.h"

#include <QImage>
#include <QPainter>
#include <QTest>
#include <QTextLayout>

using namespace lumora;

namespace {

// The tests take both the cache's font and the font for Qt's own answer from here, so a difference
// can only come from the cache.
QFont bodyFont(double size = 14, int weight = 400)
{
    return LmText::style(size, weight).font();
}

// Large enough for the rectangle drawsThePixelsQtDraws() uses, which ends at x 330 and y 52. It is
// filled because a new QImage has undefined pixels.
QImage canvas()
{
    QImage image(360, 60, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

// A row's pieces: a text, a pill and an avatar around `at`, on the given ground.
void paintRow(QImage &image, const QString &ground, QPointF at, const QTransform &transform, const QRect &clip)
{
    // The ground is painted before the transform and the clip are set, so it covers the whole
    // image whatever the row asks for.
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    if (ground == QLatin1String("gradient")) {
        QLinearGradient g(0, 0, image.width(), 0);
        g.setColorAt(0, Qt::white);
        g.setColorAt(1, QColor(0x20, 0x40, 0x90));
        p.fillRect(image.rect(), g);
    } else if (ground == QLatin1String("line through")) {
        image.fill(Qt::white);
        // The text's baseline is at.y() + 14, so a line at at.y() + 8 runs through the letters:
        // with at.y() 10.4 it covers 18.4 to 19.4, above the baseline at 24.4.
        p.fillRect(QRectF(0, at.y() + 8, image.width(), 1), Qt::red);
    } else if (ground == QLatin1String("clear")) {
        image.fill(Qt::transparent);
    } else {
        image.fill(QColor(ground));
    }
    p.setTransform(transform);
    // Set after the transform, so the rectangle counts in transformed coordinates. The one row
    // with a clip has no transform, and there the two are the same.
    if (!clip.isNull())
        p.setClipRect(clip);
    LmTextCache::of(LmText::style(14, 600).font())
        .draw(p, QColor(0x1a, 0x1d, 0x24), at + QPointF(0, 14), QStringLiteral("Çağla Şenyüz İğdeli"));
    LmPill::paint(p, QRectF(at + QPointF(0, 24), LmPill::sizeFor(QStringLiteral("Hazır"))), QStringLiteral("Hazır"),
                  LmTone::ok, LmPalette::light());
    LmAvatar::paint(p, QRectF(at + QPointF(170, 0), QSizeF(32, 32)), QStringLiteral("Çağla Şenyüz"), false);
}

} // namespace

class TestTextCache : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { initLmKit(); }

    void elidesAsQtDoes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("width");
        QTest::newRow("fits") << QStringLiteral("Ayşe Yılmaz") << 300.0;
        QTest::newRow("cut") << QStringLiteral("Zeynep Güldüren Karaağaçlıoğlu") << 120.0;
        QTest::newRow("narrower, same text") << QStringLiteral("Zeynep Güldüren Karaağaçlıoğlu") << 60.0;
        // The expected text is worked out for 60.4 as well, so rounding the width first would show
        // wherever it changes the cut.
        QTest::newRow("fraction of a pixel") << QStringLiteral("Zeynep Güldüren Karaağaçlıoğlu") << 60.4;
        QTest::newRow("no room") << QStringLiteral("Gömlek") << 0.0;
        // Must give what no room gives: the expected text below is computed with the width raised
        // from -5 to 0.
        QTest::newRow("negative room") << QStringLiteral("Gömlek") << -5.0;
        QTest::newRow("empty") << QString() << 50.0;
    }
    void elidesAsQtDoes()
    {
        QFETCH(QString, text);
        QFETCH(double, width);
        const QFont font = bodyFont();
        const QString expected = QFontMetricsF(font).elidedText(text, Qt::ElideRight, std::max(0.0, width));
        // A new cache for each row, so the first elided() call has to work the answer out and the
        // second can return the kept one.
        LmTextCache cache(font);
        QCOMPARE(cache.elided(text, width), expected);
        QCOMPARE(cache.elided(text, width), expected); // the kept answer
        QCOMPARE(cache.advance(text), QFontMetricsF(font).horizontalAdvance(text));
    }

    void keptAnswersStayWithTheirWidthAndFont()
    {
        const QString name = QStringLiteral("Zeynep Güldüren Karaağaçlıoğlu");
        // of() hands out one shared cache per font: asking again with an equal font gives the same
        // object, another weight gives another.
        LmTextCache &regular = LmTextCache::of(bodyFont());
        LmTextCache &bold = LmTextCache::of(bodyFont(14, 700));
        QVERIFY(&regular != &bold);
        QCOMPARE(&LmTextCache::of(bodyFont()), &regular);
        const QString wide = regular.elided(name, 160);
        const QString narrow = regular.elided(name, 80);
        // Shows that the two widths really cut differently; otherwise a mix-up between them would
        // pass unnoticed.
        QVERIFY(narrow.size() < wide.size());
        // Asked again after the answer for 80, so a cache that kept only one width per text would
        // fail here.
        QCOMPARE(regular.elided(name, 160), wide);
        QCOMPARE(bold.elided(name, 160), QFontMetricsF(bodyFont(14, 700)).elidedText(name, Qt::ElideRight, 160));
        // With a single line allowed, wrapping has to end in the same text as eliding at that
        // width.
        QCOMPARE(regular.wrapped(name, 160, 1), QStringList{wide});
        QCOMPARE(regular.wrapped(name, 160, 2).size(), 2);
    }

    void wrapsAsALayoutDoes()
    {
        const QString text = QStringLiteral("Gömlek yaka değişimi, pantolon paça kısaltma ve ceket kol daraltma");
        const QFont font = bodyFont();
        LmTextCache cache(font);
        // The text is too long for two lines of 180, so this covers both rules: the first line is
        // an untouched beginning of the text, and the last one ends in an ellipsis.
        const QStringList lines = cache.wrapped(text, 180, 2);
        QCOMPARE(lines.size(), 2);
        QVERIFY(text.startsWith(lines[0]));
        QVERIFY(lines[1].endsWith(QChar(0x2026)));
        // Half a pixel of tolerance, because the layout and the font metrics may measure a line
        // slightly differently.
        for (const QString &line : lines)
            QVERIFY(QFontMetricsF(font).horizontalAdvance(line) <= 180.5);
        // Two lines are the limit, not a target: a text that fits on one comes back whole, without
        // an ellipsis.
        QCOMPARE(cache.wrapped(text, 2000, 2), QStringList{text});
        QVERIFY(cache.wrapped(QString(), 180, 2).isEmpty());
        // A limit of no lines gives an empty list, as the empty text does.
        QVERIFY(cache.wrapped(text, 180, 0).isEmpty());
    }

    // The baseline and the alignment in a rectangle land where QPainter::drawText puts them.
    void drawsThePixelsQtDraws_data()
    {
        QTest::addColumn<int>("align");
        QTest::newRow("left, centred") << int(Qt::AlignLeft | Qt::AlignVCenter);
        QTest::newRow("right") << int(Qt::AlignRight | Qt::AlignVCenter);
        QTest::newRow("centre") << int(Qt::AlignCenter);
        QTest::newRow("top") << int(Qt::AlignLeft | Qt::AlignTop);
        QTest::newRow("bottom") << int(Qt::AlignLeft | Qt::AlignBottom);
    }
    void drawsThePixelsQtDraws()
    {
        QFETCH(int, align);
        const QFont font = bodyFont(14, 600);
        const QString text = QStringLiteral("İŞLEM 1.250,50 ₺ · ğüşiöç");
        const QRect rect(10, 8, 320, 44);

        QImage expected = canvas();
        {
            // Each painter lives in its own block, so it has finished with its image before the
            // images are compared.
            QPainter p(&expected);
            p.setFont(font);
            p.setPen(Qt::black);
            p.drawText(rect, align, text);
        }
        // A cache of its own and not the shared one from of(), so the first draw is sure to find
        // nothing kept.
        LmTextCache cache(font);
        QImage cold = canvas();
        {
            QPainter p(&cold);
            cache.draw(p, Qt::black, QRectF(rect), text, Qt::Alignment(align));
        }
        QImage kept = canvas(); // drawn from the glyphs the first call shaped
        {
            QPainter p(&kept);
            cache.draw(p, Qt::black, QRectF(rect), text, Qt::Alignment(align));
        }
        // QImage compares pixel by pixel without tolerance, so a baseline that is off by a
        // fraction shows as a failure.
        QCOMPARE(cold, expected);
        QCOMPARE(kept, expected);
    }

    // Kept pieces leave exactly the pixels painting leaves: on plain grounds (copied back, also at
    // another place with the same fractions of a pixel) and everywhere else (painted).
    void keptPiecesLeaveThePaintedPixels_data()
    {
        QTest::addColumn<QString>("ground");
        QTest::addColumn<QPointF>("at");
        // Held as an int for the table and turned back into QImage::Format where the images are
        // made.
        QTest::addColumn<int>("format");
        QTest::addColumn<QTransform>("transform");
        QTest::addColumn<QRect>("clip");
        QTest::addColumn<bool>("made"); // pieces made at all
        const int argb = QImage::Format_ARGB32_Premultiplied, rgb = QImage::Format_RGB32;
        const QTransform none;
        QTest::newRow("white, whole pixels") << "#ffffff" << QPointF(20, 10) << argb << none << QRect() << true;
        QTest::newRow("white, fractions") << "#ffffff" << QPointF(20.37, 10.71) << argb << none << QRect() << true;
        QTest::newRow("dark card, halves") << "#15171d" << QPointF(20.5, 10.5) << argb << none << QRect() << true;
        QTest::newRow("opaque format") << "#f4f5f7" << QPointF(21.83, 9.2) << rgb << none << QRect() << true;
        // The position ends up at 3.25 + 17 = 20.25 and 2.6 + 8 = 10.6: whole steps leave the
        // fractions as they were, so pieces can still be kept.
        QTest::newRow("moved by whole pixels")
            << "#ffffff" << QPointF(3.25, 2.6) << argb << QTransform::fromTranslate(17, 8) << QRect() << true;
        // The clip covers x below 90 and y below 33. The text starts inside it at x 20.3, while
        // the pill, from y 34.4, and the avatar, from x 190.3, lie wholly outside.
        QTest::newRow("clipped through") << "#ffffff" << QPointF(20.3, 10.4) << argb << none << QRect(0, 0, 90, 33)
                                         << true;
        // Made on the colour at their corner, but that colour is not all under them: painted.
        QTest::newRow("gradient under it") << "gradient" << QPointF(20.3, 10.4) << argb << none << QRect() << true;
        QTest::newRow("a line under the text")
            << "line through" << QPointF(20.3, 10.4) << argb << none << QRect() << true;
        QTest::newRow("transparent") << "clear" << QPointF(20.3, 10.4) << argb << none << QRect() << false;
        // A shift of 0.4 and 0.3 makes no pieces at all, although the position itself is in whole
        // pixels; scaling below does the same.
        QTest::newRow("moved by a fraction")
            << "#ffffff" << QPointF(20, 10) << argb << QTransform::fromTranslate(0.4, 0.3) << QRect() << false;
        QTest::newRow("scaled") << "#ffffff" << QPointF(10, 5) << argb << QTransform::fromScale(1.5, 1.5) << QRect()
                                << false;
    }
    void keptPiecesLeaveThePaintedPixels()
    {
        QFETCH(QString, ground);
        QFETCH(QPointF, at);
        QFETCH(int, format);
        QFETCH(QTransform, transform);
        QFETCH(QRect, clip);
        QFETCH(bool, made);
        const QSize size(260, 70);
        // The new image has undefined pixels, but paintRow() covers all of it with the ground
        // first, so the comparison depends only on what is painted.
        QImage expected(size, QImage::Format(format));
        // The reference is painted with keeping off, so no kept piece can slip into it. The switch
        // is shared by all rows, which is why each one sets it both ways.
        LmPieces::setKeeping(false);
        paintRow(expected, ground, at, transform, clip);
        LmPieces::setKeeping(true);
        // Drops what earlier rows kept; otherwise keptBytes() could be above zero in a row that
        // makes no pieces.
        LmPieces::clear();
        // Made at another place (same fractions of a pixel), then copied back here.
        QImage elsewhere(size + QSize(40, 40), QImage::Format(format));
        // Whole steps of 31 and 17 keep the fractions: 20.37 becomes 51.37 and 10.71 becomes
        // 27.71. The image is 40 larger each way to hold the moved row, and no clip is given, so
        // this pass paints the pieces in full.
        paintRow(elsewhere, ground, at + QPointF(31, 17), transform, QRect());
        QCOMPARE(LmPieces::keptBytes() > 0, made);
        QImage copied(size, QImage::Format(format));
        paintRow(copied, ground, at, transform, clip);
        QCOMPARE(copied, expected);
    }
};

QTEST_MAIN(TestTextCache)
#include "test_text_cache.moc"
