/*
 * Edits one stock card row of the table passed in. The constructor builds one editor per column
 * and loads each from the current row, limiting each text editor to its column's defined size. It
 * lays the editors out in two form columns and sets the tab order. store() writes every editor
 * back. eventFilter watches the bar-code editor and switches the OK button's default state while
 * that editor has focus.
 */
#include "stock/ui/stockcarddialog.h"

#include "data/table.h"
#include "data/vatclass.h"
#include "widgets/numberedit.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kasolka::stock {

using widgets::NumberEdit;
using widgets::RowDialog;

namespace {

// Looks up the column's defined size in the table definition. It is used as an editor's maximum
// length, so typed text fits the column.
int sizeOf(const data::Table &t, const QString &column)
{
    return t.def().columns[t.def().columnIndex(column)].size;
}

} // namespace

StockCardDialog::StockCardDialog(data::Table &t, bool platceDPH, QWidget *parent)
    : RowDialog(t, parent)
{
    setObjectName(QStringLiteral("StockCardDialog"));
    setWindowTitle(QStringLiteral("Skladová položka"));

    // Both helpers create an editor, name it and load it from the current row's column.
    auto text = [&](const char *name, const QString &column) {
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setMaxLength(sizeOf(t, column));
        edit->setText(t.asString(column));
        return edit;
    };
    auto number = [&](const char *name, const QString &column, NumberEdit::Kind kind) {
        auto *edit = new NumberEdit(kind, this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setValue(t.asFloat(column));
        return edit;
    };
    edCislo = text("edCislo", QStringLiteral("Cislo"));
    edNazev = text("edNazev", QStringLiteral("Nazev"));
    // Leaves room for about 18 wide characters, so longer names stay readable.
    edNazev->setMinimumWidth(fontMetrics().horizontalAdvance(QLatin1Char('M')) * 18);
    edNaSkl = number("edNaSkl", QStringLiteral("NaSkl"), NumberEdit::Kind::Real);
    edMJ = text("edMJ", QStringLiteral("MJ"));
    cbTyp = new QComboBox(this);
    cbTyp->setObjectName(QStringLiteral("cbTyp"));
    cbTyp->setEditable(true);
    // NoInsert keeps typed text out of the list of offered classes. The typed text itself is still
    // what store() saves.
    cbTyp->setInsertPolicy(QComboBox::NoInsert);
    cbTyp->addItems(data::vatClassesOffered(platceDPH));
    cbTyp->lineEdit()->setMaxLength(sizeOf(t, QStringLiteral("Typ")));
    // On an editable combo box this sets the text even when it matches none of the offered
    // classes.
    cbTyp->setCurrentText(t.asString(QStringLiteral("Typ")));
    edMinMnoz = number("edMinMnoz", QStringLiteral("MinMnoz"), NumberEdit::Kind::Real);
    edMaxMnoz = number("edMaxMnoz", QStringLiteral("MaxMnoz"), NumberEdit::Kind::Real);
    edInventura = number("edInventura", QStringLiteral("Inventura"), NumberEdit::Kind::Real);
    // Builds edProdCena1 to edProdCena5, bound to the columns ProdCena1 to ProdCena5; array index
    // 0 is price 1.
    for (int i = 0; i < 5; ++i) {
        const QByteArray name = "edProdCena" + QByteArray::number(i + 1);
        edProdCena[i] = number(name.constData(), QStringLiteral("ProdCena%1").arg(i + 1), NumberEdit::Kind::Money);
    }
    edEAN = text("edEAN", QStringLiteral("EAN"));
    edEAN->installEventFilter(this);

    auto *left = new QFormLayout;
    left->addRow(QStringLiteral("Číslo"), edCislo);
    left->addRow(QStringLiteral("Text"), edNazev);
    left->addRow(QStringLiteral("Na skladě"), edNaSkl);
    left->addRow(QStringLiteral("MJ"), edMJ);
    left->addRow(QStringLiteral("Typ"), cbTyp);
    left->addRow(QStringLiteral("Min. množství"), edMinMnoz);
    left->addRow(QStringLiteral("Max. množství"), edMaxMnoz);
    left->addRow(QStringLiteral("Inventura"), edInventura);
    auto *right = new QFormLayout;
    for (int i = 0; i < 5; ++i)
        right->addRow(QStringLiteral("Prodejní cena %1").arg(i + 1), edProdCena[i]);
    right->addRow(QStringLiteral("EAN"), edEAN);
    auto *columns = new QHBoxLayout;
    columns->addLayout(left);
    columns->addSpacing(16);
    columns->addLayout(right);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addWidget(createButtons());

    // The list is built after createButtons() and setTabOrder chains each pair in turn. Tab
    // therefore runs from edCislo through the prices and EAN to OK and Storno; btnOK and btnStorno
    // are RowDialog members.
    const QList<QWidget *> order = {edCislo, edNazev, edNaSkl, edMJ, cbTyp, edMinMnoz, edMaxMnoz, edInventura,
                                    edProdCena[0], edProdCena[1], edProdCena[2], edProdCena[3], edProdCena[4],
                                    edEAN, btnOK, btnStorno};
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
    edCislo->setFocus();
}

bool StockCardDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == edEAN) {
        // The event is only observed, never consumed: it always goes on to RowDialog::eventFilter.
        if (event->type() == QEvent::FocusIn)
            btnOK->setDefault(false);
        else if (event->type() == QEvent::FocusOut)
            btnOK->setDefault(true);
    }
    return RowDialog::eventFilter(watched, event);
}

void StockCardDialog::store()
{
    // All numbers are read first and then every column is set, so the row changes only after every
    // editor has been read.
    const double naSkl = numberOf(edNaSkl);
    const double minMnoz = numberOf(edMinMnoz);
    const double maxMnoz = numberOf(edMaxMnoz);
    const double inventura = numberOf(edInventura);
    std::array<double, 5> ceny{};
    for (int i = 0; i < 5; ++i)
        ceny[i] = numberOf(edProdCena[i]);

    data::Table &t = table();
    t.setValue(QStringLiteral("Cislo"), edCislo->text());
    t.setValue(QStringLiteral("Nazev"), edNazev->text());
    t.setValue(QStringLiteral("NaSkl"), naSkl);
    t.setValue(QStringLiteral("MJ"), edMJ->text());
    // currentText keeps a typed class as well as a chosen one.
    t.setValue(QStringLiteral("Typ"), cbTyp->currentText());
    t.setValue(QStringLiteral("MinMnoz"), minMnoz);
    t.setValue(QStringLiteral("MaxMnoz"), maxMnoz);
    t.setValue(QStringLiteral("Inventura"), inventura);
    for (int i = 0; i < 5; ++i)
        t.setValue(QStringLiteral("ProdCena%1").arg(i + 1), ceny[i]);
    t.setValue(QStringLiteral("EAN"), edEAN->text());
}

} // namespace kasolka::stock
