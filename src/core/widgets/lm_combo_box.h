#pragma once

#include <QComboBox>

namespace lumora {

// A drop-down that the wheel turns only while it has the focus: a page scrolled with the wheel
// passes over it and keeps the choice (some choices, like the printer, apply at once). Its list
// opens as a rounded card in the theme's colours.
class LmComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit LmComboBox(QWidget *parent = nullptr);

    void showPopup() override;

protected:
    void wheelEvent(QWheelEvent *event) override;
};

} // namespace lumora
