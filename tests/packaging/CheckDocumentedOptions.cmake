# SPDX-License-Identifier: GPL-3.0-or-later
cmake_minimum_required(VERSION 3.25)
# cmake -DPROGRAM=<torven1-decode> -DMANPAGE=<.1 file> -DCOMPLETION=<bash file> -P this file
#
# Every option torven1-decode --help lists is described in its manual page and offered by its
# bash completion, so neither falls behind the program.
execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE help RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} --help failed")
endif()
# Options stand after a space, a comma, "|" or "[" ("[-o FILE]"); brackets would upset CMake's
# lists, so they go first.
string(REGEX REPLACE "[][]" " " help "${help}")
string(REGEX MATCHALL "[\n ,|]--?[a-z][a-z-]*" found "${help}")
set(options "")
foreach(item ${found})
    string(REGEX REPLACE "^[\n ,|]+" "" item "${item}")
    list(APPEND options ${item})
endforeach()
list(REMOVE_DUPLICATES options)
if(NOT options)
    message(FATAL_ERROR "no options found in the help of ${PROGRAM}")
endif()

file(READ ${MANPAGE} man)
file(READ ${COMPLETION} completion)
set(problems "")
foreach(option ${options})
    string(REPLACE "-" "\\-" roff "${option}")
    string(FIND "${man}" "${roff}" at)
    if(at EQUAL -1)
        string(APPEND problems "  ${option}: not in ${MANPAGE}\n")
    endif()
    if(NOT completion MATCHES "[ ']${option}[ '\n]")
        string(APPEND problems "  ${option}: not offered by ${COMPLETION}\n")
    endif()
endforeach()
if(problems)
    message(FATAL_ERROR "Options of ${PROGRAM} --help left out:\n${problems}")
endif()
message(STATUS "${options} documented and completed")
