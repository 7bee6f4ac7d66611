# SPDX-License-Identifier: GPL-3.0-or-later
cmake_minimum_required(VERSION 3.25)
# cmake -DPREFIX=<dir> -DEXPECTED=<installed-files.txt> [-DBUILD_DIR=<build dir>] -P this file
#
# With BUILD_DIR, installs that build into PREFIX first (after emptying it). Then compares the
# files below PREFIX with the patterns of EXPECTED, and runs the installed programs' --version,
# which needs no display.
foreach(var PREFIX EXPECTED)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "${var} not given")
    endif()
endforeach()

if(DEFINED BUILD_DIR)
    file(REMOVE_RECURSE ${PREFIX})
    execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
        RESULT_VARIABLE rc OUTPUT_QUIET)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "cmake --install ${BUILD_DIR} failed")
    endif()
endif()

file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE ${PREFIX} ${PREFIX}/*)
list(SORT installed)

file(STRINGS ${EXPECTED} lines)
set(problems "")
set(matched "")
foreach(line ${lines})
    string(STRIP "${line}" line)
    if(line STREQUAL "" OR line MATCHES "^#")
        continue()
    endif()
    set(optional FALSE)
    if(line MATCHES "^\\?")
        set(optional TRUE)
        string(SUBSTRING "${line}" 1 -1 line)
    endif()
    # The pattern as a regular expression: "." literal, "*" anything but "/".
    string(REGEX REPLACE "([][+.^$()|\\\\])" "\\\\\\1" regex "${line}")
    string(REPLACE "*" "[^/]*" regex "${regex}")
    set(hits 0)
    foreach(file ${installed})
        if(file MATCHES "^${regex}$")
            list(APPEND matched ${file})
            math(EXPR hits "${hits} + 1")
        endif()
    endforeach()
    if(hits EQUAL 0 AND NOT optional)
        string(APPEND problems "  missing: ${line}\n")
    endif()
endforeach()
foreach(file ${installed})
    if(NOT file IN_LIST matched)
        string(APPEND problems "  not expected: ${file}\n")
    endif()
endforeach()

foreach(program torven1 torven1-decode)
    set(path ${PREFIX}/bin/${program})
    if(EXISTS ${path})
        execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
                                ${path} --version
            RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
        if(NOT rc EQUAL 0 OR NOT out MATCHES "^${program} [0-9]")
            string(APPEND problems "  ${program} --version: exit ${rc}, \"${out}${err}\"\n")
        endif()
    endif()
endforeach()

if(problems)
    message(FATAL_ERROR "The installed tree in ${PREFIX} differs from ${EXPECTED}:\n${problems}")
endif()
list(LENGTH installed count)
message(STATUS "${count} installed files as expected")
