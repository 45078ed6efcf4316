# Copies resources/ into the installation folder of the build tree. Run at
# every build: changed files are copied again, while config.ini, which the
# programs write, is copied only when the installation has none yet.
if(IS_SYMLINK ${DST})
  file(REMOVE ${DST})  # left by older build trees
endif()
file(GLOB_RECURSE files RELATIVE ${SRC} ${SRC}/*)
foreach(f ${files})
  # The build files and the pictures' sources are not part of an installation.
  # res/ has a place of its own beside the programs.
  if(f STREQUAL "CMakeLists.txt" OR f MATCHES "^src-art/" OR (SRC MATCHES "/resources$" AND f MATCHES "^res/"))
    continue()
  endif()
  set(target ${DST}/${f})
  # The phrase files too: the client rewrites them.
  if((f MATCHES "SysFile/config.ini$" OR f MATCHES "SysFile/Text/[^/]*\\.txt$") AND EXISTS ${target})
    continue()
  endif()
  if(NOT EXISTS ${target} OR ${SRC}/${f} IS_NEWER_THAN ${target})
    get_filename_component(dir ${target} DIRECTORY)
    file(MAKE_DIRECTORY ${dir})
    file(COPY_FILE ${SRC}/${f} ${target})
  endif()
endforeach()
