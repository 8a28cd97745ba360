#pragma once

// Small controls of the settings and account pages.

#include "core/widgets/lm_combo_box.h"

#include <QAbstractButton>
#include <QPlainTextEdit>
#include <QWidget>

class QCheckBox;

namespace lumora {

class LmLabel;

// An on/off switch. A click does not flip it: it reports the wanted value, and the owner shows
// the state once it is really set (the auto-start entry may fail to change).
class SettingsSwitch : public QAbstractButton
{
    Q_OBJECT
public:
    explicit SettingsSwitch(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {46, 28}; }

Q_SIGNALS:
    void switchRequested(bool wanted);

protected:
    void nextCheckState() override { }
    void paintEvent(QPaintEvent *event) override;
};

// A drop-down whose shown entry is cut with an ellipsis when it does not fit.
class ElidedComboBox : public LmComboBox
{
    Q_OBJECT
public:
    using LmComboBox::LmComboBox;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A multi-line text box that grows from `minLines` to `maxLines` visible lines (then scrolls)
// and never holds more than `maxLength` characters, pasted text included.
class GrowingTextBox : public QPlainTextEdit
{
    Q_OBJECT
public:
    GrowingTextBox(int minLines, int maxLines, int maxLength, QWidget *parent = nullptr);
    QString text() const { return toPlainText(); }
    void setText(const QString &text);

private:
    void fit();
    int m_minLines;
    int m_maxLines;
    int m_maxLength;
};

// A check box with its text; a click anywhere on the row toggles the box.
class CheckRow : public QWidget
{
    Q_OBJECT
public:
    CheckRow(QCheckBox *box, LmLabel *text, QWidget *parent = nullptr);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QCheckBox *m_box;
};

// A framed box: `fill` inside a 1 px `line` border with rounded corners.
class FramedBox : public QWidget
{
    Q_OBJECT
public:
    enum class Fill { background, surface };
    FramedBox(Fill fill, int radius, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Fill m_fill;
    int m_radius;
};

} // namespace lumora
