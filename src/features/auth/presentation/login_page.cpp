#include "features/auth/presentation/login_page.h"

#include "core/network/api_exception.h"
#include "features/auth/data/auth_repository.h"
#include "features/shell/shell_look.h"

#include <QAction>
#include <QDate>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace lumora {

namespace {

const QString makerName = QStringLiteral("Lumora Yazılım");

// The decorative right half of a wide login page.
class BrandPanel : public QWidget
{
public:
    BrandPanel()
    {
        setObjectName(QStringLiteral("brandPanel"));
        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        auto *scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(52, 52, 52, 52);
        column->setSpacing(0);
        column->addStretch(1);
        auto *heading = new QLabel(QStringLiteral("Tüm müşterilerinizi\nkolayca yönetin."));
        heading->setObjectName(QStringLiteral("brandHeading"));
        heading->setFont(shellHeadingFont(40));
        setLabelColor(heading, Qt::white);
        column->addWidget(heading);
        column->addSpacing(28);
        const QStringList lines{QStringLiteral("Müşteri ve iş takibi, tek ekranda"),
                                QStringLiteral("Hazır olunca müşteriye otomatik SMS"),
                                QStringLiteral("Fiş yazdırma, ödeme ve alacak takibi")};
        for (const QString &text : lines) {
            auto *row = new QHBoxLayout;
            row->setSpacing(12);
            auto *check = new QLabel;
            check->setPixmap(shellIcon(QStringLiteral("check"), 18, QColor(0x59, 0xD9, 0xA4), devicePixelRatioF()));
            check->setFixedSize(18, 18);
            auto *label = new QLabel(text);
            label->setFont(shellFont(15, 400));
            setLabelColor(label, QColor(0xC4, 0xC8, 0xD2));
            row->addWidget(check);
            row->addWidget(label, 1);
            column->addLayout(row);
            column->addSpacing(12);
        }
        column->addStretch(1);
        scroll->setWidget(content);
        outer->addWidget(scroll);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
        gradient.setColorAt(0, QColor(0x29, 0x23, 0x5F));
        gradient.setColorAt(0.55, QColor(0x0B, 0x0C, 0x10));
        gradient.setColorAt(1, QColor(0x0D, 0x26, 0x20));
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 36, 36);
        p.fillPath(path, gradient);
    }
};

// The rounded box above the fields that shows a failed login.
class ErrorBox : public QWidget
{
public:
    ErrorBox() { setObjectName(QStringLiteral("errorBox")); }
    QColor fill;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), 14, 14);
    }
};

} // namespace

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

    // Form side: logo, the centred form, footer.
    auto *side = new QWidget;
    auto *sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(40, 32, 40, 24);
    sideLayout->setSpacing(0);
    auto *logoRow = new QHBoxLayout;
    logoRow->addWidget(shellLogo(32));
    logoRow->addStretch(1);
    sideLayout->addLayout(logoRow);

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("loginScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *centre = new QWidget;
    auto *centreRow = new QHBoxLayout(centre);
    centreRow->setContentsMargins(0, 24, 0, 24);
    auto *form = new QWidget;
    form->setObjectName(QStringLiteral("loginForm"));
    form->setMaximumWidth(440);
    auto *formLayout = new QVBoxLayout(form);
    formLayout->setContentsMargins(0, 0, 0, 0);
    formLayout->setSpacing(0);
    centreRow->addStretch(1);
    centreRow->addWidget(form, 100);
    centreRow->addStretch(1);

    auto *pillRow = new QHBoxLayout;
    pillRow->addWidget(shellPill(QStringLiteral("Tekrar hoş geldiniz")));
    pillRow->addStretch(1);
    formLayout->addLayout(pillRow);
    formLayout->addSpacing(18);

    m_heading = new QLabel(QStringLiteral("Hesabınıza giriş yapın"));
    m_heading->setObjectName(QStringLiteral("loginHeading"));
    m_heading->setWordWrap(true);
    formLayout->addWidget(m_heading);
    formLayout->addSpacing(10);
    m_lead = new QLabel(QStringLiteral("Müşterileriniz ve işleriniz sizi bekliyor."));
    m_lead->setWordWrap(true);
    formLayout->addWidget(m_lead);
    formLayout->addSpacing(28);

    auto *box = new ErrorBox;
    m_errorBox = box;
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(16, 12, 16, 12);
    m_errorText = new QLabel;
    m_errorText->setObjectName(QStringLiteral("errorText"));
    m_errorText->setWordWrap(true);
    m_errorText->setTextFormat(Qt::PlainText);
    boxLayout->addWidget(m_errorText);
    formLayout->addWidget(box);
    m_errorGap = new QWidget;
    m_errorGap->setFixedHeight(18);
    formLayout->addWidget(m_errorGap);

    auto fieldLabel = [&](const QString &text) {
        auto *label = new QLabel(text);
        m_fieldLabels.append(label);
        formLayout->addWidget(label);
        formLayout->addSpacing(8);
    };
    auto fieldError = [&](const QString &name) {
        auto *label = new QLabel;
        label->setObjectName(name);
        label->setWordWrap(true);
        label->hide();
        formLayout->addSpacing(6);
        formLayout->addWidget(label);
        return label;
    };

    fieldLabel(QStringLiteral("E-posta veya kullanıcı adı"));
    m_login = new QLineEdit;
    m_login->setObjectName(QStringLiteral("loginField"));
    m_login->setPlaceholderText(QStringLiteral("ornek@firma.com"));
    m_login->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    m_login->setMinimumHeight(52);
    m_login->addAction(QIcon(shellIcon(QStringLiteral("user"), 18, shellPalette(this).inkMuted, devicePixelRatioF())),
                       QLineEdit::LeadingPosition);
    formLayout->addWidget(m_login);
    m_loginError = fieldError(QStringLiteral("loginError"));
    formLayout->addSpacing(16);

    fieldLabel(QStringLiteral("Parola"));
    m_password = new QLineEdit;
    m_password->setObjectName(QStringLiteral("passwordField"));
    m_password->setPlaceholderText(QStringLiteral("••••••••"));
    m_password->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
    m_password->setMinimumHeight(52);
    m_password->addAction(QIcon(shellIcon(QStringLiteral("lock"), 18, shellPalette(this).inkMuted, devicePixelRatioF())),
                          QLineEdit::LeadingPosition);
    m_toggle = m_password->addAction(QIcon(), QLineEdit::TrailingPosition);
    m_toggle->setObjectName(QStringLiteral("togglePassword"));
    connect(m_toggle, &QAction::triggered, this, [this] { setObscure(!m_obscure); });
    formLayout->addWidget(m_password);
    m_passwordError = fieldError(QStringLiteral("passwordError"));
    formLayout->addSpacing(24);

    m_button = shellBrandButton(QStringLiteral("Giriş yap"), QStringLiteral("arrow-right"), 54, [this] { submit(); });
    m_button->setObjectName(QStringLiteral("loginButton"));
    formLayout->addWidget(m_button);

    connect(m_login, &QLineEdit::returnPressed, m_password, [this] { m_password->setFocus(); });
    connect(m_password, &QLineEdit::returnPressed, this, [this] { submit(); });

    scroll->setWidget(centre);
    sideLayout->addWidget(scroll, 1);

    m_footer = new QLabel(QStringLiteral("© %1 Lumora · %2").arg(QDate::currentDate().year()).arg(makerName));
    m_footer->setObjectName(QStringLiteral("loginFooter"));
    sideLayout->addWidget(m_footer);
    row->addWidget(side, 1);

    auto *brandHolder = new QWidget;
    auto *brandLayout = new QVBoxLayout(brandHolder);
    brandLayout->setContentsMargins(0, 12, 12, 12);
    brandLayout->addWidget(new BrandPanel);
    m_brandPanel = brandHolder;
    row->addWidget(brandHolder, 1);

    setObscure(true);
    setError(m_error);
    restyle();
    setFocusProxy(m_login);
}

LoginPage::~LoginPage() = default;

void LoginPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_brandPanel->setVisible(width() >= brandWidth);
}

void LoginPage::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        restyle();
}

void LoginPage::restyle()
{
    const ShellPalette lm = shellPalette(this);
    m_heading->setFont(shellHeadingFont(34));
    setLabelColor(m_heading, lm.ink);
    m_lead->setFont(shellFont(15, 400));
    setLabelColor(m_lead, lm.inkMuted);
    for (QLabel *label : std::as_const(m_fieldLabels)) {
        label->setFont(shellFont(13.5, 600));
        setLabelColor(label, lm.inkSoft);
    }
    for (QLabel *label : {m_loginError, m_passwordError}) {
        label->setFont(shellFont(12.5, 400));
        setLabelColor(label, lm.errFg);
    }
    static_cast<ErrorBox *>(m_errorBox)->fill = lm.errBg;
    m_errorText->setFont(shellFont(14, 400));
    setLabelColor(m_errorText, lm.errFg);
    m_footer->setFont(shellFont(13, 400));
    setLabelColor(m_footer, lm.inkMuted);
    setObscure(m_obscure);
    m_errorBox->update();
}

void LoginPage::setError(std::optional<QString> error)
{
    m_error = std::move(error);
    m_errorText->setText(m_error.value_or(QString()));
    m_errorBox->setVisible(m_error.has_value());
    m_errorGap->setVisible(m_error.has_value());
}

void LoginPage::setBusy(bool busy)
{
    m_busy = busy;
    setShellButtonBusy(m_button, busy);
}

void LoginPage::setObscure(bool obscure)
{
    m_obscure = obscure;
    m_password->setEchoMode(obscure ? QLineEdit::Password : QLineEdit::Normal);
    const QString icon = obscure ? QStringLiteral("eye") : QStringLiteral("eye-off");
    m_toggle->setIcon(QIcon(shellIcon(icon, 18, shellPalette(this).inkMuted, devicePixelRatioF())));
    m_toggle->setToolTip(obscure ? QStringLiteral("Parolayı göster") : QStringLiteral("Parolayı gizle"));
    m_toggle->setText(m_toggle->toolTip());
}

QCoro::Task<> LoginPage::submit()
{
    if (m_busy)
        co_return;
    const QString login = m_login->text().trimmed();
    const QString password = m_password->text();
    m_loginError->setText(QStringLiteral("E-posta veya kullanıcı adı girin."));
    m_loginError->setVisible(login.isEmpty());
    m_passwordError->setText(QStringLiteral("Parolanızı girin."));
    m_passwordError->setVisible(password.isEmpty());
    if (login.isEmpty() || password.isEmpty())
        co_return;

    setBusy(true);
    setError(std::nullopt);
    QPointer<LoginPage> self(this);
    AuthRepository &repository = m_repository;
    std::optional<AuthUser> user;
    QString failure;
    try {
        user = co_await repository.login(login, password);
    } catch (const ApiException &e) {
        failure = e.message();
    } catch (...) {
        failure = QStringLiteral("Giriş tamamlanamadı.");
    }
    if (!self)
        co_return;
    if (user) {
        if (m_onLoggedIn)
            m_onLoggedIn(*user);
    } else {
        setError(failure);
    }
    if (self)
        setBusy(false);
}

} // namespace lumora
