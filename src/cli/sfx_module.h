#pragma once
// Which module `ulk a --sfx` puts in front of the archive. The value is a
// path, or the name of a build, win32 (the default, the module to ship) or
// win64. A build's module is looked for beside ulk: installed, ulk sits in
// PREFIX/bin and the modules in PREFIX/share/zorvex-sfx; in the build tree,
// ulk sits in build/host (or build/release) and the modules in build/win32
// and build/win64.
#include <string>
#include <vector>

constexpr const char* kDefaultSfxBuild = "win32";

// The arguments with the value of every bare --sfx made explicit: a separate
// argument after --sfx is its value only when it is a build's name or ends in
// ".exe", so that `ulk a setup.exe docs --sfx` and `ulk a setup.exe --sfx
// module.exe docs` both mean what they say. Nothing after "--" changes.
std::vector<std::string> withSfxValues(const std::vector<std::string>& arguments);

// The places the module of a build is looked for, in order, for ulk at
// programPath.
std::vector<std::string> sfxModuleCandidates(const std::string& programPath, const std::string& build);

// Turns a build's name in module into the path of its module for ulk at
// programPath; any other value is a path and stays. False (with a message
// naming the places looked at) when no module of the build is there.
bool resolveSfxModule(std::string& module, const std::string& programPath);

// The path of the running ulk ("" when the system does not tell).
std::string runningProgramPath();
