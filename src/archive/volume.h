#pragma once
// Switching an archive to its next volume, at the end of a volume or in the
// middle of a split entry's packed data.
class Archive;
class DataPipe;

// Closes the current volume, opens the next one (trying the other numbering
// scheme once, then asking the user), checks it and positions it at the
// continuation. pipe is given by the data pipe only. False, with the previous
// volume reopened at its old position, when no next volume could be opened.
bool openNextVolume(Archive& archive, DataPipe* pipe);
