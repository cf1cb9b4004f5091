/*
 * Gives JUCE the application class to create and run at program start.
 */
#include "app/VorrinMIDIApplication.h"

START_JUCE_APPLICATION (VorrinMIDIApplication)
