# Builds a copy of the probe tree (probes/) with one more source, probe.cpp,
# in FOLDER of the target TARGET, holding an include in SPELLING, and checks
# that the build's layer check refuses it (EXPECT `refused`) or that the build
# passes (EXPECT `passes`).
#
#   cmake -DPROBES=<probes/> -DCHECK=<layercheck.cmake> -DWORK=<scratch folder>
#         -DCXX=<compiler> -DTARGET=<target> -DFOLDER=<folder> -DSPELLING=<spelling>
#         -DEXPECT=refused|passes -P probe.cmake

cmake_policy(VERSION 3.25)

set(tree ${WORK}/tree)
# The spellings of an include of the upper layer's header from two folders
# down (lower/Lower, tests/lower, side/Side), each of which the compiler takes.
set(upper "upper/Upper/upper.h")
set(line_climbing_root "#include \"../${upper}\"") # from the include root of the lower layer
set(line_climbing_file "#include \"../../${upper}\"") # from the probe's own folder
set(line_spaced " #  include   \"../${upper}\"")
set(line_comment "#/**/include \"../${upper}\"")
set(line_continued "#\\\ninclude \"../${upper}\"")
set(line_digraph "%:include \"../${upper}\"")
set(line_import "#import \"../${upper}\"")
set(line_absolute "#include <${tree}/${upper}>")
set(line_other_file "#include \"probe.inc\"") # probe.inc beside it holds the climb
set(line_core_direct "#include \"base/clock.h\"")
set(line_core_digraph "%:include <base/clock.h>")
set(line_lower "#include \"Lower/lower.h\"")
if(NOT DEFINED line_${SPELLING})
    message(FATAL_ERROR "no probe spelled ${SPELLING}")
endif()

file(REMOVE_RECURSE ${WORK})
file(COPY ${PROBES}/ DESTINATION ${tree})
file(WRITE ${tree}/${FOLDER}/probe.cpp "${line_${SPELLING}}\n\nint probe()\n{\n    return 0;\n}\n")
file(WRITE ${tree}/${FOLDER}/probe.inc "#include \"../../${upper}\"\n")

execute_process(COMMAND ${CMAKE_COMMAND} -S ${tree} -B ${WORK}/build -G Ninja -DCMAKE_CXX_COMPILER=${CXX}
                        -DLAYER_CHECK=${CHECK} -DPROBE_TARGET=${TARGET} -DPROBE_SOURCE=${FOLDER}/probe.cpp
                RESULT_VARIABLE configured OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT configured EQUAL 0)
    message(FATAL_ERROR "the probe tree does not configure:\n${output}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK}/build
                RESULT_VARIABLE built OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(EXPECT STREQUAL "passes")
    if(NOT built EQUAL 0)
        message(FATAL_ERROR "the build fails:\n${output}")
    endif()
    message(STATUS "passes:\n${output}")
    return()
endif()
if(NOT EXISTS ${WORK}/build/CMakeFiles/${TARGET}.dir/${FOLDER}/probe.cpp.o)
    message(FATAL_ERROR "the probe does not compile, so the check is not what refuses it:\n${output}")
endif()
if(built EQUAL 0 OR NOT output MATCHES "layer check: files that run against the layers:\n  ${TARGET}: ")
    message(FATAL_ERROR "the layer check lets the probe through:\n${output}")
endif()
file(REMOVE_RECURSE ${WORK})
message(STATUS "refused:\n${output}")
