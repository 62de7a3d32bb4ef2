# The layer check: after every target of the build is compiled, the build's
# own dependency record (`ninja -t deps`: every file the compiler opened for
# every object) is held against what each target may reach, and the build
# fails on a file it may not. A target reaches its own files and those of the
# targets whose headers its link gives it (what it links, and what those link
# publicly). Since the record shows what the compiler opened, whatever the
# spelling of the include (`..` climbs, absolute paths, comments or digraphs
# in the directive, `#import`, an include inside a file of any name), every
# target counts: the product, the tests, the benchmarks and the fuzz targets.
#
# The record cannot tell which file included which: NOT_DIRECTLY names the
# libraries that a target reaches through its link but may use only through
# another (the screens see the platform through the ports); for those, the
# check reads the include directives of the target's own files that the
# compiler opened.
#
#   carmadel_layer_check([NOT_DIRECTLY <target> <library> ...])
# Called once, at the end of the top-level CMakeLists.txt, when every target
# is defined. Needs Ninja.

set(CARMADEL_LAYER_CHECK_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/layercheck.py)

function(carmadel_layer_targets directory out)
    get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
    foreach(subdirectory IN LISTS subdirectories)
        carmadel_layer_targets(${subdirectory} more)
        list(APPEND targets ${more})
    endforeach()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(carmadel_layer_check)
    cmake_parse_arguments(PARSE_ARGV 0 LAYERS "" "" "NOT_DIRECTLY")
    if(NOT CMAKE_GENERATOR MATCHES "Ninja")
        message(WARNING "The layer check reads Ninja's dependency record: with ${CMAKE_GENERATOR} the layers are not checked")
        return()
    endif()
    find_package(Python3 REQUIRED COMPONENTS Interpreter)
    carmadel_layer_targets(${PROJECT_SOURCE_DIR} targets)
    set(compiled_types STATIC_LIBRARY SHARED_LIBRARY MODULE_LIBRARY OBJECT_LIBRARY EXECUTABLE)
    set(lines "root\t${PROJECT_SOURCE_DIR}\t${PROJECT_BINARY_DIR}")
    set(checked "")
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(NOT type IN_LIST compiled_types AND NOT type STREQUAL "INTERFACE_LIBRARY")
            continue()
        endif()
        get_target_property(source_dir ${target} SOURCE_DIR)
        get_target_property(binary_dir ${target} BINARY_DIR)
        string(APPEND lines "\ntarget\t${target}\t${source_dir}\t${binary_dir}")
        set(properties INTERFACE_LINK_LIBRARIES)
        if(NOT type STREQUAL "INTERFACE_LIBRARY")
            list(APPEND properties SOURCES LINK_LIBRARIES)
            get_target_property(excluded ${target} EXCLUDE_FROM_ALL)
            if(NOT excluded)
                list(APPEND checked ${target})
                string(APPEND lines "\nchecked\t${target}")
            endif()
        endif()
        foreach(property IN LISTS properties)
            get_target_property(values ${target} ${property})
            if(NOT values)
                continue()
            endif()
            foreach(value IN LISTS values)
                string(APPEND lines "\n${property}\t${target}\t${value}")
            endforeach()
        endforeach()
    endforeach()
    set(rules ${LAYERS_NOT_DIRECTLY})
    while(rules)
        list(POP_FRONT rules target library)
        string(APPEND lines "\nnot-directly\t${target}\t${library}")
    endwhile()
    set(map ${PROJECT_BINARY_DIR}/layers.txt)
    file(WRITE ${map}.new "${lines}\n")
    file(COPY_FILE ${map}.new ${map} ONLY_IF_DIFFERENT)
    add_custom_target(layer_check ALL
        COMMAND ${Python3_EXECUTABLE} ${CARMADEL_LAYER_CHECK_SCRIPT} ${map} ${CMAKE_MAKE_PROGRAM} ${PROJECT_BINARY_DIR}
        COMMENT "Checking every file the compiler opened against the layers"
        VERBATIM)
    add_dependencies(layer_check ${checked})
endfunction()
