#pragma once
// A test that runs in a fresh destination folder (the current directory, as
// after Install) with fresh settings, no command tail and no cancel request;
// all of it is undone afterwards. The settings and module state are the
// test's own, passed to the script as a run passes its own.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/run_state.h"
#include "script/script.h"
#include "script/sfx_settings.h"
#include "support/temp_dir.h"

class DestinationTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous = fs::current_path();
        destination = temp.path / "dest";
        fs::create_directories(destination);
        fs::current_path(destination);
        resetSettings();
    }
    void TearDown() override {
        fs::current_path(previous);
        resetSettings();
    }
    void resetSettings() {
        std::free(settings.htmlText);
        std::free(settings.licenseText);
        std::free(settings.licenseCaption);
        settings = SfxSettings();
        module.commandTail[0] = 0;
        runState().cancel = CancelState::None;
    }
    ScriptContext context() { return {settings, module}; }

    SfxSettings settings;
    ModuleState module;
    TempDir temp;
    fs::path previous, destination;
};
