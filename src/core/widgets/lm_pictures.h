#pragma once

// Pictures: the initials avatar, the empty state and the brand logo.

#include <QString>
#include <QWidget>

class QPainter;
class QRectF;

namespace lumora {

// Initials of a name in a rounded square.
class LmAvatar : public QWidget
{
    Q_OBJECT
public:
    LmAvatar(const QString &name, int size = 40, bool solid = false, QWidget *parent = nullptr);
    void setName(const QString &name);
    QString initials() const;
    QSize sizeHint() const override { return {m_size, m_size}; }
    // The avatar of `name` painted into the square `rect` (for views that paint their rows).
    static void paint(QPainter &painter, const QRectF &rect, const QString &name, bool solid);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    int m_size;
    bool m_solid;
};

// What a list or panel shows when it has nothing to show.
class LmEmpty : public QWidget
{
    Q_OBJECT
public:
    LmEmpty(const QString &icon, const QString &title, const QString &message, QWidget *action = nullptr,
            QWidget *parent = nullptr);
};

// The brand logo for the theme shown, at a given height.
class LmLogo : public QWidget
{
    Q_OBJECT
public:
    explicit LmLogo(int height = 32, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    // The resource drawn in the theme shown.
    QString resourcePath() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_height;
};

} // namespace lumora
