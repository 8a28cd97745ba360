// The work detail's garment tags: the offer bar after a new work, the "Etiket yazdır" button and
// printing one tag per piece.
#include "core/platform/receipt_printer.h"
#include "core/widgets/lm_dialogs.h"
#include "core/widgets/lm_widgets.h"
#include "features/works/presentation/tag_offer_bar.h"
#include "features/works/presentation/tag_pdf.h"
#include "features/works/presentation/work_detail_screen.h"

#include <QPointer>

namespace lumora {

namespace {

const QString tagsFailedText
    = QStringLiteral("Etiketler yazdırılamadı. Yazıcının bağlı ve açık olduğundan emin olun; Ayarlar > Bu "
                     "bilgisayar bölümünden yazıcıyı seçebilirsiniz.");

// More than this many tags in one go are asked about first (a quantity typed too large).
constexpr int manyTags = 20;

// A missing setup ends as a PrinterError thrown out of the awaited task, so printTags() handles it
// like any other failed print. The work comes by value because the coroutine can outlive the
// caller's variable.
QCoro::Task<> printTagStrip(WorkDetail work, ReceiptPrinterSetup *setup)
{
    if (!setup)
        throw PrinterError(QStringLiteral("Kullanılabilir yazıcı bulunamadı."));
    QCoro::Task<> printing = TagPdf::print(std::move(work), *setup);
    co_await std::move(printing);
}

} // namespace

// The returned function keeps the bare pointer, so the setup must live as long as the screen can
// print. Null is accepted here and fails at print time.
WorkDetailScreen::PrintReceipt WorkDetailScreen::tagPrinter(ReceiptPrinterSetup *setup)
{
    return [setup](WorkDetail work) { return printTagStrip(std::move(work), setup); };
}

void WorkDetailScreen::setPrintTags(PrintReceipt printTags)
{
    m_printTags = std::move(printTags);
    m_tagsButton->setVisible(bool(m_printTags));
    renderTagOffer();
}

void WorkDetailScreen::offerTags()
{
    m_tagOffered = true;
    renderTagOffer();
}

void WorkDetailScreen::renderTagOffer()
{
    // All four must hold: the offer was made and not yet used up, tags can be printed, a work is
    // loaded and it has items.
    const bool shown = m_tagOffered && m_printTags && m_work && !m_work->items.isEmpty();
    // Read before setVisible() changes the answer. Focus goes to the print button just when the
    // bar turns from hidden to shown, so a redraw for the busy state doesn't pull it back.
    const bool appears = shown && !m_tagOffer->isVisibleTo(this);
    m_tagOffer->setVisible(shown);
    m_tagOfferGap->setVisible(shown);
    m_tagOffer->setBusy(m_printingTags);
    if (!shown)
        return;
    m_tagOffer->setTagCount(TagPdf::tagCount(*m_work));
    if (appears)
        m_tagOffer->printButton()->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<> WorkDetailScreen::printTags()
{
    if (!m_work || m_printingTags || !m_printTags)
        co_return;
    QPointer<WorkDetailScreen> self(this);
    // A copy, since m_work can be replaced while the question or the print is awaited.
    const WorkDetail work = *m_work;
    const int count = TagPdf::tagCount(work);
    if (count > manyTags) {
        QCoro::Task<bool> asking = confirmLm(this, QStringLiteral("Yazdır"),
                                             QString::number(count) + QStringLiteral(" etiket yazdırılacak."),
                                             QStringLiteral("Etiketler yazdırılsın mı?"));
        const bool go = co_await std::move(asking);
        // The screen can be gone and another print can have begun while the question stood open,
        // so both are checked again.
        if (!self || !go || m_printingTags)
            co_return;
    }
    m_printingTags = true;
    m_tagsButton->setBusy(true);
    renderTagOffer();
    PrintReceipt print = m_printTags;
    bool failed = false;
    try {
        QCoro::Task<> printing = print(work);
        co_await std::move(printing);
    } catch (...) {
        // Noted here and handled below, because no member may be touched before the self check.
        failed = true;
    }
    if (!self)
        co_return;
    m_printingTags = false;
    m_tagsButton->setBusy(false);
    if (failed) {
        setNotice(LmMessage{tagsFailedText, LmTone::err});
    } else {
        m_tagOffered = false; // printed: nothing more to offer
    }
    renderTagOffer();
}

} // namespace lumora
