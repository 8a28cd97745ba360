#pragma once

#include <QtGlobal>

class QWidget;

namespace lumora {

// Builds every long-lived object and returns the root widget, which the host puts in its window.
Q_DECL_EXPORT QWidget *appMain(QWidget *parent = nullptr);

} // namespace lumora
