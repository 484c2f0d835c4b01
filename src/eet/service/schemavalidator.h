#pragma once

#include <QString>

#include <libxml/tree.h>
#include <libxml/xmlschemas.h>

#include <memory>

namespace kasolka::eet::service {

// The official EET v3 schema (EETXMLSchema.xsd, shipped in the service's
// resources), compiled once. Not thread-safe: one validator per thread.
class SchemaValidator
{
public:
    // Throws core::Error when the schema cannot be read or compiled.
    SchemaValidator();
    ~SchemaValidator();
    SchemaValidator(const SchemaValidator &) = delete;
    SchemaValidator &operator=(const SchemaValidator &) = delete;

    // Validates `element` (e.g. a Trzba taken from a SOAP Body) and what
    // it contains against the schema. False with the first complaint in
    // `error` when it does not conform.
    bool validate(xmlNodePtr element, QString *error) const;

private:
    xmlSchemaPtr m_schema = nullptr;
};

} // namespace kasolka::eet::service
