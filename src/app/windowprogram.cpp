/*
 * Runs its setup steps in order once QApplication exists, because the number locale and the
 * translators need a running Qt.
 */
#include "app/windowprogram.h"

#include "app/startup.h"
#include "update/localiniparams.h"

#include <QApplication>
#include <QLibraryInfo>

namespace kasolka::app {

WindowProgram::WindowProgram()
{
    QApplication::setApplicationName(QStringLiteral("Kasolka"));
    Startup::useCzechNumbersWithoutRegionalSettings();
    // Qt searches the most recently installed translator first, so the program's texts are
    // consulted before Qt's catalogue, which is installed only when it is found.
    if (m_qtTexts.load(QStringLiteral("qtbase_cs"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&m_qtTexts);
    QCoreApplication::installTranslator(&m_missingQtTexts);
    update::LocalIniParams();
}

} // namespace kasolka::app
