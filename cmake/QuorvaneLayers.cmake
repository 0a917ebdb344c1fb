# Each layer is a static library that sees its own headers and those of the
# layers it links, nothing above it: its include root holds a link to its own
# folder only, so an include that points up the layers is not found.
function(quorvane_layer target folder)
    set(root ${PROJECT_BINARY_DIR}/layers/${target})
    get_filename_component(parent ${root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    if(NOT EXISTS ${root}/${folder})
        file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
    endif()
    target_include_directories(${target} PUBLIC ${root})
    target_link_libraries(${target} PRIVATE quorvane_warnings)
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
