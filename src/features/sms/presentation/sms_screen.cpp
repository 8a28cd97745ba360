/*
 * Lets the user write one message to all customers and shows the log of recorded messages. load()
 * fetches the overview and render() copies it, the notice and the error into the widgets, so state
 * changes go through the members first and then render(). A send runs from send() through a
 * confirmation to m_sendTask, and its success triggers a new load. The busy state of the send
 * button spans the request and the reload, and serves as the lock against a second send. The log
 * is a list model painted by a delegate with one wide and one narrow layout.
 */
#include "features/sms/presentation/sms_screen.h"

#include "core/format/format.h"
#include "core/widgets/lm_dialogs.h"
#include "core/widgets/lm_layout.h"
#include "core/widgets/lm_screen_states.h"
#include "core/widgets/lm_screen_task.h"
#include "core/widgets/lm_widgets.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace lumora {

namespace {

const QString simulatedText = QStringLiteral(
    "SMS sağlayıcısı bağlı değil: mesajlar gönderilmez, yalnızca aşağıdaki kayda “simülasyon” olarak yazılır.");

// Also used by the constructor with 0 to recognise the panel's subtitle label, so both uses must
// go through this function.
QString recipientsText(std::int64_t recipients)
{
    return QStringLiteral("Tüm müşterilere (%1 kişi) gönderilir").arg(recipients);
}

// Row metrics of the log.
constexpr int kRowInset = 20;
// rowHeight() knows no single entry, so each layout has one fixed height that must hold the
// tallest content paintRow() can draw: two message lines in either case.
constexpr int kWideRow = 72;
constexpr int kNarrowRow = 138;

LmTextStyle nameStyle()
{
    return LmText::style(14, 700);
}
LmTextStyle smallStyle()
{
    return LmText::style(12.5);
}
LmTextStyle bodyStyle()
{
    return LmText::style(14, 400, std::nullopt, 1.4);
}

} // namespace

// --- model -----------------------------------------------------------------------------------

void SmsLogModel::setLogs(QList<SmsLog> logs)
{
    // The reset pair tells attached views to drop their old indexes; the list may only be swapped
    // between the two calls.
    beginResetModel();
    m_logs = std::move(logs);
    endResetModel();
}

int SmsLogModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: only the invisible root has rows, so a valid parent gives 0.
    return parent.isValid() ? 0 : int(m_logs.size());
}

QVariant SmsLogModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_logs.size())
        return {};
    const SmsLog &log = m_logs.at(index.row());
    switch (role) {
    // The delegate paints the fields itself, so this joined line is the plain-text form of a row,
    // also for accessibility. It uses displayMessage(), which keeps the stored text of a
    // verification message out of it.
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return QStringList{tarihSaat(log.createdAt), log.customerName.value_or(QStringLiteral("—")), log.typeLabel(),
                           log.displayMessage(), log.status.label()}
            .join(QStringLiteral(" · "));
    // The key names a position, not a message: after a reload with a new entry on top, "smsLog-0"
    // stands for that new entry.
    case LmRowList::keyRole:
        return QStringLiteral("smsLog-%1").arg(index.row());
    default:
        return {};
    }
}

// --- delegate --------------------------------------------------------------------------------

int SmsLogDelegate::rowHeight() const
{
    return isWide() ? kWideRow : kNarrowRow;
}

void SmsLogDelegate::paintRow(QPainter &p, const QRect &rect, const QModelIndex &index, const QWidget *view) const
{
    // The row is read as a whole SmsLog, not through data(), so the view needs an SmsLogModel
    // directly; behind a proxy model the cast gives null and nothing is painted.
    const auto *model = qobject_cast<const SmsLogModel *>(index.model());
    if (!model)
        return;
    const SmsLog &log = model->log(index.row());
    const LmPalette &pal = LmContext::lm(view);
    const QString status = log.status.label();
    const QSize pillSize = LmRowDelegate::pillSize(status);

    const QString name = log.customerName.value_or(QStringLiteral("—"));
    const QString phone = telefon(log.phone);
    const QRect inner = rect.adjusted(kRowInset, 0, -kRowInset, 0);
    const int nameHeight = 20;
    const int phoneHeight = 18;

    // Columns of 150, 170 and 90 px from the left and 120 px at the right; the message takes the
    // rest. In a rect 820 px wide starting at 0, the inner area runs from 20 to 799, the message
    // starts at 430 and ends at 667, which leaves it 237 px. The 12 px taken off each width is the
    // gap between columns.
    if (isWide()) {
        const int cy = inner.center().y();
        int x = inner.left();
        drawText(p, QRectF(x, inner.top(), 150 - 12, inner.height()), tarihSaat(log.createdAt), smallStyle(),
                 pal.inkMuted);
        x += 150;
        const int personTop = cy - (nameHeight + phoneHeight) / 2;
        drawText(p, QRectF(x, personTop, 170 - 12, nameHeight), name, nameStyle(), pal.ink);
        drawText(p, QRectF(x, personTop + nameHeight, 170 - 12, phoneHeight), phone, smallStyle(), pal.inkMuted);
        x += 170;
        drawText(p, QRectF(x, inner.top(), 90 - 12, inner.height()), log.typeLabel(), smallStyle(), pal.inkSoft);
        x += 90;
        const int pillWidth = std::min(120, pillSize.width());
        const int messageRight = inner.right() - 120 - 12;
        // A very narrow row could make the remaining width negative, so it stops at 0.
        drawText(p, QRectF(x, inner.top(), std::max(0, messageRight - x), inner.height()), log.displayMessage(),
                 bodyStyle(), pal.ink, 2);
        // QRect::right() is the last pixel inside, one less than left plus width, hence the + 1.
        // The pill starts at the left edge of its 120 px column and is cut to that width.
        paintPill(p, QRect(inner.right() - 120 + 1, cy - pillSize.height() / 2, pillWidth, pillSize.height()), status,
                  log.status.tone(), pal);
        return;
    }

    // Narrow: person with the pill at the right end, the text, then type and time.
    int y = inner.top() + 14;
    // The pill takes at most half the row, so a long status label can't push out the name.
    const int pillWidth = std::min(pillSize.width(), inner.width() / 2);
    const int personWidth = inner.width() - pillWidth - 12;
    drawText(p, QRectF(inner.left(), y, personWidth, nameHeight), name, nameStyle(), pal.ink);
    drawText(p, QRectF(inner.left(), y + nameHeight, personWidth, phoneHeight), phone, smallStyle(), pal.inkMuted);
    paintPill(p,
              QRect(inner.right() - pillWidth + 1, y + (nameHeight + phoneHeight - pillSize.height()) / 2, pillWidth,
                    pillSize.height()),
              status, log.status.tone(), pal);
    y += nameHeight + phoneHeight + 8;
    const double bodyLine = bodyStyle().lineHeight();
    drawText(p, QRectF(inner.left(), y, inner.width(), bodyLine * 2), log.displayMessage(), bodyStyle(), pal.ink, 2,
             Qt::AlignTop);
    // The fixed parts add up to 84 px (14 above, 38 for the person, 8, 6 and 18 for the last
    // line), so kNarrowRow leaves 54 px for the two message lines and the space at the bottom. A
    // larger text style needs a larger row.
    y += int(bodyLine * 2) + 6;
    drawText(p, QRectF(inner.left(), y, inner.width(), phoneHeight),
             log.typeLabel() + QStringLiteral(" · ") + tarihSaat(log.createdAt), smallStyle(), pal.inkMuted);
}

// --- screen ----------------------------------------------------------------------------------

SmsScreen::SmsScreen(std::shared_ptr<SmsRepository> repository, std::function<void()> onLogout, QWidget *parent)
    : QWidget(parent)
    , m_repository(std::move(repository))
{
    setObjectName(QStringLiteral("smsScreen"));
    m_loadTask = new LmScreenTask(this, onLogout, LmScreenTask::Mode::Latest);
    // A refused send shows its message in red, a 401 included; only the load signs out.
    m_sendTask = new LmScreenTask(this, {}, LmScreenTask::Mode::Exclusive);

    m_page = new LmPage;
    m_page->setRefreshAction([this] { return refresh(); });
    m_states = new LmScreenStates(
        QStringLiteral("SMS bilgileri alınamadı"), [this] { load(); }, m_page);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_states);

    // Notices with the space below them, both hidden while there is nothing to say.
    const auto spaced = [this](QWidget *notice) {
        // The margin belongs to the wrapping box, so hiding the box removes the gap along with the
        // notice. That is why render() shows and hides the boxes and not the notices.
        auto *box = new QWidget;
        auto *layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 16);
        layout->addWidget(notice);
        m_page->addWidget(box);
        return box;
    };
    m_simulated = new LmNotice(LmMessage{simulatedText, LmTone::warn});
    m_simulated->setObjectName(QStringLiteral("simulatedNotice"));
    m_simulatedBox = spaced(m_simulated);
    m_noticeBar = new LmNotice(LmMessage{}, [this] { setNotice(std::nullopt); });
    m_noticeBox = spaced(m_noticeBar);

    // The message and its counter.
    m_content = new QPlainTextEdit;
    m_content->setObjectName(QStringLiteral("smsContent"));
    m_content->setPlaceholderText(QStringLiteral("Örn. Bayram süresince 9-11 Nisan günleri kapalıyız."));
    m_content->setTabChangesFocus(true);
    m_content->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_content->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_contentField = new LmField(QStringLiteral("Mesaj"), m_content, {}, smsCounter(QString()));
    m_contentField->setObjectName(QStringLiteral("smsContentField"));
    connect(m_content, &QPlainTextEdit::textChanged, this, [this] {
        QString text = m_content->toPlainText();
        if (text.size() > maxLength) {
            // The box takes at most 480 characters, pasted text included.
            QTextCursor cursor = m_content->textCursor();
            // Cut and cursor by example: 30 characters pasted at the end of 470 give 500 with the
            // cursor at 500; the text is cut to 480 and the cursor goes to 480. An edit further up
            // keeps its own position.
            const int position = std::min<int>(cursor.position(), maxLength);
            text.truncate(maxLength);
            // setPlainText() would emit textChanged and enter this handler again. It also moves
            // the cursor to the start, so the saved position is set afterwards.
            const QSignalBlocker block(m_content);
            m_content->setPlainText(text);
            cursor = m_content->textCursor();
            cursor.setPosition(position);
            m_content->setTextCursor(cursor);
        }
        // Done after the cut, with the shortened text, because the blocked signal will not bring a
        // second pass.
        m_contentField->setHelp(smsCounter(text));
        fitMessageBox();
    });
    // Ctrl+Enter sends, as the button does.
    m_content->installEventFilter(this);

    m_sendButton = new LmButton(QStringLiteral("Herkese gönder"), QStringLiteral("message"), [this] { send(); });
    m_sendButton->setObjectName(QStringLiteral("sendBulk"));
    auto *composer = new QWidget;
    auto *composerLayout = new QVBoxLayout(composer);
    composerLayout->setContentsMargins(0, 0, 0, 0);
    composerLayout->setSpacing(0);
    composerLayout->addWidget(m_contentField);
    composerLayout->addWidget(m_sendButton, 0, Qt::AlignLeft);

    const QString subtitle = recipientsText(0);
    auto *bulkPanel = new LmPanel(QStringLiteral("Toplu SMS"), nullptr, subtitle);
    bulkPanel->setObjectName(QStringLiteral("bulkPanel"));
    // The panel makes its subtitle label itself, so the label is found by its text. This must
    // happen before render() changes that text, and the panel must contain a label with exactly
    // this subtitle, as m_recipients is used right after.
    for (LmLabel *label : bulkPanel->findChildren<LmLabel *>())
        if (label->text() == subtitle)
            m_recipients = label;
    m_recipients->setObjectName(QStringLiteral("recipientsLine"));
    bulkPanel->setBody(composer);

    auto *why = new LmLabel(QStringLiteral("Türkçe karakter (ğ, ş, ı) içeren mesajlar 70 karakterde, diğerleri 160 "
                                           "karakterde bir SMS sayılır. Uzun mesajlar birden fazla SMS olarak "
                                           "ücretlendirilir."),
                            LmText::style(14, 400, LmInk(LmRole::inkSoft), 1.5));
    auto *whyPanel = new LmPanel(QStringLiteral("Neden bu kadar kısa?"), why);
    auto *columns = new LmTwoColumns(bulkPanel, whyPanel);
    m_page->addWidget(columns);
    m_page->addSpacing(20);

    // The log.
    m_logModel = new SmsLogModel(this);
    m_log = new LmRowList(new SmsLogDelegate);
    m_log->setObjectName(QStringLiteral("smsLog"));
    m_log->setModel(m_logModel);
    m_log->setFocusPolicy(Qt::NoFocus);
    m_logEmpty = new LmEmpty(QStringLiteral("message"), QStringLiteral("Henüz SMS yok"),
                             QStringLiteral("Gönderilen mesajlar burada listelenir."));
    m_logEmpty->setObjectName(QStringLiteral("smsLogEmpty"));
    auto *logBody = new QWidget;
    auto *logLayout = new QVBoxLayout(logBody);
    logLayout->setContentsMargins(0, 0, 0, 0);
    logLayout->setSpacing(0);
    logLayout->addWidget(m_log);
    logLayout->addWidget(m_logEmpty);
    auto *logPanel = new LmPanel(QStringLiteral("Son gönderimler"), logBody, {}, true);
    logPanel->setObjectName(QStringLiteral("logPanel"));
    m_page->addWidget(logPanel);
    connect(m_page, &LmPage::contentWidthChanged, this, [this](int width) {
        // After the page's own layout pass, so the new row height reaches it.
        QMetaObject::invokeMethod(
            this, [this, width] { m_log->setWide(width >= wideLog); }, Qt::QueuedConnection);
    });

    connect(m_sendTask, &LmScreenTask::runningChanged, this, [this](bool running) { m_sendButton->setBusy(running); });
    connect(m_loadTask, &LmScreenTask::runningChanged, this, [this](bool running) {
        // After a send, the button stays busy until the new log is in.
        if (!running && !m_sendTask->isRunning())
            m_sendButton->setBusy(false);
    });

    // These come last because they use the widgets, tasks and connections set up above: load()
    // needs the runningChanged handlers in place to release the button.
    fitMessageBox();
    render();
    load();
}

SmsScreen::~SmsScreen() = default;

bool SmsScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_content && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Return is the main key and Enter the one on the keypad. Returning true keeps the key
        // from the text box, which would otherwise handle it as well.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && (key->modifiers() & Qt::ControlModifier)) {
            send();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool SmsScreen::isSending() const
{
    // Busy covers the send request and the reload after it, so a new send is refused until the log
    // is up to date.
    return m_sendButton->isBusy();
}

bool SmsScreen::hasUnsavedInput() const
{
    return !m_content->toPlainText().trimmed().isEmpty();
}

void SmsScreen::load()
{
    // The task holds its own shared pointer to the repository, so the repository stays alive while
    // a request runs, even if the screen is gone.
    m_loadTask->run([repository = m_repository] { return repository->overview(); },
                    [this](SmsOverview overview) {
                        m_overview = std::move(overview);
                        m_error.reset();
                        render();
                    },
                    [this](const LmTaskError &error) {
                        // A failed reload keeps what is shown.
                        m_error = error.message;
                        render();
                    });
}

QCoro::Task<> SmsScreen::refresh()
{
    // Starts the same load as the retry button and gives the page a task that ends once the load
    // task is idle, so the page can tell when the refresh is over.
    load();
    return lmUntilIdle(m_loadTask);
}

void SmsScreen::send()
{
    // m_asking covers the time the confirmation is open, isSending() the time after it. Together
    // they stop Ctrl+Enter from opening a second confirmation or sending twice.
    if (m_asking || isSending())
        return;
    const QString text = m_content->toPlainText().trimmed();
    // Only the lower limit is tested, because the text box already cuts at maxLength and trimming
    // can only shorten the text. The length counts after trimming: "  abc  " has 3 characters and
    // is refused.
    if (text.size() < minLength) {
        setNotice(LmMessage{QStringLiteral("Mesaj 5 ile 480 karakter arasında olmalı."), LmTone::err});
        return;
    }
    QCoro::connect(confirmAndSend(text), this, [] {});
}

// Takes the text by value, since the coroutine outlives the call in send() and the user may edit
// the box meanwhile. What was confirmed is what is sent.
QCoro::Task<> SmsScreen::confirmAndSend(QString text)
{
    // Set before the first co_await. A QCoro task starts running at the call, so the flag is
    // already up when send() returns.
    m_asking = true;
    const std::int64_t recipients = m_overview ? m_overview->recipients : 0;
    QPointer<SmsScreen> self(this);
    auto asking = confirmLm(this, QStringLiteral("Herkese gönder"),
                            QStringLiteral("%1 kişiye gidecek · %2").arg(recipients).arg(smsCounter(text)),
                            QStringLiteral("Mesaj tüm müşterilere gönderilsin mi?"));
    const bool confirmed = co_await asking;
    // The screen can be destroyed while the dialog is open; no member may be touched before this
    // test.
    if (!self)
        co_return;
    m_asking = false;
    if (!confirmed)
        co_return;
    m_sendTask->run([repository = m_repository, text] { return repository->sendBulk(text); },
                    [this](LmMessage notice) {
                        // Sets the busy state for the reload started below; the load task's
                        // runningChanged handler takes it off again. Clearing the box also fires
                        // textChanged, which resets the counter and the height.
                        m_sendButton->setBusy(true);
                        m_content->clear();
                        setNotice(std::move(notice));
                        load();
                    },
                    [this](const LmTaskError &error) {
                        // The typed message stays for another try.
                        setNotice(LmMessage{error.message, LmTone::err});
                    });
}

void SmsScreen::setNotice(std::optional<LmMessage> notice)
{
    // Stored even when render() returns early for lack of data; the notice then appears with the
    // first render that has an overview.
    m_notice = std::move(notice);
    render();
}

void SmsScreen::render()
{
    // Everything below reads m_overview, so it relies on showFor() returning true only when an
    // overview is there.
    if (!m_states->showFor(m_overview.has_value(), m_error))
        return;
    m_simulatedBox->setVisible(m_overview->simulated);
    if (m_notice)
        m_noticeBar->setMessage(*m_notice);
    m_noticeBox->setVisible(m_notice.has_value());
    m_recipients->setText(recipientsText(m_overview->recipients));
    m_logModel->setLogs(m_overview->logs);
    m_log->setVisible(!m_overview->logs.isEmpty());
    m_logEmpty->setVisible(m_overview->logs.isEmpty());
}

void SmsScreen::fitMessageBox()
{
    // Four to seven visible lines; beyond seven the box scrolls. The lines are counted here at the
    // box's width: the box's own layout of the text is done later, after this change is drawn.
    int lines = 0;
    const double width = m_content->viewport()->width() - 2 * m_content->document()->documentMargin();
    QTextOption wrapping;
    wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    for (QTextBlock block = m_content->document()->begin(); block.isValid(); block = block.next()) {
        int blockLines = 0;
        // An empty paragraph, or a box without a width yet, has nothing to wrap and counts as one
        // line. Three paragraphs of which one wraps into three lines give 1 + 1 + 3 = 5 lines; an
        // empty box counts 1 and is raised to 4.
        if (width > 0 && !block.text().isEmpty()) {
            QTextLayout layout(block.text(), m_content->font());
            layout.setTextOption(wrapping);
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                // Each line needs its width before the next is created, because the width decides
                // where the next line starts in the text.
                line.setLineWidth(width);
                ++blockLines;
            }
            layout.endLayout();
        }
        lines += std::max(1, blockLines);
    }
    lines = std::clamp(lines, 4, 7);
    const QFontMetrics fm(m_content->font());
    const int frame = m_content->contentsMargins().top() + m_content->contentsMargins().bottom()
        + int(2 * m_content->document()->documentMargin()) + 2 * m_content->frameWidth();
    m_content->setFixedHeight(lines * fm.lineSpacing() + frame + 22);
    // A fixed-size box that is not shown yet does not tell the layouts above it that it changed.
    m_contentField->layout()->invalidate();
    m_contentField->updateGeometry();
}

} // namespace lumora
