#pragma once

#include "core/error.h"

namespace kasolka::stock {

// A line of a stock import file that cannot be read: which line (counted
// from 1, blank lines included) and which field (1 to 13) stopped it.
class StockImportError : public core::Error
{
public:
    StockImportError(qint64 line, int field, const QString &message)
        : core::Error(message), m_line(line), m_field(field)
    {
    }

    qint64 line() const noexcept { return m_line; }
    int field() const noexcept { return m_field; }

private:
    qint64 m_line = 0;
    int m_field = 0;
};

} // namespace kasolka::stock
