/*
 * Shows the keypad's display as a large read-only line edit and turns the key presses on it into
 * keypad signals, leaving the other keys to the line edit and the window.
 */
#include "sale/ui/keypadedit.h"

#include "sale/keypaddisplay.h"

#include <QKeyEvent>

#include <algorithm>

namespace kasolka::sale {

KeypadEdit::KeypadEdit(QWidget *parent)
    : QLineEdit(parent)
{
    setObjectName(QStringLiteral("edDisplay"));
    // Read-only: typed text never enters the field; it arrives only as keyTyped.
    setReadOnly(true);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setStyleSheet(QStringLiteral("QLineEdit { background: black; color: lime; }"
                                 "QLineEdit:disabled { background: #202020; color: #307030; }"));
    QFont f = font();
    f.setPointSize(24);
    f.setBold(true);
    setFont(f);
}

void KeypadEdit::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        emit enterPressed();
        event->accept();
        return;
    case Qt::Key_Backspace:
        emit backspacePressed();
        event->accept();
        return;
    default:
        break;
    }
    // Escape and the other keys without a printable character go on to the
    // window.
    const QString text = event->text();
    const bool printable = std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isPrint(); });
    // Keys with Ctrl or Alt go to QLineEdit, which handles copying and selecting and ignores the
    // rest, so shortcuts reach the window.
    if (!printable || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    for (QChar c : text) {
        const QChar key = KeypadDisplay::keyFor(c);
        if (!key.isNull())
            emit keyTyped(key);
    }
    // The event is accepted even when keyFor maps nothing, so no printable key passes on to the
    // window.
    event->accept();
}

} // namespace kasolka::sale
