# Where the program finds its optional files: the folder that holds the program.
# In the build tree that is the program's own output folder; installed, it is one
# folder under the prefix that holds the program, "Samples", "HAND-M.CUR",
# "drag.ico" and the optional skin "x/o.cjs". A launcher on the PATH, a desktop
# entry and the icon make it an ordinary desktop program.

set(QUORVANE_INSTALL_DIR "lib/quorvane" CACHE STRING
    "Folder under the prefix that holds the program and its files")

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
install(FILES ${quorvane_samples} DESTINATION "${QUORVANE_INSTALL_DIR}/Samples")
install(FILES "${PROJECT_SOURCE_DIR}/assets/HAND-M.CUR" "${PROJECT_SOURCE_DIR}/assets/drag.ico"
        DESTINATION "${QUORVANE_INSTALL_DIR}" OPTIONAL)
if(EXISTS "${PROJECT_SOURCE_DIR}/assets/x/o.cjs")
    install(FILES "${PROJECT_SOURCE_DIR}/assets/x/o.cjs" DESTINATION "${QUORVANE_INSTALL_DIR}/x")
endif()

install(FILES "${PROJECT_SOURCE_DIR}/assets/quorvane.png"
        DESTINATION share/icons/hicolor/256x256/apps)
foreach(size 48 128)
    install(FILES "${PROJECT_SOURCE_DIR}/assets/quorvane-${size}.png"
            DESTINATION "share/icons/hicolor/${size}x${size}/apps" RENAME quorvane.png)
endforeach()

# The launchers and the desktop entry name the prefix chosen at install time.
install(CODE "set(quorvane_dir \"${QUORVANE_INSTALL_DIR}\")")
install(CODE [[
    set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
    file(MAKE_DIRECTORY "${root}/bin")
    foreach(program quorvane quorvane-overlay)
        file(RELATIVE_PATH target "${CMAKE_INSTALL_PREFIX}/bin"
             "${CMAKE_INSTALL_PREFIX}/${quorvane_dir}/${program}")
        message(STATUS "Installing: ${root}/bin/${program} -> ${target}")
        file(CREATE_LINK "${target}" "${root}/bin/${program}" SYMBOLIC)
        list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${root}/bin/${program}")
    endforeach()

    set(entry "${root}/share/applications/quorvane.desktop")
    message(STATUS "Installing: ${entry}")
    file(WRITE "${entry}" "[Desktop Entry]
Type=Application
Name=Quorvane
GenericName=Image Overlay
Comment=Lay several images on top of each other so that all of them can be seen at once
Exec=${CMAKE_INSTALL_PREFIX}/bin/quorvane
TryExec=${CMAKE_INSTALL_PREFIX}/bin/quorvane
Icon=quorvane
Terminal=false
StartupWMClass=quorvane
Categories=Graphics;2DGraphics;RasterGraphics;Qt;
Keywords=overlay;blend;average;composite;image;picture;
")
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${entry}")
]])

# The same icon inside the program, for its window: ":/icons/quorvane.png".
qt_add_resources(app quorvane_icon
    PREFIX /icons
    BASE "${PROJECT_SOURCE_DIR}/assets"
    FILES "${PROJECT_SOURCE_DIR}/assets/quorvane.png" "${PROJECT_SOURCE_DIR}/assets/quorvane-48.png")
