#pragma once

#include <QTranslator>

namespace kasolka::app {

// Czech for the texts of Qt's standard dialogs that Qt's own Czech
// translation (qtbase_cs) lacks: the file types of the file dialog
// ("Folder", "%1 File"), which Qt 6 moved to a context the translation
// does not know yet. Installed after qtbase_cs, so it is asked first and
// passes every other text on (an empty answer).
class QtCzechTexts : public QTranslator
{
public:
    using QTranslator::QTranslator;

    QString translate(const char *context, const char *sourceText, const char *disambiguation = nullptr,
                      int n = -1) const override;
    bool isEmpty() const override { return false; }
};

} // namespace kasolka::app
