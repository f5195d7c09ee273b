/*
 * Builds the version text, adding the commit when ULK_COMMIT is not empty.
 */
#include "cli/version_text.h"

#include "ulk_commit.h"
#include "ulk_version.h"

std::string ulkVersionText() {
    std::string text = "ulk " ULK_VERSION;
    if (*ULK_COMMIT != 0) text += " (commit " ULK_COMMIT ")";
    return text;
}
