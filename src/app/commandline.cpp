/*
 * Reads the batch switches. FindSwitch and HasSwitch use the same rule to find a switch, and
 * batchRequest combines them and checks the named paths in a fixed order, keeping only the first
 * problem in Czech.
 */
#include "commandline.h"

#include <QDir>
#include <QFileInfo>

namespace kasolka::app {

QString CommandLine::FindSwitch(const QStringList &arguments, const QString &name)
{
    for (const QString &argument : arguments) {
        // "-" and "/" are both switch signs; other arguments are skipped.
        if (!argument.startsWith(u'-') && !argument.startsWith(u'/'))
            continue;
        const QStringView rest = QStringView(argument).mid(1);
        // "-in:a.txt" gives "a.txt". A bare "-IN:" gives empty text and ends the search, so a
        // later "-IN:x" is not seen.
        if (rest.startsWith(name, Qt::CaseInsensitive))
            return rest.mid(name.size()).toString();
    }
    return QString();
}

bool CommandLine::HasSwitch(const QStringList &arguments, const QString &name)
{
    for (const QString &argument : arguments) {
        if ((argument.startsWith(u'-') || argument.startsWith(u'/'))
            && QStringView(argument).mid(1).startsWith(name, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

CommandLine::Batch CommandLine::batchRequest(const QStringList &arguments)
{
    Batch batch;
    batch.input = FindSwitch(arguments, QStringLiteral("IN:"));
    batch.output = FindSwitch(arguments, QStringLiteral("OUT:"));
    // A bare switch also counts, so "-IN:" without a name becomes a batch that cannot run, not an
    // interactive start.
    batch.requested = HasSwitch(arguments, QStringLiteral("IN:")) || HasSwitch(arguments, QStringLiteral("OUT:"));
    if (!batch.requested)
        return batch;
    const QFileInfo input(batch.input);
    const QFileInfo output(batch.output);
    // The first failing check sets the message: a missing input name is reported before a missing
    // output name or a missing folder.
    if (batch.input.isEmpty())
        batch.problem = QStringLiteral("Chybí jméno vstupního souboru (přepínač -IN:soubor).");
    else if (batch.output.isEmpty())
        batch.problem = QStringLiteral("Chybí jméno výstupního souboru (přepínač -OUT:soubor).");
    else if (!input.exists())
        batch.problem = QStringLiteral("Vstupní soubor „%1“ neexistuje.").arg(QDir::toNativeSeparators(batch.input));
    else if (!input.isFile())
        batch.problem = QStringLiteral("Vstupní soubor „%1“ není soubor.").arg(QDir::toNativeSeparators(batch.input));
    else if (!output.absoluteDir().exists())
        batch.problem = QStringLiteral("Složka výstupního souboru „%1“ neexistuje.")
                            .arg(QDir::toNativeSeparators(output.absolutePath()));
    else if (output.isDir())
        batch.problem = QStringLiteral("Výstupní soubor „%1“ je složka.").arg(QDir::toNativeSeparators(batch.output));
    batch.run = batch.problem.isEmpty();
    return batch;
}

} // namespace kasolka::app
