#include "text.h"

namespace kasolka::core::text {

int compareNoCase(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive);
}

bool sameNoCase(const QString &a, const QString &b)
{
    return compareNoCase(a, b) == 0;
}

QString padLeft(const QString &text, int length, QChar fill)
{
    if (length <= 0)
        return QString();
    if (text.size() >= length)
        return text.left(length);
    return QString(length - text.size(), fill) + text;
}

QString padRight(const QString &text, int length, QChar fill)
{
    if (length <= 0)
        return QString();
    if (text.size() >= length)
        return text.left(length);
    return text + QString(length - text.size(), fill);
}

QStringList split(const QString &text, const QString &separators, SplitOptions options)
{
    QStringList fields;
    QString field;
    bool inQuotes = false;
    bool quotedField = false;

    auto finish = [&] {
        if (!(options.skipEmpty && field.isEmpty() && !quotedField))
            fields.append(field);
        field.clear();
        quotedField = false;
    };

    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (options.honourQuotes && c == u'"') {
            if (inQuotes) {
                if (i + 1 < text.size() && text[i + 1] == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    inQuotes = false;
                }
                continue;
            }
            if (field.isEmpty()) {
                inQuotes = true;
                quotedField = true;
                continue;
            }
        }
        if (!inQuotes && separators.contains(c)) {
            finish();
            continue;
        }
        field += c;
    }
    if (!text.isEmpty())
        finish();
    return fields;
}

} // namespace kasolka::core::text
