/*
 * Runs pdftotext with -bbox on a PDF and picks the page and word tags out of its output with one
 * regular expression, scaling every size from points to millimetres. Each word is filed under the
 * last page tag seen before it. PdfText keeps the page sizes, the words in the order pdftotext
 * wrote them and an error text, and offers lookups of words by their exact text.
 */
#pragma once

// Reads a PDF's words and their boxes back with `pdftotext -bbox`, in
// millimetres from the top left corner of their page.

#include <QFile>
#include <QList>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QTextStream>

namespace kasolka::testing {

struct PdfWord
{
    int page = 0; // from 0
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    QString text;
};

struct PdfText
{
    QList<QSizeF> pages;
    QList<PdfWord> words;
    // Empty on success. It is set when pdftotext does not finish within 30 seconds or exits with a
    // failure, and then pages and words stay empty.
    QString error;

    // Returns every word whose text equals the given one, in the order the words were read.
    QList<PdfWord> all(const QString &text) const
    {
        QList<PdfWord> found;
        for (const PdfWord &w : words) {
            if (w.text == text)
                found.append(w);
        }
        return found;
    }
    // The first word with the text; a word with an empty text when there is none.
    PdfWord first(const QString &text) const
    {
        const QList<PdfWord> found = all(text);
        return found.isEmpty() ? PdfWord{} : found.first();
    }
    bool has(const QString &text) const { return !all(text).isEmpty(); }
    // Every word's text in reading order, one string.
    QString joined() const
    {
        QStringList t;
        for (const PdfWord &w : words)
            t.append(w.text);
        return t.join(QLatin1Char(' '));
    }
};

inline PdfText readPdf(const QString &path)
{
    PdfText result;
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        result.error = QStringLiteral("pdftotext failed: ") + QString::fromUtf8(p.readAllStandardError());
        return result;
    }
    const QString xml = QString::fromUtf8(p.readAllStandardOutput());
    // A PDF point is 1/72 inch, so one point is 25.4 / 72 mm. An A4 width of 595.28 pt gives 210
    // mm.
    constexpr double mm = 25.4 / 72;
    // A page tag fills captures 1 and 2, and a word tag fills captures 3 to 7, so an empty first
    // capture means a word was matched.
    static const QRegularExpression tag(QStringLiteral(
        R"re(<page width="([\d.]+)" height="([\d.]+)">|<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    for (auto it = tag.globalMatch(xml); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (!m.captured(1).isEmpty()) {
            result.pages.append(QSizeF(m.captured(1).toDouble() * mm, m.captured(2).toDouble() * mm));
            continue;
        }
        QString text = m.captured(7);
        // &amp; is replaced last, so a text written as &amp;lt; ends up as &lt; rather than being
        // turned into <.
        text.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
            .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
            .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
            .replace(QStringLiteral("&apos;"), QStringLiteral("'"))
            .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        result.words.append(PdfWord{int(result.pages.size()) - 1, m.captured(3).toDouble() * mm,
                                    m.captured(4).toDouble() * mm, m.captured(5).toDouble() * mm,
                                    m.captured(6).toDouble() * mm, text});
    }
    return result;
}

} // namespace kasolka::testing
