# SPDX-License-Identifier: GPL-3.0-or-later
# Each folder under src/ is one concern with its own include root: a folder in the build tree that
# holds nothing but a link to that concern's sources, so "decode/RecordStore.h" is found by whoever
# links torven_decode and by nobody else. src/ itself is never an include directory: a header of a
# layer the target does not link (decode including intake, intake including ui) fails to compile.
function(torven_include_root target concern)
    set(root ${PROJECT_BINARY_DIR}/include/${concern})
    if(NOT IS_SYMLINK ${root}/${concern})
        file(MAKE_DIRECTORY ${root})
        file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${concern} ${root}/${concern} SYMBOLIC)
    endif()
    target_include_directories(${target} PUBLIC ${root})
endfunction()
