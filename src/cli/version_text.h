#pragma once
// What ulk --version prints: the version and, when built from a git checkout,
// the commit.
#include <string>

std::string ulkVersionText();
