/*
 * Turns a scenario text into a Scenario by reading its comma-separated steps from left to right.
 * Each step is a name with an optional ":argument". The whole text is lower-cased first, so names
 * match in any case.
 */
#include "eet/service/scenario.h"

#include <QStringList>

namespace kasolka::eet::service {

std::optional<Scenario> Scenario::parse(const QString &text)
{
    Scenario scenario;
    // Empty pieces are dropped, so "Accept,,delay:10" gives two steps. A blank text gives no steps
    // and so no scenario.
    const QStringList steps = text.trimmed().toLower().split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (steps.isEmpty())
        return std::nullopt;
    for (const QString &rawStep : steps) {
        const QString step = rawStep.trimmed();
        const QString name = step.section(QLatin1Char(':'), 0, 0);
        // The argument runs to the end of the step, so "delay:1:2" has the argument "1:2", which
        // toInt refuses.
        const QString argument = step.section(QLatin1Char(':'), 1);
        bool number = false;
        const int value = argument.toInt(&number);
        // Only the three numeric steps may carry an argument, so "accept:1" is refused rather than
        // read as accept.
        if (name != QLatin1String("reject") && name != QLatin1String("warning") && name != QLatin1String("delay")
            && !argument.isEmpty())
            return std::nullopt;
        // A later step of the same kind overwrites an earlier one. "reject:3,accept" ends as
        // Checked; rejectCode stays 3 but is read only for Reject.
        if (name == QLatin1String("accept")) {
            scenario.reply = Reply::Checked;
        } else if (name == QLatin1String("reject") && number && (value == -1 || (value >= 2 && value <= 8))) {
            scenario.reply = Reply::Reject;
            scenario.rejectCode = value;
        } else if (name == QLatin1String("warning") && number && value >= 1 && value <= 5) {
            // A repeated warning is kept once, in the order it was first given.
            if (!scenario.warnings.contains(value))
                scenario.warnings << value;
        } else if (name == QLatin1String("delay") && number && value >= 0 && value <= kMaxDelayMs) {
            scenario.delayMs = value;
        } else if (name == QLatin1String("http500")) {
            scenario.reply = Reply::Http500;
        } else if (name == QLatin1String("soapfault")) {
            scenario.reply = Reply::SoapFault;
        } else if (name == QLatin1String("malformed")) {
            scenario.reply = Reply::Malformed;
        } else if (name == QLatin1String("badsignature")) {
            scenario.alteration = Alteration::BadSignature;
        } else if (name == QLatin1String("wrongbkp")) {
            scenario.alteration = Alteration::WrongBkp;
        } else if (name == QLatin1String("wronguuid")) {
            scenario.alteration = Alteration::WrongUuid;
        } else if (name == QLatin1String("unsigned")) {
            scenario.alteration = Alteration::Unsigned;
        } else {
            // An unknown name refuses the whole text. So does a numeric step whose argument is
            // missing, not a number or out of range, such as "reject:1", "reject" or "delay:-5".
            return std::nullopt;
        }
    }
    return scenario;
}

} // namespace kasolka::eet::service
