vorabell_fuzz(fuzz_scalareader
  SOURCES fuzz_scalareader.cpp
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/scala)
