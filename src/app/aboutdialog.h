#pragma once

#include <QDialog>

class QLabel;

namespace kasolka::app {

// The About window "O programu": the product, its version and the maker's
// contact. Modal; created for each showing.
class AboutDialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr QStringView kMaker = u"Pokladní systémy Vzor s.r.o.";
    static constexpr QStringView kWeb = u"https://www.pokladni-vzor.example.invalid/";
    static constexpr QStringView kEmail = u"podpora@pokladni-vzor.example.invalid";
    static constexpr QStringView kPhones = u"tel. 123 456 789, 123 456 780";

    explicit AboutDialog(QWidget *parent = nullptr);

    QLabel *lbProdukt = nullptr;
    QLabel *lbVerze = nullptr;
    QLabel *lbWeb = nullptr;
    QLabel *lbEmail = nullptr;
};

} // namespace kasolka::app
