# Run by `cmake --install`: writes the desktop entry with the executable's installed path and
# installs it. The template, a work folder and the install folders come from install(CODE).
if(IS_ABSOLUTE "${VELTRANE_BINDIR}")
    set(executable "${VELTRANE_BINDIR}/veltrane")
else()
    set(executable "${CMAKE_INSTALL_PREFIX}/${VELTRANE_BINDIR}/veltrane")
endif()
# Inside a quoted Exec argument these characters would need escapes of two kinds.
if(executable MATCHES "[\"`$\\\\]")
    message(FATAL_ERROR "a desktop entry cannot name the executable ${executable}: choose an "
                        "install prefix without \", `, $ or \\")
endif()
set(VELTRANE_EXEC "\"${executable}\"")
configure_file("${VELTRANE_DESKTOP_TEMPLATE}" "${VELTRANE_DESKTOP_WORK}/org.veltrane.Veltrane.desktop"
               @ONLY)
file(INSTALL "${VELTRANE_DESKTOP_WORK}/org.veltrane.Veltrane.desktop"
     DESTINATION "${CMAKE_INSTALL_PREFIX}/${VELTRANE_DATADIR}/applications")
