# Checks that every include of the core, the platform and the application
# names a folder its library may use, in every spelling the compiler takes
# (quotes or angle brackets, blanks around `#` and `include`). The compiler
# already refuses a folder of a library that is not linked; this catches what
# it cannot see: an include that climbs out of an include root (`..` resolves
# from any root to the folders beside it), a folder named by its path from the
# repository, and a library using what it links only through another (the
# screens reach the platform through the ports).
#
#   cmake -DROOT=<the repository, or a tree laid out like it> -P layers.cmake

cmake_policy(VERSION 3.25)

# The core's folders, the platform's interfaces, its Linux backends and its
# fakes, as the includes name them.
set(core base texts rules server mascot update)
set(platform ${core} Platform)

# What each library may include, by the folder that holds its sources: the
# core, the platform's three libraries and the application's layers (from the
# bottom). Every library may also include its own folders.
set(libraries CarmadelCore Platform/interfaces Platform/linux Platform/fake)
set(allowed_CarmadelCore ${core})
set(allowed_Platform/interfaces ${platform})
set(allowed_Platform/linux ${platform})
set(allowed_Platform/fake ${platform})
set(layers ports agent update kit screens shell desktop app)
set(allowed_ports ${platform})
set(allowed_agent Ports ${platform})
set(allowed_update Ports ${platform})
set(allowed_kit ${core})
set(allowed_screens UI Ports ${core})
set(allowed_shell Ports ${platform})
set(allowed_desktop Shell ChildViews ParentViews UI Ports ${platform})
set(allowed_app Child Parent Update Desktop Mascot Shell ChildViews ParentViews UI Ports ${platform}
    Platform/linux Platform/linux/keychain)
foreach(layer IN LISTS layers)
    list(APPEND libraries Carmadel/${layer})
    set(allowed_Carmadel/${layer} ${allowed_${layer}})
endforeach()

# An include in angle brackets is one of the project's when it starts with a
# folder of the project (any other names a system or library header).
set(project_folders Carmadel CarmadelCore tests bench ${layers}
    Ports Child Parent Update UI ChildViews ParentViews Shell Desktop Mascot App ${platform})

if(NOT ROOT)
    message(FATAL_ERROR "ROOT is not set")
endif()
set(faults "")
foreach(library IN LISTS libraries)
    if(NOT IS_DIRECTORY ${ROOT}/${library})
        continue()
    endif()
    file(GLOB_RECURSE sources RELATIVE ${ROOT} ${ROOT}/${library}/*.h ${ROOT}/${library}/*.cpp)
    foreach(source IN LISTS sources)
        file(STRINGS ${ROOT}/${source} lines REGEX "^[ \t]*#[ \t]*include")
        foreach(line IN LISTS lines)
            if(NOT line MATCHES "^[ \t]*#[ \t]*include(_next)?[ \t]*([\"<])([^\">]*)[\">]")
                string(APPEND faults "\n  ${source}: an include the list cannot read: ${line}")
                continue()
            endif()
            set(quoted ${CMAKE_MATCH_2})
            set(path ${CMAKE_MATCH_3})
            if(NOT path MATCHES "/")
                continue() # a header beside the source, or a system header
            endif()
            string(REGEX REPLACE "/.*" "" top "${path}")
            if(quoted STREQUAL "<" AND NOT top IN_LIST project_folders AND NOT top STREQUAL "..")
                continue()
            endif()
            string(REGEX REPLACE "/[^/]+$" "" folder "${path}")
            set(ok FALSE)
            if(path MATCHES "(^|/)\\.\\.(/|$)")
                # Climbs out of the include root: never.
            elseif(folder IN_LIST allowed_${library})
                set(ok TRUE)
            elseif(IS_DIRECTORY ${ROOT}/${library}/${folder})
                # A library's folders may use one another (ChildViews and
                # ParentViews, Child and Parent, Desktop and Mascot, the
                # core's, the keychain clients and the other Linux backends).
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
