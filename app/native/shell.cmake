# The desktop shell on GTK 3 + WebKitGTK 4.1, the compiled-in configuration with the embedded
# page table, and the executable `veltrane`.
find_package(Threads REQUIRED)
pkg_check_modules(VELTRANE_GTK REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1)
pkg_check_modules(VELTRANE_BROTLI REQUIRED IMPORTED_TARGET libbrotlienc libbrotlidec)

set(native_dir ${CMAKE_CURRENT_SOURCE_DIR})

# Build-time generator of the embedded page table.
add_executable(veltrane-embed-pages ${native_dir}/generator/embed_pages.cpp)
target_link_libraries(veltrane-embed-pages PRIVATE PkgConfig::VELTRANE_BROTLI PkgConfig::GLIB)
veltrane_warnings(veltrane-embed-pages)

# Writes OUTPUT, a source defining `const EmbeddedPages& FUNCTION()`, from the folder DIST plus
# the EXTRA "/path=file" pairs. Runs again whenever a file of DEPENDS changes.
function(veltrane_embed_pages output function dist)
    cmake_parse_arguments(PARSE_ARGV 3 arg "" "" "EXTRA;DEPENDS")
    add_custom_command(
        OUTPUT ${output}
        COMMAND veltrane-embed-pages ${output} ${function} ${dist} ${arg_EXTRA}
        DEPENDS veltrane-embed-pages ${arg_DEPENDS}
        COMMENT "Embedding the pages of ${dist}"
        VERBATIM)
endfunction()

# Configuration: identity, declared window, policy, page provider and serving, icon.
file(GLOB config_sources CONFIGURE_DEPENDS ${native_dir}/config/*.cpp)
add_library(veltrane-config STATIC ${config_sources})
target_include_directories(veltrane-config PUBLIC ${native_dir} ${native_dir}/config
                           PRIVATE ${native_dir}/src)
target_link_libraries(veltrane-config PUBLIC PkgConfig::VELTRANE_BROTLI)
veltrane_warnings(veltrane-config)

# The real pages, from the page build.
set(page_dist ${CMAKE_BINARY_DIR}/app/dist)
set(page_table ${CMAKE_CURRENT_BINARY_DIR}/embedded_pages_table.cpp)
veltrane_embed_pages(${page_table} embedded_pages ${page_dist}
                     DEPENDS ${CMAKE_BINARY_DIR}/app/page.stamp)
add_library(veltrane-pages STATIC ${page_table})
target_link_libraries(veltrane-pages PUBLIC veltrane-config)

# The shell layer and start-up, shared by the executable and the test programs.
file(GLOB shell_sources CONFIGURE_DEPENDS ${native_dir}/src/shell/*.cpp)
add_library(veltrane-shell STATIC ${shell_sources} ${native_dir}/src/run.cpp)
target_include_directories(veltrane-shell PUBLIC ${native_dir}/src)
target_link_libraries(veltrane-shell PUBLIC veltrane-commands veltrane-config
                                            PkgConfig::VELTRANE_GTK Threads::Threads)
veltrane_warnings(veltrane-shell)

add_executable(veltrane ${native_dir}/src/main.cpp)
target_link_libraries(veltrane PRIVATE veltrane-shell veltrane-pages)
set_target_properties(veltrane PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
# A sanitized link exports the program's symbols; WebKit must not bind its own inline library
# helpers to the program's instrumented copies.
target_link_options(veltrane PRIVATE -Wl,--exclude-libs,ALL)
veltrane_warnings(veltrane)
include(${native_dir}/install.cmake)

# The page build is defined after this folder; link to it once every folder is read.
function(veltrane_after_page_target)
    if(TARGET page)
        add_dependencies(veltrane-pages page)
    endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL veltrane_after_page_target)

if(VELTRANE_BUILD_TESTS)
    include(${native_dir}/shell-tests.cmake OPTIONAL)
endif()
