# The program with pages that call the shell's own operations from both windows and note the
# answers, for the end-to-end tests of those operations. Built beside `veltrane`.
set(shell_probe_dir ${CMAKE_SOURCE_DIR}/tests/e2e/shell-probe)
set(shell_probe_transport ${CMAKE_SOURCE_DIR}/app/src/transport.js)
file(GLOB shell_probe_files CONFIGURE_DEPENDS ${shell_probe_dir}/*)
set(shell_probe_table ${CMAKE_CURRENT_BINARY_DIR}/shell_probe_pages_table.cpp)
veltrane_embed_pages(${shell_probe_table} embedded_pages ${shell_probe_dir}
                     EXTRA /transport.js=${shell_probe_transport}
                     DEPENDS ${shell_probe_files} ${shell_probe_transport})
add_executable(veltrane-shell-probe ${native_dir}/src/main.cpp ${shell_probe_table})
target_link_libraries(veltrane-shell-probe PRIVATE veltrane-shell veltrane-config)
set_target_properties(veltrane-shell-probe PROPERTIES
                      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
target_link_options(veltrane-shell-probe PRIVATE -Wl,--exclude-libs,ALL)
