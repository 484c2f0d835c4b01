#pragma once

#include <QString>
#include <QStringList>

namespace kasolka::app {

// The program's command-line switches: "IN:" and "OUT:", each written
// after "-" or "/" in any letter case and followed by a file name.
class CommandLine
{
public:
    // Looks through `arguments` (the program's arguments, without the
    // program itself) from the first. An argument counts only when it
    // begins with "-" or "/" and the characters after that begin with
    // `name` (letter case ignored); the result is the rest of it after the
    // name. The first such argument wins, even when nothing follows the
    // name; no match gives empty text.
    static QString FindSwitch(const QStringList &arguments, const QString &name);
    // An argument counts as for FindSwitch(), with or without a text after
    // the name.
    static bool HasSwitch(const QStringList &arguments, const QString &name);

    struct Batch
    {
        QString input;
        QString output;
        // "IN:" or "OUT:" is on the command line: the start is a batch and
        // never becomes interactive.
        bool requested = false;
        // The batch can run; otherwise `problem` says why, in Czech.
        bool run = false;
        QString problem;
    };

    // A start that carries "IN:" or "OUT:" is a batch. It runs when both
    // name a file, the input file exists and the output file's folder
    // exists; a name without a folder is taken in the current folder.
    // Anything else is a batch that cannot run, with the reason.
    static Batch batchRequest(const QStringList &arguments);
};

} // namespace kasolka::app
