# Tests of the configuration, the page table and the shell layer.
set(config_test_data ${native_dir}/config/tests/data)
file(GLOB_RECURSE fixture_page_files CONFIGURE_DEPENDS ${config_test_data}/dist/*)
set(fixture_table ${CMAKE_CURRENT_BINARY_DIR}/fixture_pages_table.cpp)
veltrane_embed_pages(${fixture_table} fixture_pages ${config_test_data}/dist
                     DEPENDS ${fixture_page_files})
add_library(veltrane-fixture-pages STATIC ${fixture_table})
target_link_libraries(veltrane-fixture-pages PUBLIC veltrane-config)

# NAME from SOURCE, linked with the given libraries; DATA is its VELTRANE_TEST_DATA_DIR.
function(veltrane_shell_test name source data)
    add_executable(${name} ${source})
    veltrane_warnings(${name})
    target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest_main GTest::gmock)
    target_compile_definitions(${name} PRIVATE VELTRANE_TEST_DATA_DIR="${data}")
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS unit)
endfunction()

veltrane_shell_test(page_config_test ${native_dir}/config/tests/page_config_test.cpp
                    ${config_test_data} veltrane-fixture-pages PkgConfig::GLIB)
veltrane_shell_test(embedded_pages_test ${native_dir}/config/tests/embedded_pages_test.cpp
                    ${config_test_data} veltrane-pages PkgConfig::GLIB)
target_compile_definitions(embedded_pages_test PRIVATE VELTRANE_PAGE_DIST="${page_dist}")
veltrane_shell_test(script_bridge_test ${native_dir}/src/shell/tests/script_bridge_test.cpp
                    ${native_dir}/src/shell/tests/data veltrane-shell veltrane-pages)
veltrane_shell_test(run_handlers_test ${native_dir}/src/shell/tests/run_handlers_test.cpp
                    ${native_dir}/src/shell/tests/data veltrane-shell veltrane-pages)
target_include_directories(run_handlers_test PRIVATE ${native_dir}/tests)
veltrane_shell_test(web_view_drawing_test ${native_dir}/src/shell/tests/web_view_drawing_test.cpp
                    ${native_dir}/src/shell/tests/data veltrane-shell)
veltrane_shell_test(input_waits_test ${native_dir}/src/shell/tests/input_waits_test.cpp
                    ${native_dir}/src/shell/tests/data veltrane-shell)
# It reads the marker's key from the file the page's tests read it from.
veltrane_shell_test(key_identity_test ${native_dir}/src/shell/tests/key_identity_test.cpp
                    ${native_dir}/src/shell veltrane-shell)
veltrane_shell_test(one_shot_idle_test ${native_dir}/src/shell/tests/one_shot_idle_test.cpp
                    ${native_dir}/src/shell/tests/data veltrane-shell)
veltrane_shell_test(input_method_route_test ${native_dir}/src/shell/tests/input_method_route_test.cpp
                    ${native_dir}/src/shell/tests/data veltrane-shell)

# The GTK menu bar needs a display: run it under a virtual X server.
add_executable(gtk_menu_test ${native_dir}/src/shell/tests/gtk_menu_test.cpp)
veltrane_warnings(gtk_menu_test)
target_link_libraries(gtk_menu_test PRIVATE veltrane-shell veltrane-pages GTest::gtest_main)
add_test(NAME gtk_menu_test COMMAND xvfb-run -a $<TARGET_FILE:gtk_menu_test>)
set_tests_properties(gtk_menu_test PROPERTIES LABELS unit TIMEOUT 120
                     ${VELTRANE_DISPLAY_TEST_PROPERTIES}
                     ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")

# So does a window waiting to be shown.
add_executable(window_reveal_test ${native_dir}/src/shell/tests/window_reveal_test.cpp)
veltrane_warnings(window_reveal_test)
target_link_libraries(window_reveal_test PRIVATE veltrane-shell GTest::gtest_main)
add_test(NAME window_reveal_test COMMAND xvfb-run -a $<TARGET_FILE:window_reveal_test>)
set_tests_properties(window_reveal_test PROPERTIES LABELS unit TIMEOUT 120
                     ${VELTRANE_DISPLAY_TEST_PROPERTIES}
                     ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")

# The probe programs of the end-to-end tests.
include(${CMAKE_SOURCE_DIR}/tests/e2e/probe_programs.cmake OPTIONAL)
