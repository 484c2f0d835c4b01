#pragma once

#include <QLineEdit>

#include <functional>

class QTimer;

namespace kasolka::widgets {

// The incremental search box of a list window. Typing (also deleting or
// pasting) restarts a one-shot timer of kDelayMs; when it runs out, or
// when search() is called, a non-empty text is handed to `find`, which
// makes the first matching row current and returns the text the box then
// shows: that row's value, or the value of the row that stayed current
// when nothing matched. The box takes it with the caret after as many
// characters as were typed and the rest selected, so typing on replaces
// the completion. Up and Down are not used by the box: they ask for the
// list to move (stepRequested).
class SearchEdit : public QLineEdit
{
    Q_OBJECT

public:
    static constexpr int kDelayMs = 700;

    explicit SearchEdit(QWidget *parent = nullptr);

    // Finds the row for the typed text, returns the text to show. May
    // throw; the box then stays as typed.
    std::function<QString(const QString &typed)> find;

    QTimer *timer() const { return m_timer; }

    // Runs the search now (the timer's work).
    void search();

    // The completion: `shown` with the caret after `typed` characters and
    // the rest selected.
    void complete(const QString &shown, int typed);

signals:
    void stepRequested(int delta); // -1 for Up, +1 for Down

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QTimer *m_timer;
};

} // namespace kasolka::widgets
