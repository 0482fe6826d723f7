# imgtool texture writes its levels into an output folder that does not exist yet, made with
# its parents, and into one that does; a path through a file fails with exit code 1.
# Arguments: IMGTOOL (the executable), IMAGE (a picture to load), WORK_DIR.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
foreach(out new/nested/levels new/nested/levels)  # the second time the folder exists
  execute_process(COMMAND ${IMGTOOL} texture ${IMAGE} ${WORK_DIR}/${out}
                  RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "imgtool texture into ${out} failed (${result}): ${errors}")
  endif()
  if(NOT EXISTS ${WORK_DIR}/${out}/level-0.png)
    message(FATAL_ERROR "no level-0.png in ${out}")
  endif()
endforeach()
file(WRITE ${WORK_DIR}/plain-file "")
execute_process(COMMAND ${IMGTOOL} texture ${IMAGE} ${WORK_DIR}/plain-file/levels
                RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT result EQUAL 1 OR NOT errors MATCHES "cannot create")
  message(FATAL_ERROR "a folder below a file: expected exit code 1 and a message, got ${result}: ${errors}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
