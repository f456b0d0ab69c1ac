# Runs the portable mirvan-merge (PORTABLE) and the Windows one (WINDOWS, through EMULATOR) on
# the example logs with the example configuration beside each, and fails when their output or
# exit status differ. Run from the source folder, with a folder for the output (WORK):
#   cmake -D PORTABLE=... -D WINDOWS=... -D EMULATOR=... -D WORK=... -P tests/windows/CompareMerge.cmake
set(logs examples/client.log examples/database.log examples/server.log)
set(runs
    " "
    "--order 3 --sort 1"
    "--order 3,5 --sort 2 --columns"
    "--mark ERROR --hide DEBUG --colour=always"
    "--filter --mark WARN --mark ERROR --hide db --order 5,3 --sort 2"
    "--search login"
    "--counts --rule ERROR --rule timeout --mark WARN"
    "--sort 0 --columns"
)
foreach(run IN LISTS runs)
    separate_arguments(options UNIX_COMMAND "${run}")
    # The portable program in the root collation, whatever the locale of the machine.
    execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C ${PORTABLE} ${options} ${logs}
                    OUTPUT_VARIABLE portableOut RESULT_VARIABLE portableStatus)
    # Into files: a Wine server that the run starts would keep a pipe open until it ends.
    execute_process(COMMAND ${EMULATOR} ${WINDOWS} ${options} ${logs}
                    OUTPUT_FILE ${WORK}/windows.out ERROR_FILE ${WORK}/windows.err
                    RESULT_VARIABLE windowsStatus)
    file(READ ${WORK}/windows.out windowsOut)
    string(LENGTH "${portableOut}" length)
    if(NOT portableOut STREQUAL windowsOut OR NOT portableStatus STREQUAL windowsStatus)
        message(SEND_ERROR "mirvan-merge ${run}: the outputs differ (exit ${portableStatus} and ${windowsStatus})\n"
                           "--- portable\n${portableOut}\n--- Windows\n${windowsOut}")
    elseif(length EQUAL 0)
        message(SEND_ERROR "mirvan-merge ${run}: printed nothing")
    else()
        message(STATUS "mirvan-merge ${run}: ${length} bytes alike")
    endif()
endforeach()
