# cmake --install: the service's folder, laid out as scripts/run.sh stages it,
# goes to VL_SERVICE_DIR; vlctl, its completions and its man page go under the
# prefix (/usr/local by default). DESTDIR is honoured by every rule. Settings,
# key and catalogue already there are kept; what is created is for the
# installing user alone, as the staging makes it.
set(VL_SERVICE_DIR "/opt/vlservice" CACHE PATH "where cmake --install puts the service's folder")

install(TARGETS VLService vlctl RUNTIME DESTINATION "${VL_SERVICE_DIR}")
install(FILES "$<TARGET_FILE:exiv>" DESTINATION "${VL_SERVICE_DIR}" RENAME libexiv.so)
install(CODE "
  set(dir \"\$ENV{DESTDIR}${VL_SERVICE_DIR}\")
  file(MAKE_DIRECTORY \"\${dir}/conf\" \"\${dir}/bin\" \"\${dir}/dat\")
  file(CHMOD \"\${dir}/conf\" \"\${dir}/dat\" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  foreach(f logs.xml config.cfg)
    if(NOT EXISTS \"\${dir}/conf/\${f}\")
      file(COPY \"${CMAKE_SOURCE_DIR}/conf/\${f}\" DESTINATION \"\${dir}/conf\"
           FILE_PERMISSIONS OWNER_READ OWNER_WRITE)
      message(STATUS \"Installing: \${dir}/conf/\${f}\")
    endif()
  endforeach()
  file(CREATE_LINK /usr/bin/convert \"\${dir}/bin/convert.exe\" SYMBOLIC)
  file(CREATE_LINK /usr/bin/ffmpeg \"\${dir}/bin/ffmpeg.exe\" SYMBOLIC)
  file(CREATE_LINK /usr/bin/ffprobe \"\${dir}/bin/ffprobe.exe\" SYMBOLIC)
  if(NOT EXISTS \"\${dir}/dat/file.dat\")
    execute_process(COMMAND \"$<TARGET_FILE:catalogue-create>\" \"\${dir}/dat/file.dat\" RESULT_VARIABLE made)
    if(NOT made EQUAL 0)
      message(FATAL_ERROR \"catalogue-create \${dir}/dat/file.dat failed: \${made}\")
    endif()
    message(STATUS \"Installing: \${dir}/dat/file.dat (a new catalogue with its own key)\")
  endif()
")

install(TARGETS vlctl RUNTIME DESTINATION bin)
install(FILES "${CMAKE_SOURCE_DIR}/client/completion/vlctl.bash" DESTINATION share/bash-completion/completions
        RENAME vlctl)
install(FILES "${CMAKE_SOURCE_DIR}/client/completion/_vlctl" DESTINATION share/zsh/site-functions)
if(TARGET vlctl-man)
  install(FILES "${CMAKE_BINARY_DIR}/client/vlctl.1" DESTINATION share/man/man1)
endif()
