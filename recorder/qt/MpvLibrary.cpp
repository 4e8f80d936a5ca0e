#include "recorder/qt/MpvLibrary.h"

#include <dlfcn.h>
#include <malloc.h>

#include <mutex>

namespace corvina::recorder {

namespace {

std::mutex g_loading;
void* g_handle = nullptr;
MpvLibrary g_library;
int g_users = 0;

std::string LoaderError() {
    const char* error = dlerror();
    return error ? error : "the loader gave no reason";
}

}  // namespace

const MpvLibrary* LoadMpv(std::string& why) {
    const std::lock_guard lock(g_loading);
    if (g_users > 0) {
        ++g_users;
        return &g_library;
    }
    // Local: mpv's names stay out of the program's global lookup.
    void* handle = dlopen(kMpvLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        why = LoaderError();
        return nullptr;
    }
    MpvLibrary library;
    bool complete = true;
#define CORVINA_MPV_RESOLVE(name)                                                                                  \
    if (complete) {                                                                                                \
        dlerror();                                                                                                 \
        library.name = reinterpret_cast<decltype(library.name)>(dlsym(handle, "mpv_" #name));                      \
        if (!library.name) {                                                                                       \
            why = LoaderError();                                                                                   \
            complete = false;                                                                                      \
        }                                                                                                          \
    }
    CORVINA_MPV_FUNCTIONS(CORVINA_MPV_RESOLVE)
#undef CORVINA_MPV_RESOLVE
    // The calls and structures used here are those of this major version.
    if (complete && library.client_api_version() >> 16 != MPV_CLIENT_API_VERSION >> 16) {
        const unsigned long version = library.client_api_version();
        why = std::string(kMpvLibraryName) + " has client API " + std::to_string(version >> 16) + "." +
              std::to_string(version & 0xffff) + ", this program was made for " +
              std::to_string(MPV_CLIENT_API_VERSION >> 16) + ".x";
        complete = false;
    }
    if (!complete) {
        dlclose(handle);
        return nullptr;
    }
    g_handle = handle;
    g_library = library;
    g_users = 1;
    return &g_library;
}

void ReleaseMpv() {
    const std::lock_guard lock(g_loading);
    if (g_users == 0 || --g_users > 0) return;
    // mpv_terminate_destroy has joined every thread of the player (the
    // player starts none of mpv's scripts, whose threads it would not join),
    // so no code of the library runs any more.
    dlclose(g_handle);
    g_handle = nullptr;
    g_library = {};
    // What mpv's threads freed stays with the allocator unless it is handed
    // back.
    malloc_trim(0);
}

}  // namespace corvina::recorder
