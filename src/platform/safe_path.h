#pragma once
// Last line of defence for archived names, applied after stripUnsafePrefix:
// no name may lead outside the destination or at a device.
//
// isSafeArchivedName refuses a relative name that still has a ".." component,
// is absolute or rooted, has a drive letter, a UNC or \\?\ / \??\ prefix, a ':'
// anywhere (streams, "::$INDEX_ALLOCATION"), a component ending in '.' or ' ',
// or a component naming a device (CON PRN AUX NUL COM1-9 LPT1-9, also with the
// superscript digits 1-3 in ANSI or UTF-8 form, CONIN$ CONOUT$ CLOCK$), with
// or without trailing spaces, dots or an extension, in any letter case.
// The empty name is refused too.
//
// pathStaysInside walks the components of relativePath that already exist
// below destinationRoot and refuses the path when one of them is a symbolic
// link, junction or other reparse point, or (Windows) a '~' component that is
// the 8.3 alias of an entry with a different long name. Components that do not
// exist yet end the walk: they will be created as plain folders and files.
bool isSafeArchivedName(const char* name);
bool isSafeArchivedName(const wchar_t* name);
bool pathStaysInside(const char* destinationRoot, const char* relativePath);
bool pathStaysInside(const wchar_t* destinationRoot, const wchar_t* relativePath);
