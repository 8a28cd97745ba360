#pragma once

#include "core/navigation/section.h"
#include "features/auth/domain/auth_user.h"
#include "features/works/data/works_repository.h"
#include "features/works/domain/day_report.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QBoxLayout;
class QLineEdit;
class QTimer;

namespace lumora {

class DayReportRepository;
class LmButton;
class LmCard;
class LmChips;
class LmEmpty;
class LmLabel;
class LmPage;
class LmScreenTask;
class WorksListView;
class WorksTableHeader;

// The paged list of the shop's works: search, filter chips with the server's counts, table rows on
// wide content and cards on narrow, and a pager. Money only for users with "odeme".
class WorksScreen : public QWidget, public SectionScreen
{
    Q_OBJECT

public:
    static constexpr int tableWidth = 900;
    static constexpr int searchDebounceMs = 300;

    WorksScreen(std::shared_ptr<WorksRepository> repository, AuthUser user, int reload,
                // `onPage`: every page loaded without a search, whose counts are the whole shop's.
                std::function<void(const WorksPage &)> onPage, std::function<void(const WorkListItem &)> onOpenWork,
                std::function<void()> onLogout, QWidget *parent = nullptr);
    ~WorksScreen() override;

    void setReload(int reload) override;

    // Where the export is written: asks the user for a file (tests put their own picker here).
    using PathPicker = std::function<QCoro::Task<std::optional<QString>>(QWidget *screen)>;
    void setExportPathPicker(PathPicker picker) { m_pickPath = std::move(picker); }

    // "Gün sonu" in the toolbar: only for users with "odeme", and only once the server has shown
    // that it has the day report (asked once per program, see DayReportRepository::available).
    using PrintDayReport = std::function<QCoro::Task<>(DayReport)>;
    void setDayReport(std::shared_ptr<DayReportRepository> reports, PrintDayReport print);
    // Opens the day's takings (the toolbar button).
    void openDayReport();
    LmButton *dayReportButton() const { return m_dayReportButton; }

    // 12345 -> "12.345".
    static QString sayi(std::int64_t n);
    // A text shaped like a receipt number ("2612-0001").
    static bool looksLikeReceiptNo(const QString &text);

    WorkFilter filter() const { return m_filter; }
    int page() const { return m_page; }
    const std::optional<WorksPage> &data() const { return m_data; }
    bool isLoading() const { return m_loading; }
    bool isTableMode() const;
    WorksListView *listView() const { return m_list; }
    LmPage *pageFrame() const { return m_pageFrame; }
    QLineEdit *searchBox() const { return m_search; }
    // Puts the keyboard in the search box (Ctrl+F).
    void focusSearch();
    // "Dışa aktar": every page of the current filter and search into a CSV file.
    void exportWorks();

protected:
    void changeEvent(QEvent *event) override;

private:
    void load();
    void setFilter(WorkFilter filter);
    void onSearch();
    void searchNow();
    void goPage(int n);
    void redraw();
    void applyWidth(int contentWidth);
    int pages() const;
    std::vector<WorkFilter> shownFilters() const;
    QCoro::Task<> refresh();
    QCoro::Task<> runExport();
    QCoro::Task<> probeDayReport();

    std::shared_ptr<WorksRepository> m_repository;
    AuthUser m_user;
    int m_reload;
    std::function<void(const WorksPage &)> m_onPage;
    std::function<void(const WorkListItem &)> m_onOpenWork;
    std::function<void()> m_onLogout;
    PathPicker m_pickPath;
    bool m_money;

    WorkFilter m_filter = WorkFilter::all;
    int m_page = 1;
    std::optional<WorksPage> m_data;
    std::optional<QString> m_error;
    bool m_loading = true;
    std::optional<QString> m_scanReceipt; // open the one work with this number when its load answers
    int m_scanLoad = 0;
    bool m_exporting = false;
    std::vector<std::int64_t> m_chipCounts;
    std::shared_ptr<DayReportRepository> m_dayReports;
    PrintDayReport m_printDayReport;

    LmScreenTask *m_loadTask;
    QTimer *m_searchTimer;
    LmPage *m_pageFrame;
    QWidget *m_toolbar;
    QLayout *m_toolbarLayout;
    QLineEdit *m_search;
    LmChips *m_chips;
    LmButton *m_export;
    LmButton *m_dayReportButton;
    QWidget *m_spinner;
    LmLabel *m_failureMessage = nullptr;
    QWidget *m_failureBox;
    LmCard *m_results;
    QWidget *m_progress;
    LmLabel *m_errorLine;
    WorksTableHeader *m_header;
    WorksListView *m_list;
    LmLabel *m_emptyText;
    QWidget *m_pager;
    LmLabel *m_pagerText;
    LmButton *m_prev;
    LmButton *m_next;
};

} // namespace lumora
