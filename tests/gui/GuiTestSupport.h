#pragma once
// Helpers for tests that drive the real main window on the offscreen platform, with real files
// and a settings store of their own in a temporary folder.

#include <QApplication>
#include <QtTest>
#include <memory>

#include "qtbase/Application.h"
#include "app/formMain.h"
#include "support/TestUtil.h"

namespace mirvan::test {

// A temporary folder with a program path in it, the settings store file, and message boxes
// replaced by lists of their texts.
class GuiFixture {
public:
    TempDir dir;
    QStringList errors;
    QStringList infos;

    GuiFixture() {
        qputenv("MIRVAN_REGISTRY_FILE", QByteArray::fromStdString(dir.File("settings.reg")));
        SetMessageHandlers([this](const QString& s) { errors << s; }, [this](const QString& s) { infos << s; });
    }
    ~GuiFixture() {
        SetMessageHandlers(nullptr, nullptr);
        TfrmMain::SetOpenDialogHandler(nullptr);
    }

    TStartOptions Options(std::vector<UString> args = {}) const {
        TStartOptions o;
        o.ProgramPath = dir.UFile("bin/Mirvan");
        o.Args = std::move(args);
        o.Args.insert(o.Args.begin(), o.ProgramPath);
        return o;
    }
    // Writes the default configuration beside the program.
    void Configure(const std::string& text) const { dir.Write("bin/Mirvan.ini", text); }

    // A shown main window after its deferred start-up step.
    std::unique_ptr<TfrmMain> Start(std::vector<UString> args = {}) {
        auto w = std::make_unique<TfrmMain>(Options(std::move(args)));
        w->show();
        if (QTest::qWaitForWindowExposed(w.get()))
            (void)QTest::qWaitFor([&] { return w->StartUpStepsRun() == 1; }, 2000);
        return w;
    }
};

} // namespace mirvan::test
