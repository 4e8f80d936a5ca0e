/*
 * Asks Windows for the temporary folder's path; a failed call or an overlong path gives an empty
 * string.
 */
#include "runtime/RuntimeFolder.h"

#include <windows.h>

namespace corvina::runtime {

std::string RuntimeFolderPath() {
    char folder[MAX_PATH + 1] = {};
    const DWORD n = ::GetTempPathA(sizeof folder, folder);
    if (n == 0 || n > MAX_PATH) return {};
    return std::string(folder, n);
}

}  // namespace corvina::runtime
