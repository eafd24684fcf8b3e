# The core (io, table, formats, pixels, container, journal, and the command
# cores of the editor and the patcher) is plain C++ that both programs, the
# tools, the tests and the fuzzers share. It may use QtCore and
# QtGui (picture readers) but never QtWidgets: windows stay in src/editor/window and
# src/patcher. tr_core_library() registers a core target; the check at the
# end of configuration fails the build if any core target pulls in Widgets,
# directly or through another library it links.

set_property(GLOBAL PROPERTY TR_CORE_TARGETS "")

function(tr_core_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  set_property(GLOBAL APPEND PROPERTY TR_CORE_TARGETS ${name})
endfunction()

function(_tr_collect_links target out)
  set(seen "")
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue t)
    if(t IN_LIST seen OR NOT TARGET ${t})
      continue()
    endif()
    list(APPEND seen ${t})
    get_target_property(aliased ${t} ALIASED_TARGET)
    if(aliased)
      list(APPEND queue ${aliased})
    endif()
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(libs ${t} INTERFACE_LINK_LIBRARIES)
    else()
      get_target_property(libs ${t} LINK_LIBRARIES)
      get_target_property(ilibs ${t} INTERFACE_LINK_LIBRARIES)
      if(ilibs)
        list(APPEND libs ${ilibs})
      endif()
    endif()
    if(libs)
      foreach(l ${libs})
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" l "${l}")
        list(APPEND queue ${l})
      endforeach()
    endif()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# Fails the configuration when target reaches a library matching pattern;
# why says what the target must stay free of.
function(_tr_refuse_links target pattern why)
  _tr_collect_links(${target} reached)
  foreach(r ${reached})
    if(r MATCHES "${pattern}")
      message(FATAL_ERROR "${target} links ${r}; ${why}")
    endif()
  endforeach()
endfunction()

function(tr_check_core_libraries)
  get_property(core GLOBAL PROPERTY TR_CORE_TARGETS)
  foreach(t ${core})
    _tr_refuse_links(${t} "Widgets" "the core must stay free of widget code")
  endforeach()
endfunction()

# The programs themselves start without Qt: their windows (and the editor's
# picture commands) are modules loaded at run time. A program that linked a
# Qt library would load it, and the fifty behind it, on every headless run.
function(tr_check_plain_programs)
  foreach(program ${ARGN})
    if(TARGET ${program})
      _tr_refuse_links(${program} "^Qt6::" "a program must load Qt only through its window module")
    endif()
  endforeach()
endfunction()
