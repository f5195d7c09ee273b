// Placeholder layer: the English texts of the templates and the catalogue.
#include "ui/message_layer.h"

void dialogHook(HWND, UINT, const char*) {}
void loadModuleMessages(const char*) {}
void releaseModuleMessages() {}
