# SPDX-License-Identifier: GPL-3.0-or-later
cmake_minimum_required(VERSION 3.25)
# cmake -DPAGES=<built .1.gz files> -DDATE=<release day> -DVERSION=<version> -P this file
#
# The built manual pages carry this version and its release day in their title line, and no
# placeholder is left in them.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(problems "")
foreach(page ${PAGES})
    execute_process(COMMAND ${GZIP_PROGRAM} -dc ${page} OUTPUT_VARIABLE text RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        string(APPEND problems "  ${page}: cannot be read\n")
        continue()
    endif()
    if(NOT text MATCHES "\n\\.TH [A-Z0-9-]+ 1 \"${DATE}\" \"torven1 ${VERSION}\"")
        string(REGEX MATCH "\n\\.TH [^\n]*" title "${text}")
        string(APPEND problems "  ${page}: title line${title}\n")
    endif()
    if(text MATCHES "@[A-Z_]+@")
        string(APPEND problems "  ${page}: placeholder ${CMAKE_MATCH_0} left\n")
    endif()
endforeach()
if(problems)
    message(FATAL_ERROR "Manual pages not as built for ${VERSION} of ${DATE}:\n${problems}")
endif()
