/*
 * Builds two fixed demo pages out of the kit's widgets, filled with sample Turkish text, so the
 * look of the kit can be judged without a server or real data. The helpers in the unnamed
 * namespace make one block each and return it without a parent; the two public functions stack
 * those blocks on a page, and the layout or panel that receives a block becomes its owner. No
 * state is kept between calls: a block used on both pages is built anew for each. Button actions
 * are empty lambdas, so pressing something here changes no data.
 */
#include "kit_gallery.h"

#include "core/theme/lm_theme.h"
#include "core/widgets/lm_layout.h"
#include "core/widgets/lm_widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace lumora::gallery {

namespace {

// Packs the items from the left in one strip. The layout reparents them to the returned widget, so
// callers pass freshly created widgets and must place the result somewhere that will own it.
QWidget *row(std::initializer_list<QWidget *> items, int spacing = 10)
{
    auto *w = new QWidget;
    auto *l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    // Stretch 0 and vertical centring let a 30 px logo and a 40 px one share a middle line instead
    // of being pulled to the same height.
    for (QWidget *item : items)
        l->addWidget(item, 0, Qt::AlignVCenter);
    // The trailing stretch takes the spare width; without it the items would be spread over the
    // row.
    l->addStretch(1);
    return w;
}

QWidget *section(const QString &title)
{
    auto *label = new LmLabel(title, LmText::heading(22, LmRole::ink));
    return label;
}

// Shows the known icons and then one name the kit does not know, so the fallback drawing is
// visible too. Rows are separate horizontal layouts stacked in a column.
QWidget *iconGrid()
{
    auto *w = new QWidget;
    auto *grid = new QVBoxLayout(w);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(8);
    QHBoxLayout *line = nullptr;
    int i = 0;
    QStringList names = LmIcon::names();
    // This extra name also means the list is never empty, so the loop runs at least once and the
    // line pointer is set when it is used after the loop.
    names << QStringLiteral("bilinmeyen");
    for (const QString &name : names) {
        // The old value of the counter is tested, so a new row begins at 0, 11, 22 and so on. With
        // 32 known icons plus the unknown one, that makes three full rows of eleven.
        if (i++ % 11 == 0) {
            line = new QHBoxLayout;
            line->setSpacing(14);
            grid->addLayout(line);
        }
        line->addWidget(new LmIcon(name, 24));
    }
    // Here the pointer still refers to the last row, and only that row gets the stretch, which
    // keeps a short last row packed to the left.
    line->addStretch(1);
    return w;
}

// Returns new cards on each call, because a widget can have only one parent and both pages show
// this row. The first and last cards rely on the default inks, while the middle two pass their
// own, the third mixing a palette role with a literal colour.
QWidget *stats()
{
    return new LmStatRow({
        new LmStat(QStringLiteral("package"), QStringLiteral("Devam eden işler"), QStringLiteral("24"),
                   QStringLiteral("3 tanesi bugün teslim")),
        new LmStat(QStringLiteral("check"), QStringLiteral("Hazır"), QStringLiteral("7"),
                   QStringLiteral("Müşteriye SMS gönderildi"), LmInk(LmRole::okBg), LmInk(LmRole::okFg)),
        new LmStat(QStringLiteral("wallet"), QStringLiteral("Bu ay tahsilat"), QStringLiteral("128.450,00 ₺"),
                   QStringLiteral("Geçen aya göre %12 fazla"), LmInk(LmRole::accentBg),
                   LmInk(QColor(0xE0, 0x6A, 0x2B))),
        new LmStat(QStringLiteral("users"), QStringLiteral("Müşteriler"), QStringLiteral("1.284"),
                   QStringLiteral("Bu hafta 9 yeni kayıt")),
    });
}

// A form in which neighbouring fields show different states: filled, empty with a placeholder, in
// error, and a drop-down. Both pages embed it, each with its own copy.
QWidget *customerForm()
{
    auto *body = new QWidget;
    auto *l = new QVBoxLayout(body);
    l->setContentsMargins(0, 0, 0, 0);
    // No spacing here because a field carries its own bottom margin of 14 px; a value here would
    // be added to that gap.
    l->setSpacing(0);
    auto *name = new QLineEdit(QStringLiteral("Şükrü Öztürk"));
    l->addWidget(new LmField(QStringLiteral("Ad soyad"), name));
    // Left without text on purpose of display: a placeholder is drawn only while the edit is
    // empty.
    auto *phone = new QLineEdit;
    phone->setPlaceholderText(QStringLiteral("0532 123 45 67"));
    l->addWidget(new LmField(QStringLiteral("Telefon"), phone, QStringLiteral("isteğe bağlı"),
                             QStringLiteral("SMS bildirimleri bu numaraya gider.")));
    auto *amount = new QLineEdit(QStringLiteral("abc"));
    // The error look is switched on by hand. Nothing in this form checks the amount, so changing
    // the sample text would not clear the mark, and the message below it is plain help text.
    lmSetInputError(amount, true);
    l->addWidget(new LmField(QStringLiteral("Kapora"), amount, {}, QStringLiteral("Geçerli bir tutar girin.")));
    auto *combo = new QComboBox;
    combo->addItems({QStringLiteral("Nakit"), QStringLiteral("Kart"), QStringLiteral("Havale")});
    l->addWidget(new LmField(QStringLiteral("Ödeme yöntemi"), combo));
    // The check box brings its own label, so it goes into the column without a field around it.
    auto *consent = new QCheckBox(QStringLiteral("İleti izni alındı"));
    consent->setChecked(true);
    l->addWidget(consent);
    return body;
}

QWidget *workPanelBody()
{
    auto *body = new QWidget;
    auto *l = new QVBoxLayout(body);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(12);
    // The pills are split over two strips of three and two because a strip does not wrap.
    l->addWidget(
        row({new LmPill(QStringLiteral("Devam ediyor"), LmTone::info), new LmPill(QStringLiteral("Hazır"), LmTone::ok),
             new LmPill(QStringLiteral("Gecikti"), LmTone::err)},
            8));
    l->addWidget(row(
        {new LmPill(QStringLiteral("Kısmi ödeme"), LmTone::warn), new LmPill(QStringLiteral("İptal"), LmTone::muted)},
        8));
    auto *note = new QPlainTextEdit(QStringLiteral("Paça kısaltılacak, bel 2 cm daraltılacak."));
    // A plain text edit would otherwise expand into the free height of the panel; the fixed height
    // keeps the buttons right below the note.
    note->setFixedHeight(96);
    l->addWidget(new LmField(QStringLiteral("Not"), note));
    // The empty lambdas matter: a button without an action is disabled, and these two are meant to
    // look ready for use.
    l->addWidget(row({new LmButton(
                          QStringLiteral("Fişi yazdır"), QStringLiteral("printer"), [] {}, LmButtonKind::ghost),
                      new LmButton(QStringLiteral("İşi kaydet"), QStringLiteral("check"), [] {})}));
    return body;
}

// Builds three customer lines, each with an avatar, two stacked labels and a status pill. Unlike
// the other panel bodies it sets its own side margins of 20 px, as it goes into a panel created
// with the extra flag for a list that reaches the edge.
QWidget *listBody()
{
    auto *body = new QWidget;
    auto *l = new QVBoxLayout(body);
    l->setContentsMargins(20, 0, 20, 16);
    l->setSpacing(10);
    const QStringList names{QStringLiteral("Ayşe Yılmaz"), QStringLiteral("İsmail Çağlar"),
                            QStringLiteral("Gülşen Ünal")};
    for (int i = 0; i < names.size(); ++i) {
        auto *labels = new QWidget;
        auto *v = new QVBoxLayout(labels);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(2);
        auto *title = new LmLabel(names[i], LmText::style(14, 600, LmRole::ink));
        // Lets a long name be shortened when the line is narrow, so that it does not push the pill
        // out.
        title->setElide(true);
        v->addWidget(title);
        // The index becomes the last digit, giving numbers that end in 00, 01 and 02.
        v->addWidget(new LmLabel(QStringLiteral("0532 000 00 0%1").arg(i), LmText::style(12.5, 400, LmRole::inkMuted)));
        auto *line = new QWidget;
        auto *h = new QHBoxLayout(line);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(12);
        h->addWidget(new LmAvatar(names[i], 38, i == 2));
        // Stretch 1 hands all the spare width to the labels, which keeps the pills lined up at the
        // right end.
        h->addWidget(labels, 1);
        h->addWidget(new LmPill(i == 0 ? QStringLiteral("Hazır") : QStringLiteral("Devam ediyor"),
                                i == 0 ? LmTone::ok : LmTone::info));
        l->addWidget(line);
    }
    return body;
}

} // namespace

// Stacks one section per group of widgets, with fixed gaps between them. The caller owns the
// returned page.
QWidget *components()
{
    auto *page = new LmPage;
    // The co_return turns the lambda into a coroutine; it finishes without doing work, so a
    // refresh on this page has an action to run but reloads nothing.
    page->setRefreshAction([]() -> QCoro::Task<> { co_return; });
    page->addWidget(row({new LmLogo(40), new LmLogo(30)}, 24));
    page->addSpacing(18);
    page->addWidget(section(QStringLiteral("Butonlar")));
    page->addSpacing(12);
    auto *busy = new LmButton(QStringLiteral("Kaydediliyor"), QStringLiteral("check"), [] {});
    // Busy is a state set after construction, so the button is created with a normal action first
    // and then switched.
    busy->setBusy(true);
    page->addWidget(row({new LmButton(QStringLiteral("Yeni iş"), QStringLiteral("plus"), [] {}),
                         new LmButton(
                             QStringLiteral("Yazdır"), QStringLiteral("printer"), [] {}, LmButtonKind::ghost),
                         new LmButton(
                             QStringLiteral("Sil"), QStringLiteral("trash"), [] {}, LmButtonKind::danger),
                         busy}));
    page->addSpacing(10);
    // These buttons have no action, either left out or passed as empty braces, and that is what
    // disables them.
    page->addWidget(row({new LmButton(QStringLiteral("Pasif"), QStringLiteral("lock")),
                         new LmButton(QStringLiteral("Pasif"), {}, {}, LmButtonKind::ghost),
                         new LmButton(QStringLiteral("Pasif"), {}, {}, LmButtonKind::danger),
                         new LmIconButton(QStringLiteral("x"), 18, QStringLiteral("Kapat")), new LmSpinner(16, 2)}));
    page->addSpacing(22);
    page->addWidget(section(QStringLiteral("Bildirimler")));
    page->addSpacing(12);
    // One notice per tone. The error text is far longer than the others, so it shows how a notice
    // wraps on a narrow page.
    for (auto [text, tone] : {std::pair{QStringLiteral("Bilgi: bu işin fişi yazdırıldı."), LmTone::info},
                              std::pair{QStringLiteral("Uyarı: teslim tarihi yaklaştı."), LmTone::warn},
                              std::pair{QStringLiteral("İş kaydedildi."), LmTone::ok},
                              std::pair{QStringLiteral("Sunucuya ulaşılamadı. Lütfen internet bağlantınızı kontrol "
                                                       "edip tekrar deneyin; sorun sürerse yöneticinize başvurun."),
                                        LmTone::err},
                              std::pair{QStringLiteral("Sessiz bildirim bilgi gibi görünür."), LmTone::muted}}) {
        // Only the error notice receives a close action; the other four get an empty function.
        // Both arms are written as std::function so that the conditional has a single type.
        page->addWidget(new LmNotice(LmMessage{text, tone},
                                     tone == LmTone::err ? std::function<void()>([] {}) : std::function<void()>()));
        page->addSpacing(8);
    }
    page->addSpacing(14);
    page->addWidget(section(QStringLiteral("Etiketler, avatarlar, ikon kutuları")));
    page->addSpacing(12);
    page->addWidget(
        row({new LmPill(QStringLiteral("Bilgi"), LmTone::info), new LmPill(QStringLiteral("Uyarı"), LmTone::warn),
             new LmPill(QStringLiteral("Tamam"), LmTone::ok), new LmPill(QStringLiteral("Hata"), LmTone::err),
             new LmPill(QStringLiteral("Sessiz"), LmTone::muted)},
            8));
    page->addSpacing(12);
    page->addWidget(
        row({new LmAvatar(QStringLiteral("Ömer Şahin"), 48), new LmAvatar(QStringLiteral("İpek Ilgaz"), 38, true),
             new LmAvatar(QStringLiteral("Zeynep"), 30), new LmIconBox(QStringLiteral("scissors"), 42),
             new LmIconBox(QStringLiteral("wallet"), 42, LmInk(LmRole::okBg), LmInk(LmRole::okFg)),
             new LmIconBox(QStringLiteral("alert"), 56, LmInk(LmRole::errBg), LmInk(LmRole::errFg))},
            12));
    page->addSpacing(22);
    page->addWidget(section(QStringLiteral("İkonlar")));
    page->addSpacing(12);
    page->addWidget(iconGrid());
    page->addSpacing(22);
    page->addWidget(section(QStringLiteral("Seçici")));
    page->addSpacing(12);
    // The last option has no count, so a chip without a number can be compared with the rest. The
    // callback is empty and chips leave the selection to their owner, so a click does not move it
    // away from the second option. The final argument prefixes the chips' object names, as in
    // "gallery-devam".
    page->addWidget(new LmChips({{QStringLiteral("hepsi"), QStringLiteral("Tümü"), 128},
                                 {QStringLiteral("devam"), QStringLiteral("Devam eden"), 24},
                                 {QStringLiteral("hazir"), QStringLiteral("Hazır"), 7},
                                 {QStringLiteral("teslim"), QStringLiteral("Teslim edildi"), 91},
                                 {QStringLiteral("iptal"), QStringLiteral("İptal"), std::nullopt}},
                                QStringLiteral("devam"), {}, QStringLiteral("gallery")));
    page->addSpacing(22);
    page->addWidget(section(QStringLiteral("İstatistikler")));
    page->addSpacing(12);
    page->addWidget(stats());
    page->addSpacing(22);
    // The second panel passes true because its body brings its own side margins.
    page->addWidget(new LmTwoColumns(
        new LmPanel(QStringLiteral("Müşteri bilgileri"), customerForm(), QStringLiteral("Zorunlu alanlar işaretli")),
        new LmPanel(QStringLiteral("Son müşteriler"), listBody(), QStringLiteral("Kenara kadar uzanan liste"), true)));
    page->addSpacing(16);
    page->addWidget(new LmCard(
        new LmEmpty(QStringLiteral("search"), QStringLiteral("Sonuç bulunamadı"),
                    QStringLiteral("Aramanızla eşleşen bir iş yok. Filtreleri temizleyip yeniden deneyin."),
                    new LmButton(
                        QStringLiteral("Tekrar dene"), QStringLiteral("refresh"), [] {}, LmButtonKind::ghost, 42))));
    return page;
}

// Puts the kit together the way a work screen would, reusing the statistics row and the customer
// form with new instances.
QWidget *samplePage()
{
    auto *page = new LmPage;
    auto *header = new LmLabel(QStringLiteral("Günaydın, Şükrü"), LmText::heading(28, LmRole::ink));
    page->addWidget(header);
    page->addSpacing(4);
    // The date and the count are literal text, so the page looks the same on any day it is opened.
    page->addWidget(new LmLabel(QStringLiteral("15 Aralık 2025, Pazartesi · bugün teslim edilecek 3 iş var"),
                                LmText::style(14, 400, LmRole::inkMuted)));
    page->addSpacing(18);
    // The empty lambda gives the notice a close button, though pressing it has no effect here.
    page->addWidget(
        new LmNotice(LmMessage{QStringLiteral("İş kaydedildi. Fiş yazıcıya gönderildi."), LmTone::ok}, [] {}));
    page->addSpacing(16);
    page->addWidget(stats());
    page->addSpacing(16);
    page->addWidget(new LmChips({{QStringLiteral("hepsi"), QStringLiteral("Tümü"), 128},
                                 {QStringLiteral("devam"), QStringLiteral("Devam eden"), 24},
                                 {QStringLiteral("hazir"), QStringLiteral("Hazır"), 7},
                                 {QStringLiteral("teslim"), QStringLiteral("Teslim edildi"), 91}},
                                QStringLiteral("hepsi"), {}, QStringLiteral("workFilter")));
    page->addSpacing(16);
    page->addWidget(new LmTwoColumns(
        new LmPanel(QStringLiteral("Yeni müşteri"), customerForm(), QStringLiteral("Müşteri bilgilerini girin")),
        new LmPanel(QStringLiteral("İş özeti"), workPanelBody())));
    page->addSpacing(16);
    // An empty state used directly as a panel body, here without the retry button that the other
    // page gives it.
    page->addWidget(new LmPanel(QStringLiteral("Hazır işler"),
                                new LmEmpty(QStringLiteral("package"), QStringLiteral("Hazır iş yok"),
                                            QStringLiteral("Hazır olan işler burada görünür.")),
                                QStringLiteral("Teslim bekleyenler")));
    return page;
}

} // namespace lumora::gallery
