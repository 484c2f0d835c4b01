/*
 * Holds the fixed table of VAT classes and the lookups over it. findVatClass and vatColumn match a
 * Typ text's first character against the table's letters, and vatClassesOffered filters the table
 * by whether the company pays VAT. vatRatePercent and vatRateLabel turn a class's rate number into
 * the company's percentage and the text shown for it.
 */
#include "data/vatclass.h"

#include "settings/companysettings.h"

namespace kasolka::data {

const QList<VatClass> &vatClasses()
{
    // Built once on the first call and kept for the whole run, so the pointers findVatClass
    // returns stay valid. Only A, B and C carry a rate; every other class has 0.
    static const QList<VatClass> classes{
        {u'A', QStringLiteral("A Základní sazba"), QStringLiteral("Zaklad1"), 1},
        {u'B', QStringLiteral("B Snížená sazba 1"), QStringLiteral("Zaklad2"), 2},
        {u'C', QStringLiteral("C Snížená sazba 2"), QStringLiteral("Zaklad3"), 3},
        {u'D', QStringLiteral("D Osvobozeno"), QStringLiteral("Osvobozeno"), 0},
        {u'E', QStringLiteral("E Cestovní služba"), QStringLiteral("CestSluzba"), 0},
        {u'F', QStringLiteral("F Použité zboží základní"), QStringLiteral("PouzZbozi1"), 0},
        {u'G', QStringLiteral("G Použité zboží snížená 1"), QStringLiteral("PouzZbozi2"), 0},
        {u'H', QStringLiteral("H Použité zboží snížená 2"), QStringLiteral("PouzZbozi3"), 0},
        {u'I', QStringLiteral("I K následnému čerpání"), QStringLiteral("KNaslCerpani"), 0},
        {u'J', QStringLiteral("J Následné čerpání"), QStringLiteral("NaslCerpani"), 0},
        {u'Z', QStringLiteral("Z BEZ DPH"), QString(), 0},
    };
    return classes;
}

QChar vatLetter(const QString &typ)
{
    // A null QChar matches no letter in the table, so an empty Typ finds no class.
    return typ.isEmpty() ? QChar() : typ.front();
}

const VatClass *findVatClass(const QString &typ)
{
    const QChar letter = vatLetter(typ);
    // A linear scan returning the first entry whose letter equals the stored first character; case
    // is not folded.
    for (const VatClass &c : vatClasses()) {
        if (c.letter == letter)
            return &c;
    }
    return nullptr;
}

QString vatColumn(const QString &typ)
{
    const VatClass *c = findVatClass(typ);
    return c ? c->column : QString();
}

QStringList vatClassesOffered(bool platceDPH)
{
    QStringList labels;
    for (const VatClass &c : vatClasses()) {
        // A VAT payer gets every class but Z; any other company gets I, J and Z only. Both keep
        // the table's order.
        const bool offered = platceDPH ? c.letter != u'Z' : (c.letter == u'I' || c.letter == u'J' || c.letter == u'Z');
        if (offered)
            labels << c.label;
    }
    return labels;
}

QString defaultVatClass(bool platceDPH)
{
    // These texts must equal the labels of the A and Z entries in vatClasses, since findVatClass
    // and the pick lists work from those labels.
    return platceDPH ? QStringLiteral("A Základní sazba") : QStringLiteral("Z BEZ DPH");
}

double vatRatePercent(const settings::CompanySettings &settings, int rate)
{
    // The rate numbers of the table map to the company's three percentages; 0, the rate of classes
    // without VAT, gives 0 percent.
    switch (rate) {
    case 1:
        return settings.DPHZakladni;
    case 2:
        return settings.DPHSnizena1;
    case 3:
        return settings.DPHSnizena2;
    default:
        return 0;
    }
}

QString vatRateLabel(double percent, const QLocale &locale)
{
    // A plain number: up to fifteen significant digits, no thousands
    // separator, no trailing zeros (21 stays "21", not "21,00").
    QLocale plain = locale;
    plain.setNumberOptions(plain.numberOptions() | QLocale::OmitGroupSeparator);
    return plain.toString(percent, 'g', 15) + u'%';
}

} // namespace kasolka::data
