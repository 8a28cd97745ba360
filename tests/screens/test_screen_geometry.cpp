// Every screen, form and dialog at 480, 800, 1280 and 1920 wide, light and dark, with a shop's
// data: nothing squeezed below its least size, nothing drawn over its neighbour or out of its
// parent, no button or chip text cut, no "…" where the design does not cut. The pictures go to
// $LUMORA_SCREENSHOTS/geometry for people to look at.
#include "core/theme/lm_theme.h"
#include "screens/screen_scenes.h"
#include "support/geometry_probe.h"

#include <QDir>
#include <QPainter>
#include <QSettings>
#include <QTest>

using namespace lumora;
using namespace lumora::test;

class TestScreenGeometry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        initLmKit();
        QCoreApplication::setOrganizationName(QStringLiteral("LumoraGeometryTest"));
        QSettings().clear();
    }
    void cleanupTestCase() { applyLmTheme(LmBrightness::light); }

    void everyScreenFits_data()
    {
        QTest::addColumn<QString>("scene");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("width");
        for (const QString &scene : sceneNames())
            for (const bool dark : {false, true})
                for (const int width : {480, 800, 1280, 1920})
                    QTest::addRow("%s-%s-%d", qPrintable(scene), dark ? "dark" : "light", width)
                        << scene << dark << width;
    }

    void everyScreenFits()
    {
        QFETCH(QString, scene);
        QFETCH(bool, dark);
        QFETCH(int, width);
        applyLmTheme(dark ? LmBrightness::dark : LmBrightness::light);
        Scene s = makeScene(scene);
        QVERIFY(s.window);
        s.window->resize(width, 900);
        s.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
        QTRY_VERIFY(s.ready());
        QWidget *root = s.root();
        QVERIFY(root);
        // Layouts that follow a width settle over a few passes (more of them on a busy machine).
        QStringList faults = geometryFaults(root);
        for (int i = 0; i < 60 && !faults.isEmpty(); ++i) {
            QTest::qWait(50);
            faults = geometryFaults(root);
        }

        const QString dir = qEnvironmentVariable("LUMORA_SCREENSHOTS");
        if (!dir.isEmpty()) {
            QImage image = s.window->grab().toImage();
            if (root != s.window.get()) {
                QPainter painter(&image);
                painter.drawPixmap(root->mapToGlobal(QPoint()) - s.window->mapToGlobal(QPoint()), root->grab());
            }
            const QString folder = QDir(dir).filePath(QStringLiteral("geometry"));
            QDir().mkpath(folder);
            QVERIFY(image.save(QDir(folder).filePath(QString::fromLatin1(QTest::currentDataTag()) + ".png")));
        }

        QVERIFY2(faults.isEmpty(), qPrintable(QLatin1Char('\n') + faults.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestScreenGeometry)
#include "test_screen_geometry.moc"
