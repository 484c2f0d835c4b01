/*
 * Compiles the EET schema from the program's resources once, at construction, and checks single
 * elements against it. Both compiling and validating send libxml2's structured errors through one
 * callback into a QString, so the first complaint becomes the error text.
 */
#include "eet/service/schemavalidator.h"

#include "core/error.h"

#include <QFile>

#include <libxml/parser.h>

namespace kasolka::eet::service {

namespace {

// Keeps only the first message that has text; later calls leave the string unchanged.
void collectFirstError(void *context, xmlErrorPtr error)
{
    auto *text = static_cast<QString *>(context);
    if (text->isEmpty() && error && error->message)
        *text = QString::fromUtf8(error->message).trimmed();
}

} // namespace

SchemaValidator::SchemaValidator()
{
    // Initialises libxml2 before any parse; calling it more than once is harmless.
    xmlInitParser();
    QFile file(QStringLiteral(":/eetservice/schema/EETXMLSchema.xsd"));
    if (!file.open(QIODevice::ReadOnly))
        throw core::Error(QStringLiteral("Schéma EET (EETXMLSchema.xsd) chybí v programu."));
    const QByteArray xsd = file.readAll();
    QString error;
    xmlSchemaParserCtxtPtr parser = xmlSchemaNewMemParserCtxt(xsd.constData(), static_cast<int>(xsd.size()));
    if (parser) {
        // Complaints from compiling are collected into `error` for the exception below. A null
        // parser context leaves it empty.
        xmlSchemaSetParserStructuredErrors(parser, collectFirstError, &error);
        m_schema = xmlSchemaParse(parser);
        xmlSchemaFreeParserCtxt(parser);
    }
    if (!m_schema)
        throw core::Error(QStringLiteral("Schéma EET nelze přečíst: %1").arg(error));
}

SchemaValidator::~SchemaValidator()
{
    xmlSchemaFree(m_schema);
}

bool SchemaValidator::validate(xmlNodePtr element, QString *error) const
{
    QString first;
    // Each call makes a fresh validation context and frees it before returning, so no per-call
    // state stays in the validator.
    xmlSchemaValidCtxtPtr context = xmlSchemaNewValidCtxt(m_schema);
    if (!context) {
        if (error)
            *error = QStringLiteral("no validation context");
        return false;
    }
    xmlSchemaSetValidStructuredErrors(context, collectFirstError, &first);
    const int result = xmlSchemaValidateOneElement(context, element);
    xmlSchemaFreeValidCtxt(context);
    // A nonzero result with no captured message is reported by its number instead.
    if (result != 0 && error)
        *error = first.isEmpty() ? QStringLiteral("schema check failed (%1)").arg(result) : first;
    return result == 0;
}

} // namespace kasolka::eet::service
