# Precompiled headers: most of what each of our files costs to compile is parsing JUCE's module
# headers (and GoogleTest's, in the tests). CMAKE_DISABLE_PRECOMPILE_HEADERS=ON turns them off.
#
# zendrel_precompile_juce(TARGET PLAIN|GUI|TESTS)
#   PLAIN: the modules that every folder may use (the folder table's "non-GUI JUCE")
#   GUI:   those and the GUI modules
#   TESTS: all of JUCE and GoogleTest
set(ZENDREL_PRECOMPILED_PLAIN
    <juce_core/juce_core.h>
    <juce_events/juce_events.h>
    <juce_data_structures/juce_data_structures.h>
    <juce_audio_basics/juce_audio_basics.h>
    <juce_audio_devices/juce_audio_devices.h>)
set(ZENDREL_PRECOMPILED_GUI
    ${ZENDREL_PRECOMPILED_PLAIN}
    <juce_graphics/juce_graphics.h>
    <juce_gui_basics/juce_gui_basics.h>)
set(ZENDREL_PRECOMPILED_TESTS
    ${ZENDREL_PRECOMPILED_GUI}
    <gtest/gtest.h>
    <gmock/gmock.h>)

function(zendrel_precompile_juce target kind)
    if(NOT DEFINED ZENDREL_PRECOMPILED_${kind})
        message(FATAL_ERROR "zendrel_precompile_juce: ${kind} is not PLAIN, GUI or TESTS")
    endif()
    target_precompile_headers(${target} PRIVATE ${ZENDREL_PRECOMPILED_${kind}})
endfunction()
