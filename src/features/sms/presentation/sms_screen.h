#pragma once

#include "core/navigation/section.h"
#include "core/network/lm_message.h"
#include "core/widgets/lm_row_list.h"
#include "features/sms/data/sms_repository.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QPlainTextEdit;

namespace lumora {

class LmButton;
class LmField;
class LmLabel;
class LmNotice;
class LmPage;
class LmPill;
class LmScreenStates;
class LmScreenTask;

// The recorded messages, newest first as the server sends them.
class SmsLogModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setLogs(QList<SmsLog> logs);
    const SmsLog &log(int row) const { return m_logs.at(row); }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<SmsLog> m_logs;
};

// One log entry: time, person, type, text and status in columns (wide), or in three lines.
class SmsLogDelegate : public LmRowDelegate
{
    Q_OBJECT
public:
    using LmRowDelegate::LmRowDelegate;
    int rowHeight() const override;

protected:
    void paintRow(QPainter &painter, const QRect &rect, const QModelIndex &index, const QWidget *view) const override;
};

// The section "sms": one message to all customers, and the log of the latest messages.
class SmsScreen : public QWidget, public SectionScreen
{
    Q_OBJECT
public:
    static constexpr int maxLength = 480;
    static constexpr int minLength = 5;
    // The log switches to columns from this content width on.
    static constexpr int wideLog = 820;

    SmsScreen(std::shared_ptr<SmsRepository> repository, std::function<void()> onLogout, QWidget *parent = nullptr);
    ~SmsScreen() override;

    const std::optional<SmsOverview> &overview() const { return m_overview; }
    const std::optional<LmMessage> &notice() const { return m_notice; }
    bool isSending() const;
    LmPage *page() const { return m_page; }
    // A typed message that was not sent.
    bool hasUnsavedInput() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void load();
    QCoro::Task<> refresh();
    void send();
    QCoro::Task<> confirmAndSend(QString text);
    void setNotice(std::optional<LmMessage> notice);
    void render();
    void fitMessageBox();

    std::shared_ptr<SmsRepository> m_repository;
    LmScreenTask *m_loadTask;
    LmScreenTask *m_sendTask;
    std::optional<SmsOverview> m_overview;
    std::optional<QString> m_error;
    std::optional<LmMessage> m_notice;
    bool m_asking = false; // the confirmation is open

    LmScreenStates *m_states;
    LmPage *m_page;
    LmNotice *m_simulated;
    QWidget *m_simulatedBox;
    LmNotice *m_noticeBar;
    QWidget *m_noticeBox;
    LmLabel *m_recipients;
    QPlainTextEdit *m_content;
    LmField *m_contentField;
    LmButton *m_sendButton;
    LmRowList *m_log;
    SmsLogModel *m_logModel;
    QWidget *m_logEmpty;
};

} // namespace lumora
