# Checks that every include of the application's sources names a folder its
# layer may use. The compiler already refuses an include of a layer that is
# not linked; this catches what it cannot see: the platform's include root is
# the repository's, so the Linux backends, the fakes and any folder by its
# path would compile from every layer.
#
#   cmake -DROOT=<folder with the layer folders> -P layers.cmake

# The core's folders and the platform's interfaces, which every layer but the
# kit and the screens may use.
set(core base texts rules server mascot update)
set(allowed_ports ${core} Platform)
set(allowed_agent Ports ${core} Platform)
set(allowed_update Ports ${core} Platform)
set(allowed_kit ${core})
set(allowed_screens UI Ports ${core})
set(allowed_shell Ports ${core} Platform)
set(allowed_desktop Shell ChildViews ParentViews UI Ports ${core} Platform)
set(allowed_app Child Parent Update Desktop Mascot Shell ChildViews ParentViews UI Ports ${core} Platform
    Platform/linux)

if(NOT ROOT)
    message(FATAL_ERROR "ROOT is not set")
endif()
set(faults "")
file(GLOB layers RELATIVE ${ROOT} ${ROOT}/*)
foreach(layer IN LISTS layers)
    if(NOT IS_DIRECTORY ${ROOT}/${layer})
        continue()
    endif()
    if(NOT DEFINED allowed_${layer})
        string(APPEND faults "\n  ${layer}: a folder that is no layer")
        continue()
    endif()
    file(GLOB_RECURSE sources RELATIVE ${ROOT} ${ROOT}/${layer}/*.h ${ROOT}/${layer}/*.cpp)
    foreach(source IN LISTS sources)
        file(STRINGS ${ROOT}/${source} includes REGEX "^#include \"[^\"]+/[^\"]+\"")
        foreach(line IN LISTS includes)
            string(REGEX REPLACE "^#include \"(.+)\".*" "\\1" path "${line}")
            string(REGEX REPLACE "/[^/]+$" "" folder "${path}")
            set(ok FALSE)
            foreach(root IN LISTS allowed_${layer})
                if(folder STREQUAL root OR (root STREQUAL "Platform/linux" AND folder MATCHES "^Platform/linux(/|$)"))
                    set(ok TRUE)
                endif()
            endforeach()
            # A layer's subsystems may use one another (ChildViews and
            # ParentViews, Child and Parent, Desktop and Mascot).
            if(IS_DIRECTORY ${ROOT}/${layer}/${folder})
                set(ok TRUE)
            endif()
            if(NOT ok)
                string(APPEND faults "\n  ${source}: ${path}")
            endif()
        endforeach()
    endforeach()
endforeach()
if(faults)
    message(FATAL_ERROR "includes that run against the layering:${faults}")
endif()
message(STATUS "every include keeps to its layer")
