/*
 * Builds the sign-in page and runs one login at a time. The constructor lays out the form beside
 * the brand panel and then calls setError() and restyle(), which need the finished widgets. Enter
 * in the password field and the button both lead to submit(), which checks the fields, marks the
 * page busy and waits for the repository. A user goes to the callback given at construction; a
 * failure goes to the error box. Resizing decides whether the brand panel shows, and a palette
 * change redraws the field icons.
 */
#include "features/auth/presentation/login_page.h"

#include "core/network/api_exception.h"
#include "core/theme/lm_theme.h"
#include "core/widgets/lm_widgets.h"
#include "features/auth/data/auth_repository.h"

#include <QAction>
#include <QDate>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace lumora {

namespace {

const QString makerName = QStringLiteral("Lumora Yazılım");

// A vertical scroll area that lets what is behind it show through.
QScrollArea *transparentScroll(QWidget *content)
{
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The content grows with the viewport, which the stretches that centre it depend on; when the
    // viewport is too low, it scrolls instead.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lmSeeThrough(scroll);
    scroll->setWidget(content);
    content->setAutoFillBackground(false); // setWidget turned it on
    return scroll;
}

// The decorative right half of a wide login page.
class BrandPanel : public QWidget
{
public:
    BrandPanel()
    {
        setObjectName(QStringLiteral("brandPanel"));
        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(52, 52, 52, 52);
        column->setSpacing(0);
        // This stretch and the equal one after the lines share the spare height, so the text block
        // stands in the vertical middle.
        column->addStretch(1);
        auto *heading = new LmLabel(QStringLiteral("Tüm müşterilerinizi") + QChar(QChar::LineSeparator)
                                        + QStringLiteral("kolayca yönetin."),
                                    LmText::heading(40, LmInk(QColor(Qt::white))));
        heading->setObjectName(QStringLiteral("brandHeading"));
        column->addWidget(heading);
        column->addSpacing(28);
        const QStringList lines{QStringLiteral("Müşteri ve iş takibi, tek ekranda"),
                                QStringLiteral("Hazır olunca müşteriye otomatik SMS"),
                                QStringLiteral("Fiş yazdırma, ödeme ve alacak takibi")};
        for (const QString &text : lines) {
            auto *row = new QHBoxLayout;
            row->setSpacing(12);
            row->addWidget(new LmIcon(QStringLiteral("check"), 18, LmInk(LmColors::brandPanelTick)), 0, Qt::AlignTop);
            row->addWidget(new LmLabel(text, LmText::style(15, 400, LmInk(LmColors::brandPanelText))), 1);
            column->addLayout(row);
            column->addSpacing(14);
        }
        column->addStretch(1);
        // The text sits in a scroll area so that its height does not set a minimum height for the
        // whole page.
        outer->addWidget(transparentScroll(content));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The gradient runs from corner to corner of the current rectangle, so it is computed
        // again on each paint and follows the panel's size.
        QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
        gradient.setColorAt(0, LmColors::brandPanelFrom);
        gradient.setColorAt(0.55, LmColors::brandPanelMid);
        gradient.setColorAt(1, LmColors::brandPanelTo);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 36, 36);
        p.fillPath(path, gradient);
    }
};

// The rounded box above the fields that shows why the sign-in failed.
class ErrorBox : public QWidget
{
public:
    ErrorBox() { setObjectName(QStringLiteral("errorBox")); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The colour is looked up while painting, so the box follows the theme without any part in
        // restyle().
        p.setBrush(LmContext::lm(this).errBg);
        p.drawRoundedRect(QRectF(rect()), 14, 14);
    }
};

} // namespace

// `initialMessage` fills the error box from the start, for example to say why the user has to sign
// in again; without a value the box starts hidden. The repository is kept by reference and must
// outlive the page.
LoginPage::LoginPage(AuthRepository &repository, std::function<void(const AuthUser &)> onLoggedIn,
                     std::optional<QString> initialMessage, QWidget *parent)
    : QWidget(parent)
    , m_repository(repository)
    , m_onLoggedIn(std::move(onLoggedIn))
    , m_error(std::move(initialMessage))
{
    setObjectName(QStringLiteral("loginPage"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // Form side: logo, the form centred in the remaining height, footer.
    auto *side = new QWidget;
    auto *sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(40, 32, 40, 24);
    sideLayout->setSpacing(0);
    auto *logoRow = new QHBoxLayout;
    logoRow->addWidget(new LmLogo(32));
    logoRow->addStretch(1);
    sideLayout->addLayout(logoRow);

    auto *centre = new QWidget;
    auto *centreColumn = new QVBoxLayout(centre);
    centreColumn->setContentsMargins(0, 24, 0, 24);
    auto *centreRow = new QHBoxLayout;
    auto *form = new QWidget;
    form->setObjectName(QStringLiteral("loginForm"));
    form->setMaximumWidth(440);
    auto *formLayout = new QVBoxLayout(form);
    formLayout->setContentsMargins(0, 0, 0, 0);
    formLayout->setSpacing(0);
    centreRow->addStretch(1);
    // The form takes nearly all the width until it reaches its maximum of 440, and the two side
    // stretches share what is left. In a row 600 wide the form gets 440 and each side 80; in a row
    // 400 wide the sides shrink to almost nothing.
    centreRow->addWidget(form, 1000);
    centreRow->addStretch(1);
    centreColumn->addStretch(1);
    centreColumn->addLayout(centreRow);
    centreColumn->addStretch(1);

    auto *pillRow = new QHBoxLayout;
    pillRow->addWidget(new LmPill(QStringLiteral("Tekrar hoş geldiniz"), LmTone::info));
    pillRow->addStretch(1);
    formLayout->addLayout(pillRow);
    formLayout->addSpacing(18);

    auto *heading = new LmLabel(QStringLiteral("Hesabınıza giriş yapın"), LmText::heading(34, LmInk(LmRole::ink)));
    heading->setObjectName(QStringLiteral("loginHeading"));
    formLayout->addWidget(heading);
    formLayout->addSpacing(10);
    formLayout->addWidget(new LmLabel(QStringLiteral("Müşterileriniz ve işleriniz sizi bekliyor."),
                                      LmText::style(15, 400, LmInk(LmRole::inkMuted))));
    formLayout->addSpacing(28);

    m_errorBox = new ErrorBox;
    auto *boxLayout = new QVBoxLayout(m_errorBox);
    boxLayout->setContentsMargins(16, 12, 16, 12);
    m_errorText = new LmLabel(QString(), LmText::style(14, 400, LmInk(LmRole::errFg), 1.4));
    m_errorText->setObjectName(QStringLiteral("errorText"));
    boxLayout->addWidget(m_errorText);
    formLayout->addWidget(m_errorBox);
    // The gap is a widget and not layout spacing so that setError() can hide it together with the
    // box; fixed spacing would leave a hole above the first field.
    m_errorGap = new QWidget;
    m_errorGap->setFixedHeight(18);
    formLayout->addWidget(m_errorGap);

    // Both helpers append to the form layout when they are called, so the order of the calls below
    // is the order on the screen.
    auto fieldLabel = [&](const QString &text) {
        formLayout->addWidget(new LmLabel(text, LmText::style(13.5, 600, LmInk(LmRole::inkSoft))));
        formLayout->addSpacing(8);
    };
    auto fieldError = [&](const QString &name) {
        auto *label = new LmLabel(QString(), LmText::style(12.5, 400, LmInk(LmRole::errFg)));
        label->setObjectName(name);
        label->setContentsMargins(4, 6, 0, 0);
        // Hidden until submit() finds the field empty; a hidden label takes no room in the layout.
        label->hide();
        formLayout->addWidget(label);
        return label;
    };

    fieldLabel(QStringLiteral("E-posta veya kullanıcı adı"));
    m_login = new QLineEdit;
    m_login->setObjectName(QStringLiteral("loginField"));
    m_login->setPlaceholderText(QStringLiteral("ornek@isletme.com"));
    m_login->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    // The icon is empty here and at the other two actions; restyle() at the end of the constructor
    // draws them in the theme's colours.
    m_loginIcon = m_login->addAction(QIcon(), QLineEdit::LeadingPosition);
    formLayout->addWidget(m_login);
    m_loginError = fieldError(QStringLiteral("loginError"));
    formLayout->addSpacing(16);

    fieldLabel(QStringLiteral("Parola"));
    m_password = new QLineEdit;
    m_password->setObjectName(QStringLiteral("passwordField"));
    m_password->setPlaceholderText(QStringLiteral("••••••••"));
    m_password->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
    m_passwordIcon = m_password->addAction(QIcon(), QLineEdit::LeadingPosition);
    m_toggle = m_password->addAction(QIcon(), QLineEdit::TrailingPosition);
    m_toggle->setObjectName(QStringLiteral("togglePassword"));
    // The action flips the current state; setObscure() then updates the echo mode, icon and texts
    // together.
    connect(m_toggle, &QAction::triggered, this, [this] { setObscure(!m_obscure); });
    formLayout->addWidget(m_password);
    m_passwordError = fieldError(QStringLiteral("passwordError"));
    formLayout->addSpacing(24);

    // The task returned by submit() is dropped here and at the Enter key, so nobody awaits it: a
    // login failure has to be caught inside submit() to reach the user.
    m_button = new LmButton(
        QStringLiteral("Giriş yap"), QStringLiteral("arrow-right"), [this] { submit(); }, LmButtonKind::brand, 54);
    m_button->setObjectName(QStringLiteral("loginButton"));
    formLayout->addWidget(m_button);

    // Enter in the first field moves on to the password and does not submit.
    connect(m_login, &QLineEdit::returnPressed, this, [this] { m_password->setFocus(); });
    connect(m_password, &QLineEdit::returnPressed, this, [this] { submit(); });

    QScrollArea *scroll = transparentScroll(centre);
    scroll->setObjectName(QStringLiteral("loginScroll"));
    sideLayout->addWidget(scroll, 1);

    auto *footer = new LmLabel(QStringLiteral("© %1 Lumora · %2").arg(QDate::currentDate().year()).arg(makerName),
                               LmText::style(13, 400, LmInk(LmRole::inkMuted)));
    footer->setObjectName(QStringLiteral("loginFooter"));
    sideLayout->addWidget(footer);
    row->addWidget(side, 1);

    // This plain outer widget carries the margins round the painted panel. Hiding it removes panel
    // and margins at once, and the form side then gets the full width; while it shows, equal
    // stretch factors split the page in halves.
    m_brandPanel = new QWidget;
    auto *brandLayout = new QVBoxLayout(m_brandPanel);
    brandLayout->setContentsMargins(0, 12, 12, 12);
    brandLayout->addWidget(new BrandPanel);
    row->addWidget(m_brandPanel, 1);

    // setError() takes its argument by value, so passing the member itself works: the copy is
    // moved back and the widgets are brought in line with it. Both calls must stay below the
    // creation of the error widgets, the icons and the toggle, which they dereference.
    setError(m_error);
    restyle();
    // Giving focus to the page puts the cursor in the login field.
    setFocusProxy(m_login);
}

LoginPage::~LoginPage() = default;

void LoginPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A page 960 wide shows the panel; at 959 it is hidden.
    m_brandPanel->setVisible(width() >= brandWidth);
}

// A palette change is taken as the sign of a new theme. Widgets that look up their colours while
// painting need nothing here, but the icon pixmaps keep their old colour until drawn again.
void LoginPage::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        restyle();
}

void LoginPage::restyle()
{
    // Icons inside the fields are pixmaps: draw them again in the colours of the theme shown.
    const QColor muted = LmContext::lm(this).inkMuted;
    // The pixmaps are drawn for the pixel ratio of the moment, so that they stay sharp on scaled
    // displays.
    const qreal dpr = devicePixelRatioF();
    m_loginIcon->setIcon(QIcon(LmIcon::pixmap(QStringLiteral("user"), 18, muted, dpr)));
    m_passwordIcon->setIcon(QIcon(LmIcon::pixmap(QStringLiteral("lock"), 18, muted, dpr)));
    // Passing the current state changes nothing in the echo mode; it is called because it also
    // draws the toggle's icon.
    setObscure(m_obscure);
}

// Keeps the stored message and the visible box in step, so m_error should be changed through here.
// No value hides the box and its gap; an empty text still counts as a value and shows an empty
// box.
void LoginPage::setError(std::optional<QString> error)
{
    m_error = std::move(error);
    m_errorText->setText(m_error.value_or(QString()));
    m_errorBox->setVisible(m_error.has_value());
    m_errorGap->setVisible(m_error.has_value());
}

// The flag is what submit() tests; the button is told as well so that the wait is visible.
void LoginPage::setBusy(bool busy)
{
    m_busy = busy;
    m_button->setBusy(busy);
}

void LoginPage::setObscure(bool obscure)
{
    m_obscure = obscure;
    m_password->setEchoMode(obscure ? QLineEdit::Password : QLineEdit::Normal);
    // Icon and tooltip name what a click will do, not the present state: a hidden password gets
    // the "eye" and the offer to show it.
    const QString icon = obscure ? QStringLiteral("eye") : QStringLiteral("eye-off");
    m_toggle->setIcon(QIcon(LmIcon::pixmap(icon, 18, LmContext::lm(this).inkMuted, devicePixelRatioF())));
    m_toggle->setToolTip(obscure ? QStringLiteral("Parolayı göster") : QStringLiteral("Parolayı gizle"));
    m_toggle->setText(m_toggle->toolTip());
}

// Runs one login attempt from the checks to the result. It goes on after the first co_await
// without its caller, so the page may be gone by then; the texts it needs are locals of the
// coroutine and do not depend on the fields.
QCoro::Task<> LoginPage::submit()
{
    // The Enter key can call this during a running login whatever the button does, so the flag and
    // not the button keeps a second request from starting.
    if (m_busy)
        co_return;
    // Outer spaces are cut from the login but kept in the password, where they may be meant: a
    // password of three spaces passes the check below.
    const QString login = m_login->text().trimmed();
    const QString password = m_password->text();
    // Both fields are checked before returning, so two empty fields are marked in one go. The same
    // lines clear the marks of an earlier attempt once a field is filled.
    m_loginError->setText(QStringLiteral("E-posta veya kullanıcı adı girin."));
    m_loginError->setVisible(login.isEmpty());
    lmSetInputError(m_login, login.isEmpty());
    m_passwordError->setText(QStringLiteral("Parolanızı girin."));
    m_passwordError->setVisible(password.isEmpty());
    lmSetInputError(m_password, password.isEmpty());
    if (login.isEmpty() || password.isEmpty())
        co_return;

    // This has to come before the co_await, because the event loop runs during the wait and can
    // deliver another Enter. The previous error is cleared at the same time.
    setBusy(true);
    setError(std::nullopt);
    QPointer<LoginPage> self(this);
    AuthRepository &repository = m_repository;
    // The outcome is carried out of the try block in these two: a user on success, otherwise a
    // text. No widget is touched until the page is known to exist.
    std::optional<AuthUser> user;
    QString failure;
    try {
        user = co_await repository.login(login, password);
    } catch (const ApiException &e) {
        // An ApiException brings its own text for the user; anything else gets a general sentence,
        // so no exception leaves the coroutine from the login.
        failure = e.message();
    } catch (...) {
        failure = QStringLiteral("Giriş tamamlanamadı.");
    }
    // If the page was destroyed during the wait, every member is gone, including the busy flag, so
    // the result is dropped without calling the callback.
    if (!self)
        co_return;
    // The callback must not delete this page directly, since setBusy() below still runs on it.
    if (user) {
        // The root replaces this page; it is deleted later, so finishing here is safe.
        if (m_onLoggedIn)
            m_onLoggedIn(*user);
    } else {
        setError(failure);
    }
    setBusy(false);
}

} // namespace lumora
