#include "aboutdialog.h"

#include "app/startup.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kasolka::app {

namespace {

// Both the target and the shown text are HTML-escaped before going into the anchor, so characters
// such as & or < in them cannot break the rich-text markup.
QLabel *link(const QString &target, const QString &text, const QString &hint, QWidget *parent)
{
    auto *label = new QLabel(QStringLiteral("<a href=\"%1\">%2</a>").arg(target.toHtmlEscaped(), text.toHtmlEscaped()),
                             parent);
    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // With TextBrowserInteraction alone a click would only emit linkActivated; this hands the href
    // to the desktop's handler, a browser or a mail client for mailto:.
    label->setOpenExternalLinks(true);
    label->setToolTip(hint);
    return label;
}

} // namespace

AboutDialog::AboutDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutDialog"));
    setWindowTitle(QStringLiteral("O programu"));
    setModal(true);

    auto *frame = new QFrame(this);
    frame->setFrameShape(QFrame::Panel);
    frame->setFrameShadow(QFrame::Sunken);
    auto *inner = new QVBoxLayout(frame);
    inner->setContentsMargins(16, 12, 16, 12);
    inner->setSpacing(6);

    lbProdukt = new QLabel(QStringLiteral("KASOLKA EET"), frame);
    lbProdukt->setObjectName(QStringLiteral("lbProdukt"));
    QFont big = lbProdukt->font();
    big.setBold(true);
    big.setPixelSize(20);
    lbProdukt->setFont(big);
    lbProdukt->setStyleSheet(QStringLiteral("color: #800000;"));

    lbVerze = new QLabel(Startup::aboutVersion(), frame);
    lbVerze->setObjectName(QStringLiteral("lbVerze"));
    lbVerze->setStyleSheet(QStringLiteral("color: #0000FF;"));

    lbWeb = link(kWeb.toString(), kMaker.toString(), QStringLiteral("Podívejte se na naši stránku"), frame);
    lbWeb->setObjectName(QStringLiteral("lbWeb"));

    auto *notice = new QLabel(
        QStringLiteral("Tento program je chráněn autorským právem. Jeho neoprávněné užívání, kopírování "
                       "nebo šíření, celého nebo jeho částí, je zakázáno a může být stíháno podle zákona."),
        frame);
    notice->setWordWrap(true);
    // Word wrap lets the label shrink to any width; this minimum keeps the long notice from
    // folding into a narrow, tall column under the fixed-size layout.
    notice->setMinimumWidth(360);

    auto *author = new QLabel(QStringLiteral("Autor a výhradní distributor:"), frame);
    auto *maker = new QLabel(kMaker.toString() + QStringLiteral(", ") + kPhones.toString(), frame);

    auto *emailRow = new QHBoxLayout;
    emailRow->addWidget(new QLabel(QStringLiteral("e-mail:"), frame));
    lbEmail = link(QStringLiteral("mailto:") + kEmail.toString(), kEmail.toString(),
                   QStringLiteral("Pošlete nám e-mail"), frame);
    lbEmail->setObjectName(QStringLiteral("lbEmail"));
    emailRow->addWidget(lbEmail);
    emailRow->addStretch();

    inner->addWidget(lbProdukt);
    inner->addWidget(lbVerze);
    inner->addWidget(lbWeb);
    inner->addSpacing(6);
    inner->addWidget(notice);
    inner->addSpacing(6);
    inner->addWidget(author);
    inner->addWidget(maker);
    inner->addLayout(emailRow);

    auto *buttons = new QDialogButtonBox(this);
    // OK carries RejectRole, so it and Esc both close the dialog through reject(); nothing here
    // calls accept().
    QPushButton *ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    layout->addWidget(buttons, 0, Qt::AlignHCenter);
    // The dialog takes its layout's size hint and cannot be resized by the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

} // namespace kasolka::app
