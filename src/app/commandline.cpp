#include "commandline.h"

#include <QDir>
#include <QFileInfo>

namespace kasolka::app {

QString CommandLine::FindSwitch(const QStringList &arguments, const QString &name)
{
    for (const QString &argument : arguments) {
        if (!argument.startsWith(u'-') && !argument.startsWith(u'/'))
            continue;
        const QStringView rest = QStringView(argument).mid(1);
        if (rest.startsWith(name, Qt::CaseInsensitive))
            return rest.mid(name.size()).toString();
    }
    return QString();
}

CommandLine::Batch CommandLine::batchRequest(const QStringList &arguments)
{
    Batch batch;
    batch.input = FindSwitch(arguments, QStringLiteral("IN:"));
    if (!batch.input.isEmpty())
        batch.output = FindSwitch(arguments, QStringLiteral("OUT:"));
    batch.run = !batch.input.isEmpty() && !batch.output.isEmpty() && QFileInfo(batch.input).isFile()
        && QFileInfo(batch.output).absoluteDir().exists();
    return batch;
}

} // namespace kasolka::app
