/*
 * Checks that news text given as RTF, HTML or plain bytes comes out of update::newsHtml as HTML
 * whose plain text matches an expected string. It also checks that rtfToHtml keeps bold runs from
 * RTF groups and toggles. Finally, it checks which URL schemes NewsWindow::isOpenableLink accepts.
 * Each _data slot fills rows, and the slot of the same name fetches their columns and compares.
 */
#include "update/newstext.h"
#include "update/ui/newswindow.h"

#include <QTest>
#include <QTextDocumentFragment>
#include <QUrl>

using namespace kasolka;

class TstNewsText : public QObject
{
    Q_OBJECT

private slots:
    void shownText_data();
    void shownText();
    void boldKept();
    void openableLinks_data();
    void openableLinks();
};

void TstNewsText::shownText_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("text");

    // Each \par is expected to become a line break, and each escaped byte is expected to be read
    // through the code page the header declares.
    QTest::newRow("RTF, Windows-1250 escapes")
        << QByteArray("{\\rtf1\\ansi\\ansicpg1250\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset238 Arial;}}"
                      "{\\colortbl ;\\red255\\green0\\blue0;}{\\*\\generator Msftedit 5.41;}"
                      "\\viewkind4\\uc1\\pard\\lang1029\\f0\\fs20 \\'c8esk\\'e1 da\\'f2 "
                      "\\'9e\\'e1d\\'e1 \\'e8\\'edsla\\par\n"
                      "P\\'f8\\'edli\\'9a \\'9elu\\'9dou\\'e8k\\'fd k\\'f9\\'f2\\par\n}")
        << QStringLiteral("Česká daň žádá čísla\nPříliš žluťoučký kůň");
    QTest::newRow("RTF, Unicode with fallback")
        << QByteArray("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\uc1 \\u268?esk\\u233?\\par "
                      "\\uc2 \\u345\\'f8\\'f8 x\\par}")
        << QStringLiteral("České\nř x");
    QTest::newRow("RTF, escaped braces and a line break")
        << QByteArray("{\\rtf1 a\\{b\\}c\\\\d\\line e\\tab f\\par}")
        << QStringLiteral("a{b}c\\d\ne\tf");
    // The info group, the \* destination and the picture data are all expected to leave no text
    // behind.
    QTest::newRow("RTF, pictures and hidden groups dropped")
        << QByteArray("{\\rtf1{\\info{\\title Nadpis}}{\\*\\unknown skryto}{\\pict\\pngblip 89504e47}Text\\par}")
        << QStringLiteral("Text");
    QTest::newRow("HTML") << QByteArray("<html><body><p>Zákon č. 112</p></body></html>")
                          << QStringLiteral("Zákon č. 112");
    QTest::newRow("plain UTF-8") << QByteArray("Nová verze\nje tu") << QStringLiteral("Nová verze\nje tu");
    QTest::newRow("plain Windows-1250") << QByteArray("\x8e\xe1\x64\x6e\xe1 <zm\xec\x6e\x61>")
                                        << QStringLiteral("Žádná <změna>");
    // Empty input and RTF with no text are both expected to give HTML with no visible text.
    QTest::newRow("empty") << QByteArray("") << QString();
    QTest::newRow("RTF without text") << QByteArray("{\\rtf1{\\fonttbl{\\f0 Arial;}}\\pard\\par}") << QString();
}

void TstNewsText::shownText()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, text);
    const QString html = update::newsHtml(data);
    // The comparison goes through plain text, so the markup newsHtml produces does not matter, and
    // trimmed() discards leading and trailing blanks.
    QCOMPARE(QTextDocumentFragment::fromHtml(html).toPlainText().trimmed(), text);
}

void TstNewsText::boldKept()
{
    // {\b ...} bolds only inside its group, while \b ... \b0 bolds until it is switched off. The
    // third check requires the second bold run to close before " ne".
    const QString html = update::rtfToHtml("{\\rtf1 Pozor: {\\b d\\'f9le\\'9eit\\'e9} a \\b tu\\b0  ne\\par}");
    // On failure, qPrintable(html) prints the HTML that was produced.
    QVERIFY2(html.contains(QStringLiteral("<b>důležité</b>")), qPrintable(html));
    QVERIFY2(html.contains(QStringLiteral("<b>tu</b>")), qPrintable(html));
    QVERIFY2(html.contains(QStringLiteral("</b> ne")), qPrintable(html));
}

void TstNewsText::openableLinks_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("opens");
    QTest::newRow("http") << "http://www.example.cz/" << true;
    // The scheme is written in capitals, so the check only passes if the scheme is matched
    // regardless of case.
    QTest::newRow("https") << "HTTPS://www.example.cz/zakon" << true;
    QTest::newRow("mailto") << "mailto:podpora@example.cz" << true;
    QTest::newRow("file") << "file:///usr/bin/xterm" << false;
    QTest::newRow("relative") << "program.exe" << false;
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
}

void TstNewsText::openableLinks()
{
    QFETCH(QString, url);
    QFETCH(bool, opens);
    QCOMPARE(update::NewsWindow::isOpenableLink(QUrl(url)), opens);
}

QTEST_MAIN(TstNewsText)
#include "tst_newstext.moc"
