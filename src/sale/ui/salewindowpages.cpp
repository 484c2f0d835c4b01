// Building the sale entry window: its actions, menu and the three tabs.

#include "sale/ui/salewindow.h"

#include "data/tdataeet.h"
#include "data/vatclass.h"
#include "widgets/columnedit.h"
#include "sale/ui/keypadedit.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace kasolka::sale {

using widgets::ColumnEdit;

namespace {

// The object name is copied from the Latin-1 text, so a temporary buffer passed by the caller is
// enough. The default empty key sets no shortcut.
QAction *makeAction(QObject *parent, const char *name, const QString &text, const QKeySequence &key = {})
{
    auto *a = new QAction(text, parent);
    a->setObjectName(QString::fromLatin1(name));
    if (!key.isEmpty())
        a->setShortcut(key);
    return a;
}

// Black text on a yellow base, used for the totals.
void paintYellow(QWidget *w)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Base, Qt::yellow);
    p.setColor(QPalette::Text, Qt::black);
    w->setPalette(p);
}

// The button takes its text and enabled state from the action. It is named "btn" plus the action's
// name, for example "btnact7" for actDigit[7]. NoFocus keeps the focus where it was when the
// button is pressed. Expanding lets the keypad buttons share the grid's area, at 64 by 48 or more.
QToolButton *keypadButton(QAction *action, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setDefaultAction(action);
    b->setObjectName(QStringLiteral("btn") + action->objectName());
    b->setFocusPolicy(Qt::NoFocus);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    b->setMinimumSize(64, 48);
    QFont f = b->font();
    f.setPointSize(16);
    f.setBold(true);
    b->setFont(f);
    return b;
}

// Walks nested layouts as well, such as the date and time row, so every level is measured again
// and not only the page's own grid.
void invalidateLayouts(QLayout *layout)
{
    layout->invalidate();
    for (int i = 0; i < layout->count(); ++i) {
        if (QLayout *inner = layout->itemAt(i)->layout())
            invalidateLayouts(inner);
    }
}

// Qt measures a tab that is not shown only when it is shown: fields shown
// or hidden there (the VAT and EET fields, as the sale and the company
// ask) would leave the tabs as high as before, and the items list as low.
// This has the tab and the tabs measured again whenever a field of the tab
// is shown or hidden.
class TabHeightFollower : public QObject
{
public:
    // Filters only the children that exist now, so it has to be made after the page is filled.
    // Parented to the page, it is deleted along with it.
    TabHeightFollower(QTabWidget *tabs, QWidget *page)
        : QObject(page)
        , m_tabs(tabs)
        , m_page(page)
    {
        for (QWidget *w : page->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            w->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // ShowToParent and HideToParent also come while the tab itself is hidden, which is exactly
        // the case described above.
        if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent) {
            if (m_page->layout())
                invalidateLayouts(m_page->layout());
            m_tabs->updateGeometry();
        }
        // Events are only watched here; each one passes on unchanged.
        return QObject::eventFilter(watched, event);
    }

private:
    QTabWidget *m_tabs;
    QWidget *m_page;
};

} // namespace

// Must run before createMenu and the create* pages, which all use these action pointers. The digit
// actions are named "act0" to "act9", and keypadButton builds the button names from them.
void SaleWindow::createActions()
{
    actNovy = makeAction(this, "actNovy", QStringLiteral("Nový záznam"), Qt::Key_F2);
    actZrus = makeAction(this, "actZrus", QStringLiteral("Zruš záznam"), Qt::Key_F3);
    actEdit = makeAction(this, "actEdit", QStringLiteral("Oprav záznam"), Qt::Key_F4);
    actCenik = makeAction(this, "actCenik", QStringLiteral("Výběr z ceníku"), Qt::Key_F12);
    actSklad = makeAction(this, "actSklad", QStringLiteral("Výběr ze skladu"), Qt::Key_F11);
    actDPH = makeAction(this, "actDPH", QStringLiteral("DPH"), QKeySequence(Qt::CTRL | Qt::Key_D));
    actOdeslatTisk = makeAction(this, "actOdeslatTisk", QStringLiteral("Odeslat a tisk"), Qt::Key_F9);
    actZadani = makeAction(this, "actZadani", QStringLiteral("Vypnout záložku Zadání"));
    // The temporary from toLatin1() lives until the end of the call, and makeAction copies the
    // name.
    for (int i = 0; i < 10; ++i)
        actDigit[i] = makeAction(this, QStringLiteral("act%1").arg(i).toLatin1().constData(), QString::number(i));
    actPoint = makeAction(this, "actPoint", QStringLiteral(","));
    actMinus = makeAction(this, "actMinus", QStringLiteral("-"));
    actC = makeAction(this, "actC", QStringLiteral("C"));
    actCE = makeAction(this, "actCE", QStringLiteral("CE"));
    actE = makeAction(this, "actE", QStringLiteral("Enter"));
    actCenik->setToolTip(QStringLiteral("Výběr z ceníku [F12]"));
    // The shortcuts work wherever the focus is in the window.
    addActions({actNovy, actZrus, actEdit, actCenik, actSklad, actDPH, actOdeslatTisk});
    for (QAction *a : {actNovy, actZrus, actEdit, actCenik, actSklad, actDPH, actOdeslatTisk})
        a->setShortcutContext(Qt::WindowShortcut);
}

void SaleWindow::createMenu()
{
    MainMenu = new QMenuBar(this);
    MainMenu->setObjectName(QStringLiteral("MainMenu"));
    QMenu *zaznamy = MainMenu->addMenu(QStringLiteral("Záznamy"));
    zaznamy->addActions({actNovy, actZrus, actEdit});
    QMenu *akce = MainMenu->addMenu(QStringLiteral("Akce"));
    akce->addActions({actCenik, actSklad, actDPH, actOdeslatTisk, actZadani});
}

// A click triggers the action, and the button's enabled state follows the action's changed signal.
// It is also set once at once, so an action that is already disabled starts with a disabled
// button. Without autoDefault, Enter in the window does not press it.
void SaleWindow::bindButton(QPushButton *button, QAction *action)
{
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, action, &QAction::trigger);
    auto follow = [button, action] { button->setEnabled(action->isEnabled()); };
    connect(action, &QAction::changed, button, follow);
    follow();
}

ColumnEdit *SaleWindow::addEdit(const QString &column, int kind, QWidget *parent)
{
    // The kind travels as an int and is cast back. m_edits is keyed by column, which is how
    // addLabel and edit() find the field.
    auto *e = new ColumnEdit(m_dm.TableEET, column, ColumnEdit::Kind(kind), parent);
    m_edits.insert(column, e);
    return e;
}

QLabel *SaleWindow::addLabel(const QString &column, const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QStringLiteral("lb") + column);
    m_labels.insert(column, l);
    // A label gets a buddy only when the edit for its column was added first. Both tabs therefore
    // call addEdit before addLabel.
    if (ColumnEdit *e = m_edits.value(column))
        l->setBuddy(e);
    return l;
}

QWidget *SaleWindow::createZadani()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("tsZadani"));

    auto *keypad = new QGridLayout;
    keypad->setSpacing(4);
    edDisplay = new KeypadEdit(page);
    edDisplay->setMinimumHeight(52);
    // The display fills row 0 across all four columns, so the button table's row r goes to grid
    // row r + 1.
    keypad->addWidget(edDisplay, 0, 0, 1, 4);
    const QAction *rows[4][4] = {
        {actDigit[7], actDigit[8], actDigit[9], actC},
        {actDigit[4], actDigit[5], actDigit[6], actCE},
        {actDigit[1], actDigit[2], actDigit[3], actMinus},
        {actDigit[0], actPoint, actE, nullptr},
    };
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            // The empty cell in the last row is the one Enter covers. Enter starts at column 2 and
            // spans 2, taking columns 2 and 3.
            if (!rows[r][c])
                continue;
            const int span = rows[r][c] == actE ? 2 : 1;
            keypad->addWidget(keypadButton(const_cast<QAction *>(rows[r][c]), page), r + 1, c, 1, span);
        }
    }

    auto *right = new QGridLayout;
    right->setHorizontalSpacing(6);
    auto *lbCelkem = new QLabel(QStringLiteral("Tržba celkem"), page);
    // Made directly rather than through addEdit, so this second Celkem field is neither in m_edits
    // nor given a label.
    edCelkemZadani = new ColumnEdit(m_dm.TableEET, QStringLiteral("Celkem"), ColumnEdit::Kind::Money, page);
    edCelkemZadani->setObjectName(QStringLiteral("edCelkemZadani"));
    edCelkemZadani->setReadOnly(true);
    edCelkemZadani->setFocusPolicy(Qt::NoFocus);
    paintYellow(edCelkemZadani);
    QFont big = edCelkemZadani->font();
    big.setPointSize(14);
    big.setBold(true);
    edCelkemZadani->setFont(big);
    btnOdeslatTiskZadani = new QPushButton(page);
    btnOdeslatTiskZadani->setObjectName(QStringLiteral("btnOdeslatTiskZadani"));
    btnOdeslatTiskZadani->setFocusPolicy(Qt::NoFocus);
    bindButton(btnOdeslatTiskZadani, actOdeslatTisk);
    right->addWidget(lbCelkem, 0, 0);
    right->addWidget(edCelkemZadani, 0, 1, 1, 2);
    right->addWidget(btnOdeslatTiskZadani, 0, 3);

    btnCenikZadani = new QPushButton(QStringLiteral("Ceník (F12)"), page);
    btnCenikZadani->setObjectName(QStringLiteral("btnCenikZadani"));
    btnCenikZadani->setToolTip(QStringLiteral("Výběr z ceníku [F12]"));
    btnSkladZadani = new QPushButton(QStringLiteral("Sklad (F11)"), page);
    btnSkladZadani->setObjectName(QStringLiteral("btnSkladZadani"));
    for (QPushButton *b : {btnCenikZadani, btnSkladZadani}) {
        b->setFocusPolicy(Qt::NoFocus);
        b->setMinimumHeight(40);
    }
    bindButton(btnCenikZadani, actCenik);
    bindButton(btnSkladZadani, actSklad);
    right->addWidget(btnCenikZadani, 1, 0, 1, 2);
    right->addWidget(btnSkladZadani, 1, 2, 1, 2);

    // Each button's group id i matches its index in btnSazba, the order pressRate and indexOf use.
    // The amount field below it, from the same i, shows Zaklad1..3 or Osvobozeno.
    auto *group = new QButtonGroup(page);
    group->setExclusive(true);
    static const char *const amountColumns[4] = {"Zaklad1", "Zaklad2", "Zaklad3", "Osvobozeno"};
    for (int i = 0; i < 4; ++i) {
        // The first three captions come from the rates in Settings for rates 1 to 3. The fourth is
        // always "0%".
        const QString caption = i < 3 ? data::vatRateLabel(data::vatRatePercent(m_dm.Settings, i + 1))
                                      : QStringLiteral("0%");
        auto *b = new QPushButton(caption, page);
        b->setObjectName(QStringLiteral("btnSazba%1").arg(i + 1));
        b->setCheckable(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setMinimumHeight(48);
        QFont f = b->font();
        f.setPointSize(14);
        f.setBold(true);
        b->setFont(f);
        group->addButton(b, i);
        btnSazba[i] = b;
        right->addWidget(b, 2, i);

        lbSazba[i] = new QLabel(caption, page);
        lbSazba[i]->setObjectName(QStringLiteral("lbSazba%1").arg(i + 1));
        lbSazba[i]->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
        edSazba[i] = new ColumnEdit(m_dm.TableEET, QString::fromLatin1(amountColumns[i]), ColumnEdit::Kind::Money, page);
        edSazba[i]->setObjectName(QStringLiteral("edSazba%1").arg(i + 1));
        edSazba[i]->setReadOnly(true);
        edSazba[i]->setFocusPolicy(Qt::NoFocus);
        right->addWidget(lbSazba[i], 3, i);
        right->addWidget(edSazba[i], 4, i);
    }
    connect(group, &QButtonGroup::idClicked, this, &SaleWindow::pressRate);

    auto *lbProdCena = new QLabel(QStringLiteral("Prodejní cena"), page);
    cbProdCena = new QComboBox(page);
    cbProdCena->setObjectName(QStringLiteral("cbProdCena"));
    cbProdCena->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
                          QStringLiteral("5")});
    lbProdCena->setBuddy(cbProdCena);
    right->addWidget(lbProdCena, 5, 0, 1, 2, Qt::AlignRight | Qt::AlignVCenter);
    right->addWidget(cbProdCena, 5, 2);
    // Row 6 takes the spare height so the rows above keep to the top, and the four columns share
    // the width equally.
    right->setRowStretch(6, 1);
    for (int c = 0; c < 4; ++c)
        right->setColumnStretch(c, 1);

    auto *layout = new QHBoxLayout(page);
    // The keypad and the right side divide the width 5 to 6.
    layout->addLayout(keypad, 5);
    layout->addSpacing(12);
    layout->addLayout(right, 6);
    // Made last, because it only watches children that exist when it is built.
    new TabHeightFollower(PageControl, page);
    return page;
}

QWidget *SaleWindow::createTrzba()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("tsTrzba"));
    using K = ColumnEdit::Kind;
    // One grid for the whole tab, so that a field shown or hidden changes
    // the tab's height at once. Columns: label, amount, label, amount,
    // buttons, and the rest of the width.
    auto *grid = new QGridLayout(page);
    grid->setHorizontalSpacing(8);

    struct Field
    {
        const char *column;
        const char *label;
        K kind;
        int row;
        int col; // 0 left, 1 middle
    };
    // col chooses a pair of grid columns: 0 gives label 0 and edit 1, 1 gives label 2 and edit 3.
    // DPH1 (row 2, col 1) therefore has its label in column 2 and its edit in column 3. Rows 0 and
    // 1 on the left hold the number and the date.
    static const Field fields[] = {
        {"Cislo", "Číslo dokladu", K::Text, 0, 0},
        {"Zaklad1", "Tržba DPH základní", K::Money, 2, 0},
        {"Zaklad2", "Tržba DPH snížená 1", K::Money, 3, 0},
        {"Zaklad3", "Tržba DPH snížená 2", K::Money, 4, 0},
        {"CestSluzba", "Cestovní služba", K::Money, 5, 0},
        {"Celkem", "Tržba celkem", K::Money, 6, 0},
        {"KNaslCerpani", "K následnému čerpání", K::Money, 7, 0},
        {"NaslCerpani", "Následné čerpání", K::Money, 8, 0},
        {"DPH1", "DPH základní", K::Money, 2, 1},
        {"DPH2", "DPH snížená 1", K::Money, 3, 1},
        {"DPH3", "DPH snížená 2", K::Money, 4, 1},
        {"PouzZbozi1", "Použité zboží základní", K::Money, 5, 1},
        {"PouzZbozi2", "Použité zboží snížená 1", K::Money, 6, 1},
        {"PouzZbozi3", "Použité zboží snížená 2", K::Money, 7, 1},
        {"Osvobozeno", "Osvobozeno", K::Money, 8, 1},
    };
    for (const Field &f : fields) {
        const QString column = QString::fromLatin1(f.column);
        ColumnEdit *e = addEdit(column, int(f.kind), page);
        grid->addWidget(addLabel(column, QString::fromUtf8(f.label), page), f.row, f.col * 2);
        grid->addWidget(e, f.row, f.col * 2 + 1);
    }
    // The Celkem field made in the loop above.
    paintYellow(edit(QStringLiteral("Celkem")));

    edDatum = new QDateEdit(page);
    edDatum->setObjectName(QStringLiteral("edDatum"));
    edDatum->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    edDatum->setCalendarPopup(true);
    edCas = new QTimeEdit(page);
    edCas->setObjectName(QStringLiteral("edCas"));
    edCas->setDisplayFormat(QStringLiteral("hh:mm:ss"));
    auto *datum = new QHBoxLayout;
    datum->addWidget(edDatum, 3);
    datum->addWidget(edCas, 2);
    auto *lbDatum = new QLabel(QStringLiteral("Datum a čas přijetí tržby"), page);
    lbDatum->setBuddy(edDatum);
    grid->addWidget(lbDatum, 1, 0);
    grid->addLayout(datum, 1, 1);
    // A change to either the date or the time goes through the same storeDatum.
    connect(edDatum, &QDateEdit::editingFinished, this, &SaleWindow::storeDatum);
    connect(edCas, &QTimeEdit::editingFinished, this, &SaleWindow::storeDatum);

    ColumnEdit *text = addEdit(QStringLiteral("Text"), int(K::Text), page);
    grid->addWidget(addLabel(QStringLiteral("Text"), QStringLiteral("Text"), page), 9, 0);
    // The text spans columns 1 to 4, up to the button column.
    grid->addWidget(text, 9, 1, 1, 4);

    btnDPH = new QPushButton(QStringLiteral("DPH (Ctrl+D)"), page);
    btnDPH->setObjectName(QStringLiteral("btnDPH"));
    btnCenik = new QPushButton(QStringLiteral("Výběr z ceníku (F12)"), page);
    btnCenik->setObjectName(QStringLiteral("btnCenik"));
    btnOdeslatTisk = new QPushButton(page);
    btnOdeslatTisk->setObjectName(QStringLiteral("btnOdeslatTisk"));
    bindButton(btnDPH, actDPH);
    bindButton(btnCenik, actCenik);
    bindButton(btnOdeslatTisk, actOdeslatTisk);
    grid->addWidget(btnDPH, 2, 4);
    grid->addWidget(btnCenik, 3, 4);
    grid->addWidget(btnOdeslatTisk, 4, 4);
    // The fields keep the width their amounts need; what the window has
    // beyond goes to the right of the buttons. Without the VAT fields (a
    // company that is not a VAT payer) the buttons then stand beside the
    // amounts instead of the amounts stretching across the window.
    grid->setColumnStretch(5, 1);

    // The EET fields, read-only.
    struct EetField
    {
        const char *column;
        const char *label;
        K kind;
    };
    static const EetField eet[] = {
        {"FIK", "FIK", K::Text},
        {"BKP", "BKP", K::Text},
        {"PKP", "PKP", K::Text},
        {"DatumOdeslani", "Datum a čas odeslání na EET", K::DateTime},
        {"DatumPrijeti", "Datum a čas přijetí na EET", K::DateTime},
        {"DatumOdmitnuti", "Datum a čas odmítnutí na EET", K::DateTime},
    };
    // Below the amounts, for sales registered with EET: the codes beside
    // the dates.
    for (int i = 0; i < 6; ++i) {
        const QString column = QString::fromLatin1(eet[i].column);
        ColumnEdit *e = addEdit(column, int(eet[i].kind), page);
        e->setReadOnly(true);
        QLabel *label = addLabel(column, QString::fromUtf8(eet[i].label), page);
        // i 0..2 go to rows 10-12 on the left and i 3..5 to the same rows on the right, so FIK
        // stands beside DatumOdeslani, BKP beside DatumPrijeti and PKP beside DatumOdmitnuti.
        const int row = 10 + i % 3;
        if (i < 3) {
            grid->addWidget(label, row, 0);
            grid->addWidget(e, row, 1, 1, 2);
        } else {
            // The right labels span columns 3 and 4, and the dates sit in column 5, the stretching
            // column.
            grid->addWidget(label, row, 3, 1, 2, Qt::AlignRight | Qt::AlignVCenter);
            grid->addWidget(e, row, 5);
        }
    }
    lbTestFIK = new QLabel(QStringLiteral("FIK byl získán z testovacího prostředí a není platný"), page);
    lbTestFIK->setObjectName(QStringLiteral("lbTestFIK"));
    QPalette red = lbTestFIK->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    lbTestFIK->setPalette(red);
    QFont bold = lbTestFIK->font();
    bold.setBold(true);
    lbTestFIK->setFont(bold);

    // Row 13 spans all six columns, and row 14 takes the spare height.
    grid->addWidget(lbTestFIK, 13, 0, 1, 6);
    grid->setRowStretch(14, 1);
    new TabHeightFollower(PageControl, page);
    return page;
}

// This tab gets no TabHeightFollower: its messages ask for no height.
QWidget *SaleWindow::createDalsi()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("tsDalsi"));
    memXML = new QPlainTextEdit(page);
    memXML->setObjectName(QStringLiteral("memXML"));
    memXMLResp = new QPlainTextEdit(page);
    memXMLResp->setObjectName(QStringLiteral("memXMLResp"));
    for (QPlainTextEdit *m : {memXML, memXMLResp})
        m->setReadOnly(true);
    chkOvereno = new QCheckBox(QStringLiteral("Podpis přijatého XML ověřen"), page);
    chkOvereno->setObjectName(QStringLiteral("chkOvereno"));
    // Mouse events pass through and the box takes no focus, so the user cannot toggle it. loadSale
    // sets it.
    chkOvereno->setAttribute(Qt::WA_TransparentForMouseEvents);
    chkOvereno->setFocusPolicy(Qt::NoFocus);
    ColumnEdit *cert = addEdit(QStringLiteral("SerCisloCert"), int(ColumnEdit::Kind::Text), page);
    cert->setReadOnly(true);

    // The messages take the height the tab has, and ask for none: the
    // tabs are as high as the amounts and the keypad need, and the rest of
    // the window is the items'.
    for (QPlainTextEdit *m : {memXML, memXMLResp}) {
        m->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
        // Three lines stay visible however small the tab gets.
        m->setMinimumHeight(m->fontMetrics().lineSpacing() * 3);
    }
    auto *form = new QGridLayout(page);
    form->addWidget(new QLabel(QStringLiteral("Odeslané XML"), page), 0, 0, Qt::AlignTop);
    form->addWidget(memXML, 0, 1);
    form->addWidget(new QLabel(QStringLiteral("Přijaté XML"), page), 1, 0, Qt::AlignTop);
    form->addWidget(memXMLResp, 1, 1);
    form->addWidget(chkOvereno, 2, 1);
    form->addWidget(addLabel(QStringLiteral("SerCisloCert"), QStringLiteral("Číslo certiífikátu"), page), 3, 0);
    form->addWidget(cert, 3, 1);
    // The two message rows split the spare height equally.
    form->setRowStretch(0, 1);
    form->setRowStretch(1, 1);
    return page;
}

void SaleWindow::loadSale()
{
    const data::Table &sale = *m_dm.TableEET;
    // With the table closed or empty, the date shows today and the time 0:00, both messages are
    // empty and the check is cleared.
    const bool row = sale.isOpen() && !sale.isEmpty();
    const QDateTime datum = row ? sale.asDateTime(QStringLiteral("Datum")) : QDateTime();
    // A date or time being typed is not overwritten. The blockers keep the loading from emitting
    // the editors' change signals.
    if (!edDatum->hasFocus() && !edCas->hasFocus()) {
        const QSignalBlocker blockDate(edDatum);
        const QSignalBlocker blockTime(edCas);
        edDatum->setDate(datum.isValid() ? datum.date() : QDate::currentDate());
        edCas->setTime(datum.isValid() ? datum.time() : QTime(0, 0));
    }
    const QString xml = row ? sale.asString(QStringLiteral("XML")) : QString();
    // Comparing first leaves an unchanged message alone, so its cursor and scroll stay where they
    // were.
    if (memXML->toPlainText() != xml)
        memXML->setPlainText(xml);
    const QString resp = row ? sale.asString(QStringLiteral("XMLResp")) : QString();
    if (memXMLResp->toPlainText() != resp)
        memXMLResp->setPlainText(resp);
    chkOvereno->setChecked(row && sale.asBoolean(QStringLiteral("Overeno")));
}

} // namespace kasolka::sale
