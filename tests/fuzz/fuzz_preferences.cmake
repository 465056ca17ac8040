vorabell_fuzz(fuzz_preferences
  SOURCES fuzz_preferences.cpp
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/preferences)
