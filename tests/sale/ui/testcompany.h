#pragma once

// What the window tests of the price list and the stock share: a company
// of its own in a temporary data root, the message boxes answered by the
// test, and a way to work in a modal dialog that a window opens.

#include "../../data/companyfixture.h"
#include "widgets/messageboxes.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace kasolka::test {

// A box the window showed.
struct Shown
{
    widgets::MessageBoxes::Kind kind;
    QString text;
};

// A company of its own (testing::CompanyFixture) whose message boxes are
// answered by the test.
class TestCompany : public testing::CompanyFixture
{
public:
    // A new company, its tables open, the boxes answered with `answer`.
    void open(bool platceDPH = true)
    {
        close();
        CompanyFixture::open(platceDPH);
        shown.clear();
        answer = true;
        widgets::MessageBoxes::setResponder(
            [this](widgets::MessageBoxes::Kind kind, const QString &, const QString &text, QString *) {
                shown.append({kind, text});
                return answer;
            });
    }

    void close()
    {
        widgets::MessageBoxes::setResponder({});
        CompanyFixture::close();
    }

    ~TestCompany() { close(); }

    QList<Shown> shown;
    bool answer = true; // "Ano" / "OK"
};

// Runs `work` on the modal dialog of type D that opens next, once it is
// shown. `*seen` tells afterwards whether it opened.
template<class D>
void whenShown(std::function<void(D *)> work, bool *seen = nullptr)
{
    if (seen)
        *seen = false;
    QTimer::singleShot(0, [work, seen] {
        if (auto *dialog = qobject_cast<D *>(QApplication::activeModalWidget())) {
            if (seen)
                *seen = true;
            // Keys and focus reach a window only once it is active.
            if (!QTest::qWaitForWindowActive(dialog))
                qWarning("the dialog did not become active");
            work(dialog);
        }
    });
}

} // namespace kasolka::test
