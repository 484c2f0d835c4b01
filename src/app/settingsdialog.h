#pragma once

#include "settings/companysettings.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace kasolka::data {
class TDataEET;
}

namespace kasolka::app {

// The settings of the current company, "Nastavení". Shows the company's key
// as settings::SettingsWriter::read gives it, with the next document number
// the open company's till would give now; OK checks the VAT rates (a VAT
// payer's must be whole numbers from 1 to 99) and warns of a DIČ that is
// not the shopkeeper's, then stores and reloads the settings through
// TDataEET::ApplySettings. A failure there is shown and the dialog stays
// open with what was typed; Storno stores nothing. The hidden controls
// carry their values through unchanged.
//
// Creating it throws core::Error when the company's key cannot be opened or
// read. Modal; created for each showing.
class SettingsDialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr QSize kBaseSize{574, 461};

    explicit SettingsDialog(data::TDataEET &dataModule, QWidget *parent = nullptr);

    // The values to store: those read, with what the controls hold.
    settings::CompanySettings values() const;
    // The next document number was typed (not the one shown for the till).
    bool numberChanged() const;

    void accept() override;

    // The controls, in their tab order.
    QLineEdit *edFirma = nullptr;
    QLineEdit *edAdresa = nullptr;
    QLineEdit *edDIC = nullptr;
    QLineEdit *edDICpover = nullptr; // hidden
    QSpinBox *edProvozovna = nullptr;
    QLineEdit *edPokladna = nullptr;
    QComboBox *edRezim = nullptr;
    QComboBox *edTiskarna = nullptr;
    QSpinBox *edPristiCislo = nullptr;
    QSpinBox *edTimeout = nullptr; // hidden
    QLineEdit *edDPHZakladni = nullptr;
    QLineEdit *edDPHSnizena1 = nullptr;
    QLineEdit *edDPHSnizena2 = nullptr;
    QCheckBox *edVybratTiskarnu = nullptr;
    QCheckBox *edPlatceDPH = nullptr;
    QCheckBox *edRekapDPH = nullptr;
    QCheckBox *edTiskDIC = nullptr;
    QCheckBox *edEAN = nullptr;
    QLineEdit *edCertPath = nullptr; // hidden, with Button3
    QPushButton *Button3 = nullptr;
    QLineEdit *edPsw = nullptr; // hidden
    QLineEdit *eddataPath = nullptr;
    QPushButton *Button4 = nullptr; // hidden
    QLineEdit *edArchivPath = nullptr;
    QPushButton *Button5 = nullptr;
    QCheckBox *edArchivovatPriUkonceni = nullptr;
    QLineEdit *edPaticka = nullptr;
    QSpinBox *edLevyOkraj = nullptr;
    QLineEdit *edTiskarnaESCPOS = nullptr;
    QCheckBox *edOveritPodpis = nullptr; // hidden
    QPushButton *Button1 = nullptr; // "OK"
    QPushButton *Button2 = nullptr; // "Storno"
    QCheckBox *edCenySDPH = nullptr; // hidden

protected:
    void showEvent(QShowEvent *event) override;

private:
    void createControls();
    void layOut();
    void fill();
    // The number shown follows the till typed until a number is typed.
    void showNextNumberOfTill();
    // A VAT payer's rate fields; false (the field focused) on the first bad one.
    bool checkVatRates();
    void browseFolder(QLineEdit *field, const QString &title);
    void browseCertificate();

    data::TDataEET &m_data;
    settings::CompanySettings m_read;
    int m_shownNumber = 0;
    QString m_numberTill; // the till m_shownNumber belongs to
    int m_shownTimeout = 0;
    QList<QLabel *> m_labels;
};

} // namespace kasolka::app
