#include "eet/bulksending.h"

#include "data/tdataeet.h"

#include <utility>

namespace kasolka::eet {

BulkSending::BulkSending(data::TDataEET &data, QVariantList keys, const SendSaleOptions &options)
    : m_data(data)
    , m_keys(std::move(keys))
    , m_options(options)
{
    m_options.bulk = true;
}

qsizetype BulkSending::run()
{
    qsizetype taken = 0;
    for (const QVariant &key : std::as_const(m_keys)) {
        if (m_stopped)
            break;
        ++taken;
        // A stop from here on ends the run after this sale: the cashier
        // already reads its number.
        if (onSale)
            onSale(taken, m_keys.size());
        if (!m_data.TableEET->gotoKey(key))
            continue;
        SendSale(m_data, m_options);
    }
    return taken;
}

} // namespace kasolka::eet
