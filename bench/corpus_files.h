#pragma once
// The file classes that bench/make-corpus writes, in the order the tables show them.
constexpr const char* kCorpusFiles[] = {"text.txt", "source.txt", "executables.bin", "libraries.bin", "mixed.tar"};
