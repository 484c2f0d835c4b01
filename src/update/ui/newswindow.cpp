/*
 * Builds the news dialog: a read-only rich-text box over a centred "Zavřít" button. The text box
 * does not follow links itself. Each click reaches the lambda, which passes to the desktop only
 * the links that isOpenableLink() accepts.
 */
#include "newswindow.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace kasolka::update {

NewsWindow::NewsWindow(QWidget *parent)
    : QDialog(parent)
    , m_text(new QTextBrowser(this))
{
    setObjectName(QStringLiteral("NewsWindow"));
    setWindowTitle(QStringLiteral("Nové zprávy"));
    m_text->setObjectName(QStringLiteral("RichEdit"));
    m_text->setReadOnly(true);
    // With setOpenLinks(false) the browser neither navigates nor loads a clicked address, so
    // anchorClicked is the only way a link can act.
    m_text->setOpenLinks(false);
    connect(m_text, &QTextBrowser::anchorClicked, this, [](const QUrl &url) {
        if (isOpenableLink(url))
            QDesktopServices::openUrl(url);
    });
    auto *close = new QPushButton(QStringLiteral("Zavřít"), this);
    close->setObjectName(QStringLiteral("btnZavrit"));
    close->setDefault(true);
    // Closing rejects the dialog; that is the only result it ever gives.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_text, 1);
    layout->addLayout(buttons);
    resize(640, 480);
}

void NewsWindow::setNews(const QString &html)
{
    m_text->setHtml(html);
}

QTextBrowser *NewsWindow::textBox() const
{
    return m_text;
}

bool NewsWindow::isOpenableLink(const QUrl &url)
{
    // The scheme is lowered first, so "HTTPS" passes as "https". An invalid URL is refused
    // whatever its scheme.
    const QString scheme = url.scheme().toLower();
    return url.isValid()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto"));
}

} // namespace kasolka::update
