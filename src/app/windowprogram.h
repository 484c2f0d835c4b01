#pragma once

#include "app/qtczechtexts.h"

#include <QTranslator>

namespace kasolka::app {

// What the window program sets up between its QApplication and its main
// window: the program's name, Czech numbers, Qt's own dialogs in Czech
// (file choice, print, the buttons of message boxes) whatever the user's
// language, and the news' connection settings, read once at start. Lives
// as long as the program's windows.
class WindowProgram
{
public:
    WindowProgram();
    WindowProgram(const WindowProgram &) = delete;
    WindowProgram &operator=(const WindowProgram &) = delete;

private:
    QTranslator m_qtTexts;
    QtCzechTexts m_missingQtTexts;
};

} // namespace kasolka::app
