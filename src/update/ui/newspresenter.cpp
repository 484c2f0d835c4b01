/*
 * Links a NewsCheck to the owner widget. start(manual) runs the check; a first run shows a notice,
 * and a failure shows an information box for an unreachable server and an error box otherwise.
 * Arrived news opens modally in one NewsWindow, created on first use and reused after that. The
 * destructor cancels the check.
 */
#include "newspresenter.h"

#include "update/newscheck.h"
#include "update/ui/newswindow.h"
#include "widgets/messageboxes.h"

namespace kasolka::update {

NewsPresenter::NewsPresenter(QWidget *owner, const TLocalIniParams &params, settings::UserStore &store)
    : QObject(owner)
    , m_owner(owner)
    , m_check(new NewsCheck(params, store, NewsCheck::registryKey(), this))
{
    connect(m_check, &NewsCheck::firstRun, this,
            [this] { widgets::MessageBoxes::information(m_owner, kFirstRunNotice.toString()); });
    connect(m_check, &NewsCheck::failed, this, [this](const QString &message) {
        // Matched by message text. An unreachable server is treated as an ordinary situation, not
        // an error.
        if (message == kServerUnreachable)
            widgets::MessageBoxes::information(m_owner, message);
        else
            widgets::MessageBoxes::error(m_owner, message);
    });
    connect(m_check, &NewsCheck::newsArrived, this, [this](int, const QString &html) { showNews(html); });
}

NewsPresenter::~NewsPresenter()
{
    m_check->cancel();
}

void NewsPresenter::check(bool manual)
{
    m_check->start(manual);
}

NewsCheck *NewsPresenter::newsCheck() const
{
    return m_check;
}

void NewsPresenter::showNews(const QString &html)
{
    if (!m_owner)
        return;
    if (!m_window)
        m_window = new NewsWindow(m_owner);
    m_window->setNews(html);
    m_window->exec();
}

} // namespace kasolka::update
