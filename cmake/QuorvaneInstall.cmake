# Where the program finds its optional files: the folder that holds the program.
# In the build tree that is the program's own output folder; installed, it is one
# folder under the prefix that holds the program, the picture formats module (in
# "formats"), "Samples", "HAND-M.CUR", "drag.ico" and the optional skin "x/o.cjs".
# Launchers on the PATH, a desktop entry, metainfo, the icon and the manual pages
# make it an ordinary desktop program.

include(GNUInstallDirs)
# Everything is the program's but the video module, which has a package of its own.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME quorvane)

# Every date the build writes (the manual pages', the package's time stamps) is the
# last commit's, so two builds of one commit give the same bytes. A caller's
# SOURCE_DATE_EPOCH wins; without git the configure time stands in.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    find_package(Git QUIET)
    if(GIT_FOUND)
        execute_process(COMMAND "${GIT_EXECUTABLE}" log -1 --format=%ct
                        WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
                        OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                        RESULT_VARIABLE status ERROR_QUIET)
        if(status EQUAL 0 AND epoch MATCHES "^[0-9]+$")
            set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
        endif()
    endif()
endif()
if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(QUORVANE_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
else()
    string(TIMESTAMP QUORVANE_SOURCE_DATE_EPOCH "%s" UTC)
endif()
# Debian names the documentation folder after the package, in lower case.
set(QUORVANE_DOC_DIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/quorvane")

set(QUORVANE_INSTALL_DIR "lib/quorvane" CACHE STRING
    "Folder under the prefix that holds the program and its files")
set(QUORVANE_APP_ID "org.quorvane.Quorvane")
set(QUORVANE_ICON_SIZES 16 24 32 48 64 128 256)

# The example images beside the built program.
file(GLOB quorvane_samples CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/Samples/*")
get_target_property(quorvane_program_dir quorvane RUNTIME_OUTPUT_DIRECTORY)
if(NOT quorvane_program_dir)
    get_target_property(quorvane_program_dir quorvane BINARY_DIR)
endif()
set(quorvane_sample_copies)
foreach(sample IN LISTS quorvane_samples)
    get_filename_component(name "${sample}" NAME)
    set(copy "${quorvane_program_dir}/Samples/${name}")
    add_custom_command(OUTPUT "${copy}"
        COMMAND "${CMAKE_COMMAND}" -E copy "${sample}" "${copy}"
        DEPENDS "${sample}"
        COMMENT "Copying sample ${name} beside the program"
        VERBATIM)
    list(APPEND quorvane_sample_copies "${copy}")
endforeach()
add_custom_target(quorvane_samples ALL DEPENDS ${quorvane_sample_copies})
add_dependencies(quorvane quorvane_samples)

install(TARGETS quorvane quorvane-overlay RUNTIME DESTINATION "${QUORVANE_INSTALL_DIR}")
# The programs load it from their own folder when they first meet such a picture.
install(TARGETS quorvane-pictureformats LIBRARY DESTINATION "${QUORVANE_INSTALL_DIR}/formats")
# Loaded only when a video is asked for; it alone needs FFmpeg's libraries.
install(TARGETS quorvane-video LIBRARY DESTINATION "${QUORVANE_INSTALL_DIR}/video" COMPONENT video)
install(FILES ${quorvane_samples} DESTINATION "${QUORVANE_INSTALL_DIR}/Samples")
install(FILES "${PROJECT_SOURCE_DIR}/assets/HAND-M.CUR" "${PROJECT_SOURCE_DIR}/assets/drag.ico"
        DESTINATION "${QUORVANE_INSTALL_DIR}" OPTIONAL)
if(EXISTS "${PROJECT_SOURCE_DIR}/assets/x/o.cjs")
    install(FILES "${PROJECT_SOURCE_DIR}/assets/x/o.cjs" DESTINATION "${QUORVANE_INSTALL_DIR}/x")
endif()

# One icon design everywhere: the drawing and its sizes (scripts/make-icon.sh).
set(icon_dir "${PROJECT_SOURCE_DIR}/assets/icon")
install(FILES "${icon_dir}/quorvane.svg"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps"
        RENAME "${QUORVANE_APP_ID}.svg")
set(quorvane_icon_files)
foreach(size IN LISTS QUORVANE_ICON_SIZES)
    install(FILES "${icon_dir}/quorvane-${size}.png"
            DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps"
            RENAME "${QUORVANE_APP_ID}.png")
    list(APPEND quorvane_icon_files "${icon_dir}/quorvane-${size}.png")
endforeach()
# The same sizes inside the program, for its window when the theme has none:
# ":/icons/quorvane-48.png".
qt_add_resources(app quorvane_icon
    PREFIX /icons
    BASE "${icon_dir}"
    FILES ${quorvane_icon_files})

install(FILES "${PROJECT_SOURCE_DIR}/packaging/${QUORVANE_APP_ID}.metainfo.xml"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")

# Manual pages and the package's changelog, compressed as Debian expects (no
# name or time stamp in the gzip header, so the output is the same every time).
find_program(QUORVANE_GZIP gzip REQUIRED)
set(quorvane_compressed)
function(quorvane_gzip source output)
    add_custom_command(OUTPUT "${output}"
        COMMAND "${QUORVANE_GZIP}" -9n -c "${source}" > "${output}"
        DEPENDS "${source}"
        VERBATIM)
    set(quorvane_compressed ${quorvane_compressed} "${output}" PARENT_SCOPE)
endfunction()
# The pages name the program folder as the package installs it, and carry the date
# of the source they describe (its last commit).
set(QUORVANE_PROGRAM_FOLDER "/usr/${QUORVANE_INSTALL_DIR}")
string(TIMESTAMP QUORVANE_SOURCE_DATE "%Y-%m-%d" UTC)
foreach(page quorvane quorvane-overlay)
    configure_file("${PROJECT_SOURCE_DIR}/docs/man/${page}.1.in" "${PROJECT_BINARY_DIR}/man/${page}.1"
                   @ONLY)
    quorvane_gzip("${PROJECT_BINARY_DIR}/man/${page}.1" "${PROJECT_BINARY_DIR}/man/${page}.1.gz")
    install(FILES "${PROJECT_BINARY_DIR}/man/${page}.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
endforeach()
# Ninja makes an output's folder itself, Make does not.
file(MAKE_DIRECTORY "${PROJECT_BINARY_DIR}/packaging")
quorvane_gzip("${PROJECT_SOURCE_DIR}/packaging/changelog" "${PROJECT_BINARY_DIR}/packaging/changelog.gz")
add_custom_target(quorvane_compressed ALL DEPENDS ${quorvane_compressed})
install(FILES "${PROJECT_BINARY_DIR}/packaging/changelog.gz" "${PROJECT_SOURCE_DIR}/packaging/copyright"
        DESTINATION "${QUORVANE_DOC_DIR}")
install(FILES "${PROJECT_BINARY_DIR}/packaging/changelog.gz" "${PROJECT_SOURCE_DIR}/packaging/copyright"
        DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc/quorvane-video" COMPONENT video)

# The launchers and the desktop entry name the prefix chosen at install time.
install(CODE "
    set(quorvane_dir \"${QUORVANE_INSTALL_DIR}\")
    set(quorvane_bindir \"${CMAKE_INSTALL_BINDIR}\")
    set(quorvane_entry_dir \"${CMAKE_INSTALL_DATADIR}/applications\")
    set(quorvane_entry \"${QUORVANE_APP_ID}.desktop\")
    set(quorvane_entry_template \"${PROJECT_SOURCE_DIR}/packaging/${QUORVANE_APP_ID}.desktop.in\")
")
install(CODE [[
    set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
    file(MAKE_DIRECTORY "${root}/${quorvane_bindir}")
    foreach(program quorvane quorvane-overlay)
        file(RELATIVE_PATH target "${CMAKE_INSTALL_PREFIX}/${quorvane_bindir}"
             "${CMAKE_INSTALL_PREFIX}/${quorvane_dir}/${program}")
        message(STATUS "Installing: ${root}/${quorvane_bindir}/${program} -> ${target}")
        file(CREATE_LINK "${target}" "${root}/${quorvane_bindir}/${program}" SYMBOLIC)
        list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${root}/${quorvane_bindir}/${program}")
    endforeach()

    # The template names its paths by GNUInstallDirs' names.
    set(CMAKE_INSTALL_FULL_BINDIR "${CMAKE_INSTALL_PREFIX}/${quorvane_bindir}")
    file(READ "${quorvane_entry_template}" entry_text)
    string(CONFIGURE "${entry_text}" entry_text @ONLY)
    set(entry "${root}/${quorvane_entry_dir}/${quorvane_entry}")
    message(STATUS "Installing: ${entry}")
    file(WRITE "${entry}" "${entry_text}")
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${entry}")
]])
