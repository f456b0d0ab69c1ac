# Runs at install time (cmake --install, or CPack): installs the default configuration into the
# system's configuration folder, <sysconfdir>/xdg/Mirvan, where an installed program looks for it
# when none lies beside it.
#
# The folder follows the prefix of this install rather than the one the build was configured
# with, so that "cmake --install --prefix /usr" and the package (prefix /usr) put it into /etc
# even from a build configured for /usr/local: /etc for the prefixes / and /usr (as GNUInstallDirs
# does), <prefix>/<sysconfdir> for any other prefix. An absolute CMAKE_INSTALL_SYSCONFDIR is taken
# as it is.
#
# Set before by the install rule: MIRVAN_SYSCONFDIR (CMAKE_INSTALL_SYSCONFDIR), MIRVAN_DEFAULT_CONFIG.
if(IS_ABSOLUTE "${MIRVAN_SYSCONFDIR}")
    set(_mirvan_config_dir "${MIRVAN_SYSCONFDIR}")
else()
    string(REGEX REPLACE "/+$" "" _mirvan_prefix "${CMAKE_INSTALL_PREFIX}")
    if(_mirvan_prefix STREQUAL "" OR _mirvan_prefix STREQUAL "/usr")
        set(_mirvan_config_dir "/${MIRVAN_SYSCONFDIR}")
    else()
        set(_mirvan_config_dir "${_mirvan_prefix}/${MIRVAN_SYSCONFDIR}")
    endif()
endif()
file(INSTALL DESTINATION "${_mirvan_config_dir}/xdg/Mirvan" TYPE FILE FILES "${MIRVAN_DEFAULT_CONFIG}")
