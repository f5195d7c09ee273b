// Placeholder until the script parser and executor land: no command acts.
#include "script/installer_actions.h"
#include "script/script.h"

void runScript(ScriptWindow*, const char*, ScriptPhase) {}
void saveDestination(const char*) {}
void removeTempFolder() {}
