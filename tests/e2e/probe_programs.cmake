# The programs of the end-to-end tests that carry probe pages in place of the real ones. Each is
# built beside `veltrane`.
set(probe_common ${CMAKE_SOURCE_DIR}/tests/e2e/probe-common)

# NAME: the program with the pages of tests/e2e/FOLDER, the page's transport, the PAGES written
# from the common page template (each as /path, title, module it runs) and the EXTRA "/path=file"
# pairs.
function(veltrane_probe_program name folder)
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "PAGES;EXTRA")
    set(dir ${CMAKE_SOURCE_DIR}/tests/e2e/${folder})
    set(extra /transport.js=${CMAKE_SOURCE_DIR}/app/src/transport.js ${arg_EXTRA})
    while(arg_PAGES)
        list(POP_FRONT arg_PAGES path page_title page_script)
        set(page ${CMAKE_CURRENT_BINARY_DIR}/${name}-pages${path})
        configure_file(${probe_common}/page.html.in ${page} @ONLY)
        list(APPEND extra ${path}=${page})
    endwhile()
    file(GLOB files CONFIGURE_DEPENDS ${dir}/*)
    list(TRANSFORM extra REPLACE "^[^=]*=" "" OUTPUT_VARIABLE extra_files)
    set(table ${CMAKE_CURRENT_BINARY_DIR}/${name}_pages_table.cpp)
    veltrane_embed_pages(${table} embedded_pages ${dir}
                         EXTRA ${extra}
                         DEPENDS ${files} ${extra_files})
    add_executable(${name} ${native_dir}/src/main.cpp ${table})
    target_link_libraries(${name} PRIVATE veltrane-shell veltrane-config)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    target_link_options(${name} PRIVATE -Wl,--exclude-libs,ALL)
endfunction()

# Serving and the bridge: the page reports what it was allowed to do.
veltrane_probe_program(veltrane-page-probe probe-page)

# The dialogs: the page calls the dialog commands on menu accelerators.
veltrane_probe_program(veltrane-dialog-probe dialog-probe
                       PAGES /index.html "dialog probe" /probe.js
                             /help.html "help probe" /help-probe.js
                       EXTRA /menu.js=${probe_common}/menu.js)

# The shell's own operations: pages that call them from both windows and note the answers.
veltrane_probe_program(veltrane-shell-probe shell-probe
                       PAGES /index.html "shell probe" /probe.js
                             /help.html "shell probe help" /help-probe.js
                       EXTRA /menu.js=${probe_common}/menu.js)
