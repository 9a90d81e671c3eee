# The fuzz tests' time limit follows VELTRANE_FUZZ_SECONDS: one scratch fuzz tree, configured
# again for each value as `make test` configures before each run, gives every fuzz test a run of
# those seconds and a limit that leaves it time to finish; a value libFuzzer would take for "no
# limit" stops the configure.
#   cmake -DSOURCE=<checkout> -DWORK=<scratch folder> -DGENERATOR=<generator> -P fuzz_time_limit.cmake
include(${CMAKE_CURRENT_LIST_DIR}/scratch_tree.cmake)

# What a run needs at least beyond its seconds: loading the corpus, a last slow input, the exit.
set(least_margin 300)
set(fuzz_tree_options -G ${GENERATOR} -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTRANE_FUZZ=ON
    -DVELTRANE_SANITIZE=ON -DVELTRANE_BUILD_APP=OFF -DVELTRANE_BUILD_TESTS=OFF
    -DVELTRANE_BUILD_BENCH=OFF)
file(REMOVE_RECURSE ${WORK})

# Each case: the value in the environment ("unset": none) and the seconds a run is to take.
foreach(case IN ITEMS 1200:1200 unset:60 600:600 045:45 86400:86400)
    string(REPLACE ":" ";" case ${case})
    list(GET case 0 value)
    list(GET case 1 seconds)
    if(value STREQUAL "unset")
        unset(ENV{VELTRANE_FUZZ_SECONDS})
    else()
        set(ENV{VELTRANE_FUZZ_SECONDS} ${value})
    endif()
    scratch_step("configuring with VELTRANE_FUZZ_SECONDS ${value}"
                 ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK} ${fuzz_tree_options})
    execute_process(COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${WORK} -L fuzz --show-only=json-v1
                    OUTPUT_VARIABLE listing RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "ctest could not list the fuzz tests (${status})")
    endif()
    string(JSON count LENGTH "${listing}" tests)
    if(count EQUAL 0)
        message(FATAL_ERROR "the fuzz tree registers no fuzz test")
    endif()
    math(EXPR last "${count} - 1")
    foreach(index RANGE ${last})
        string(JSON name GET "${listing}" tests ${index} name)
        string(JSON arguments LENGTH "${listing}" tests ${index} command)
        math(EXPR final "${arguments} - 1")
        string(JSON asked GET "${listing}" tests ${index} command ${final})
        set(timeout "")
        string(JSON properties LENGTH "${listing}" tests ${index} properties)
        math(EXPR last_property "${properties} - 1")
        foreach(property RANGE ${last_property})
            string(JSON key GET "${listing}" tests ${index} properties ${property} name)
            if(key STREQUAL "TIMEOUT")
                string(JSON timeout GET "${listing}" tests ${index} properties ${property} value)
            endif()
        endforeach()
        if(NOT asked STREQUAL seconds)
            message(FATAL_ERROR "VELTRANE_FUZZ_SECONDS ${value}: ${name} runs for ${asked} "
                                "seconds, not ${seconds}")
        endif()
        math(EXPR least "${seconds} + ${least_margin}")
        if(timeout STREQUAL "" OR timeout LESS least)
            message(FATAL_ERROR "VELTRANE_FUZZ_SECONDS ${value}: ${name} may take ${timeout} "
                                "seconds, less than its run of ${seconds} and ${least_margin} more")
        endif()
    endforeach()
endforeach()

foreach(value IN ITEMS 0 000 abc 1.5 -5 " 60" 1000000000)
    set(ENV{VELTRANE_FUZZ_SECONDS} "${value}")
    execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK} ${fuzz_tree_options}
                    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(status EQUAL 0 OR NOT output MATCHES "VELTRANE_FUZZ_SECONDS must be a whole number")
        message(FATAL_ERROR "VELTRANE_FUZZ_SECONDS \"${value}\" was not refused:\n${output}")
    endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
