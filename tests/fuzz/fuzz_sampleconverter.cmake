vorabell_fuzz(fuzz_sampleconverter
  SOURCES fuzz_sampleconverter.cpp
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/sampleconverter)
