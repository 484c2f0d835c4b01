/*
 * Reads, writes and reloads the settings dialog's values through the per-user store, under the key
 * named by the company's DataBase. dialogValues fixes both which names are handled and in what
 * order. read and write loop over that list with readCompanyValue and writeCompanyValue, and
 * reload loops over reloadedValues, the same list without DataPath. read falls back to the
 * folder's eet.ini when the key lacks "Timeout". vatRateProblem and dicWarning only build messages
 * and touch no store.
 */
#include "settings/settingswriter.h"

#include "core/error.h"
#include "core/paths.h"
#include "settings/tlumoinifile.h"

#include <QRegularExpression>

namespace kasolka::settings {

const QStringList &SettingsWriter::dialogValues()
{
    // The list is a function-local static, built on the first call; write stores the values in
    // this order.
    static const QStringList names = {
        QStringLiteral("CertPath"),    QStringLiteral("DataPath"),       QStringLiteral("ArchivPath"),
        QStringLiteral("Firma"),       QStringLiteral("Adresa"),         QStringLiteral("DIC"),
        QStringLiteral("DICpover"),    QStringLiteral("Provozovna"),     QStringLiteral("Pokladna"),
        QStringLiteral("Timeout"),     QStringLiteral("Psw2"),           QStringLiteral("Rezim"),
        QStringLiteral("Tiskarna"),    QStringLiteral("PlatceDPH"),      QStringLiteral("CenySDPH"),
        QStringLiteral("VybratTiskarnu"), QStringLiteral("RekapDPH"),    QStringLiteral("TiskDIC"),
        QStringLiteral("DPHZakladni"), QStringLiteral("DPHSnizena1"),    QStringLiteral("DPHSnizena2"),
        QStringLiteral("PristiCislo"), QStringLiteral("OveritPodpis"),   QStringLiteral("EAN"),
        QStringLiteral("LevyOkraj"),   QStringLiteral("Paticka"),        QStringLiteral("TiskarnaESCPOS"),
        QStringLiteral("ArchivovatPriUkonceni"),
    };
    return names;
}

const QStringList &SettingsWriter::reloadedValues()
{
    // Built once, on the first call, from dialogValues, so the two lists cannot drift apart.
    static const QStringList names = [] {
        QStringList all = dialogValues();
        // The folder is the open company's own, not what its key says.
        all.removeOne(QStringLiteral("DataPath"));
        return all;
    }();
    return names;
}

QString SettingsWriter::openKey(const CompanySettings &s, UserStore &store)
{
    // Without a name the company key would be the program's own key.
    if (s.DataBase.isEmpty())
        throw core::Error(kRegistryOpenFailed.toString());
    const QString key = companyKey(s.DataBase);
    // Making sure the key exists here lets read check a new company's key for "Timeout" without
    // failing.
    store.createKey(key);
    return key;
}

CompanySettings SettingsWriter::read(const CompanySettings &copies, UserStore &store)
{
    const QString key = openKey(copies, store);
    // Starting from the copies passes through unchanged every member the list does not name:
    // DataBase, the proxy, DPHButton and Zadani.
    CompanySettings s = copies;
    // "Timeout" marks a key the program has filled. pswFallback is true so that a password kept
    // only in the older "Psw" still shows.
    if (store.valueExists(key, QStringLiteral("Timeout"))) {
        for (const QString &name : dialogValues())
            readCompanyValue(s, store, key, name, copies.DataPath, true);
        return s;
    }
    // readCompanyIniValue keeps the copy's value for anything the file lacks.
    const TLumoIniFile ini(core::Paths::join(copies.DataPath, QStringLiteral("eet.ini")));
    for (const QString &name : dialogValues())
        readCompanyIniValue(s, ini, name);
    // "CenySDPH" is not kept in eet.ini, so it is set here instead of being left to the copy.
    s.CenySDPH = true;
    return s;
}

void SettingsWriter::write(const CompanySettings &values, UserStore &store)
{
    if (values.DataBase.isEmpty())
        throw core::Error(kRegistryOpenFailed.toString());
    const QString key = companyKey(values.DataBase);
    // The batch groups every write below; commit is reached only when no write has thrown.
    UserStore::Batch batch(store);
    store.createKey(key);
    for (const QString &name : dialogValues())
        writeCompanyValue(values, store, key, name);
    batch.commit();
}

void SettingsWriter::reload(CompanySettings &copies, UserStore &store)
{
    if (copies.DataBase.isEmpty())
        throw core::Error(kRegistryOpenFailed.toString());
    const QString key = companyKey(copies.DataBase);
    // Work on a local copy and assign it only at the end, so a throw part-way leaves `copies` as
    // it was.
    CompanySettings s = copies;
    for (const QString &name : reloadedValues())
        readCompanyValue(s, store, key, name, copies.DataPath, false);
    s.CenySDPH = true;
    // Once true in a run, the flag stays true even if the key now holds false.
    s.VybratTiskarnu = s.VybratTiskarnu || copies.VybratTiskarnu;
    copies = s;
}

QString SettingsWriter::vatRateProblem(const QString &label, const QString &text)
{
    // One or two digits after trimming, and not zero: "21" and " 5 " pass, while "0", "00", "100",
    // "12.5" and "" fail.
    static const QRegularExpression whole(QStringLiteral("^[0-9]{1,2}$"));
    const QString rate = text.trimmed();
    if (whole.match(rate).hasMatch() && rate.toInt() >= 1)
        return QString();
    return QStringLiteral("%1 musí být celé číslo od 1 do 99.").arg(label);
}

QString SettingsWriter::dicWarning(const QString &dic)
{
    static const QRegularExpression czech(QStringLiteral("^CZ[0-9]{8,10}$"));
    const QString stillStore = QStringLiteral("\n\nPřesto nastavení uložit?");
    // The checks run in order: empty, then the test DIČ, then the Czech pattern. Only the empty
    // check trims; the other two compare `dic` as given, so surrounding blanks fail the pattern.
    if (dic.trimmed().isEmpty())
        return QStringLiteral("DIČ plátce není vyplněno. Bez něj nelze tržby evidovat a účtenky "
                              "ponesou prázdné DIČ.")
               + stillStore;
    if (dic == kTestDic)
        return QStringLiteral("DIČ plátce %1 je zkušební DIČ testovacího prostředí EET, nepatří žádnému "
                              "skutečnému podnikateli. Účtenky by nesly DIČ, které není vaše. Vyplňte "
                              "prosím DIČ, které vám přidělil finanční úřad.")
                   .arg(dic)
               + stillStore;
    if (!czech.match(dic).hasMatch())
        return QStringLiteral("DIČ plátce „%1“ nemá tvar českého DIČ: písmena CZ a za nimi 8 až 10 číslic "
                              "bez mezer, například CZ12345678.")
                   .arg(dic)
               + stillStore;
    return QString();
}

} // namespace kasolka::settings
