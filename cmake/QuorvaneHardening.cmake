# Debian's hardening flags, as dpkg-buildflags gives them to every package build:
# the stack protector, _FORTIFY_SOURCE, format checks, and relocations made
# read-only and bound at start. Taken for every optimised build where the tool is
# found, so the package is hardened whichever tree it is made from (the package
# check makes it from the tests' tree). The build type keeps its own optimisation
# and debug flags; sanitizer builds are left as they are.
option(QUORVANE_HARDENING "Build with Debian's hardening flags from dpkg-buildflags" ON)
find_program(QUORVANE_DPKG_BUILDFLAGS dpkg-buildflags)
if(QUORVANE_HARDENING AND QUORVANE_DPKG_BUILDFLAGS
   AND CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$"
   AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
    foreach(kind CXXFLAGS CPPFLAGS LDFLAGS)
        execute_process(
            COMMAND "${CMAKE_COMMAND}" -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                    "${QUORVANE_DPKG_BUILDFLAGS}" --get ${kind}
            OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
            RESULT_VARIABLE status)
        if(NOT status EQUAL 0)
            message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed")
        endif()
        separate_arguments(flags UNIX_COMMAND "${flags}")
        # Optimisation and debug information are the build type's; the folder
        # mapping is for source packages, and would hide where a test's data lies.
        list(FILTER flags EXCLUDE REGEX "^-(g|O.*|ffile-prefix-map=.*|fdebug-prefix-map=.*)$")
        set(quorvane_hardening_${kind} ${flags})
    endforeach()
    # Debian 12's dpkg-buildflags stops short of the two that later releases add on
    # amd64: control-flow protection (endbr64 landing pads) and stack-clash probes.
    include(CheckCXXCompilerFlag)
    foreach(extra -fcf-protection -fstack-clash-protection)
        string(MAKE_C_IDENTIFIER "quorvane_has${extra}" known)
        check_cxx_compiler_flag(${extra} ${known})
        if(${known} AND NOT extra IN_LIST quorvane_hardening_CXXFLAGS)
            list(APPEND quorvane_hardening_CXXFLAGS ${extra})
        endif()
    endforeach()
    add_compile_options(${quorvane_hardening_CXXFLAGS} ${quorvane_hardening_CPPFLAGS})
    add_link_options(${quorvane_hardening_LDFLAGS})
    message(STATUS "Hardening: ${quorvane_hardening_CXXFLAGS} ${quorvane_hardening_CPPFLAGS} "
                   "${quorvane_hardening_LDFLAGS}")
endif()
