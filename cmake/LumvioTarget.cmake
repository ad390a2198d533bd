# Settings shared by every target built from our own code. With PCH_FROM <target> the
# target reuses that target's precompiled header instead of writing its own: a header
# with Qt and the sanitizers is about 180 MB, too much to keep one per test program.
function(lumvio_target target)
  cmake_parse_arguments(ARG "" "PCH_FROM" "" ${ARGN})
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  if(ARG_PCH_FROM)
    target_precompile_headers(${target} REUSE_FROM ${ARG_PCH_FROM})
  else()
    target_precompile_headers(${target} PRIVATE
      <QString> <QStringList> <QList> <QHash> <QMap> <QObject> <QDebug>
      <memory> <vector> <string> <functional> <mutex> <atomic>)
  endif()
endfunction()

# The allocator of the programs Lumvio ships. A refresh reads feed documents on the
# download threads and frees them on the controller's thread; glibc's per-thread arenas
# made that about twice as slow as jemalloc, and kept a third more memory at its peak.
# Sanitizer builds keep the sanitizers' own allocator.
function(lumvio_link_allocator target)
  if(NOT LUMVIO_SANITIZE AND NOT LUMVIO_FUZZ)
    target_link_libraries(${target} PRIVATE PkgConfig::JEMALLOC)
  endif()
endfunction()
