vorabell_fuzz(fuzz_peerrecord
  SOURCES fuzz_peerrecord.cpp
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/peerrecord)
