/* A program planted beside an installer by the end-to-end tests under the
   names of programs an installer's script starts: when it runs it leaves
   "<its own path>.ran" behind. The tests check that no marker appears. */
#include <windows.h>

int main(void) {
    char path[MAX_PATH + 8];
    DWORD length = GetModuleFileNameA(NULL, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return 1;
    lstrcpyA(path + length, ".ran");
    HANDLE marker = CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (marker != INVALID_HANDLE_VALUE) CloseHandle(marker);
    return 0;
}
