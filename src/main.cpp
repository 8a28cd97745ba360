#include "main.h"

#include "app.h"

#include <QWidget>

namespace lumora {

QWidget *appMain(QWidget *parent)
{
    return new QWidget(parent);
}

} // namespace lumora
