#pragma once

// Reading the shared screens' state back in widget tests (needs lumora_app).

#include "core/widgets/lm_widgets.h"

#include <QDir>
#include <QTest>
#include <QWidget>

namespace lumora::test {

// The text of the page's error box ("errorBox" / "errorText"), empty while it is hidden.
inline QString errorBoxText(QWidget *content)
{
    auto *box = content->findChild<QWidget *>(QStringLiteral("errorBox"));
    if (!box || box->isHidden())
        return {};
    return content->findChild<LmLabel *>(QStringLiteral("errorText"))->text();
}

// The message of the first visible notice bar ("noticeBar") inside `w`, empty while none shows.
inline QString shownNotice(QWidget *w)
{
    for (LmNotice *bar : w->findChildren<LmNotice *>(QStringLiteral("noticeBar")))
        if (bar->isVisibleTo(w))
            return bar->message().text;
    return {};
}

// The texts of a screen's failed-load view ("loadFailed"): title, message, button.
inline QStringList loadFailedTexts(QWidget *screen)
{
    QStringList texts;
    if (auto *failed = screen->findChild<QWidget *>(QStringLiteral("loadFailed")))
        for (LmLabel *label : failed->findChildren<LmLabel *>())
            texts << label->text();
    return texts;
}

// Writes `w` as <current data tag>.png into $LUMORA_SCREENSHOTS (nothing without it); false when
// the picture could not be made or written.
inline bool saveScreenshot(QWidget *w)
{
    const QImage image = w->grab().toImage();
    if (image.isNull())
        return false;
    const QString dir = qEnvironmentVariable("LUMORA_SCREENSHOTS");
    if (dir.isEmpty())
        return true;
    QDir().mkpath(dir);
    return image.save(QDir(dir).filePath(QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral(".png")));
}

} // namespace lumora::test
