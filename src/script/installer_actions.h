#pragma once
// Actions of the installer script that the start dialog and the driver call
// outside a script pass.

// Remembers the entered destination under the current user's key when the
// script asked for it (SavePath) and a default path exists.
void saveDestination(const char* destination);
// Deletes the temporary folder of TempMode with its content (only a folder
// named UlkSFX<n> that Install entered; never after a declined question).
void removeTempFolder();
