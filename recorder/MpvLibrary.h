#pragma once

#include <mpv/client.h>

#include <string>

namespace corvina::recorder {

// The libmpv functions the player calls. The library is opened only when the
// recorder first needs a player, so that the tray program does not carry mpv
// and FFmpeg while the recorder is not used.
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
    X(wakeup)                                                                                                      \
    X(set_wakeup_callback)

struct MpvLibrary {
#define CORVINA_MPV_POINTER(name) decltype(&::mpv_##name) name = nullptr;
    CORVINA_MPV_FUNCTIONS(CORVINA_MPV_POINTER)
#undef CORVINA_MPV_POINTER
};

// The library's file name, as the loader looks it up.
inline constexpr const char* kMpvLibraryName = "libmpv.so.2";

// libmpv with every function above, opened and checked on the first call
// that succeeds and kept from then on; nullptr when it cannot be used, and
// `why` says so in the loader's words ("libmpv.so.2: cannot open shared
// object file: No such file or directory"). A failed attempt is tried again
// next time, so that a library installed meanwhile is found.
const MpvLibrary* LoadMpv(std::string& why);

}  // namespace corvina::recorder
