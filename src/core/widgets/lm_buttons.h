#pragma once

// Buttons: the kit's one button, in three kinds.

#include <QAbstractButton>
#include <QString>

#include <functional>

class QTimer;

namespace lumora {

enum class LmButtonKind { brand, ghost, danger };

// The application's only button style. It is enabled only while it has a press action and is not
// busy; busy shows a spinner in place of the icon.
class LmButton : public QAbstractButton
{
    Q_OBJECT
public:
    LmButton(const QString &label, const QString &icon = {}, std::function<void()> onPressed = {},
             LmButtonKind kind = LmButtonKind::brand, int height = 46, QWidget *parent = nullptr);

    void setLabel(const QString &label);
    QString label() const { return text(); }
    void setIconName(const QString &icon);
    QString iconName() const { return m_icon; }
    void setOnPressed(std::function<void()> onPressed);
    bool hasAction() const { return static_cast<bool>(m_onPressed); }
    void setKind(LmButtonKind kind);
    LmButtonKind kind() const { return m_kind; }
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    void setButtonHeight(int height);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void refreshEnabled();
    QString m_icon;
    std::function<void()> m_onPressed;
    LmButtonKind m_kind;
    int m_height;
    bool m_busy = false;
    bool m_hover = false;
    QTimer *m_spin;
};

} // namespace lumora
