#pragma once

// What the window tests of the price list and the stock share: a company
// of its own in a temporary data root, the message boxes answered by the
// test, and a way to work in a modal dialog that a window opens.

#include "data/tdataeet.h"
#include "settings/userstore.h"
#include "widgets/messageboxes.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace kasolka::test {

// A box the window showed.
struct Shown
{
    widgets::MessageBoxes::Kind kind;
    QString text;
};

class TestCompany
{
public:
    // Points the data root and the per-user store at a temporary folder.
    TestCompany()
    {
        qputenv("KASOLKA_DATA_ROOT", m_root.path().toUtf8());
        qputenv("KASOLKA_CONFIG_HOME", (m_root.path() + QStringLiteral("/config")).toUtf8());
    }

    // A new company, its tables open, the boxes answered with `answer`.
    void open(bool platceDPH = true)
    {
        close();
        static int n = 0;
        name = QStringLiteral("FIRMA%1").arg(++n);
        folder = m_root.path() + u'/' + name;
        QDir().mkpath(folder);
        store = std::make_unique<settings::UserStore>(m_root.path() + QStringLiteral("/store%1.reg").arg(n));
        data = std::make_unique<data::TDataEET>();
        data->Store = store.get();
        data->LoadCompanySettings(folder);
        data->Settings.DataBase = name;
        data->Settings.PlatceDPH = platceDPH;
        data->OpenCompany(folder);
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
        data.reset();
        store.reset();
    }

    ~TestCompany() { close(); }

    QString name;
    QString folder;
    std::unique_ptr<settings::UserStore> store;
    std::unique_ptr<data::TDataEET> data;
    QList<Shown> shown;
    bool answer = true; // "Ano" / "OK"

private:
    QTemporaryDir m_root;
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
