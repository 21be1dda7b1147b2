# Fails when a file under SCREENS_DIR includes a header of src/platform: the screens reach
# records and settings only through the services.
file(GLOB_RECURSE sources "${SCREENS_DIR}/*.h" "${SCREENS_DIR}/*.cpp")
set(found "")
foreach(source IN LISTS sources)
  file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]+[\"<]platform/")
  if(includes)
    string(APPEND found "\n  ${source}: ${includes}")
  endif()
endforeach()
if(found)
  message(FATAL_ERROR "The screens include the platform layer:${found}")
endif()
