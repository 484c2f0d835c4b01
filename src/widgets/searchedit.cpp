/*
 * Delays a search until typing pauses, runs the caller's find through the application's guard, and
 * shows its answer as a completion whose untyped tail is selected.
 */
#include "widgets/searchedit.h"

#include "widgets/application.h"

#include <QKeyEvent>
#include <QTimer>

#include <algorithm>

namespace kasolka::widgets {

SearchEdit::SearchEdit(QWidget *parent)
    : QLineEdit(parent)
    , m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    m_timer->setInterval(kDelayMs);
    connect(m_timer, &QTimer::timeout, this, &SearchEdit::search);
    // Only what the user types restarts it: the completion does not.
    connect(this, &QLineEdit::textEdited, m_timer, qOverload<>(&QTimer::start));
}

void SearchEdit::search()
{
    // Stopping the timer here means a direct call also cancels a pending timed run, so one pause
    // never searches twice.
    m_timer->stop();
    const QString typed = text();
    if (typed.isEmpty() || !find)
        return;
    QString shown;
    if (widgets::Application::guard([&] { shown = find(typed); }, window()))
        complete(shown, int(typed.size()));
}

void SearchEdit::complete(const QString &shown, int typed)
{
    setText(shown);
    // Clamped so a shown text shorter than what was typed selects nothing: 5 typed against 3 shown
    // puts the caret at 3 and moves back 0.
    const int caret = std::min(typed, int(shown.size()));
    setCursorPosition(int(shown.size()));
    cursorBackward(true, int(shown.size()) - caret);
}

void SearchEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->modifiers() == Qt::NoModifier && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
        emit stepRequested(event->key() == Qt::Key_Up ? -1 : 1);
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

} // namespace kasolka::widgets
