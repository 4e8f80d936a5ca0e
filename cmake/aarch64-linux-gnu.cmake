# Cross build for 64-bit ARM Linux (a Raspberry Pi, an ARM NAS) with Debian's
# cross compiler and the arm64 libraries installed beside the machine's own
# (scripts/install-deps --arch arm64):
#   cmake -S . -B build/hub-arm64 -G Ninja -DCORVINA_WITH_QT=OFF \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
# The programs and tests run here under qemu's user-mode emulation.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(_triplet aarch64-linux-gnu)
find_program(CMAKE_C_COMPILER NAMES ${_triplet}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${_triplet}-g++ REQUIRED)

# Only the arm64 libraries' pkg-config files (multiarch), and the ones that
# hold no architecture's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${_triplet}/pkgconfig:/usr/share/pkgconfig)

# The tests of the cross build (and gtest_discover_tests) run under qemu,
# which finds the dynamic loader of the cross compiler's C library under -L.
# That loader is given its own C library too: the multiarch libc6:arm64 in
# /usr/lib/aarch64-linux-gnu (which the other arm64 libraries bring) is of
# another build, and the pair of the two hangs a program's first thread.
find_program(CORVINA_QEMU_AARCH64 qemu-aarch64-static)
if(CORVINA_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CORVINA_QEMU_AARCH64} -L /usr/${_triplet}
      -E LD_LIBRARY_PATH=/usr/${_triplet}/lib)
endif()
