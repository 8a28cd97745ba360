#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace lumora {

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

// Opens the dialog window-modal and completes with its result once it closes (Rejected when it is
// destroyed unanswered, e.g. with its window). The awaiting coroutine always resumes from the event
// loop, never inside the click that closed the dialog or inside a destructor.
QCoro::Task<int> lmAwaitDialog(LmDialog *dialog);

// Asks the user to confirm an action: true only when the confirm button was pressed; "Vazgeç", a
// click outside, Esc or the window going away give false. Object names: "confirmDialog",
// "cancelButton", "confirmButton".
QCoro::Task<bool> confirmLm(QWidget *context, QString confirmLabel, QString message, QString title,
                            bool danger = false);

} // namespace lumora
