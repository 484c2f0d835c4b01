/*
 * Gives Czech names for the file types of Qt's file icon provider and an empty answer for every
 * other lookup, so the other installed translators still handle those texts.
 */
#include "qtczechtexts.h"

#include <cstring>

namespace kasolka::app {

QString QtCzechTexts::translate(const char *context, const char *sourceText, const char *, int) const
{
    struct Text
    {
        const char *source;
        const char *czech;
    };
    static const Text kFileTypes[] = {
        {"Drive", "Jednotka"},
        {"%1 File", "Soubor %1"},
        {"File", "Soubor"},
        {"Folder", "Složka"},
        {"File Folder", "Složka"},
        {"Alias", "Zástupce"},
        {"Shortcut", "Zástupce"},
        {"Unknown", "Neznámý"},
    };
    // A null context or text, or any context other than the icon provider's, gives the empty
    // answer.
    if (!context || !sourceText || std::strcmp(context, "QAbstractFileIconProvider") != 0)
        return QString();
    for (const Text &t : kFileTypes) {
        // Matches are exact and case-sensitive; a name not in the table gives the empty answer.
        if (std::strcmp(sourceText, t.source) == 0)
            return QString::fromUtf8(t.czech);
    }
    return QString();
}

} // namespace kasolka::app
