#pragma once

// Fields and notices: the labelled input wrapper and the notice bar.

#include "core/network/lm_message.h"

#include <QWidget>

#include <functional>

class QLineEdit;

namespace lumora {

// Names typed into `edit` get a capital at each word's start as they are typed (capitaliseWords).
// The one rule of every name field.
void lmCapitaliseWords(QLineEdit *edit);

class LmIcon;
class LmIconButton;
class LmLabel;

// A notice bar for a message; object name "noticeBar".
class LmNotice : public QWidget
{
    Q_OBJECT
public:
    explicit LmNotice(const LmMessage &message, std::function<void()> onClose = {}, QWidget *parent = nullptr);
    void setMessage(const LmMessage &message);
    LmMessage message() const { return m_message; }
    bool hasCloseButton() const { return m_close != nullptr; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    LmMessage m_message;
    LmIcon *m_icon;
    LmLabel *m_text;
    LmIconButton *m_close = nullptr;
};

// A labelled wrapper around an input control; 14 of space follow it.
class LmField : public QWidget
{
    Q_OBJECT
public:
    LmField(const QString &label, QWidget *control, const QString &hint = {}, const QString &help = {},
            QWidget *parent = nullptr);
    QWidget *control() const { return m_control; }
    void setHelp(const QString &help);

private:
    QWidget *m_control;
    LmLabel *m_help;
};

} // namespace lumora
