# The install step: the executable, its desktop entry, its icon at the usual sizes and the
# description of the two file types, laid out as the freedesktop.org specifications ask.
include(GNUInstallDirs)
set(install_data ${native_dir}/data)
set(icon_svg ${install_data}/org.veltrane.Veltrane.svg)

# The PNG icons are drawn from the SVG at build time.
pkg_check_modules(VELTRANE_PIXBUF REQUIRED IMPORTED_TARGET gdk-pixbuf-2.0)
add_executable(veltrane-render-icon ${native_dir}/generator/render_icon.cpp)
target_link_libraries(veltrane-render-icon PRIVATE PkgConfig::VELTRANE_PIXBUF)
veltrane_warnings(veltrane-render-icon)
set(icon_pngs)
foreach(size IN ITEMS 16 22 24 32 48 64 128 256)
    set(png_folder ${CMAKE_CURRENT_BINARY_DIR}/icons/${size}x${size})
    set(png ${png_folder}/org.veltrane.Veltrane.png)
    # Ninja makes an output's folder itself, the Makefile generators do not.
    add_custom_command(
        OUTPUT ${png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${png_folder}
        COMMAND veltrane-render-icon ${icon_svg} ${size} ${png}
        DEPENDS veltrane-render-icon ${icon_svg}
        COMMENT "Drawing the ${size} pixel icon"
        VERBATIM)
    list(APPEND icon_pngs ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(veltrane-icons ALL DEPENDS ${icon_pngs})

install(TARGETS veltrane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${icon_svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${install_data}/org.veltrane.Veltrane.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
# The desktop entry names the installed executable by its full path, which is known only once
# the prefix is (`cmake --install --prefix` gives it at install time).
install(CODE "set(VELTRANE_DESKTOP_TEMPLATE \"${install_data}/org.veltrane.Veltrane.desktop.in\")
set(VELTRANE_DESKTOP_WORK \"${CMAKE_CURRENT_BINARY_DIR}/desktop-entry\")
set(VELTRANE_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
set(VELTRANE_DATADIR \"${CMAKE_INSTALL_DATADIR}\")")
install(SCRIPT ${install_data}/install-desktop-entry.cmake)
