# Runs the generator again into a fresh directory and compares every file byte for byte
# with the run directory's: the world must not depend on the time, the run or memory left
# uninitialised. Arguments: GENERATOR (the assetgen executable), RUN_DIR, WORK_DIR.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
execute_process(COMMAND ${GENERATOR} ${WORK_DIR} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "assetgen failed: ${result}")
endif()
file(GLOB written RELATIVE ${WORK_DIR} ${WORK_DIR}/*)
list(LENGTH written count)
if(count EQUAL 0)
  message(FATAL_ERROR "assetgen wrote nothing")
endif()
foreach(name ${written})
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK_DIR}/${name} ${RUN_DIR}/${name}
                  RESULT_VARIABLE differs)
  if(NOT differs EQUAL 0)
    message(FATAL_ERROR "${name} differs from the run directory's copy")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})
