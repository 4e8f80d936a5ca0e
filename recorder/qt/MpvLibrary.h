#pragma once

#include <mpv/client.h>

#include <string>

namespace corvina::recorder {

// The libmpv functions the player calls. The library is opened only while
// the recorder has a player, so that the tray program does not carry mpv and
// FFmpeg while the recorder is not used.
#define CORVINA_MPV_FUNCTIONS(X)                                                                                   \
    X(client_api_version)                                                                                          \
    X(error_string)                                                                                                \
    X(free)                                                                                                        \
    X(create)                                                                                                      \
    X(initialize)                                                                                                  \
    X(terminate_destroy)                                                                                           \
    X(set_option_string)                                                                                           \
    X(set_property_string)                                                                                         \
    X(get_property)                                                                                                \
    X(get_property_string)                                                                                         \
    X(command)                                                                                                     \
    X(command_ret)                                                                                                 \
    X(free_node_contents)                                                                                          \
    X(wait_event)                                                                                                  \
    X(set_wakeup_callback)                                                                                         \
    X(hook_add)                                                                                                    \
    X(hook_continue)

struct MpvLibrary {
#define CORVINA_MPV_POINTER(name) decltype(&::mpv_##name) name = nullptr;
    CORVINA_MPV_FUNCTIONS(CORVINA_MPV_POINTER)
#undef CORVINA_MPV_POINTER
};

// The library's file name, as the loader looks it up.
inline constexpr const char* kMpvLibraryName = "libmpv.so.2";

// libmpv with every function above, opened, looked up and checked when no
// player holds it yet; nullptr when it cannot be used, and `why` says so in
// the loader's words ("libmpv.so.2: cannot open shared object file: No such
// file or directory"). Each library given out is handed back with
// ReleaseMpv once its player has been destroyed.
const MpvLibrary* LoadMpv(std::string& why);

// The last player gone, the library and the FFmpeg libraries it brought are
// unloaded, and the memory that mpv's threads freed is given back to the
// system. That works fully only where the process has one allocator arena
// (the tray program sets M_ARENA_MAX to 1 at its start): with an arena per
// thread, every player's threads leave memory behind in ever more arenas.
void ReleaseMpv();

}  // namespace corvina::recorder
