#pragma once
// The message catalogue. Every text the program shows is fetched by number;
// a number without text yields the empty string.
enum MessageId : int {
    MsgSelectDestination = 100,
    MsgExtracting = 101,
    MsgSkipping = 102,
    MsgUnexpectedEnd = 103,
    MsgHeaderCorrupt = 104,
    MsgCommentHeaderCorrupt = 105,
    MsgCommentCorrupt = 106,
    MsgNotEnoughMemory = 107,
    MsgUnknownMethod = 108,
    MsgCannotOpen = 109,
    MsgCannotCreate = 110,
    MsgCannotCreateFolder = 111,
    MsgEncryptedCrcFailed = 112,
    MsgCrcFailed = 113,
    MsgPackedCrcFailed = 114,
    MsgWrongPassword = 115,
    MsgWriteError = 116,
    MsgReadError = 117,
    MsgCloseError = 118,
    MsgVolumeAbsent = 119,
    MsgUnknownFormat = 120,
    MsgExtractingFrom = 121,
    MsgNextVolume = 123,
    MsgArchiveHeaderCorrupt = 124,
    MsgClose = 125,
    MsgError = 126,
    MsgErrorsEncountered = 127,
    MsgBytes = 128,
    MsgModifiedOn = 129,
    MsgFolderNotAccessible = 130,
    MsgFilesNotCreated = 131,
    MsgFilesCorrupt = 132,
    MsgAllFiles = 133,
    // The default descriptive text of the start dialog, in six parts.
    MsgDefaultTextFirst = 150,
    MsgDefaultTextLast = 155,
    // Uninstall, upgrades and the uninstall record.
    MsgUninstallCaption = 156,
    MsgUninstallQuestion = 157,
    MsgRemoving = 158,
    MsgRemovedAtRestart = 159,
    MsgCannotRemove = 160,
    MsgNoUninstallRecord = 161,
    MsgRecordDamaged = 162,
    MsgRecordElsewhere = 163,
    MsgLinkInPath = 164,
    MsgFileInUse = 165,
    MsgOlderVersion = 166,
    MsgUninstalled = 167,
    // Deliberately without text in the catalogue: the module adds no line for
    // them; the command-line tool's services give them one.
    MsgSeekError = 516,
    MsgServiceHeaderCorrupt = 1135,
    MsgServiceUnknownMethod = 1136,
    MsgServiceCrcFailed = 1137,
    MsgNtfsNotRestored = 1140,
    // Without text in the catalogue too (the module stays silent as before);
    // the command-line tool's services word them, so that its non-zero exit
    // codes always come with a reason.
    MsgSecurityDataMalformed = 1141,
    MsgSecurityNotSet = 1142,
    MsgStreamNameTooLong = 1143,
};

// The catalogue text of a number (never translated), or "" when none.
const char* catalogueText(int number);

// The text of a number, translated through the process's message table. The
// result (at most 255 characters) lives in one of eight rotating buffers and stays
// valid until eight further calls.
const char* loadText(int number);
