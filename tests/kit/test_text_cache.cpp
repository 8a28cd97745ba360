// The text cache must give what Qt gives without it: the same elided and wrapped texts, the same
// pixels, and no answer of one width or font handed out for another.
#include "core/theme/lm_theme.h"
#include "core/widgets/lm_text.h"
#include "core/widgets/lm_text_cache.h"

#include <QImage>
#include <QPainter>
#include <QTest>
#include <QTextLayout>

using namespace lumora;

namespace {

QFont bodyFont(double size = 14, int weight = 400)
{
    return LmText::style(size, weight).font();
}

QImage canvas()
{
    QImage image(360, 60, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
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
        QTest::newRow("fraction of a pixel") << QStringLiteral("Zeynep Güldüren Karaağaçlıoğlu") << 60.4;
        QTest::newRow("no room") << QStringLiteral("Gömlek") << 0.0;
        QTest::newRow("negative room") << QStringLiteral("Gömlek") << -5.0;
        QTest::newRow("empty") << QString() << 50.0;
    }
    void elidesAsQtDoes()
    {
        QFETCH(QString, text);
        QFETCH(double, width);
        const QFont font = bodyFont();
        const QString expected = QFontMetricsF(font).elidedText(text, Qt::ElideRight, std::max(0.0, width));
        LmTextCache cache(font);
        QCOMPARE(cache.elided(text, width), expected);
        QCOMPARE(cache.elided(text, width), expected); // the kept answer
        QCOMPARE(cache.advance(text), QFontMetricsF(font).horizontalAdvance(text));
    }

    void keptAnswersStayWithTheirWidthAndFont()
    {
        const QString name = QStringLiteral("Zeynep Güldüren Karaağaçlıoğlu");
        LmTextCache &regular = LmTextCache::of(bodyFont());
        LmTextCache &bold = LmTextCache::of(bodyFont(14, 700));
        QVERIFY(&regular != &bold);
        QCOMPARE(&LmTextCache::of(bodyFont()), &regular);
        const QString wide = regular.elided(name, 160);
        const QString narrow = regular.elided(name, 80);
        QVERIFY(narrow.size() < wide.size());
        QCOMPARE(regular.elided(name, 160), wide);
        QCOMPARE(bold.elided(name, 160), QFontMetricsF(bodyFont(14, 700)).elidedText(name, Qt::ElideRight, 160));
        QCOMPARE(regular.wrapped(name, 160, 1), QStringList{wide});
        QCOMPARE(regular.wrapped(name, 160, 2).size(), 2);
    }

    void wrapsAsALayoutDoes()
    {
        const QString text = QStringLiteral("Gömlek yaka değişimi, pantolon paça kısaltma ve ceket kol daraltma");
        const QFont font = bodyFont();
        LmTextCache cache(font);
        const QStringList lines = cache.wrapped(text, 180, 2);
        QCOMPARE(lines.size(), 2);
        QVERIFY(text.startsWith(lines[0]));
        QVERIFY(lines[1].endsWith(QChar(0x2026)));
        for (const QString &line : lines)
            QVERIFY(QFontMetricsF(font).horizontalAdvance(line) <= 180.5);
        QCOMPARE(cache.wrapped(text, 2000, 2), QStringList{text});
        QVERIFY(cache.wrapped(QString(), 180, 2).isEmpty());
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
            QPainter p(&expected);
            p.setFont(font);
            p.setPen(Qt::black);
            p.drawText(rect, align, text);
        }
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
        QCOMPARE(cold, expected);
        QCOMPARE(kept, expected);
    }
};

QTEST_MAIN(TestTextCache)
#include "test_text_cache.moc"
