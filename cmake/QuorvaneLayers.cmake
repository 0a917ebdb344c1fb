# Each layer is a static library that sees its own headers and those of the
# layers it links, nothing above it: its include root holds a link to its own
# folder only, so an include that points up the layers is not found.
#
# A layer may keep rooms, subfolders whose files are built by a target of their own
# (quorvane_room). HIDES names the rooms the layer's own files may not see: its root
# then holds a link to each entry of its folder but those.
function(quorvane_layer target folder)
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "HIDES")
    set(root ${PROJECT_BINARY_DIR}/layers/${target})
    get_filename_component(parent ${root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    if(arg_HIDES)
        # A link to the whole folder, left by an older build tree, is removed first,
        # so that no link is ever made inside the source folder.
        if(IS_SYMLINK ${root}/${folder})
            file(REMOVE ${root}/${folder})
        endif()
        file(GLOB entries RELATIVE ${PROJECT_SOURCE_DIR}/${folder}
             ${PROJECT_SOURCE_DIR}/${folder}/*)
        list(REMOVE_ITEM entries ${arg_HIDES})
        quorvane_links(${root}/${folder} ${PROJECT_SOURCE_DIR}/${folder} ${entries})
    elseif(NOT EXISTS ${root}/${folder})
        file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
    endif()
    target_include_directories(${target} PUBLIC ${root})
    target_link_libraries(${target} PRIVATE quorvane_warnings)
endfunction()

# A room of a layer: the subfolder room of folder, built by target, whose files see
# the room itself and only the files of the layer around it named after SEES (its
# kit), besides the layers target links. So a decoder cannot reach the loader, nor
# the formats module's decoders the program's.
function(quorvane_room target folder room)
    cmake_parse_arguments(PARSE_ARGV 3 arg "" "" "SEES")
    set(root ${PROJECT_BINARY_DIR}/layers/${target})
    quorvane_links(${root}/${folder} ${PROJECT_SOURCE_DIR}/${folder} ${room} ${arg_SEES})
    target_include_directories(${target} PRIVATE ${root})
    target_link_libraries(${target} PRIVATE quorvane_warnings)
endfunction()

# Links in folder `into` to the named entries of folder `from`; links to entries
# not named any more are removed.
function(quorvane_links into from)
    file(MAKE_DIRECTORY ${into})
    file(GLOB old RELATIVE ${into} ${into}/*)
    foreach(entry IN LISTS old)
        if(NOT entry IN_LIST ARGN AND IS_SYMLINK ${into}/${entry})
            file(REMOVE ${into}/${entry})
        endif()
    endforeach()
    foreach(entry IN LISTS ARGN)
        if(NOT EXISTS ${into}/${entry} AND NOT IS_SYMLINK ${into}/${entry})
            file(CREATE_LINK ${from}/${entry} ${into}/${entry} SYMBOLIC)
        endif()
    endforeach()
endfunction()

# Warnings for every target of ours (libraries, programs, tests, benchmarks,
# fuzzers, tools); the test preset turns them into errors (QUORVANE_WERROR).
add_library(quorvane_warnings INTERFACE)
target_compile_options(quorvane_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion)
option(QUORVANE_WERROR "Treat warnings as errors" OFF)
if(QUORVANE_WERROR)
    target_compile_options(quorvane_warnings INTERFACE -Werror)
endif()
