#pragma once

#include "update/localiniparams.h"

#include <QObject>
#include <QPointer>

class QWidget;

namespace kasolka::settings {
class UserStore;
}

namespace kasolka::update {

class NewsCheck;
class NewsWindow;

// The news for the main window: check(false) when the window is shown,
// check(true) for "Zpráva o novinkách". The check runs in the background;
// the notice, the errors and the news window ("Nové zprávy", made at the
// first news and kept) are shown modally over `owner` when it has them.
// A check asked for while one runs is ignored. Destroying the presenter
// (with its owner) cancels a running check.
class NewsPresenter : public QObject
{
    Q_OBJECT

public:
    NewsPresenter(QWidget *owner, const TLocalIniParams &params, settings::UserStore &store);
    ~NewsPresenter() override;

    void check(bool manual);
    NewsCheck *newsCheck() const;

private:
    void showNews(const QString &html);

    QPointer<QWidget> m_owner;
    NewsCheck *m_check;
    NewsWindow *m_window = nullptr;
};

} // namespace kasolka::update
