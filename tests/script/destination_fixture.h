#pragma once
// A test that runs in a fresh destination folder (the current directory, as
// after Install) with fresh settings, no command tail and no cancel request;
// all of it is undone afterwards.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/run_state.h"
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
    static void resetSettings() {
        std::free(sfxSettings().htmlText);
        std::free(sfxSettings().licenseText);
        sfxSettings() = SfxSettings();
        moduleState().commandTail[0] = 0;
        runState().cancelState = 0;
    }

    TempDir temp;
    fs::path previous, destination;
};
