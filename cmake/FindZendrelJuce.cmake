# Finds JUCE: Debian's package by default, or a JUCE 7/8 source tree named by ZENDREL_JUCE_DIR.
if(ZENDREL_JUCE_DIR)
    add_subdirectory("${ZENDREL_JUCE_DIR}" "${PROJECT_BINARY_DIR}/juce" EXCLUDE_FROM_ALL)
else()
    # JUCE's package file accepts only an exact version request, so ask for any version and check
    # the major version ourselves.
    find_package(JUCE CONFIG REQUIRED)
    if(JUCE_VERSION VERSION_LESS 7)
        message(FATAL_ERROR "Zendrel needs JUCE 7 or 8; found ${JUCE_VERSION}")
    endif()
endif()

# The warning level for our own sources: JUCE's recommended flags, as a plain list so that it can
# be put on single files (JUCE's module sources are compiled inside zendrel_core too).
get_target_property(ZENDREL_WARNING_FLAGS juce::juce_recommended_warning_flags INTERFACE_COMPILE_OPTIONS)
if(NOT ZENDREL_WARNING_FLAGS)
    set(ZENDREL_WARNING_FLAGS "")
endif()
# JUCE 8 recommends -Wfloat-equal; asking for it here lets the JUCE 7 build catch the same in our
# files. JUCE 7's own headers compare floats exactly, so our files read them as system headers.
list(APPEND ZENDREL_WARNING_FLAGS -Wfloat-equal)
if(JUCE_MODULES_DIR)
    list(APPEND ZENDREL_WARNING_FLAGS "-isystem${JUCE_MODULES_DIR}")
endif()
if(ZENDREL_WARNINGS_AS_ERRORS)
    list(APPEND ZENDREL_WARNING_FLAGS -Werror)
endif()
