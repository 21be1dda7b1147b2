# Fails when a file under SCREENS_DIR includes a header it must not:
# - a header of src/platform (the screens reach records and settings only through the services);
# - a folder of src/screens other than its own and common/: a page includes neither the window
#   around it (shell/) nor another page (what two pages share lives in common/), and common/, which
#   every page may include, includes no page. shell/ is the composition: it may include every page.
file(GLOB_RECURSE sources "${SCREENS_DIR}/*.h" "${SCREENS_DIR}/*.cpp")
set(found "")
foreach(source IN LISTS sources)
  file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]+[\"<]platform/")
  if(includes)
    string(APPEND found "\n  ${source}: ${includes}")
  endif()
  file(RELATIVE_PATH relative "${SCREENS_DIR}" "${source}")
  string(REGEX REPLACE "/.*" "" folder "${relative}")
  if(folder STREQUAL "shell" OR folder STREQUAL relative)
    continue()
  endif()
  file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]+[\"<]screens/")
  foreach(include IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+[\"<]screens/([^/\">]*).*" "\\1" included "${include}")
    if(NOT included STREQUAL folder AND NOT included STREQUAL "common")
      string(APPEND found "\n  ${source}: ${include}")
    endif()
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "The screens include a layer they must not:${found}")
endif()
