# Fails when one of PROGRAMS (executables separated by ",") loads a window-system
# library, directly or through another: the command-line converter and the
# converter tests must start with QtCore alone.
string(REPLACE "," ";" programs "${PROGRAMS}")
foreach(program ${programs})
    execute_process(COMMAND ldd ${program} OUTPUT_VARIABLE libraries RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "ldd failed on ${program}")
    endif()
    foreach(forbidden Qt6Gui Qt6Widgets Qt6WebEngineCore Qt6WebEngineWidgets Qt6Multimedia
                      Qt6DBus Qt6Network Qt6Pdf)
        if(libraries MATCHES "lib${forbidden}\\.so")
            message(FATAL_ERROR "${program} loads lib${forbidden}")
        endif()
    endforeach()
    message(STATUS "${program}: no window-system library")
endforeach()
