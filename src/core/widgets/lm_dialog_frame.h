#pragma once

// The dialogs' frame: the dimmed layer with its card (LmDialog) and the titled frame of the larger
// dialogs. Awaiting a dialog and the confirmation dialog are in lm_dialogs.h.

#include <QDialog>
#include <QPointer>
#include <QString>

#include <coroutine>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace lumora {

class LmIconButton;

// A modal dialog of the kit: a dimmed layer over the whole window with a rounded `surface` card
// in its middle. It opens window-modal (open(), never exec()), closes without a result on a click
// outside the card or on Esc, and deletes itself once closed.
class LmDialog : public QDialog
{
    Q_OBJECT
public:
    // `edgeMargin`: least distance of the card from the window's edges.
    LmDialog(QWidget *parent, int maxWidth, int edgeMargin);
    ~LmDialog() override;

    // The card that holds the dialog's content; put a layout on it.
    QWidget *card() const { return m_card; }
    int maxCardWidth() const { return m_maxWidth; }

    void done(int result) override;

    struct Answer
    {
        std::optional<int> result;
        std::coroutine_handle<> waiter;
    };
    // What lmAwaitDialog waits on; outlives the dialog.
    std::shared_ptr<Answer> answerState() const { return m_answer; }

Q_SIGNALS:
    // Emitted once, when the dialog closes.
    void answered(int result);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeCard();
    void coverWindow();
    QWidget *m_card;
    QPointer<QWidget> m_window;
    int m_maxWidth;
    int m_edgeMargin;
    void settle(int result);
    std::shared_ptr<Answer> m_answer = std::make_shared<Answer>();
};

// The frame of the larger modal dialogs: header with title, subtitle and a close button, a body
// that alone scrolls, and actions laid out from the right end, wrapping when they do not fit.
class LmDialogFrame : public LmDialog
{
    Q_OBJECT
public:
    LmDialogFrame(QWidget *parent, const QString &title, const QString &subtitle, int maxWidth = 520);

    void addBody(QWidget *widget);
    QVBoxLayout *bodyLayout() const { return m_body; }
    void addAction(QWidget *action);
    LmIconButton *closeButton() const { return m_closeButton; }

private:
    QVBoxLayout *m_body;
    QWidget *m_actions;
    LmIconButton *m_closeButton;
};

} // namespace lumora
