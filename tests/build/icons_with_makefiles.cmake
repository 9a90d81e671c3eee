# The release tree builds with CMake's default generator too. Unix Makefiles, unlike Ninja, make
# no folder for a rule's output, so the icons, each drawn into a folder of its size, show whether
# the rules make their own folders: a scratch release tree draws them with that generator.
#   cmake -DSOURCE=<checkout> -DWORK=<scratch folder> -P icons_with_makefiles.cmake
include(${CMAKE_CURRENT_LIST_DIR}/scratch_tree.cmake)

file(REMOVE_RECURSE ${WORK})
scratch_step("configuring a release tree with Unix Makefiles"
             ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK} -G "Unix Makefiles"
             -DCMAKE_BUILD_TYPE=Release -DVELTRANE_BUILD_TESTS=OFF -DVELTRANE_BUILD_BENCH=OFF)
scratch_step("drawing the icons" ${CMAKE_COMMAND} --build ${WORK} --target veltrane-icons -j 2)

file(GLOB icons RELATIVE ${WORK}/app/native/icons ${WORK}/app/native/icons/*/org.veltrane.Veltrane.png)
list(LENGTH icons count)
if(count EQUAL 0)
    message(FATAL_ERROR "the build drew no icon under ${WORK}/app/native/icons")
endif()
foreach(icon IN LISTS icons)
    file(READ ${WORK}/app/native/icons/${icon} signature LIMIT 8 HEX)
    if(NOT signature STREQUAL "89504e470d0a1a0a")
        message(FATAL_ERROR "${icon} is no PNG image")
    endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
