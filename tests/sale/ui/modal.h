#pragma once

#include "widgets/messageboxes.h"

#include <QApplication>
#include <QList>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace kasolka::testing {

// Runs `work` on the next modal dialog of type T as soon as it shows, from
// inside its event loop. Register it before the call that opens the dialog.
// A dialog that never comes within two seconds leaves `work` unrun.
template <class T>
void onModal(std::function<void(T *)> work)
{
    auto *timer = new QTimer;
    auto tries = std::make_shared<int>(400);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, work] {
        auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget());
        if ((!dialog || !dialog->isVisible()) && --*tries > 0)
            return;
        timer->stop();
        timer->deleteLater();
        if (dialog && dialog->isVisible()) {
            // Keys and focus changes reach a window only once it is active.
            if (!QTest::qWaitForWindowActive(dialog))
                qWarning("the dialog did not become active");
            work(dialog);
        }
    });
    timer->start();
}

// The message boxes a test met, and its answers to the questions.
struct MessageLog
{
    struct Shown
    {
        widgets::MessageBoxes::Kind kind;
        QString text;
    };
    QList<Shown> shown;
    QList<bool> answers; // to questions in turn; none left: "Ano"

    void install()
    {
        widgets::MessageBoxes::setResponder(
            [this](widgets::MessageBoxes::Kind kind, const QString &, const QString &text, QString *) {
                shown.append({kind, text});
                return answers.isEmpty() ? true : answers.takeFirst();
            });
    }
    static void uninstall() { widgets::MessageBoxes::setResponder({}); }

    QStringList texts() const
    {
        QStringList t;
        for (const Shown &s : shown)
            t << s.text;
        return t;
    }
};

} // namespace kasolka::testing
