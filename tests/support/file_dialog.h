#pragma once

// Driving Qt's own save dialog (not the platform's) from a widget test, as a person would: the
// file name typed into its box, then Enter or "Kaydet". Call useQtFileDialogs() before the first
// dialog opens.

#include "support/typing.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace lumora::test {

inline void useQtFileDialogs()
{
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
}

// The shown file dialog named `name`, or null.
inline QFileDialog *shownFileDialog(const QString &name)
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<QFileDialog *>(w);
        if (dialog && dialog->objectName() == name && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// The name the dialog offers, as its box shows it.
inline QString offeredName(QFileDialog *dialog)
{
    auto *box = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    return box ? box->text() : QString();
}

// Types `path` over the offered name and saves.
inline bool saveAs(QFileDialog *dialog, const QString &path)
{
    auto *box = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    auto *buttons = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    QPushButton *save = buttons ? buttons->button(QDialogButtonBox::Save) : nullptr;
    if (!box || !save)
        return false;
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Backspace);
    typeText(box, path);
    // Enter; when it only closed the list of suggestions under the box, "Kaydet".
    QTest::keyClick(box, Qt::Key_Return);
    if (dialog->isVisible())
        QTest::mouseClick(save, Qt::LeftButton);
    return true;
}

// A home folder of the test's own, with a Documents folder in it, for as long as it lives.
class PrivateHome
{
public:
    PrivateHome()
        : m_home(qgetenv("HOME"))
        , m_config(qgetenv("XDG_CONFIG_HOME"))
        , m_hadConfig(qEnvironmentVariableIsSet("XDG_CONFIG_HOME"))
    {
        QDir(m_dir.path()).mkpath(QStringLiteral("Documents"));
        qputenv("HOME", QFile::encodeName(m_dir.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral(".config"))));
    }
    ~PrivateHome()
    {
        qputenv("HOME", m_home);
        if (m_hadConfig)
            qputenv("XDG_CONFIG_HOME", m_config);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }
    PrivateHome(const PrivateHome &) = delete;
    PrivateHome &operator=(const PrivateHome &) = delete;

    QString documents() const { return m_dir.filePath(QStringLiteral("Documents")); }

private:
    QTemporaryDir m_dir;
    QByteArray m_home;
    QByteArray m_config;
    bool m_hadConfig;
};

} // namespace lumora::test
