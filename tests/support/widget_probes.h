#pragma once

// Reading the shared screens' state back in widget tests (needs lumora_app).

#include "core/widgets/lm_widgets.h"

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

} // namespace lumora::test
