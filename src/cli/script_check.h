#pragma once
// ulk script-check: the installer script as the self-extractor will read it.
#include <string>

// One line per script line that matters: each command with the phases it
// acts in and its value or parameters, and each non-blank line that no pass
// will act on (with a hint for the usual slips), numbered from 1. Text block
// lines are shown as block text, not as ignored. A warning line follows a
// command inside a text block and a wildcard Delete.
std::string describeScript(const std::string& script);
