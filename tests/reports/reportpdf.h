#pragma once

// Prints a report to PDF and reads it back (print/tst_report_pdf.h), and
// compares the words with a saved page: its words with their top left
// corners, within half a millimetre. KASOLKA_UPDATE_EXPECTED=1 writes the
// pages instead, to be looked at; KASOLKA_KEEP_PDF names a folder that
// keeps each PDF.

#include <QSizeF>

#include "../print/tst_report_pdf.h"
#include "print/report/reportengine.h"

#include <QDir>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTest>

namespace kasolka::testing {

inline constexpr double kTolerance = 0.5; // mm

inline PdfText printReport(const print::report::Report &report, const QString &name = QString())
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.pdf"));
    {
        QPdfWriter writer(path);
        print::report::ReportEngine(report).print(writer);
    }
    const QString keep = qEnvironmentVariable("KASOLKA_KEEP_PDF");
    if (!keep.isEmpty() && !name.isEmpty()) {
        QFile::remove(keep + QLatin1Char('/') + name + QStringLiteral(".pdf"));
        QFile::copy(path, keep + QLatin1Char('/') + name + QStringLiteral(".pdf"));
    }
    return readPdf(path);
}

inline QString dumpPdf(const PdfText &pdf)
{
    QString out;
    for (const QSizeF &p : pdf.pages)
        out += QStringLiteral("page %1 x %2\n").arg(p.width(), 0, 'f', 1).arg(p.height(), 0, 'f', 1);
    for (const PdfWord &w : pdf.words)
        out += QStringLiteral("%1\t%2\t%3\t%4\n").arg(w.page).arg(w.xMin, 0, 'f', 1).arg(w.yMin, 0, 'f', 1).arg(w.text);
    return out;
}

// Empty when the PDF matches the saved page `name`, else what differs.
inline QString differenceFromExpected(const PdfText &pdf, const QString &name)
{
    const QString path = QStringLiteral(KASOLKA_EXPECTED_DIR "/") + name + QStringLiteral(".txt");
    if (qEnvironmentVariableIsSet("KASOLKA_UPDATE_EXPECTED")) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return QStringLiteral("cannot write ") + path;
        f.write(dumpPdf(pdf).toUtf8());
        return QString();
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("no expectation ") + path;
    const QStringList expected = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QStringList actual = dumpPdf(pdf).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (expected.size() != actual.size())
        return QStringLiteral("%1 lines, expected %2:\n%3").arg(actual.size()).arg(expected.size()).arg(actual.join(u'\n'));
    for (int i = 0; i < actual.size(); ++i) {
        const QStringList a = actual[i].split(QLatin1Char('\t'));
        const QStringList e = expected[i].split(QLatin1Char('\t'));
        if (a.size() != e.size() || a.size() == 1) {
            if (actual[i] != expected[i])
                return QStringLiteral("line %1: %2, expected %3").arg(i + 1).arg(actual[i], expected[i]);
            continue;
        }
        if (a[0] != e[0] || a[3] != e[3] || qAbs(a[1].toDouble() - e[1].toDouble()) > kTolerance
            || qAbs(a[2].toDouble() - e[2].toDouble()) > kTolerance)
            return QStringLiteral("line %1: %2, expected %3").arg(i + 1).arg(actual[i], expected[i]);
    }
    return QString();
}

// The words of one line, left to right: those whose top lies within half a
// millimetre of y.
inline QStringList wordsAt(const PdfText &pdf, int page, double y)
{
    QList<PdfWord> line;
    for (const PdfWord &w : pdf.words) {
        if (w.page == page && qAbs(w.yMin - y) <= kTolerance)
            line.append(w);
    }
    std::stable_sort(line.begin(), line.end(), [](const PdfWord &a, const PdfWord &b) { return a.xMin < b.xMin; });
    QStringList found;
    for (const PdfWord &w : line)
        found.append(w.text);
    return found;
}

} // namespace kasolka::testing
