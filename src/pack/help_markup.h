#pragma once
// The markup a translation may put into the module's built-in help texts,
// which the start dialog joins and shows in its HTML view. The view is told
// to load and run nothing, but a translation is handed to authors by people
// they may not know, so ulk refuses in these texts what the view must never
// load: links to other documents, <link>, <img>, <script>, <iframe>,
// <object> and their kin, attributes that name something to fetch, and URLs
// with a scheme. Formatting (b, i, ul, li, br, p, font, ...) stays allowed.
#include <string>

// Whether the catalogue text of this number is one of the help texts.
bool isHelpText(int number);

// Empty when the text is fine as a help text, otherwise why not (for the
// translator).
std::string helpMarkupProblem(const std::string& text);
