/*
 * Checks for news and downloads new versions. The news presenter is created on the first check and
 * reused after that, and a download that opens quits the program through the exit action.
 */
#include "mainwindow.h"

#include "data/tdataeet.h"
#include "settings/userstore.h"
#include "update/localiniparams.h"
#include "update/ui/downloadwindow.h"
#include "update/ui/newspresenter.h"

#include <QAction>

namespace kasolka::app {

void MainWindow::checkNews(bool manual)
{
    if (!m_news)
        m_news = new update::NewsPresenter(this, update::LocalIniParams(), *m_data.Store);
    m_news->check(manual);
}

void MainWindow::downloadNewVersion()
{
    if (update::DownloadWindow::open(this, QString()))
        actKonec->trigger();
}

} // namespace kasolka::app
