// The installer actions on the real Windows services (run under Wine): the
// remembered destination in the registry, a shortcut loaded back through the
// shell-link object, a Setup program receiving the command tail, and the
// temporary folder made and removed.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/installer_services.h"
#include "script/destination_fixture.h"
#include "script/installer_actions.h"
#include "script/recording_window.h"
#include "script/script.h"

namespace {

using InstallerWin32 = DestinationTest;

// Reads the whole file in binary mode so the \n line ends that args_probe writes with "wb" reach
// the comparison unchanged.
std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

TEST_F(InstallerWin32, RemembersTheDestinationUnderTheUsersKey) {
    // The process id keeps the default path, and so the registry value name, apart from any other
    // run sharing the user's key.
    const std::string unique = "Z:\\ZorvexTest\\" + std::to_string(GetCurrentProcessId());
    settings.savePath = true;
    std::strcpy(settings.defaultPath, unique.c_str());
    saveDestination(settings, "D:\\Chosen Place");

    // The value name is the default path with each ':' and '\' turned into '%', e.g.
    // Z:\ZorvexTest\42 becomes Z%%ZorvexTest%42.
    std::string name = unique;
    for (char& c : name)
        if (c == ':' || c == '\\') c = '%';
    char stored[1024] = {};
    DWORD size = sizeof stored;
    DWORD type = 0;
    HKEY key;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Zorvex SFX", 0, KEY_READ | KEY_SET_VALUE, &key), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(stored), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, DWORD(REG_SZ));
    EXPECT_STREQ(stored, "D:\\Chosen Place");
    EXPECT_EQ(size, sizeof "D:\\Chosen Place");  // with its terminator

    char path[1024];
    std::strcpy(path, unique.c_str());
    // With a REG_SZ value under the default path's name, the buffer holding that path is replaced
    // in place by the remembered destination.
    loadSavedDestination(settings, path);
    EXPECT_STREQ(path, "D:\\Chosen Place");

    // A value of another type is not taken for a destination.
    const DWORD number = 7;
    RegSetValueExA(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
    std::strcpy(path, unique.c_str());
    loadSavedDestination(settings, path);
    EXPECT_EQ(path, unique);
    RegDeleteValueA(key, name.c_str());
    RegCloseKey(key);

    char programFiles[1024];
    // Only success and a nonempty result are checked, since the folder's actual text depends on
    // the system.
    EXPECT_TRUE(readProgramFilesFolder(programFiles, sizeof programFiles));
    EXPECT_NE(programFiles[0], 0);
}

TEST_F(InstallerWin32, CreatesAShortcutTheShellCanLoad) {
    std::ofstream(destination / "app.exe") << "x";
    const std::string subfolder = "ZorvexTest" + std::to_string(GetCurrentProcessId());
    // Fields are folder letter, command, subfolder and description; a doubled quote in the command
    // stands for one quote, so the arguments come back as -x "y z" with the leading space kept.
    runScript(context(), nullptr, ("Shortcut=P,\"\"app.exe\"\" -x \"\"y z\"\"," + subfolder + ",Runs the app").c_str(),
              PhaseShortcuts);

    char programs[1024];
    ASSERT_TRUE(shellFolderPath(FolderPrograms, programs, sizeof programs));
    const fs::path folder = fs::path(programs) / subfolder;
    const fs::path link = folder / "app.exe.lnk";
    ASSERT_TRUE(fs::exists(link));

    // COM must be initialized on this thread before the shell-link object is created; the .lnk
    // file is then read through that object's IPersistFile interface.
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    IShellLinkA* shellLink = nullptr;
    ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                           reinterpret_cast<void**>(&shellLink))));
    IPersistFile* file = nullptr;
    ASSERT_TRUE(SUCCEEDED(shellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))));
    EXPECT_TRUE(SUCCEEDED(file->Load(link.wstring().c_str(), STGM_READ)));
    char text[MAX_PATH] = {};
    EXPECT_TRUE(SUCCEEDED(shellLink->GetPath(text, MAX_PATH, nullptr, 0)));
    // fs::equivalent compares the files themselves, so a path the shell spells differently still
    // matches.
    EXPECT_TRUE(fs::equivalent(text, destination / "app.exe")) << text;
    EXPECT_TRUE(SUCCEEDED(shellLink->GetArguments(text, MAX_PATH)));
    EXPECT_STREQ(text, " -x \"y z\"");
    EXPECT_TRUE(SUCCEEDED(shellLink->GetWorkingDirectory(text, MAX_PATH)));
    EXPECT_TRUE(fs::equivalent(text, destination)) << text;
    EXPECT_TRUE(SUCCEEDED(shellLink->GetDescription(text, MAX_PATH)));
    EXPECT_STREQ(text, "Runs the app");
    file->Release();
    shellLink->Release();
    CoUninitialize();
    fs::remove_all(folder);
}

TEST_F(InstallerWin32, SetupProgramReceivesItsParametersAndTheCommandTail) {
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    // args_probe.exe is expected beside the test executable; the copy's name has a space so a
    // quoted program name is exercised.
    fs::copy_file(fs::path(self).parent_path() / "args_probe.exe", destination / "probe prog.exe");
    std::strcpy(module.commandTail, " /s --name=\"a b\"");
    settings.tempMode = true;  // waits for the program
    runScript(context(), nullptr, "Setup=\"probe prog.exe\" one \"two three\"", PhaseSetup);
    // The script's parameters come first, then the command tail, and the probe's argument
    // splitting drops the quotes around a b.
    EXPECT_EQ(readText(destination / "args.txt"), "one\ntwo three\n/s\n--name=a b\n");

    // A Presetup program that does not exist starts nothing.
    fs::remove(destination / "args.txt");
    runScript(context(), nullptr, "Presetup=missing probe.exe one", PhasePresetup);
    EXPECT_FALSE(fs::exists(destination / "args.txt"));
}

TEST_F(InstallerWin32, TempFolderIsMadeAndRemoved) {
    RecordingWindow window;
    runScript(context(), &window, "TempMode=Extract to a temporary folder?@Setup", PhaseSettings);
    // Over the two passes the window sees the chosen folder first and then the question, with the
    // caption taken from after the '@'.
    runScript(context(), &window, "TempMode=Extract to a temporary folder?@Setup", PhaseTempFolder);
    ASSERT_EQ(window.events.size(), 2u);
    ASSERT_EQ(window.events[1], "ask Extract to a temporary folder?|Setup");
    const std::string chosen = window.events[0].substr(std::strlen("destination "));
    char tempFolder[MAX_PATH];
    GetTempPathA(MAX_PATH, tempFolder);
    // rfind(prefix, 0) == 0 is a starts-with test: the folder lies in the system temporary path
    // and its name begins with UlkSFX.
    EXPECT_EQ(chosen.rfind(tempFolder, 0), 0u) << chosen;
    EXPECT_EQ(fs::path(chosen).filename().string().rfind("UlkSFX", 0), 0u) << chosen;

    // What the Install handler does with it: create it fresh (elevated,
    // which Wine's process is, with the owner-only list; Wine keeps no list
    // of a folder's own, so it is not read back here), enter it, extract.
    char entered[1024];
    // enterTempFolder creates the folder the TempFolder pass announced and makes it the current
    // directory.
    ASSERT_TRUE(enterTempFolder(settings, entered, sizeof entered));
    EXPECT_EQ(std::string(entered), chosen);
    EXPECT_TRUE(fs::equivalent(fs::current_path(), fs::path(chosen)));
    // Relative paths now land inside the temporary folder, so the nested file checks that removal
    // takes a whole tree.
    fs::create_directories("sub");
    std::ofstream("sub/file.txt") << "x";
    removeTempFolder(settings);
    EXPECT_FALSE(fs::exists(chosen));
    // removeTempFolder leaves the process in the parent of the removed folder.
    EXPECT_TRUE(fs::equivalent(fs::current_path(), fs::path(chosen).parent_path()));
}

TEST_F(InstallerWin32, DeleteClearsReadOnlyAndRemovesFolders) {
    std::ofstream(destination / "old.tmp") << "x";
    // Read-only, so Delete has to clear that attribute before the file can go.
    ASSERT_TRUE(SetFileAttributesA((destination / "old.tmp").string().c_str(), FILE_ATTRIBUTE_READONLY));
    fs::create_directories(destination / "cache" / "deep");
    std::ofstream(destination / "cache" / "deep" / "f.bin") << "x";
    std::ofstream(destination / "keep.txt") << "x";
    // outside.tmp sits in the destination's parent, where the ..\*.tmp and C:*.tmp masks must not
    // reach.
    std::ofstream(temp.path / "outside.tmp") << "x";
    runScript(context(), nullptr, "Delete=*.tmp\nDelete=cache\nDelete=..\\*.tmp\nDelete=C:*.tmp", PhaseDelete);
    EXPECT_FALSE(fs::exists(destination / "old.tmp"));
    EXPECT_FALSE(fs::exists(destination / "cache"));
    EXPECT_TRUE(fs::exists(destination / "keep.txt"));
    EXPECT_TRUE(fs::exists(temp.path / "outside.tmp"));
}
