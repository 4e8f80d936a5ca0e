# A Windows build runs its tests under Wine: the test programs through the
# wine-run wrapper made here, in a Wine prefix inside the build tree. Sets
# CMAKE_CROSSCOMPILING_EMULATOR (unless given) and CORVINA_WINE_RUN, empty
# when there is no Wine to run them with.
find_program(CORVINA_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
find_program(CORVINA_WINESERVER NAMES wineserver PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
set(CORVINA_WINE_RUN "")
if(CMAKE_CROSSCOMPILING_EMULATOR)
  set(CORVINA_WINE_RUN "${CMAKE_CROSSCOMPILING_EMULATOR}")
elseif(CORVINA_WINE AND CORVINA_WINESERVER)
  set(CORVINA_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix")
  set(CORVINA_WINE_PORTS "${CMAKE_CURRENT_LIST_DIR}/ports")
  configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.in ${CMAKE_BINARY_DIR}/wine-run @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(CORVINA_WINE_RUN "${CMAKE_BINARY_DIR}/wine-run")
  set(CMAKE_CROSSCOMPILING_EMULATOR "${CORVINA_WINE_RUN}")
else()
  message(WARNING "No Wine found: the Windows test programs are built but not run")
endif()
