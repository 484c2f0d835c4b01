#pragma once

#include <QChar>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

namespace kasolka::settings {
struct CompanySettings;
}

namespace kasolka::data {

// A VAT class. Sale items, price-list rows and stock cards keep the whole
// label in their column `Typ`; only its first character, the class letter,
// carries meaning.
struct VatClass
{
    QChar letter;
    QString label;  // the text stored in `Typ`, e.g. "A Základní sazba"
    QString column; // the PokladnaEET amount it adds to; empty for Z (total only)
    int rate = 0;   // 1, 2 or 3: VAT computed at that rate into Zaklad n / DPH n; 0: no VAT
};

// All eleven classes, A to J and Z, in the order the pick lists offer them.
const QList<VatClass> &vatClasses();

// The class letter of a `Typ` text: its first character as stored, or a
// null QChar for an empty text. The letter is matched exactly, as the
// sale totals group the items by the stored text: "a Základní sazba"
// belongs to no class.
QChar vatLetter(const QString &typ);

// The class of a `Typ` text by its letter; nullptr for a letter outside
// the table.
const VatClass *findVatClass(const QString &typ);

// The PokladnaEET column a `Typ` text adds to: "Zaklad1" for A … "NaslCerpani"
// for J; empty for Z, any other letter and an empty text (those add to the
// total `Celkem` only).
QString vatColumn(const QString &typ);

// The labels the class pick lists offer: A to J for a VAT payer ("PlatceDPH"),
// otherwise "I K následnému čerpání", "J Následné čerpání" and "Z BEZ DPH".
QStringList vatClassesOffered(bool platceDPH);

// The class of a new item, price-list row or stock card: "A Základní sazba"
// for a VAT payer, otherwise "Z BEZ DPH".
QString defaultVatClass(bool platceDPH);

// The percentage of rate 1 ("DPHZakladni"), 2 ("DPHSnizena1") or 3
// ("DPHSnizena2"); 0 for any other number.
double vatRatePercent(const settings::CompanySettings &settings, int rate);

// A rate as shown to the user: the number in the locale's plain number
// format followed by "%" (21 gives "21%", 12.5 gives "12,5%" in Czech).
QString vatRateLabel(double percent, const QLocale &locale = QLocale(QLocale::Czech, QLocale::CzechRepublic));

} // namespace kasolka::data
