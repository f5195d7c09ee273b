/* Writes the owner and access list of a folder (the first argument) as the
   system reports them, in the system's descriptor text form, into the file
   named by the second argument. The TempMode test starts it as the Setup
   program of an elevated installer to read its temporary folder. */
#include <windows.h>
#include <sddl.h>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    static BYTE descriptor[65536];
    DWORD needed = 0;
    const SECURITY_INFORMATION parts = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    if (!GetFileSecurityA(argv[1], parts, descriptor, sizeof descriptor, &needed)) return 3;
    LPSTR text = NULL;
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorA(descriptor, SDDL_REVISION_1, parts, &text, NULL))
        return 4;
    HANDLE out = CreateFileA(argv[2], GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (out == INVALID_HANDLE_VALUE) return 5;
    DWORD written = 0;
    WriteFile(out, text, lstrlenA(text), &written, NULL);
    CloseHandle(out);
    LocalFree(text);
    return 0;
}
