#pragma once

#include "eet/sendsale.h"

#include <QVariantList>

#include <functional>

namespace kasolka::data {
class TDataEET;
}

namespace kasolka::eet {

// Bulk sending ("Odeslat označené tržby"): the sales of a list of keys sent
// one after another with SendSale, each waiting for its answer (the bulk
// flag), with a stop that ends the run after the current sale. The keys are
// taken first, because the list re-reads as the sales are written and its
// positions move with them; a sale that is no longer there (deleted
// meanwhile by another till) is passed over, a registered one SendSale
// passes over itself.
//
// The window shows the progress and offers the stop; this class needs
// neither. GUI thread.
class BulkSending
{
public:
    BulkSending(data::TDataEET &data, QVariantList keys, const SendSaleOptions &options);

    // Called before each sale with its number from 1 and the count
    // ("Odesílám 3 z 120"); a stop from within it still sends that sale.
    std::function<void(qsizetype number, qsizetype count)> onSale;

    // Ends the run after the current sale: from a callback, or from an
    // event handled while a sale waits for its answer.
    void stop() { m_stopped = true; }
    bool stopped() const { return m_stopped; }

    // Sends the sales; returns how many were taken in turn (passed over
    // ones included). Throws what SendSale throws: the run ends there, the
    // sales before stay as written.
    qsizetype run();

private:
    data::TDataEET &m_data;
    QVariantList m_keys;
    SendSaleOptions m_options;
    bool m_stopped = false;
};

} // namespace kasolka::eet
