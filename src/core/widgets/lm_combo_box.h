#pragma once

#include <QComboBox>

class QObject;

namespace lumora {

// The kit's drop-down. The wheel never turns it (see lmInstallWheelRule); the focus comes only by
// click or Tab. Its list opens as a rounded card in the theme's colours.
class LmComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit LmComboBox(QWidget *parent = nullptr);

    void showPopup() override;
};

// The one wheel rule of the kit, for the whole application: a wheel over a drop-down, a number or
// a date field scrolls the page or dialog that holds it and leaves the control as it is (its value
// would otherwise change unseen while the user scrolls a form, focus or not). An open list is a
// window of its own and takes the wheel as usual. Installed once by the kit's start.
void lmInstallWheelRule();

} // namespace lumora
