#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <QVariant>

#include <functional>
#include <memory>

namespace kasolka::data {

class Connection;

// A statement prepared once and run many times, for writers that store
// thousands of rows in one go (the stock import). Values are positional
// ("?" in the text, bound from index 0) and already in the engine's form
// (SqlDialect::toSql): QString, int, qint64, double or a null QVariant.
//
// On SQLite it talks to the engine through the connection's own handle,
// which saves most of the cost of a QSqlQuery per run; on other engines it
// is a prepared QSqlQuery. Failures throw core::Error with the engine's
// text. The connection must stay open while the statement lives.
class BulkStatement
{
public:
    static std::unique_ptr<BulkStatement> prepare(Connection &connection, const QString &sql);
    // An INSERT (given without a RETURNING clause) whose exec() gives the
    // new row's key as value(0).
    static std::unique_ptr<BulkStatement> prepareInsert(Connection &connection, const QString &sql,
                                                        const QString &keyColumn);
    virtual ~BulkStatement() = default;

    virtual void bind(int index, const QVariant &value) = 0;
    // The same without a QVariant, for the values of every row of a bulk
    // load: a text (a null view binds NULL, as a null QString does; the
    // text is copied, on SQLite straight into the engine's UTF-8 in a
    // buffer of the statement kept for the next runs) and a real number.
    virtual void bindText(int index, QStringView text) = 0;
    virtual void bindReal(int index, double value) = 0;
    // A text in UTF-8 (a null view binds NULL). On SQLite the bytes are
    // bound where they are, without a copy: they must stay unchanged until
    // the statement has run or the place is bound again.
    virtual void bindUtf8(int index, QByteArrayView text) = 0;

    // Runs the statement with the values bound since the last run; values
    // not bound again keep theirs. Returns true when it gave a row, whose
    // columns value() then reads; the rest of the result is dropped.
    virtual bool exec() = 0;
    virtual QVariant value(int column) const = 0;

    // Runs the statement and calls `row` for each row it gives, in order;
    // value(), or utf8() and integer() for a column of that kind, read
    // that row's columns meanwhile. `row` must not run this statement again.
    virtual void forEachRow(const std::function<void()> &row) = 0;
    // A text column in UTF-8 (a null view for NULL), valid until the next
    // read of the statement.
    virtual QByteArrayView utf8(int column) const = 0;
    virtual qint64 integer(int column) const = 0;
};

} // namespace kasolka::data
