#pragma once

#include "data/databaselocation.h"

#include <QDialog>

class QLineEdit;

namespace kasolka::app {

// "Převést firmu na PostgreSQL": where the company's data go. Empty fields
// follow libpq's conventions (the service, the PG* variables, ~/.pgpass).
class PostgresDialog : public QDialog
{
    Q_OBJECT

public:
    explicit PostgresDialog(QWidget *parent = nullptr);

    data::DatabaseLocation location() const;

    QLineEdit *edSluzba = nullptr;
    QLineEdit *edServer = nullptr;
    QLineEdit *edPort = nullptr;
    QLineEdit *edDatabaze = nullptr;
    QLineEdit *edUzivatel = nullptr;
};

} // namespace kasolka::app
