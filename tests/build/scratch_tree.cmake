# Steps on a scratch build tree of this checkout, for the checks of how the project configures
# and builds. A failing step ends the check with what the step printed.
function(scratch_step what)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output
                    ERROR_VARIABLE output)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${what} failed (${status}):\n${output}")
    endif()
endfunction()
