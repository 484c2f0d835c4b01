#pragma once

#include <QDialog>

class QTextBrowser;
class QUrl;

namespace kasolka::update {

// "Nové zprávy": the news text over most of the window and "Zavřít". A
// click on a link opens it with the desktop's program, only for http,
// https and mailto: a news text must not start programs or open local
// files.
class NewsWindow : public QDialog
{
    Q_OBJECT

public:
    explicit NewsWindow(QWidget *parent = nullptr);

    void setNews(const QString &html);
    QTextBrowser *textBox() const;

    // Whether a link of the news may be opened.
    static bool isOpenableLink(const QUrl &url);

private:
    QTextBrowser *m_text;
};

} // namespace kasolka::update
