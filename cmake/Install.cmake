# Where `cmake --install` puts things, and the helper for config files. Programs go to
# bin/, the assets to share/korvo/assets (found beside bin/ at run time), configs to
# etc/korvo (/etc/korvo for the /usr prefix), the systemd units to lib/systemd/system.
include(GNUInstallDirs)
set(KORVO_CONFIG_INSTALL_DIR ${CMAKE_INSTALL_SYSCONFDIR}/korvo)
set(KORVO_CONFIG_DIR ${CMAKE_INSTALL_FULL_SYSCONFDIR}/korvo)
set(KORVO_DOC_INSTALL_DIR ${CMAKE_INSTALL_DOCDIR})
set(KORVO_DOC_DIR ${CMAKE_INSTALL_FULL_DOCDIR})
set(KORVO_UNIT_INSTALL_DIR lib/systemd/system)

install(DIRECTORY ${PROJECT_SOURCE_DIR}/assets/ DESTINATION ${CMAKE_INSTALL_DATADIR}/korvo/assets)

# korvo_install_config(FILE [SECRET]): installs FILE as FILE.sample every time, and as FILE
# only when there is none yet, so that a reinstall never overwrites an operator's edits.
# SECRET: readable by its owner only.
function(korvo_install_config file)
  cmake_parse_arguments(K "SECRET" "" "" ${ARGN})
  get_filename_component(name ${file} NAME)
  set(perms OWNER_READ OWNER_WRITE)
  if(NOT K_SECRET)
    list(APPEND perms GROUP_READ WORLD_READ)
  endif()
  install(FILES ${file} DESTINATION ${KORVO_CONFIG_INSTALL_DIR} RENAME ${name}.sample
          PERMISSIONS ${perms})
  install(CODE "
    set(dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${KORVO_CONFIG_INSTALL_DIR}\")
    if(IS_ABSOLUTE \"${KORVO_CONFIG_INSTALL_DIR}\")
      set(dir \"\$ENV{DESTDIR}${KORVO_CONFIG_INSTALL_DIR}\")
    endif()
    if(NOT EXISTS \"\${dir}/${name}\")
      message(STATUS \"Installing: \${dir}/${name}\")
      file(COPY_FILE \"\${dir}/${name}.sample\" \"\${dir}/${name}\")
    else()
      message(STATUS \"Kept: \${dir}/${name} (the new sample is ${name}.sample)\")
    endif()")
endfunction()
