#pragma once

// What the user sees of the self-update: the tile at the foot of the sidebar, the prompt that
// presents a new version and the progress dialog of the download and hand-over.

#include "core/theme/lm_theme.h"
#include "core/update/update_controller.h"
#include "core/update/update_info.h"
#include "core/widgets/lm_dialogs.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

class QScrollArea;
class QTimer;
class QVBoxLayout;

namespace lumora {

class LmLabel;
class LmIcon;
class LmProgressBar;

// Progress 0…1 as a whole percentage, halves away from zero (0.125 gives 13).
int updatePercent(double progress);

// The status line of the tile, by controller status.
struct UpdateStatusLook
{
    QString text;
    LmRole color;
    QString icon; // empty: none
    bool clickable; // runs a visible check
};
UpdateStatusLook updateStatusLook(UpdateStatus status);

// The label of the tile's update button, by controller status and progress.
QString updateButtonLabel(UpdateStatus status, double progress);

// The right-aligned status text with its icon; a button only where it runs a visible check.
class UpdateStatusLine : public QAbstractButton
{
    Q_OBJECT
public:
    explicit UpdateStatusLine(QWidget *parent = nullptr);
    void setLook(const UpdateStatusLook &look);
    const UpdateStatusLook &look() const { return m_look; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    UpdateStatusLook m_look;
    bool m_hover = false;
    bool m_keyboardFocus = false;
};

// The tile's full-width button: dark on light, light on dark; busy shows a spinner and disables it.
class UpdateButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit UpdateButton(QWidget *parent = nullptr);
    void setLabel(const QString &label);
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void syncSpin();
    bool m_busy = false;
    QTimer *m_spin;
};

// Version, status and, while an update is on offer, the button that starts it.
class UpdateStatusTile : public QWidget
{
    Q_OBJECT
public:
    explicit UpdateStatusTile(UpdateController &controller, QWidget *parent = nullptr);

    LmLabel *versionText() const { return m_version; }
    UpdateStatusLine *statusLine() const { return m_status; }
    UpdateButton *button() const { return m_button; }

private:
    void sync();
    static QCoro::Task<void> checkAndExplain(QWidget *context, UpdateController *controller);
    UpdateController &m_controller;
    LmLabel *m_version;
    UpdateStatusLine *m_status;
    QWidget *m_buttonSpace;
    UpdateButton *m_button;
};

// The frame of both update dialogs: rounder than the kit's, at most 460 wide, its column centred
// and scrolling when the window is too low for it.
class UpdateDialogFrame : public LmDialog
{
    Q_OBJECT
public:
    explicit UpdateDialogFrame(QWidget *parent);
    // The centred column the contents go into.
    QVBoxLayout *column() const { return m_column; }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();
    QScrollArea *m_scroll;
    QWidget *m_content;
    QVBoxLayout *m_column;
};

// Presents the new version. Accepted: "Şimdi güncelle". A mandatory update offers nothing else
// and cannot be dismissed.
class UpdatePrompt : public UpdateDialogFrame
{
    Q_OBJECT
public:
    UpdatePrompt(QWidget *parent, const UpdateInfo &update);
    void reject() override;

private:
    bool m_mandatory;
};

// The download's percentage, then the hand-over; the user cannot close it.
class UpdateProgress : public UpdateDialogFrame
{
    Q_OBJECT
public:
    UpdateProgress(QWidget *parent, UpdateController &controller);
    void reject() override;
    // Closes it; the only way.
    void finish();

private:
    void sync();
    UpdateController &m_controller;
    LmLabel *m_title;
    LmLabel *m_detail;
    LmProgressBar *m_bar;
    bool m_finishing = false;
};

// The prompt, the progress dialog and the installation, from the tile's button. Returns when the
// user said no or the installation failed (its message then floats at the bottom of the window).
QCoro::Task<void> startUpdateFlow(QWidget *context, UpdateController *controller);

} // namespace lumora
